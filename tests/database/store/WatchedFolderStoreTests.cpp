// Watched-folder lookups by path, the clean-up of sounds without a file path
// and the edit permission of selected sounds.

#include "CollectionStoreFixture.h"

#include "database/store/MetadataEditPermission.h"

using namespace orvanta::test;

namespace
{
// Writes collection records directly into the store, so the lookups are checked against documents
// that the code under test did not produce itself.
class WatchedFolderTest : public CollectionStoreTest
{
protected:
    void watch (const juce::String& id, const juce::String& path)
    {
        // The id also serves as the name, and getId() on a found record is enough to tell which
        // folder matched.
        systemStore().insertOne (driver::DocumentBuilder()
                                     .append ("userLibId", id.toStdString())
                                     .append ("name", id.toStdString())
                                     .append ("watchedPath", path.toStdString())
                                     .build());
    }

    // The folder watcher's own client.
    driver::Client& client() { return *db->getConnection().getMainClient(); }
};

VeskSound soundIn (const juce::String& id, const juce::StringArray& userLib)
{
    VeskSound s;
    s.tree.setProperty (SoundFields::veskUUID, id, nullptr);
    juce::Array<juce::var> lib;
    for (auto& c : userLib)
        lib.add (c);
    s.tree.setProperty (SoundFields::userLib, lib, nullptr);
    return s;
}

CollectionInfo collectionWith (const juce::String& id, std::optional<int> access)
{
    CollectionInfo c;
    c.setUserLibId (id);
    // An absent access level stays unset instead of becoming 0, because the two give opposite
    // answers below: 0 refuses an edit, unset allows it.
    if (access.has_value())
        c.setAccess (*access);
    return c;
}
} // namespace

TEST_F (WatchedFolderTest, FoldersAreMatchedExactlyAndTheRestAreListedAsMissing)
{
    watch ("wa", "/data/A");
    // "/data/a" differs from the watched "/data/A" only in case, so it must land in the missing
    // list. That list keeps the order of the request.
    auto [found, missing] = db->findCollectionsForFoldersWithMissingWithClient ({ "/data/A", "/data/B", "/data/a" }, client());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0].getId(), juce::String ("wa"));
    EXPECT_EQ (found[0].getWatchedPath(), juce::String ("/data/A"));
    EXPECT_EQ (missing, juce::StringArray ({ "/data/B", "/data/a" }));
}

TEST_F (WatchedFolderTest, NoFoldersGiveTwoEmptyLists)
{
    auto [found, missing] = db->findCollectionsForFoldersWithMissingWithClient ({}, client());
    EXPECT_TRUE (found.isEmpty());
    EXPECT_TRUE (missing.isEmpty());
}

TEST_F (WatchedFolderTest, OneFolderFindsItsCollectionOrADefaultRecord)
{
    watch ("wc", "/data/C");
    EXPECT_EQ (db->findCollectionForFolderWithClient ("/data/C", client()).getId(), juce::String ("wc"));
    // A miss is reported as a record with an empty id, not as an error, so a caller has to test
    // the id before using the result.
    EXPECT_TRUE (db->findCollectionForFolderWithClient ("/data/c", client()).getId().isEmpty());
    EXPECT_TRUE (db->findCollectionForFolderWithClient ("/data/none", client()).getId().isEmpty());
}

TEST_F (WatchedFolderTest, CleanUpDeletesSoundsWithoutAFilePathOnly)
{
    // The four documents cover an absent path, a null one, an empty string and a real one. The
    // empty string counts as a path here and is kept, so just the first two may go.
    sounds().insertOne (driver::DocumentBuilder().append ("veskUUID", "missing").build());
    sounds().insertOne (driver::DocumentBuilder().append ("veskUUID", "null").appendNull ("filePath").build());
    sounds().insertOne (driver::DocumentBuilder().append ("veskUUID", "empty").append ("filePath", "").build());
    sounds().insertOne (driver::DocumentBuilder().append ("veskUUID", "file").append ("filePath", "/s/a.wav").build());

    db->deleteEntriesWithInvalidKeys();

    // The vector type is spelled out because auto cannot deduce a type from nested braces.
    for (auto& [id, kept] : std::vector<std::pair<std::string, bool>> { { "missing", false }, { "null", false }, { "empty", true }, { "file", true } })
        EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("veskUUID", id).build()), kept ? 1 : 0) << id;
}

TEST (MetadataEditPermission, EditingIsRefusedBelowEditorAccess)
{
    struct Case
    {
        std::optional<int> access;
        bool allowed;
    };
    // The limit lies between 1 and 2. An unset level is allowed and shows up as -1 in a failure
    // message.
    for (auto& c : { Case { 0, false }, Case { 1, false }, Case { 2, true }, Case { 3, true }, Case { 4, true }, Case { std::nullopt, true } })
    {
        auto sound = soundIn ("s", { "c1" });
        EXPECT_EQ (MetadataEditPermission::hasPermission ({ &sound }, { collectionWith ("c1", c.access) }), c.allowed) << c.access.value_or (-1);
    }
}

TEST (MetadataEditPermission, OneViewOnlyCollectionRefusesAndUnlistedCollectionsAllow)
{
    // This sound is in a collection with access 2 and in one with access 1; the lower level
    // decides.
    auto both = soundIn ("s1", { "edit", "view" });
    auto elsewhere = soundIn ("s2", { "other" });
    VeskSound noLibrary;
    const juce::Array<CollectionInfo> tree { collectionWith ("edit", 2), collectionWith ("view", 1) };

    // The first sound alone would pass, as the second expectation shows, so one refused sound
    // refuses the whole selection.
    EXPECT_FALSE (MetadataEditPermission::hasPermission ({ &elsewhere, &both }, tree));
    EXPECT_TRUE (MetadataEditPermission::hasPermission ({ &elsewhere, &noLibrary }, tree));
}
