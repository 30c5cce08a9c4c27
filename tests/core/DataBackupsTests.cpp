/*
 * Checks backing up and restoring a database folder, and the trash that takes the replaced one.
 * The tests build a small folder tree, snapshot every file in it, run an operation and compare
 * snapshots, so a lost, extra or altered file shows up. A failed operation must leave the live
 * database as it was and nothing half-made behind. The restore tests pass in the function that
 * disposes of the old database, which lets them record, refuse or really perform the disposal.
 */
#include "core/DataBackups.h"
#include "core/ResourceUtilities.h"
#include "core/Trash.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace
{
// In POSIX zone strings the offset counts westward, so XXX-1 lies an hour east of UTC. The zone
// stays set for the process until the next call.
void setTimeZone (const char* tz)
{
    ::setenv ("TZ", tz, 1);
    ::tzset();
}

// A small database-like tree: files at the top and two levels of folders,
// one file with binary content.
void fillTree (const juce::File& root, const juce::String& marker)
{
    root.createDirectory();
    root.getChildFile ("collection-0.wt").replaceWithText ("top " + marker);
    root.getChildFile ("journal").getChildFile ("WiredTigerLog.1").create();
    root.getChildFile ("journal").getChildFile ("WiredTigerLog.1").replaceWithText ("journal " + marker);
    juce::MemoryBlock bytes;
    // Takes the first byte of the counter in memory, which on a little-endian machine runs from 0
    // to 255 and starts again. The data therefore holds zero bytes, which a copy made as text
    // could not carry.
    for (int i = 0; i < 3000; ++i)
        bytes.append (&i, 1);
    root.getChildFile ("diagnostic.data").getChildFile ("deep").createDirectory();
    root.getChildFile ("diagnostic.data").getChildFile ("deep").getChildFile ("metrics.bin").replaceWithData (bytes.getData(), bytes.getSize());
}

// Relative path -> content of every file below root.
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& root)
{
    // Keys are relative paths, so trees in different places compare equal when their files match.
    // Empty folders leave no trace here.
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true))
    {
        juce::MemoryBlock mb;
        f.loadFileAsData (mb);
        files[f.getRelativePathFrom (root)] = mb;
    }
    return files;
}

// A dangling link cannot be copied, so a copy that meets it fails part-way.
void addUncopyableEntry (const juce::File& folder)
{
    const auto link = folder.getChildFile ("zz-dangling");
    ASSERT_EQ (::symlink ("/nonexistent/target/file", link.getFullPathName().toRawUTF8()), 0);
}
} // namespace

TEST (DataBackups, FolderNameForAFixedClock)
{
    setTimeZone ("XXX-1"); // UTC+01:00
    // Months count from 0, so 5 is June and appears as 06 in the name. The last argument makes the
    // fields local time, so they stay the same in every zone and only the suffix differs.
    const juce::Time t (2026, 5, 5, 14, 3, 9, 250, true);
    EXPECT_EQ (DataBackups::makeBackupFolderName ("2025.10.16", t), "data_2025.10.16_2026.06.05T14-03-09.250+01-00");
    // An empty version still keeps both underscores, which gives the data__ prefix that the
    // application test looks for.
    EXPECT_EQ (DataBackups::makeBackupFolderName ("", t), "data__2026.06.05T14-03-09.250+01-00");

    setTimeZone ("UTC0");
    const juce::Time utc (2026, 5, 5, 14, 3, 9, 250, true);
    EXPECT_EQ (DataBackups::makeBackupFolderName ("2025.10.16", utc), "data_2025.10.16_2026.06.05T14-03-09.250Z");

    setTimeZone ("XXX+5"); // UTC-05:00
    const juce::Time west (2026, 0, 2, 3, 4, 5, 6, true);
    // West of UTC the offset follows a dot where an eastern one follows a plus sign, so the name
    // ends in .006.05-00.
    EXPECT_EQ (DataBackups::makeBackupFolderName ("v", west), "data_v_2026.01.02T03-04-05.006.05-00");
}

TEST (DataBackups, BackupAndRestoreRoundTrip)
{
    const auto appData = orvanta::test::makeTempFolder ("appdata");
    const auto db = appData.getChildFile ("data").getChildFile ("db");
    fillTree (db, "original");
    const auto original = snapshot (db);

    const auto backup = DataBackups::createBackup (appData, db, "2025.10.16", juce::Time (1700000000000));
    // A default File is the failure value. On success the result is the copied db folder, one
    // level inside the dated folder.
    ASSERT_NE (backup, juce::File());
    EXPECT_EQ (backup.getFileName(), "db");
    EXPECT_TRUE (backup.getParentDirectory().getFileName().startsWith ("data_2025.10.16_"));
    EXPECT_EQ (backup.getParentDirectory().getParentDirectory(), appData);
    EXPECT_EQ (snapshot (backup), original);

    // The live database changes, then the backup is put back.
    db.getChildFile ("collection-0.wt").replaceWithText ("changed");
    // Restoring has to remove this file as well; copying the backup over the live folder would
    // leave it behind.
    db.getChildFile ("new-file").replaceWithText ("new");
    std::vector<juce::File> disposed;
    // The callback gets the folder that was replaced and returns whether it could be disposed of.
    EXPECT_TRUE (DataBackups::restoreBackup (db, backup,
                                             [&disposed] (const juce::File& f)
                                             {
        disposed.push_back (f);
        return Trash::moveToTrash (f);
    }));
    EXPECT_EQ (snapshot (db), original);
    EXPECT_EQ (snapshot (backup), original); // the backup stays

    ASSERT_EQ (disposed.size(), 1u);
    EXPECT_FALSE (disposed[0].exists());
    const auto trashed = Trash::getHomeTrashFolder().getChildFile ("files").getChildFile (disposed[0].getFileName());
    // This file existed only in the changed database, so finding it here proves that the old
    // database went to the trash and not the backup.
    EXPECT_TRUE (trashed.getChildFile ("new-file").existsAsFile());
    EXPECT_TRUE (Trash::getHomeTrashFolder().getChildFile ("info").getChildFile (disposed[0].getFileName() + ".trashinfo").existsAsFile());

    // Nothing left beside the database.
    EXPECT_EQ (db.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (DataBackups, SameMillisecondSharesTheFolder)
{
    const auto appData = orvanta::test::makeTempFolder ("appdata");
    const auto db = appData.getChildFile ("data").getChildFile ("db");
    fillTree (db, "x");
    // Version and time alone make up the folder name, so both calls aim at the same place. The
    // second must succeed and still match the live files.
    const juce::Time t (1700000000000);
    const auto first = DataBackups::createBackup (appData, db, "v", t);
    const auto second = DataBackups::createBackup (appData, db, "v", t);
    EXPECT_EQ (first, second);
    EXPECT_EQ (snapshot (second), snapshot (db));
}

TEST (DataBackups, PartialBackupIsAFailureAndIsRemoved)
{
    const auto appData = orvanta::test::makeTempFolder ("appdata");
    const auto db = appData.getChildFile ("data").getChildFile ("db");
    fillTree (db, "x");
    addUncopyableEntry (db);
    // Taken after the link was added, so that the comparison at the end covers the same set of
    // entries.
    const auto live = snapshot (db);

    const auto backup = DataBackups::createBackup (appData, db, "v", juce::Time (1700000000000));
    EXPECT_EQ (backup, juce::File());
    // The whole dated folder has to go, not just the db folder in it, or a partial copy could pass
    // for a usable backup.
    EXPECT_FALSE (appData.getChildFile (DataBackups::makeBackupFolderName ("v", juce::Time (1700000000000))).exists());
    EXPECT_EQ (snapshot (db), live); // the live database is untouched
}

TEST (DataBackups, FailedRestoreLeavesTheDatabaseUntouched)
{
    const auto appData = orvanta::test::makeTempFolder ("appdata");
    const auto db = appData.getChildFile ("data").getChildFile ("db");
    fillTree (db, "live");
    const auto live = snapshot (db);

    const auto broken = appData.getChildFile ("broken-backup");
    fillTree (broken, "backup");
    addUncopyableEntry (broken);

    bool disposerCalled = false;
    auto dispose = [&disposerCalled] (const juce::File&)
    {
        disposerCalled = true;
        return true;
    };
    EXPECT_FALSE (DataBackups::restoreBackup (db, broken, dispose));
    EXPECT_EQ (snapshot (db), live);
    // The copy has to fail before the live database is moved, so there is never an old one to
    // dispose of.
    EXPECT_FALSE (disposerCalled);
    // A count of 1 means that no temporary or set-aside folder was left next to db.
    EXPECT_EQ (db.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A backup folder that does not exist is a failure too, and must be noticed before the
    // database is touched.
    EXPECT_FALSE (DataBackups::restoreBackup (db, appData.getChildFile ("missing"), dispose));
    EXPECT_EQ (snapshot (db), live);
}

TEST (DataBackups, WithoutATrashTheOldDatabaseIsKeptAside)
{
    const auto appData = orvanta::test::makeTempFolder ("appdata");
    const auto db = appData.getChildFile ("data").getChildFile ("db");
    fillTree (db, "old");
    const auto old = snapshot (db);
    const auto backup = appData.getChildFile ("b");
    fillTree (backup, "backup");

    // Returning false says that the old database could not be disposed of. The restore still
    // counts as successful, and the old files stay next to db as db.replaced.
    EXPECT_TRUE (DataBackups::restoreBackup (db, backup, [] (const juce::File&) { return false; }));
    EXPECT_EQ (snapshot (db), snapshot (backup));
    const auto aside = db.getSiblingFile ("db.replaced");
    ASSERT_TRUE (aside.isDirectory());
    EXPECT_EQ (snapshot (aside), old);
}

TEST (DataBackups, RestoreWithoutCurrentDatabase)
{
    const auto appData = orvanta::test::makeTempFolder ("appdata");
    const auto db = appData.getChildFile ("data").getChildFile ("db");
    // Only the parent folder is made, so there is no old database to move aside and the refusing
    // callback has no effect on the result.
    db.getParentDirectory().createDirectory();
    const auto backup = appData.getChildFile ("b");
    fillTree (backup, "backup");
    EXPECT_TRUE (DataBackups::restoreBackup (db, backup, [] (const juce::File&) { return false; }));
    EXPECT_EQ (snapshot (db), snapshot (backup));
}

TEST (DataBackups, ApplicationFunctionsUseTheApplicationFolders)
{
    // These functions find the folders themselves, and the test writes into the real result. It
    // relies on the test setup placing them below the test home, which is checked for the backup
    // further down.
    const auto db = ResourceUtilities::getDatabaseFolder();
    fillTree (db, "app");
    const auto original = snapshot (db);

    const auto backup = ResourceUtilities::createDataBackup();
    ASSERT_NE (backup, juce::File());
    EXPECT_TRUE (backup.getParentDirectory().getFileName().startsWith ("data__")); // no application object in tests
    EXPECT_EQ (backup.getParentDirectory().getParentDirectory(), ResourceUtilities::getAppDataFolder());
    EXPECT_TRUE (backup.isAChildOf (orvanta::test::testHome()));

    db.getChildFile ("collection-0.wt").replaceWithText ("changed");
    EXPECT_TRUE (ResourceUtilities::restoreDataBackup (backup));
    EXPECT_EQ (snapshot (ResourceUtilities::getDatabaseFolder()), original);
}

TEST (Trash, InfoFileAndNameClashes)
{
    const auto folder = orvanta::test::makeTempFolder ("trash");
    // Two files of the same name from different folders, so that they clash once both are in the
    // trash.
    const auto a1 = folder.getChildFile ("one").getChildFile ("same name");
    const auto a2 = folder.getChildFile ("two").getChildFile ("same name");
    a1.getParentDirectory().createDirectory();
    a2.getParentDirectory().createDirectory();
    a1.replaceWithText ("1");
    a2.replaceWithText ("2");

    EXPECT_TRUE (Trash::moveToTrash (a1));
    EXPECT_TRUE (Trash::moveToTrash (a2));
    // An absent file counts as success, since there is nothing left to remove.
    EXPECT_TRUE (Trash::moveToTrash (folder.getChildFile ("absent")));

    const auto trash = Trash::getHomeTrashFolder();
    EXPECT_TRUE (trash.isAChildOf (orvanta::test::testHome()));
    EXPECT_EQ (trash.getChildFile ("files").getChildFile ("same name").loadFileAsString(), "1");
    // The newcomer gets the suffix .2 and the first file keeps its name and content. These names
    // hold only while the trash has no earlier entry called same name.
    EXPECT_EQ (trash.getChildFile ("files").getChildFile ("same name.2").loadFileAsString(), "2");
    const auto info = trash.getChildFile ("info").getChildFile ("same name.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=/"));
    // The original path is stored percent-encoded, with %20 for the space, while the slashes stay
    // as they are.
    EXPECT_TRUE (info.contains ("/one/same%20name\n")) << info;
    EXPECT_TRUE (info.contains ("\nDeletionDate=")) << info;
}
