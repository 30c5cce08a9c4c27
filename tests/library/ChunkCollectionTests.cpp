/*
 * Checks the ordered list of metadata chunks and the functions that build bext and iXML bodies.
 * The collection tests cover lookup by code and the exact bytes written, including which entries
 * are skipped. The builder tests set named values and compare the resulting block with fixed
 * offsets, cut lengths and padding.
 */
#include "library/formats/ChunkCollection.h"
#include "library/formats/MetadataChunkBuilders.h"

#include <gtest/gtest.h>

using formats::ChunkCollection;

namespace
{
int code (const char* text) { return ChunkCollection::makeCode (text); }

juce::MemoryBlock text (const char* s) { return juce::MemoryBlock (s, std::strlen (s)); }
} // namespace

// The first character ends up in the lowest byte: b, e, x, t are 62, 65, 78, 74 in hex, which
// gives 0x74786562.
TEST (ChunkCollection, CodesAreTheFileBytesReadLittleEndian)
{
    EXPECT_EQ (code ("bext"), 0x74786562);
    EXPECT_EQ (code ("SSND"), 0x444e5353);
}

// A code may occur more than once. Lookups return the first entry, and getOrCreate appends a new
// one at the end only when there is none.
TEST (ChunkCollection, FindAndGetOrCreateActOnTheFirstEntryOfACode)
{
    ChunkCollection c;
    EXPECT_EQ (c.find (code ("LIST")), nullptr);

    auto* first = c.append (code ("LIST"));
    first->data = text ("one");
    auto* second = c.append (code ("LIST"));
    second->data = text ("two");

    EXPECT_EQ (c.find (code ("LIST")), first);
    EXPECT_EQ (c.getOrCreate (code ("LIST")), first);
    EXPECT_EQ (c.countOf (code ("LIST")), 2);

    auto* created = c.getOrCreate (code ("iXML"));
    ASSERT_EQ (c.chunks.size(), 3);
    EXPECT_EQ (c.chunks.getLast().get(), created);
    EXPECT_TRUE (created->data.isEmpty());
    EXPECT_EQ (created->flags, 0);
}

TEST (ChunkCollection, WritesEveryEntryWithItsOwnLengthAndAnUncountedPadByte)
{
    ChunkCollection c;
    c.append (code ("LIST"))->data = text ("abcde"); // odd: 5, pad
    c.append (code ("LIST"))->data = text ("xy"); // second LIST stays separate
    c.append (code ("fmt "))->data = text ("ignored!"); // writer's own code
    c.append (code ("bext")); // empty, created: not written
    // Setting sourceLength to 0 is what separates a chunk that was empty in its file from the bext
    // entry above, which was created and never filled.
    auto* zero = c.append (code ("zero")); // captured with length 0: kept
    zero->sourceLength = 0;
    auto* audio = c.append (code ("data")); // position only: never written
    audio->bodyHeld = false;
    audio->sourceLength = 1000;
    // Not on the list of codes to leave out, yet still skipped, because its body was never loaded.
    auto* unheld = c.append (code ("abcd"));
    unheld->bodyHeld = false;

    juce::Array<int> leftOut { code ("fmt "), code ("data") };
    // Two LIST entries and the empty zero chunk: 14 + 10 + 8 = 32 bytes, the size of the expected
    // array below.
    EXPECT_EQ (c.getWrittenSize (leftOut), (8 + 6) + (8 + 2) + 8);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (c.writeChunks (out, false, leftOut));
    const juce::uint8 expected[] = { 'L', 'I', 'S', 'T', 5, 0, 0,   0,   'a', 'b', 'c', 'd', 'e', 0, 'L', 'I',
                                     'S', 'T', 2,   0,   0, 0, 'x', 'y', 'z', 'e', 'r', 'o', 0,   0, 0,   0 };
    ASSERT_EQ (out.getDataSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (out.getData(), expected, sizeof (expected)), 0);

    // The entries themselves are not changed by writing.
    EXPECT_EQ (c.chunks[0]->data.getSize(), 5u);

    juce::MemoryOutputStream big;
    ASSERT_TRUE (c.writeChunks (big, true, leftOut));
    // In big-endian order the length 5 is stored as 00 00 00 05, so its lowest byte is at offset
    // 7.
    EXPECT_EQ (static_cast<const juce::uint8*> (big.getData())[7], 5);
}

// 48000 is 0xbb80, stored lowest byte first at offset 338; every other byte must stay zero. With
// no coding history the size is 606 rounded down to a multiple of four, 604.
TEST (MetadataChunkBuilders, BextOfTheTimeReferenceAlone)
{
    juce::StringPairArray values;
    values.set ("bwav time reference", "48000");
    auto block = formats::createBWAVChunk (values);
    ASSERT_EQ (block.getSize(), 604u);
    auto* b = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (b[338], 0x80);
    EXPECT_EQ (b[339], 0xbb);
    EXPECT_EQ (b[340], 0x00);
    EXPECT_EQ (b[341], 0x00);

    for (size_t i = 0; i < block.getSize(); ++i)
    {
        if (i < 338 || i > 339)
        {
            ASSERT_EQ (b[i], 0) << i;
        }
    }
}

// Fills every field and checks its place. The fixed part ends at byte 602, where the coding
// history starts.
TEST (MetadataChunkBuilders, BextFieldLayout)
{
    juce::StringPairArray values;
    values.set ("bwav description", "Door slam, heavy");
    values.set ("bwav originator", "Orvanta");
    values.set ("bwav originator ref", "REF123");
    values.set ("bwav origination date", "2025-10-16");
    values.set ("bwav origination time", "12:34:56");
    values.set ("bwav time reference", "4294967297"); // 2^32 + 1
    values.set ("bwav coding history", "A=PCM,F=48000");

    auto block = formats::createBWAVChunk (values);
    // 13 history bytes give 619, rounded down to 616, so one zero byte follows the text that ends
    // at 615.
    ASSERT_EQ (block.getSize(), (size_t) ((13 + 606) & ~3));
    auto* b = static_cast<const char*> (block.getData());
    EXPECT_STREQ (b, "Door slam, heavy");
    EXPECT_STREQ (b + 256, "Orvanta");
    EXPECT_STREQ (b + 288, "REF123");
    EXPECT_EQ (std::string (b + 320, 10), "2025-10-16");
    EXPECT_EQ (std::string (b + 330, 8), "12:34:56");
    // The 64-bit time reference is stored with its low half first; 2^32 + 1 puts a 1 in each half,
    // so a lost upper half would show.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 338), 1u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 342), 1u);
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (b + 346), 0);
    EXPECT_EQ (std::string (b + 602, 13), "A=PCM,F=48000");

    for (size_t i = 602 + 13; i < block.getSize(); ++i)
        EXPECT_EQ (b[i], 0);
}

TEST (MetadataChunkBuilders, BextCutsTextAtCharacterBoundariesAndKeysExactly)
{
    // This array ignores case when it looks up keys, so the builder has to compare them exactly
    // itself for the upper-case key to be passed over.
    juce::StringPairArray values (true);
    // 31 ASCII bytes then a two-byte character: it does not fit in 32 bytes.
    values.set ("bwav originator", juce::String::repeatedString ("a", 31) + juce::String::fromUTF8 ("\xc3\xa9"));
    values.set ("BWAV DESCRIPTION", "wrong case is not the key");
    auto block = formats::createBWAVChunk (values);
    ASSERT_EQ (block.getSize(), 604u);
    auto* b = static_cast<const char*> (block.getData());
    // Copying only the first byte of the two-byte character would leave broken UTF-8, so the last
    // byte stays zero.
    EXPECT_EQ (std::string (b + 256, 32), std::string (31, 'a') + std::string (1, '\0'));
    EXPECT_EQ (b[0], 0);
}

// A lone originator reference is not enough to make a chunk, nor is a time reference that reads as
// zero, as text without digits does.
TEST (MetadataChunkBuilders, EmptyBextCases)
{
    struct Case
    {
        const char* key;
        const char* value;
        bool empty;
    };
    const Case cases[] = {
        { nullptr, nullptr, true },           { "bwav originator ref", "only a reference", true }, { "bwav time reference", "not a number", true },
        { "bwav time reference", "0", true }, { "bwav origination date", "2025-01-01", false },    { "bwav coding history", "x", false },
    };

    for (auto& c : cases)
    {
        juce::StringPairArray values;

        if (c.key != nullptr)
            values.set (c.key, c.value);

        EXPECT_EQ (formats::createBWAVChunk (values).isEmpty(), c.empty) << (c.key != nullptr ? c.key : "none");
    }
}

// "abc" gets a zero byte and becomes 4 long, "ab" stays at 2, and an empty or absent value gives
// an empty block instead of padding.
TEST (MetadataChunkBuilders, IxmlBodyIsTheUtf8TextPaddedToAnEvenLength)
{
    juce::StringPairArray values;
    values.set ("iXML", "abc");
    auto odd = formats::createIXMLChunk (values);
    const juce::uint8 expected[] = { 0x61, 0x62, 0x63, 0x00 };
    ASSERT_EQ (odd.getSize(), 4u);
    EXPECT_EQ (std::memcmp (odd.getData(), expected, 4), 0);

    values.set ("iXML", "ab");
    EXPECT_EQ (formats::createIXMLChunk (values).getSize(), 2u);

    values.set ("iXML", "");
    EXPECT_TRUE (formats::createIXMLChunk (values).isEmpty());
    EXPECT_TRUE (formats::createIXMLChunk ({}).isEmpty());
}
