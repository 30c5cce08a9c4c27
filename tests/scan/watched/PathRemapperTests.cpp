// The path remapper: its per-user table in the options, the folder form of
// paths of this and of another platform, remapping, and the updater that
// rewrites the rows of the search results.

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "scan/PathRemapper.h"
#include "search/SearchFakes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
const juce::Identifier keysOption ("RemapperMap_keys");
const juce::Identifier valsOption ("RemapperMap_vals");

VeskSound localSound (const juce::String& path)
{
    VeskSound s;
    s.setProperty (SoundFields::veskUUID, juce::Uuid().toString());
    s.setProperty (SoundFields::filePath, path);
    s.changed = false;
    return s;
}

juce::String pathOf (const VeskSound& s) { return s.getProperty (SoundFields::filePath).toString(); }

class RemapperTest : public ::testing::Test
{
protected:
    void SetUp() override { Options::setBool (OptionKeys::RemapperRemapMissingFilesOnly, false); }

    // A remapper of its own for the user (the singleton is left alone).
    std::unique_ptr<Remapper> remapperFor (const juce::String& user)
    {
        auto r = std::make_unique<Remapper>();
        r->setUserId (user);
        return r;
    }
};
} // namespace

TEST_F (RemapperTest, EachUserHasATableOfItsOwn)
{
    auto remapper = remapperFor ("alice");
    remapper->addMapping ("/old/lib/", "/new/lib/");
    EXPECT_EQ (remapper->getMap().size(), 1);

    remapper->setUserId ("bob");
    EXPECT_EQ (remapper->getMap().size(), 0);
    remapper->addMapping ("/b/", "/c/");

    remapper->setUserId ("alice");
    ASSERT_EQ (remapper->getMap().size(), 1);
    EXPECT_EQ (remapper->getMap()["/old/lib/"], "/new/lib/");

    // Stored per user, read back by another remapper.
    EXPECT_EQ (Options::getRemapperMap ("alice", "|").size(), 1);
    EXPECT_EQ (Options::getRemapperMap ("bob", "|")["/b/"], "/c/");
    EXPECT_EQ (remapperFor ("bob")->getMap()["/b/"], "/c/");
}

TEST_F (RemapperTest, ATableInTheOlderFormIsConvertedOnce)
{
    Options::setValue (keysOption, "C:\\A\\,C:\\B\\", "carol");
    Options::setValue (valsOption, "/a/,/b/", "carol");

    const auto map = remapperFor ("carol")->getMap();
    ASSERT_EQ (map.size(), 2);
    EXPECT_EQ (map["C:\\B\\"], "/b/");
    EXPECT_TRUE (Options::getBool (OptionKeys::mapsConverted, false, "carol"));
    EXPECT_EQ (Options::getValue (keysOption, {}, "carol"), "C:\\A\\|C:\\B\\");

    // Once converted, a comma is part of a path.
    Options::setValue (keysOption, "/x,y/", "carol");
    Options::setValue (valsOption, "/z/", "carol");
    const auto again = remapperFor ("carol")->getMap();
    ASSERT_EQ (again.size(), 1);
    EXPECT_EQ (again["/x,y/"], "/z/");
}

TEST_F (RemapperTest, FolderFormOfPaths)
{
    const auto folder = makeTempFolder ("remap");
    const auto file = folder.getChildFile ("rain.wav");
    ASSERT_TRUE (file.create());
    const auto f = folder.getFullPathName();

    const struct
    {
        juce::String path, folderForm;
    } cases[] = {
        // Paths of this system.
        { file.getFullPathName(), f + "/" }, // an existing file: its folder
        { f, f + "/" }, // an existing folder stays
        { "/gone/Ambience/rain.WAV", "/gone/Ambience/" }, // a missing audio file: its folder
        { "/gone/Ambience/loop.flac", "/gone/Ambience/" },
        { "/gone/Ambience", "/gone/Ambience/" }, // a missing folder stays
        { "/gone/Ambience/", "/gone/Ambience/" },
        // Paths stored by a Windows system: up to the last separator.
        { "D:\\Old\\Ambience\\rain.wav", "D:\\Old\\Ambience\\" },
        { "\\\\server\\share\\rain.wav", "\\\\server\\share\\" },
        { "C:/Mixed/rain.wav", "C:/Mixed/" },
        { "C:rain.wav", "C:rain.wav" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Remapper::toFolderPath (c.path), c.folderForm) << c.path;

    EXPECT_TRUE (Remapper::isNativePath ("/a/b.wav"));
    EXPECT_FALSE (Remapper::isNativePath ("D:\\a\\b.wav"));
    EXPECT_FALSE (Remapper::isNativePath ("\\a\\b.wav"));
    EXPECT_TRUE (Remapper::pathExists (file.getFullPathName()));
    EXPECT_FALSE (Remapper::pathExists ("C:\\rain.wav"));
}

TEST_F (RemapperTest, PathsAreRewrittenThroughTheFirstMatchingRow)
{
    const auto library = makeTempFolder ("newlib");
    ASSERT_TRUE (library.getChildFile ("Ambience/rain.wav").create());
    const auto lib = library.getFullPathName();

    auto remapper = remapperFor ("dave");
    remapper->addMapping ("D:\\Old\\", lib);
    remapper->addMapping ("/Volumes/SFX/", "/media/sfx/");
    remapper->addMapping ("Mid", "Middle");

    const struct
    {
        juce::String path, expected;
        bool exists;
    } cases[] = {
        // A Windows path: the key replaced in the folder, the name kept, the separators this system's.
        { "D:\\Old\\Ambience\\rain.wav", lib + "/Ambience/rain.wav", true },
        { "d:\\old\\Ambience\\wind.wav", lib + "/Ambience/wind.wav", false }, // case ignored
        // A path of this system.
        { "/Volumes/SFX/Doors/slam.wav", "/media/sfx/Doors/slam.wav", false },
        // A key in the middle of the folder: every occurrence is replaced.
        { "/x/Mid/y/Mid/z.wav", "/x/Middle/y/Middle/z.wav", false },
        // No row matches: the path as it is.
        { "/elsewhere/a.wav", "/elsewhere/a.wav", false },
    };
    for (const auto& c : cases)
    {
        bool exists = ! c.exists;
        EXPECT_EQ (remapper->remap (c.path, &exists), c.expected) << c.path;
        EXPECT_EQ (exists, c.exists) << c.path;
    }
}

TEST_F (RemapperTest, WithRemapMissingFilesOnlyAnExistingFileStays)
{
    const auto here = makeTempFolder ("here");
    const auto file = here.getChildFile ("a.wav");
    ASSERT_TRUE (file.create());
    auto remapper = remapperFor ("erin");
    remapper->addMapping (here.getFullPathName(), "/somewhere/else/");

    bool exists = false;
    EXPECT_EQ (remapper->remap (file.getFullPathName(), &exists), "/somewhere/else/a.wav");
    EXPECT_FALSE (exists);

    Options::setBool (OptionKeys::RemapperRemapMissingFilesOnly, true);
    EXPECT_EQ (remapper->remap (file.getFullPathName(), &exists), file.getFullPathName());
    EXPECT_TRUE (exists);
    // A missing file is still remapped.
    EXPECT_EQ (remapper->remap (here.getChildFile ("b.wav").getFullPathName(), &exists), "/somewhere/else/b.wav");
}

TEST_F (RemapperTest, EditingTheTable)
{
    auto remapper = remapperFor ("fay");
    const auto stored = remapper->addMapping ("/Data/Old/take.wav", "/data/new/");
    EXPECT_EQ (stored.first, "/Data/Old/");
    EXPECT_TRUE (remapper->hasMapping ("/data/old/other.wav"));

    // A source that differs in case only replaces that row's target.
    remapper->addMapping ("/DATA/OLD/", "/data/newer/");
    ASSERT_EQ (remapper->getMap().size(), 1);
    EXPECT_EQ (remapper->getMap().getAllValues()[0], "/data/newer/");

    // Removing a key that is not stored changes and saves nothing.
    Options::setValue (keysOption, "sentinel", "fay");
    EXPECT_FALSE (remapper->removeMapping ("/not/stored/"));
    EXPECT_EQ (Options::getValue (keysOption, {}, "fay"), "sentinel");
    EXPECT_TRUE (remapper->removeMapping ("/Data/Old/"));
    EXPECT_EQ (Options::getValue (keysOption, "removed", "fay"), "removed");

    // Without auto-save the table is saved when the remapper goes.
    remapper->setAutoSave (false);
    remapper->addMapping ("/p/", "/q/");
    EXPECT_EQ (Options::getRemapperMap ("fay", "|").size(), 0);
    remapper.reset();
    EXPECT_EQ (Options::getRemapperMap ("fay", "|")["/p/"], "/q/");
}

TEST_F (RemapperTest, TheUpdaterWorksOnTheWindowItIsGiven)
{
    auto remapper = remapperFor ("gus");
    remapper->addMapping ("/old/", "/new/");
    auto& updater = remapper->getUpdater();

    SearchResultsUpdater::ResultList rows;
    for (int i = 0; i < 100; ++i)
        rows.add (localSound ("/old/x" + juce::String (i) + ".wav"));
    const auto remapped = [&rows] (int row) { return pathOf (rows[row]).startsWith ("/new/"); };

    updater.startUpdating (&rows, 0, 50);
    ASSERT_TRUE (pumpUntil ([&] { return updater.getNextRow() == 50; }, 10000));
    EXPECT_TRUE (remapped (0) && remapped (49));
    EXPECT_FALSE (remapped (50));

    // An open-ended request never moves the position back.
    updater.startUpdating (&rows, 10, -1);
    EXPECT_GE (updater.getNextRow(), 50);
    EXPECT_EQ (updater.getEndRow(), -1);
    ASSERT_TRUE (pumpUntil ([&] { return updater.getNextRow() == 100; }, 10000));
    EXPECT_TRUE (remapped (99));

    // A new search starts over; a bounded request moves the position and ends the range.
    updater.reset();
    EXPECT_TRUE (updater.isStopped());
    EXPECT_EQ (updater.getNextRow(), 0);
    {
        const juce::ScopedLock sl (rows.getLock());
        for (int i = 0; i < 100; ++i)
            rows.getReference (i).tree.setProperty (SoundFields::filePath, "/old/y" + juce::String (i) + ".wav", nullptr);
    }
    updater.startUpdating (&rows, 10, 20);
    EXPECT_EQ (updater.getEndRow(), 30);
    ASSERT_TRUE (pumpUntil ([&] { return updater.getNextRow() == 30; }, 10000));
    EXPECT_FALSE (remapped (9));
    EXPECT_TRUE (remapped (10) && remapped (29));
    EXPECT_FALSE (remapped (30));
}

TEST_F (RemapperTest, TheUpdaterMarksMissingFilesAndSkipsCloudRows)
{
    const auto library = makeTempFolder ("lib");
    ASSERT_TRUE (library.getChildFile ("there.wav").create());
    auto remapper = remapperFor ("hal");
    remapper->addMapping ("/old/", library.getFullPathName());

    SearchResultsUpdater::ResultList rows;
    rows.add (localSound ("/old/there.wav"));
    rows.add (localSound ("/old/missing.wav"));
    auto cloud = localSound ("/old/there.wav");
    cloud.setProperty (SoundFields::previewUrl, "https://example.invalid/preview.mp3");
    cloud.changed = false;
    rows.add (cloud);
    rows.getReference (0).flags = VeskSound::fileMissingFlag; // found again now

    auto& updater = remapper->getUpdater();
    updater.startUpdating (&rows, 0, -1);
    ASSERT_TRUE (pumpUntil ([&] { return updater.getNextRow() == 3; }, 10000));

    EXPECT_EQ (pathOf (rows[0]), library.getChildFile ("there.wav").getFullPathName());
    EXPECT_EQ (rows[0].flags & VeskSound::fileMissingFlag, 0);
    EXPECT_TRUE (rows[0].changed);
    EXPECT_EQ (pathOf (rows[1]), library.getChildFile ("missing.wav").getFullPathName());
    EXPECT_NE (rows[1].flags & VeskSound::fileMissingFlag, 0);
    EXPECT_EQ (pathOf (rows[2]), "/old/there.wav");
    EXPECT_EQ (rows[2].flags, 0);
    EXPECT_FALSE (rows[2].changed);
}

TEST_F (RemapperTest, TheSearchManagerDetachesTheUpdaterBeforeItsResultsGo)
{
    auto remapper = remapperFor ("ida");
    remapper->addMapping ("/sounds/", "/moved/");
    auto& updater = remapper->getUpdater();

    auto manager = std::make_unique<VeskSearchManager>();
    auto* source = new ScriptedSource (SourceIds::localDatabaseSource);
    manager->addSource (source);
    manager->setResultsUpdater (&updater);
    manager->search ({});
    manager->getNextBlock();
    source->answer (0, makeSounds ("s", 0, 20));

    // The updater works through the rows, then keeps watching the list.
    ASSERT_TRUE (pumpUntil ([&] { return updater.getNextRow() == 20; }, 10000));
    EXPECT_TRUE (manager->getResult (19).getProperty (SoundFields::filePath).toString().startsWith ("/moved/"));
    EXPECT_TRUE (updater.isAttached());

    manager.reset();
    EXPECT_FALSE (updater.isAttached());
}
} // namespace orvanta::test
