/*
 * Builds small AIFF and AIFC files in memory, then decodes, writes and rewrites them and compares
 * the result with bytes worked out by hand. The decoding tests go straight from a built container
 * to a reader. The rewrite tests put the container in a temporary folder, change its metadata
 * chunks through the format, and parse the file again to check chunk order, sizes and audio. Two
 * rules run through them: COMM comes first and SSND last with the metadata between, and an odd
 * body gets a pad byte that its own length leaves out but the FORM length counts.
 */
#include "ChunkFileBuilder.h"
#include "RewriteHelper.h"

#include "library/formats/AiffAudioFormat.h"
#include "library/formats/AiffAudioFormatReader.h"
#include "library/formats/AiffAudioFormatWriter.h"
#include "library/formats/MetadataChunkBuilders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace chunktest;
using formats::ChunkCollection;

namespace
{
int code (const char* text) { return ChunkCollection::makeCode (text); }

// An unreadable file gives an empty block, so comparing the result with expected bytes fails
// instead of passing unnoticed.
juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// The stream keeps its own copy of the bytes (the second argument), so the reader may outlive the
// block passed in. Null means that the format refused the input.
std::unique_ptr<formats::AiffAudioFormatReader> openReader (const juce::MemoryBlock& data)
{
    formats::AiffAudioFormat format;
    auto* reader = format.createReaderFor (new juce::MemoryInputStream (data, true), true);
    return std::unique_ptr<formats::AiffAudioFormatReader> (dynamic_cast<formats::AiffAudioFormatReader*> (reader));
}

bool rewrite (const juce::File& file, const std::function<void (ChunkCollection&)>& change = {})
{
    formats::AiffAudioFormat format;
    return rewriteWith (format, file, change);
}

// Reads the whole file into one int vector per channel and returns the chosen one. JUCE delivers
// integer samples shifted to the top of 32 bits, and float samples as their raw bits in the same
// ints.
std::vector<int> readChannel (juce::AudioFormatReader& reader, int channel)
{
    std::vector<std::vector<int>> data (reader.numChannels, std::vector<int> ((size_t) reader.lengthInSamples));
    std::vector<int*> pointers;

    // These pointers stay valid only because the vectors are not resized after this loop.
    for (auto& d : data)
        pointers.push_back (d.data());

    reader.read (pointers.data(), (int) reader.numChannels, 0, (int) reader.lengthInSamples, false);
    return data[(size_t) channel];
}
} // namespace

// Compares the right channel with samples assembled by hand from the same bytes, so a mistake in
// channel offset, byte order or scaling shows up.
TEST (AiffFormat, DecodesAiffAndAifcSampleTypes)
{
    struct Case
    {
        // Null stands for a plain AIFF file, which has no compression type and here no FVER chunk
        // either.
        const char* type;
        int bits;
        bool littleEndian;
        bool isFloat;
    };
    const Case cases[] = { { nullptr, 16, false, false }, { nullptr, 24, false, false }, { nullptr, 8, false, false }, { "NONE", 16, false, false },
                           { "sowt", 16, true, false },   { "sowt", 24, true, false },   { "fl32", 32, false, true } };

    for (auto& c : cases)
    {
        const int frames = 50, channels = 2, bytesPer = c.bits / 8;
        auto audio = patternBytes ((size_t) (frames * channels * bytesPer), (juce::uint32) c.bits);
        std::vector<Chunk> chunks;

        if (c.type != nullptr)
            chunks.push_back ({ "FVER", bytes (std::string ("\xa2\x80\x51\x40", 4)) });

        chunks.push_back ({ "COMM", commonBody (channels, frames, c.bits, 44100.0, c.type) });
        chunks.push_back ({ "SSND", soundBody (audio) });
        auto file = buildContainer (chunks, "FORM", c.type != nullptr ? "AIFC" : "AIFF", true);

        auto reader = openReader (file);
        ASSERT_NE (reader, nullptr) << (c.type ? c.type : "AIFF") << c.bits;
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->lengthInSamples, frames);
        EXPECT_EQ (reader->usesFloatingPointData, c.isFloat);

        auto right = readChannel (*reader, 1);
        auto* b = static_cast<const juce::uint8*> (audio.getData());

        for (int i = 0; i < frames; ++i)
        {
            // Samples are interleaved: at 24 bits, frame 3 of channel 1 starts at byte (3 * 2 + 1)
            // * 3 = 21.
            auto* p = b + (i * channels + 1) * bytesPer;
            juce::uint32 v = 0;

            // The bytes 12 34 become 0x1234 when big-endian and 0x3412 when little-endian.
            for (int k = 0; k < bytesPer; ++k)
                v = c.littleEndian ? v | ((juce::uint32) p[k] << (8 * k)) : (v << 8) | p[k];

            // Moves the sample to the top of the int, where the reader puts it: 16-bit 0x8001
            // becomes 0x80010000, which is negative. For fl32 the shift is 0, so the float's bits
            // are compared unchanged.
            auto expected = (int) (v << (32 - 8 * bytesPer));
            ASSERT_EQ (right[(size_t) i], expected) << (c.type ? c.type : "AIFF") << c.bits << " frame " << i;
        }
    }
}

// Runs the writer with no collection and then with one, since the header has to add up in both
// cases.
TEST (AiffFormat, WriterHeaderLayoutWithAndWithoutACollection)
{
    for (bool withChunks : { false, true })
    {
        ChunkCollection chunks;
        chunks.append (code ("NAME"))->data = patternBytes (5, 1);
        chunks.append (code ("COMM"))->data = patternBytes (18, 2); // left out
        chunks.append (code ("iXML"))->data = patternBytes (20, 3);

        juce::MemoryBlock block;
        const int frames = 11; // 11 frames of 3 channels, 8-bit: 33 bytes, odd
        {
            // The writer owns the stream. Both must be gone at the end of this scope before the
            // block is parsed, because the header and the block's size are final only then.
            auto* stream = new juce::MemoryOutputStream (block, false);
            formats::AiffAudioFormatWriter writer (stream, 48000, 3, 8, {}, withChunks ? &chunks : nullptr);
            juce::AudioBuffer<float> buffer (3, frames);
            buffer.clear();
            // One sample that is not silent lets the read at the end tell real audio from zeros.
            buffer.setSample (0, 0, 0.5f);
            ASSERT_TRUE (writer.writeFromAudioSampleBuffer (buffer, 0, frames));
        }

        auto parsed = parseChunks (block, true);
        auto expectedCodes = withChunks ? std::vector<std::string> { "COMM", "NAME", "iXML", "SSND" } : std::vector<std::string> { "COMM", "SSND" };
        ASSERT_EQ (codesOf (parsed), expectedCodes);
        EXPECT_EQ (juce::String (static_cast<const char*> (block.getData()) + 8, 4), "AIFF");
        auto& comm = *findChunk (parsed, "COMM");
        ASSERT_EQ (comm.length, 18);
        // The frame count follows the two-byte channel count; the sample rate is a ten-byte
        // extended number at offset 8, which completes the 18 bytes.
        EXPECT_EQ (readBE32 (comm.body, 2), (juce::uint32) frames);
        EXPECT_EQ (formats::AiffAudioFormatReader::extendedToDouble (static_cast<const juce::uint8*> (comm.body.getData()) + 8), 48000.0);
        // The sound body starts with 8 bytes of offset and block size; the pad byte after the 33
        // audio bytes is not in this length.
        EXPECT_EQ (findChunk (parsed, "SSND")->length, 33 + 8);

        // NAME takes an 8-byte header and 5 bytes padded to 6, iXML a header and 20 bytes: 42
        // together.
        juce::int64 collected = withChunks ? (8 + 6) + (8 + 20) : 0;
        // Without metadata, 80 is the form type (4), COMM (8 + 18) and SSND (8 + 8 + 33 + 1 pad
        // byte). With the collection it is 122, and the file 130 bytes.
        EXPECT_EQ ((juce::int64) readBE32 (block, 4), 34 + 46 + collected);
        EXPECT_EQ ((juce::int64) block.getSize(), 8 + (juce::int64) readBE32 (block, 4));

        if (withChunks)
        {
            EXPECT_EQ (findChunk (parsed, "NAME")->length, 5);
            // Padding happens only in the output; the caller's own data must still hold 5 bytes.
            EXPECT_EQ (chunks.find (code ("NAME"))->data.getSize(), 5u);
        }

        auto reader = openReader (block);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, frames);
        EXPECT_NE (readChannel (*reader, 0)[0], 0);
    }
}

// Replaces iXML in files with chunks on both sides of the sound data, and checks that the other
// kept chunks come back byte for byte.
TEST (AiffRewrite, KeepsFormTypeCommonChunkOrderAndAudio)
{
    struct Case
    {
        const char* form;
        const char* type;
        int bits;
    };
    const Case cases[] = { { "AIFF", nullptr, 16 }, { "AIFF", nullptr, 24 }, { "AIFC", "sowt", 16 }, { "AIFC", "fl32", 32 } };
    auto folder = orvanta::test::makeTempFolder ("aiff");

    for (auto& c : cases)
    {
        auto audio = patternBytes ((size_t) (40 * 2 * c.bits / 8), 5);
        auto comm = commonBody (2, 40, c.bits, 96000.0, c.type);
        auto sound = soundBody (audio);
        auto name = bytes ("Name!"); // odd
        auto mark = patternBytes (14, 6);
        auto fver = bytes (std::string ("\xa2\x80\x51\x40", 4));
        std::vector<Chunk> chunks;

        if (c.type != nullptr)
            chunks.push_back ({ "FVER", fver });

        chunks.push_back ({ "COMM", comm });
        chunks.push_back ({ "NAME", name });
        // JUNK is only filler, so the rewrite is expected to drop it; the unknown code abcd
        // further down has to survive.
        chunks.push_back ({ "JUNK", patternBytes (8, 1) });
        chunks.push_back ({ "SSND", sound });
        chunks.push_back ({ "MARK", mark });
        chunks.push_back ({ "abcd", patternBytes (3, 3) });
        chunks.push_back ({ "iXML", bytes ("<BWFXML/>") });

        auto file = writeFile (folder.getChildFile ("source.aif"), buildContainer (chunks, "FORM", c.form, true));

        juce::StringPairArray values;
        values.set ("iXML", "<BWFXML><SCENE>1</SCENE></BWFXML>");
        // This text has 33 characters, so the builder adds a zero byte and the chunk in the file
        // is 34 long. The reader must still return the text without that zero.
        auto ixml = formats::createIXMLChunk (values);

        ASSERT_TRUE (rewrite (file, [&] (ChunkCollection& collection) { collection.getOrCreate (code ("iXML"))->data = ixml; })) << c.form << c.bits;

        auto result = load (file);
        auto parsed = parseChunks (result, true);
        EXPECT_EQ (juce::String (result.begin() + 8, 4), c.form);
        // COMM moves to the front even where FVER stood before it, and the chunks that followed
        // the sound data now come before it.
        std::vector<std::string> expected { "COMM" };

        if (c.type != nullptr)
            expected.push_back ("FVER");

        for (auto s : { "NAME", "MARK", "abcd", "iXML", "SSND" })
            expected.push_back (s);

        ASSERT_EQ (codesOf (parsed), expected);
        EXPECT_EQ (findChunk (parsed, "COMM")->body, comm);
        EXPECT_EQ (findChunk (parsed, "NAME")->length, 5);
        EXPECT_EQ (findChunk (parsed, "NAME")->body, name);
        EXPECT_EQ (findChunk (parsed, "MARK")->body, mark);
        EXPECT_EQ (findChunk (parsed, "iXML")->body, ixml);
        EXPECT_EQ (findChunk (parsed, "SSND")->body, sound);

        juce::int64 collected = 0;

        // Skips the first chunk (COMM) and the last (SSND), which the sum below counts separately;
        // "length & 1" adds the pad byte of an odd body.
        for (size_t i = 1; i + 1 < parsed.size(); ++i)
            collected += 8 + parsed[i].length + (parsed[i].length & 1);

        // An AIFC COMM is longer than the basic 18 bytes because it also carries the compression
        // type and name.
        auto extra = (juce::int64) comm.getSize() - 18;
        // 46 is the form type (4), COMM (8 + 18) and the SSND header with its two fields (8 + 8).
        // For 16-bit AIFF: 46 + 0 + 160 + 90 = 296.
        EXPECT_EQ ((juce::int64) readBE32 (result, 4), 46 + extra + (juce::int64) audio.getSize() + collected);
        EXPECT_EQ ((juce::int64) result.getSize(), 8 + (juce::int64) readBE32 (result, 4));

        auto reader = openReader (result);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 40);
        EXPECT_EQ (reader->metadataValues["iXML"], "<BWFXML><SCENE>1</SCENE></BWFXML>");
    }
}

TEST (AiffRewrite, ChunksAfterTheSoundDataSurviveAndBrokenFilesAreRefused)
{
    auto folder = orvanta::test::makeTempFolder ("aiff");
    auto comm = commonBody (1, 10, 16, 44100.0, "NONE");
    auto good = buildContainer ({ { "FVER", bytes (std::string ("\xa2\x80\x51\x40", 4)) },
                                  { "COMM", comm },
                                  { "SSND", soundBody (patternBytes (20, 1)) },
                                  { "ANNO", bytes ("first") },
                                  { "zzzz", {} },
                                  { "APPL", patternBytes (9, 2) } },
                                "FORM", "AIFC", true);

    auto file = writeFile (folder.getChildFile ("late.aifc"), good);
    ASSERT_TRUE (rewrite (file));
    // The empty zzzz chunk is kept too: a chunk read from a file with length 0 still counts as
    // content.
    EXPECT_EQ (codesOf (parseChunks (load (file), true)), (std::vector<std::string> { "COMM", "FVER", "ANNO", "zzzz", "APPL", "SSND" }));

    // The last two are whole files refused for their content: one has two COMM chunks, the other
    // an ima4 compression type.
    const juce::MemoryBlock broken[] = {
        juce::MemoryBlock (good.getData(), good.getSize() - 4), // last chunk cut
        juce::MemoryBlock (good.getData(), 60), // cut inside the sound data
        buildContainer ({ { "COMM", comm }, { "COMM", comm }, { "SSND", soundBody (patternBytes (20, 1)) } }, "FORM", "AIFF", true),
        buildContainer ({ { "COMM", commonBody (1, 10, 16, 44100.0, "ima4") }, { "SSND", soundBody (patternBytes (20, 1)) } }, "FORM", "AIFC", true),
    };

    for (auto& data : broken)
    {
        auto target = writeFile (folder.getChildFile ("broken.aif"), data);
        EXPECT_FALSE (rewrite (target, [] (ChunkCollection& c) { c.getOrCreate (code ("iXML"))->data = patternBytes (4, 1); }));
        // A refused rewrite must leave the file exactly as it was.
        EXPECT_EQ (load (target), data);
    }

    // Just late.aifc and broken.aif, which every round overwrites; a third file would be a
    // temporary one left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (AiffReader, ExtendedNumbersRoundTrip)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 352800.0 })
    {
        juce::uint8 bytes10[10];
        formats::AiffAudioFormatReader::doubleToExtended (rate, bytes10);
        EXPECT_EQ (formats::AiffAudioFormatReader::extendedToDouble (bytes10), rate);
    }

    // 44100 as written by other programs: 40 0E AC 44 00 00 00 00 00 00.
    const juce::uint8 known[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    // The exponent 0x400e less the bias 0x3fff is 15, and the mantissa's top 16 bits, 0xac44, are
    // 44100 / 2^15 of one, so the value is 44100.
    EXPECT_EQ (formats::AiffAudioFormatReader::extendedToDouble (known), 44100.0);
}
