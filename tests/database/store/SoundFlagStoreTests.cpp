// Colour flags of local and cloud sounds, and the use counts.

#include "CollectionStoreFixture.h"

using namespace orvanta::test;

namespace
{
// The path "Cloud" is what makes the store treat the record as a cloud sound. No userId is set, so
// the owner has to come from the signed-in user.
VeskSound cloudSound (const juce::String& id)
{
    VeskSound s;
    s.tree.setProperty (SoundFields::veskUUID, id, nullptr);
    s.tree.setProperty (SoundFields::filePath, "Cloud", nullptr);
    return s;
}

class SoundFlagTest : public CollectionStoreTest
{
protected:
    // Matches on the id alone, so a count with it covers the documents of every owner.
    driver::Document byUuid (const juce::String& id) { return driver::DocumentBuilder().append ("veskUUID", id.toStdString()).build(); }

    // Writes straight to the collection, past the store. With std::nullopt the flag field is left
    // out altogether, which reads differently from a missing document.
    void insertDocument (const juce::String& id, const juce::String& owner, std::optional<int> flag)
    {
        driver::DocumentBuilder b;
        b.append ("veskUUID", id.toStdString()).append ("userId", owner.toStdString()).append ("filePath", "CloudCache");
        if (flag.has_value())
            b.appendInt32 ("userFlagIndex", *flag);
        sounds().insertOne (b.build());
    }
};
} // namespace

TEST_F (SoundFlagTest, ALocalFlagIsReadFromTheRecordAlone)
{
    VeskSound local;
    local.tree.setProperty (SoundFields::filePath, "/s/a.wav", nullptr);
    local.tree.setProperty (SoundFields::userFlagIndex, 3, nullptr);
    // A flag in the database under the same id must not be read.
    local.tree.setProperty (SoundFields::veskUUID, "local-1", nullptr);
    // The record says 3 and the database 5, so the result shows which of the two was read.
    insertDocument ("local-1", "user1", 5);
    EXPECT_EQ (db->getUserFlagIndex (&local), 3);
    EXPECT_EQ (db->getUserFlagIndex (nullptr), -1);
}

// Tells apart no document (-1), a document with a flag (its value), a document without the field
// (0) and a document of another user (-1, as if there were none).
TEST_F (SoundFlagTest, ACloudSoundReadsTheUsersDocument)
{
    auto none = cloudSound ("c-none");
    EXPECT_EQ (db->getUserFlagIndex (&none), -1);

    insertDocument ("c-stub", "user1", 2);
    auto stub = cloudSound ("c-stub");
    EXPECT_EQ (db->getUserFlagIndex (&stub), 2);

    insertDocument ("c-bare", "user1", std::nullopt);
    auto bare = cloudSound ("c-bare");
    EXPECT_EQ (db->getUserFlagIndex (&bare), 0);

    insertDocument ("c-other", "user2", 4);
    auto other = cloudSound ("c-other");
    EXPECT_EQ (db->getUserFlagIndex (&other), -1);
}

TEST_F (SoundFlagTest, FlaggingACloudSoundWithoutADocumentMakesOneStub)
{
    auto s = cloudSound ("c-new");
    db->setUserFlagIndex (s, 1);
    // The second call has to find the stub made by the first. If it inserted again, the count
    // below would be 2.
    db->setUserFlagIndex (s, 4);
    EXPECT_EQ ((int) s.tree.getProperty (SoundFields::userFlagIndex), 4);
    EXPECT_TRUE (s.changed);

    ASSERT_EQ (sounds().countDocuments (byUuid ("c-new")), 1);
    auto stub = *sounds().findOne (byUuid ("c-new"));
    // "CloudCache" marks the stub, and the upsert filter looks for this path when the sound itself
    // is stored later.
    EXPECT_EQ (stub["filePath"].asStringOr (""), "CloudCache");
    EXPECT_EQ (stub["userId"].asStringOr (""), "user1");
    EXPECT_EQ (stub["userFlagIndex"].asInt64Or (-1), 4);

    // A new record carries no flag of its own, so the 4 can only come from the stub.
    auto fresh = cloudSound ("c-new");
    EXPECT_EQ (db->getUserFlagIndex (&fresh), 4);
}

TEST_F (SoundFlagTest, FlaggingSetsTheSystemAndTheUsersDocumentButNoOtherUsers)
{
    insertDocument ("both", "system", std::nullopt);
    insertDocument ("both", "user1", std::nullopt);
    insertDocument ("both", "user2", std::nullopt);
    auto s = cloudSound ("both");
    db->setUserFlagIndex (s, 6);

    // The document of user2 still has no flag field, so the fallback -1 is returned for it.
    for (auto& [owner, expected] : std::vector<std::pair<std::string, int>> { { "system", 6 }, { "user1", 6 }, { "user2", -1 } })
    {
        auto d = sounds().findOne (driver::DocumentBuilder().append ("veskUUID", "both").append ("userId", owner).build());
        ASSERT_TRUE (d.has_value()) << owner;
        EXPECT_EQ ((*d)["userFlagIndex"].asInt64Or (-1), expected) << owner;
    }
    // The user already has a document, so no stub is added to the three.
    EXPECT_EQ (sounds().countDocuments (byUuid ("both")), 3);
}

TEST_F (SoundFlagTest, PopularityIsWrittenAsTextAndTheMaximumOnlyGrows)
{
    insertSounds ("p", 2, {});
    // An empty id is ignored completely: 100 does not become the maximum.
    db->setPopularity ({}, 100);
    EXPECT_EQ (db->getMaxPopularity(), 0);

    db->setPopularity ("p0", 7);
    // 3 is below the current 7, so the sound gets its value while the maximum stays.
    db->setPopularity ("p1", 3);
    EXPECT_EQ (db->getMaxPopularity(), 7);
    EXPECT_EQ ((*sounds().findOne (byUuid ("p0")))["popularityLocal"].asStringOr (""), "7");
    EXPECT_EQ ((*sounds().findOne (byUuid ("p1")))["popularityLocal"].asStringOr (""), "3");

    const auto before = sounds().countDocuments();
    // An unknown id still raises the maximum to 9, but the update inserts no document for it.
    db->setPopularity ("absent", 9);
    EXPECT_EQ (db->getMaxPopularity(), 9);
    EXPECT_EQ (sounds().countDocuments(), before);
    EXPECT_EQ (sounds().countDocuments (byUuid ("absent")), 0);
}

// After signing in with such an id, setUserFlagIndex stops before both steps: nothing is stored,
// and the record keeps no flag, so the fallback -1 is read back.
TEST_F (SoundFlagTest, AUserIdThatNamesNoCollectionFlagsNothing)
{
    DatabaseTestEnvironment::signIn (*db, "bad/id$");
    auto s = cloudSound ("c-refused");
    db->setUserFlagIndex (s, 2);
    EXPECT_EQ (sounds().countDocuments (byUuid ("c-refused")), 0);
    EXPECT_EQ ((int) s.tree.getProperty (SoundFields::userFlagIndex, -1), -1);
}
