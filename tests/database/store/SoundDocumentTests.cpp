// Conversions between sound records and sound documents (no server needed).

#include "core/SoundFields.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/MongodTestServer.h"
#include "database/store/VeskDatabase.h"

#include <gtest/gtest.h>

namespace
{
using Type = driver::DocumentElement::Type;

// Gives one record with a text, an int64, an int and a double property, so each of these kinds
// passes through the converter. Tests add the special fields on top of it.
VeskSound makeScannedSound()
{
    VeskSound s;
    auto& t = s.tree;
    t.setProperty (SoundFields::veskUUID, "uuid-1", nullptr);
    t.setProperty (SoundFields::userId, "user1", nullptr);
    t.setProperty (SoundFields::filePath, "/sounds/Door Slam.wav", nullptr);
    t.setProperty (SoundFields::filename, "Door Slam.wav", nullptr);
    // This value and timeAdded are both juce int64. The upsert writes this one as int64 and the
    // other as a BSON date, so the field name decides, not the value's type.
    t.setProperty (SoundFields::fileModified, (juce::int64) 1700000000123LL, nullptr);
    t.setProperty (SoundFields::timeAdded, (juce::int64) 1700000000000LL, nullptr);
    t.setProperty (SoundFields::timeModified, (juce::int64) 1700000000999LL, nullptr);
    t.setProperty (SoundFields::sampleRate, 48000, nullptr);
    t.setProperty (SoundFields::bitDepth, 24, nullptr);
    t.setProperty (SoundFields::durationSeconds, 2.5, nullptr);
    return s;
}

// Returns the $set part as a document of its own. Elements read from it point into it, so a test
// that goes on using them first keeps the result in a local.
driver::Document setPart (const driver::Document& update) { return update["$set"].getDocument(); }
} // namespace

// Builds one upsert from a record with every kind of value and compares the BSON type stored under
// each key. A wrong type would make typed reads and comparisons on the server miss the field.
TEST (SoundDocument, FieldsGetTheirBsonTypes)
{
    auto s = makeScannedSound();
    s.tree.setProperty ("someFlag", true, nullptr);
    s.tree.setProperty ("keywords", juce::Array<juce::var> { juce::var ("Wood"), juce::var ("DOOR"), juce::var (5) }, nullptr);

    const auto set = setPart (VeskDatabase::buildSoundUpsertDocument (s));
    struct Case
    {
        const char* key;
        Type type;
    };
    for (auto c :
         { Case { "veskUUID", Type::string }, Case { "filePath", Type::string }, Case { "fileModified", Type::int64 }, Case { "timeAdded", Type::dateTime },
           Case { "timeModified", Type::dateTime }, Case { "sampleRate", Type::int32 }, Case { "bitDepth", Type::int32 },
           Case { "durationSeconds", Type::doubleValue }, Case { "someFlag", Type::boolean }, Case { "keywords", Type::array } })
        EXPECT_EQ (set[c.key].getType(), c.type) << c.key;

    EXPECT_EQ (set["timeAdded"].getDateTime(), 1700000000000LL);
    EXPECT_EQ (set["fileModified"].getInt64(), 1700000000123LL);
    auto keywords = set["keywords"].getArrayElements();
    ASSERT_EQ (keywords.size(), 2u); // the number is dropped, texts lower-cased
    EXPECT_EQ (keywords[0].getString(), "wood");
    EXPECT_EQ (keywords[1].getString(), "door");
    // The record has no userLib, so the whole operator is left out instead of being sent with
    // nothing in it.
    EXPECT_FALSE (VeskDatabase::buildSoundUpsertDocument (s).has ("$addToSet"));
}

// $set would replace the stored list of collections, while $addToSet merges ids into it. A rescan
// that knows fewer collections therefore does not drop the sound from the others.
TEST (SoundDocument, CollectionsGoIntoAddToSetAndNeverIntoSet)
{
    struct Case
    {
        const char* name;
        juce::var userLib;
        int expected;
    };
    // The number 7 is expected back as the text "7", unlike in keywords, where a number is
    // dropped. An empty array and a bare text both give no $addToSet.
    for (auto c : { Case { "two ids", juce::Array<juce::var> { juce::var ("c1"), juce::var (7) }, 2 }, Case { "empty", juce::Array<juce::var>(), 0 },
                    Case { "not an array", juce::var ("c1"), 0 } })
    {
        SCOPED_TRACE (c.name);
        auto s = makeScannedSound();
        s.tree.setProperty (SoundFields::userLib, c.userLib, nullptr);
        const auto update = VeskDatabase::buildSoundUpsertDocument (s);
        EXPECT_FALSE (setPart (update).has ("userLib"));
        EXPECT_EQ (update.has ("$addToSet"), c.expected > 0);
        if (c.expected > 0)
        {
            // $each adds the ids one by one. Without it the server would add the whole array as a
            // single nested element.
            auto each = update.findPath ("$addToSet.userLib.$each").getArrayElements();
            ASSERT_EQ ((int) each.size(), c.expected);
            EXPECT_EQ (each[0].getString(), "c1");
            EXPECT_EQ (each[1].getString(), "7");
        }
    }
}

// The type of multimono matters as well as its value: 2 as int32 keeps the files, but 2 as int64
// or as text gives an empty list.
TEST (SoundDocument, MultimonoFilesAreKeptOnlyForAnInt32MultimonoOfAtLeastOne)
{
    struct Case
    {
        const char* name;
        juce::var multimono;
        size_t expected;
    };
    for (auto c : { Case { "int32 2", juce::var (2), 2u }, Case { "int32 0", juce::var (0), 0u }, Case { "int64", juce::var ((juce::int64) 2), 0u },
                    Case { "text", juce::var ("2"), 0u } })
    {
        SCOPED_TRACE (c.name);
        auto s = makeScannedSound();
        s.tree.setProperty (SoundFields::multimono, c.multimono, nullptr);
        // Two of these three entries are expected when the files are kept, and none otherwise.
        s.tree.setProperty (SoundFields::multimonoFiles, juce::Array<juce::var> { juce::var ("/a/L.wav"), juce::var ("/a/R.wav"), juce::var (3) }, nullptr);
        const auto set = setPart (VeskDatabase::buildSoundUpsertDocument (s)); // the elements are views into it
        const auto files = set["multimonoFiles"];
        // Even when no files are kept the field is written, as an empty array, so $set clears a
        // list stored earlier.
        ASSERT_TRUE (files.isArray());
        auto elements = files.getArrayElements();
        ASSERT_EQ (elements.size(), c.expected);
        if (c.expected > 0)
        {
            EXPECT_EQ (elements[0].getString(), "/a/L.wav"); // unchanged case
        }
    }
}

TEST (SoundDocument, AutocompleteTokensComeFromTheAutocompleteText)
{
    // The one-letter word "a" and the comma disappear, while the quoted phrase stays one token
    // with its quotes. Everything is lower-cased.
    const auto tokens = SoundStore::tokensForAutocomplete ("Door a, \"Big Slam\"");
    EXPECT_EQ (tokens, juce::StringArray ({ "door", "\"big slam\"" }));

    auto s = makeScannedSound();
    s.tree.setProperty (SoundFields::searchableForAutocomplete, "Door a, \"Big Slam\" door", nullptr);
    // The value here does not reach the document: the tokens are computed from
    // searchableForAutocomplete and replace it.
    s.tree.setProperty (SoundFields::searchableTokens, "ignored", nullptr);
    const auto set = setPart (VeskDatabase::buildSoundUpsertDocument (s)); // the elements are views into it
    auto elements = set["searchableTokens"].getArrayElements();
    ASSERT_EQ (elements.size(), 3u); // duplicates stay
    EXPECT_EQ (elements[2].getString(), "door");

    // This record has the autocomplete text but no searchableTokens property. The text alone does
    // not add the field; the property has to be present on the record for the tokens to be
    // written.
    auto without = makeScannedSound();
    without.tree.setProperty (SoundFields::searchableForAutocomplete, "Door", nullptr);
    EXPECT_FALSE (setPart (VeskDatabase::buildSoundUpsertDocument (without)).has ("searchableTokens"));
}

TEST (SoundDocument, InvalidUtf8IsRepaired)
{
    auto s = makeScannedSound();
    // The byte 0xff cannot occur in valid UTF-8, and BSON strings must be UTF-8. The closing 0
    // ends the text for CharPointer_UTF8.
    const char bad[] = { 'a', (char) 0xff, 'b', 0 };
    s.tree.setProperty (SoundFields::description, juce::String (juce::CharPointer_UTF8 (bad)), nullptr);
    const auto text = setPart (VeskDatabase::buildSoundUpsertDocument (s))["description"].getString();
    EXPECT_EQ (text, "a?b");
}

// An upsert updates the document that one of the branches matches: the owner's by id, the owner's
// by path, or the signed-in user's cloud stub by id. The second argument, "me", appears in the
// stub branch, while "user1" comes from the record.
TEST (SoundDocument, TheFilterHasThreeBranches)
{
    const auto filter = SoundStore::buildSoundUpsertFilter (makeScannedSound(), "me");
    // Both sides go through toRelaxedJson, so spacing cannot cause a mismatch, but the order of
    // branches and keys still counts. The $ne "Cloud" condition matters because cloud sounds share
    // that path, and matching on it would mix up different sounds.
    EXPECT_EQ (filter.toRelaxedJson(),
               driver::Document::fromJson (R"({"$or":[{"$and":[{"userId":"user1"},{"veskUUID":"uuid-1"}]},)"
                                           R"({"$and":[{"userId":"user1"},{"filePath":"/sounds/Door Slam.wav"},{"filePath":{"$ne":"Cloud"}}]},)"
                                           R"({"$and":[{"veskUUID":"uuid-1"},{"userId":{"$eq":"me"}},{"filePath":{"$eq":"CloudCache"}}]}]})")
                   .toRelaxedJson());
}

// The BSON type of each element picks the juce type it becomes. A date comes back as int64
// milliseconds, a bool is skipped, and a key outside the schema is ignored.
TEST (SoundDocument, ReadingCopiesSchemaFieldsByBsonType)
{
    const auto doc = driver::DocumentBuilder()
                         .append ("veskUUID", "u")
                         .append ("sampleRate", 44100)
                         .appendInt64 ("fileModified", 5)
                         .append ("durationSeconds", 1.5)
                         .appendDate ("timeAdded", 1700000000000LL)
                         .append ("dirty", true)
                         .openArray ("keywords")
                         .push ("a")
                         .push (2)
                         .close()
                         .append ("notInSchema", "x")
                         .build();
    auto s = SoundStore::soundFromDocument (doc);
    EXPECT_TRUE (s.changed);
    EXPECT_EQ (s.tree.getProperty (SoundFields::veskUUID).toString(), "u");
    EXPECT_TRUE (s.tree.getProperty (SoundFields::sampleRate).isInt());
    EXPECT_TRUE (s.tree.getProperty (SoundFields::fileModified).isInt64());
    EXPECT_TRUE (s.tree.getProperty (SoundFields::durationSeconds).isDouble());
    EXPECT_TRUE (s.tree.getProperty (SoundFields::timeAdded).isInt64());
    EXPECT_EQ ((juce::int64) s.tree.getProperty (SoundFields::timeAdded), 1700000000000LL);
    EXPECT_FALSE (s.tree.hasProperty (SoundFields::dirty)); // bool is not copied
    EXPECT_FALSE (s.tree.hasProperty ("notInSchema"));
    // Reading keeps the number in the array, whereas writing keywords drops it.
    EXPECT_EQ (s.tree.getProperty (SoundFields::keywords).getArray()->size(), 2);

    // A date read back is written again as int64, except under the time fields.
    s.tree.setProperty (SoundFields::fileModified, s.tree.getProperty (SoundFields::timeAdded), nullptr);
    // Here fileModified holds the value read from a date, and the two checks below show that its
    // origin leaves no trace in the type written.
    const auto set = setPart (VeskDatabase::buildSoundUpsertDocument (s));
    EXPECT_TRUE (set["fileModified"].isInt64());
    EXPECT_TRUE (set["timeAdded"].isDateTime());
}
