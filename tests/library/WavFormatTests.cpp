/*
 * Builds small WAV files in memory and checks that the chunk-based reader and writer agree on
 * samples, header sizes, layouts and metadata. The reading tests assemble chunks by hand and
 * compare the result with values worked out from the same bytes. The writing tests go the other
 * way: they write through the format or writer class, close the writer, then parse the finished
 * block. Streams made over a memory block do not copy it, so each block must outlive its reader.
 * The last test calls the header writer directly, which allows an audio length beyond 4 GB without
 * any audio.
 */
#include "ChunkFileBuilder.h"

#include "library/formats/ChunkFormatRegistry.h"
#include "library/formats/WavAudioFormat.h"
#include "library/formats/WavAudioFormatReader.h"
#include "library/formats/WavAudioFormatWriter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace chunktest;

namespace
{
// The value the reader must give for the sample bytes at p: left-justified
// integers, or float bits.
int expectedSample (const juce::uint8* p, int tag, int bits)
{
    // Float samples are passed through the integer buffer as their bit pattern, so the result is
    // compared as bits and not as a rounded number.
    if (tag == 3 && bits == 32)
    {
        juce::uint32 v = juce::ByteOrder::littleEndianInt (p);
        return (int) v;
    }

    if (tag == 3 && bits == 64)
    {
        // p may not be aligned for a double, hence the copy. The value is narrowed to float first,
        // since the reader's buffer has 32 bits for each sample.
        double d;
        std::memcpy (&d, p, 8);
        float f = (float) d;
        int bitsOut;
        std::memcpy (&bitsOut, &f, 4);
        return bitsOut;
    }

    switch (bits)
    {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128. Byte 128 gives 0, byte 255 gives
            // 0x7f000000 and byte 0 gives 0x80000000.
            return (int) (((juce::uint32) p[0] - 128u) << 24);
        case 16:
            return (int) ((juce::uint32) juce::ByteOrder::littleEndianShort (p) << 16);
        case 24:
            // The cast to unsigned comes before the shift so that a negative sample is not shifted
            // as a signed number. Bytes 00 00 80 give 0x80000000, the lowest value.
            return (int) ((juce::uint32) juce::ByteOrder::littleEndian24Bit (p) << 8);
        default:
            return (int) juce::ByteOrder::littleEndianInt (p);
    }
}

// Fills interleaved samples from -1 up to but not including 1, with a fixed seed so each run gets
// the same audio. The 64-bit form only widens a float, so narrowing it again in expectedSample
// loses nothing.
juce::MemoryBlock floatAudio (int frames, int channels, int bits)
{
    juce::MemoryOutputStream out;
    juce::Random random (42);

    for (int i = 0; i < frames * channels; ++i)
    {
        auto v = random.nextFloat() * 2.0f - 1.0f;

        if (bits == 32)
            out.writeFloat (v);
        else
            out.writeDouble ((double) v);
    }

    return out.getMemoryBlock();
}

struct FormatCase
{
    // 1 for integer samples, 3 for floating point; expectedSample picks its decoding by this and
    // by bits.
    int tag;
    int bits;
    int channels;
    bool extensible;
    // Speaker bits for the extensible header. Each non-zero mask used below has as many bits set
    // as there are channels: 0x3f has six and 0x63f has eight. With 0 the layout check is skipped.
    juce::uint32 mask;
};

// Readable names for the parameterised cases.
[[maybe_unused]] void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << (c.tag == 3 ? "float" : "int") << c.bits << "x" << c.channels << (c.extensible ? " extensible mask " : "")
        << (c.extensible ? std::to_string (c.mask) : std::string());
}
} // namespace

class WavFormatRead : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (WavFormatRead, DecodesEverySampleAndTheLayout)
{
    auto c = GetParam();
    const int frames = 301;
    int bytesPerSample = c.bits / 8;
    // Any bytes make a valid integer sample, but arbitrary bytes could form a float that is not a
    // number, so the float cases get real values.
    auto audio = (c.tag == 3) ? floatAudio (frames, c.channels, c.bits) : patternBytes ((size_t) (frames * c.channels * bytesPerSample), (juce::uint32) c.bits);

    auto file = buildContainer ({ { "fmt ", formatBody (c.tag, c.channels, 48000, c.bits, c.extensible, c.mask) }, { "data", audio } });

    formats::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (file, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, (unsigned int) c.channels);
    EXPECT_EQ (reader->lengthInSamples, frames);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->bitsPerSample, (unsigned int) c.bits);
    EXPECT_EQ (reader->usesFloatingPointData, c.tag == 3);

    std::vector<std::vector<int>> channels ((size_t) c.channels, std::vector<int> ((size_t) frames));
    std::vector<int*> pointers;

    for (auto& ch : channels)
        pointers.push_back (ch.data());

    // Read in two pieces, the second starting in the middle of the file.
    ASSERT_TRUE (reader->read (pointers.data(), c.channels, 0, 100, false));
    std::vector<int*> later;

    for (auto& ch : channels)
        later.push_back (ch.data() + 100);

    ASSERT_TRUE (reader->read (later.data(), c.channels, 100, frames - 100, false));

    // Samples are interleaved, so in 24-bit stereo frame 2, channel 1 starts at byte (2 * 2 + 1) *
    // 3 = 15.
    auto* b = static_cast<const juce::uint8*> (audio.getData());

    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            ASSERT_EQ (channels[(size_t) ch][(size_t) i], expectedSample (b + (i * c.channels + ch) * bytesPerSample, c.tag, c.bits))
                << "frame " << i << " channel " << ch;

    if (c.mask != 0)
    {
        auto layout = reader->getChannelLayout();
        EXPECT_EQ (layout.size(), c.channels);
        // Each non-zero mask in the cases has its lowest bit set, which is front left, so the
        // first channel must be left.
        EXPECT_EQ (layout.getTypeOfChannel (0), juce::AudioChannelSet::left);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, WavFormatRead,
                          ::testing::Values (FormatCase { 1, 8, 1, false, 0 }, FormatCase { 1, 16, 1, false, 0 }, FormatCase { 1, 16, 2, false, 0 },
                                             FormatCase { 1, 24, 2, false, 0 }, FormatCase { 1, 32, 2, false, 0 }, FormatCase { 3, 32, 2, false, 0 },
                                             FormatCase { 3, 64, 1, false, 0 }, FormatCase { 1, 24, 6, true, 0x3f }, FormatCase { 1, 16, 8, true, 0x63f },
                                             FormatCase { 3, 32, 4, true, 0x33 }, FormatCase { 1, 32, 3, true, 0 }));

TEST (WavFormat, ReadsBeyondTheEndAsSilenceAndIgnoresMissingDestinations)
{
    auto audio = patternBytes (40, 1); // 10 stereo 16-bit frames
    auto file = buildContainer ({ { "fmt ", formatBody (1, 2, 44100, 16) }, { "data", audio } });
    formats::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (file, false), true));
    ASSERT_NE (reader, nullptr);

    // Filled with 7 to show which entries were written. A 16-bit sample is left-justified with its
    // low 16 bits zero, so no decoded sample can equal 7.
    std::vector<int> left (20, 7);
    // The null entry stands for a channel the caller does not want.
    int* dest[] = { left.data(), nullptr };
    // Starting at frame 5 of 10, only five frames exist. They land in left[0] to left[4], and the
    // other fifteen entries must be cleared.
    ASSERT_TRUE (reader->read (dest, 2, 5, 20, false));

    for (int i = 5; i < 20; ++i)
        EXPECT_EQ (left[(size_t) i], 0);

    EXPECT_NE (left[0], 7);
}

TEST (WavFormat, WriterWritesTheHeaderLayoutAndRoundTripsSamples)
{
    struct Case
    {
        int bits;
        int channels;
        bool surround;
    };
    const Case cases[] = { { 8, 1, false }, { 16, 2, false }, { 24, 2, false }, { 32, 2, false }, { 24, 6, true } };

    for (auto& c : cases)
    {
        const int frames = 257;
        juce::AudioBuffer<float> buffer (c.channels, frames);
        juce::Random random (c.bits);

        // Values stay within 0.8 of zero, clear of full scale, so clipping cannot disturb the
        // comparison at the end.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);

        juce::MemoryBlock block;
        juce::StringPairArray values;
        values.set ("bwav description", "never written by the writer");
        {
            // The writer owns this stream, and both go at the end of the inner scope. The block is
            // parsed only after that, when the header is final and the block has its true size.
            auto* stream = new juce::MemoryOutputStream (block, false);
            formats::WavAudioFormat format;
            auto layout = c.surround ? juce::AudioChannelSet::create5point1() : juce::AudioChannelSet::canonicalChannelSet (c.channels);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 48000, layout, c.bits, values, 0));
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
        }

        auto chunks = parseChunks (block);
        auto codes = codesOf (chunks);
        // No "bext" may appear although a description was passed in: the writer takes metadata
        // chunks from a collection, not from these values.
        ASSERT_EQ (codes, (std::vector<std::string> { "JUNK", "fmt ", "data" })) << c.bits;
        auto& fmt = *findChunk (chunks, "fmt ");
        bool extensible = c.surround;
        EXPECT_EQ (fmt.length, extensible ? 40 : 16);
        // The filler makes up for the longer format chunk: 16 + 52 and 40 + 28 are both 68. The
        // audio therefore starts at byte 104 in either case.
        EXPECT_EQ (findChunk (chunks, "JUNK")->length, extensible ? 28 : 52);
        auto audioBytes = (juce::int64) frames * c.channels * c.bits / 8;
        EXPECT_EQ (findChunk (chunks, "data")->length, audioBytes);
        // The size field leaves out the first 8 bytes but counts the pad byte. For 8-bit mono, 257
        // audio bytes and one pad give 96 + 258 = 354 here and 362 bytes in the whole block, while
        // the data chunk still declares 257.
        EXPECT_EQ (readLE32 (block, 4), (juce::uint32) (96 + audioBytes + (audioBytes & 1)));
        EXPECT_EQ (block.getSize(), (size_t) (104 + audioBytes + (audioBytes & 1)));

        formats::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (block, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, frames);
        // 32 bits means float in this writer; the smaller depths are integers.
        EXPECT_EQ (reader->usesFloatingPointData, c.bits == 32);

        if (c.surround)
        {
            EXPECT_EQ (reader->getChannelLayout(), juce::AudioChannelSet::create5point1());
        }

        juce::AudioBuffer<float> back (c.channels, frames);
        reader->read (&back, 0, frames, 0, true, true);
        // For 8 and 16 bits this is two quantisation steps, 2/128 and 2/32768. The bound for 24
        // bits and float is far wider than their rounding error.
        auto tolerance = c.bits == 8 ? 1.0f / 64 : (c.bits == 16 ? 1.0f / 16384 : 1.0e-5f);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                ASSERT_NEAR (back.getSample (ch, i), buffer.getSample (ch, i), tolerance) << c.bits;
    }
}

TEST (WavFormat, WriterCarriesACollectionBetweenFormatAndData)
{
    formats::ChunkCollection chunks;
    chunks.append (formats::ChunkCollection::makeCode ("bext"))->data = patternBytes (604, 3);
    chunks.append (formats::ChunkCollection::makeCode ("inst"))->data = patternBytes (7, 4);
    chunks.append (formats::ChunkCollection::makeCode ("fmt "))->data = patternBytes (16, 5); // left out

    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        formats::WavAudioFormatWriter writer (stream, 44100, juce::AudioChannelSet::mono(), 16, {}, &chunks);
        juce::AudioBuffer<float> buffer (1, 3);
        buffer.clear();
        writer.writeFromAudioSampleBuffer (buffer, 0, 3);
        // A flush in the middle must leave the file open for more audio. The next two frames have
        // to follow the first three, which gives (3 + 2) * 2 = 10 data bytes.
        writer.flush();
        writer.writeFromAudioSampleBuffer (buffer, 0, 2);
    }

    auto parsed = parseChunks (block);
    // The collection's chunks keep their order, and "fmt " appears once: the writer makes its own
    // and ignores the one supplied.
    ASSERT_EQ (codesOf (parsed), (std::vector<std::string> { "JUNK", "fmt ", "bext", "inst", "data" }));
    EXPECT_EQ (findChunk (parsed, "inst")->length, 7);
    EXPECT_EQ (findChunk (parsed, "inst")->body, patternBytes (7, 4));
    EXPECT_EQ (findChunk (parsed, "data")->length, 10);
    // "inst" declares 7 bytes but takes 8 with its pad, plus 8 for its header. The sum is 96 + 10
    // + 612 + 16 = 734, and the block is 8 bytes longer.
    EXPECT_EQ (readLE32 (block, 4), (juce::uint32) (96 + 10 + (8 + 604) + (8 + 8)));
    EXPECT_EQ (block.getSize(), (size_t) readLE32 (block, 4) + 8);
}

TEST (WavFormat, ReadsRf64)
{
    auto audio = patternBytes (64, 9); // 16 stereo 16-bit frames
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (0); // RIFF size, patched below
    ds64.writeInt64 ((juce::int64) audio.getSize());
    ds64.writeInt64 (16);
    ds64.writeInt (0);

    // Both 32-bit sizes are 0xffffffff, so the real audio length of 64 has to come from "ds64".
    // The LIST chunk after the audio is found only if that length is used. Its text is given with
    // an explicit count of 16 because it contains nulls, and the literal is split so that "abc" is
    // not read as part of the hex escape.
    auto file = buildContainer ({ { "ds64", ds64.getMemoryBlock() },
                                  { "fmt ", formatBody (1, 2, 48000, 16, true, 3) },
                                  { "data", audio, 0xffffffffll },
                                  { "LIST", bytes (std::string ("INFOISFT\x04\x00\x00\x00"
                                                                "abc\0",
                                                                16)) } },
                                "RF64", "WAVE", false, 0xffffffffll);

    // The data chunk's declared length came from the table; keep its body
    // where the builder put it (no pad: 64 is even).
    formats::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (file, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 16);
    EXPECT_EQ (reader->metadataValues["ISFT"], "abc");

    auto* wav = dynamic_cast<formats::WavAudioFormatReader*> (reader.get());
    ASSERT_NE (wav, nullptr);
    EXPECT_TRUE (wav->isRF64());
    EXPECT_TRUE (wav->getWalk().complete) << wav->getWalk().problem;
}

// A LIST/INFO text is the field's text with its trailing white space taken
// off as juce::String::trimEnd takes it off: white space of every kind,
// text that is all white space, characters beyond ASCII at the end.
TEST (WavFormat, InfoTextsLoseTheirTrailingWhiteSpace)
{
    // The last two entries end in a two-byte letter, which must stay whole, and in a three-byte em
    // space. The empty and all-blank texts check that trimming stops at the start.
    const char* const texts[] = { "Tool", "Tool ", "Tool\t\r\n", "T o o l", " ", "\n\n", "", "Tool\xc3\xa9", "Tool \xc3\xa9", "Tool\xe2\x80\x83" };

    for (auto* text : texts)
    {
        juce::MemoryOutputStream info;
        info.write ("INFO", 4);
        info.write ("ISFT", 4);
        // The length counts the null terminator, so "Tool" declares 5 bytes and needs a pad byte,
        // which the declared length leaves out. An empty text still declares 1.
        const auto length = (int) std::strlen (text) + 1;
        info.writeInt (length);
        info.write (text, (size_t) length);

        if ((length & 1) != 0)
            info.writeByte (0);

        auto file = buildContainer ({ { "fmt ", formatBody (1, 1, 48000, 16) }, { "data", patternBytes (8, 3) }, { "LIST", info.getMemoryBlock() } });
        formats::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (file, false), true));
        ASSERT_NE (reader, nullptr) << text;
        EXPECT_EQ (reader->metadataValues["ISFT"], juce::String::fromUTF8 (text).trimEnd()) << text;
    }
}

// Texts that are not valid UTF-8 are read as JUCE's WAV reader reads them: a
// "bext" field keeps its bytes as they stand (the scanner repairs and reports
// them), a LIST/INFO text is taken as Windows-1252 (0x92 is a right quote).
TEST (WavFormat, TextsOfInvalidUtf8KeepTheirBytesInBextAndReadAsWindows1252InInfo)
{
    // The block starts out zeroed, so the description copied to its front is terminated and the
    // remaining fields are empty.
    juce::MemoryBlock bext (602, true);
    const std::string description ("Caf\xe9 door");
    std::memcpy (bext.getData(), description.data(), description.size());

    juce::MemoryOutputStream info;
    info.write ("INFO", 4);
    info.write ("ISFT", 4);
    info.writeInt (8);
    // Eight bytes cover the text only; the null in the literal is not written. The reader has to
    // end the text by the field's length.
    info.write ("Don\x92t up\0", 8);

    auto file =
        buildContainer ({ { "fmt ", formatBody (1, 1, 48000, 16) }, { "bext", bext }, { "data", patternBytes (8, 3) }, { "LIST", info.getMemoryBlock() } });
    formats::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (file, false), true));
    ASSERT_NE (reader, nullptr);
    // Compared as raw bytes, since a lone 0xe9 is not valid UTF-8 and a comparison of decoded
    // characters could hide a change.
    EXPECT_EQ (std::string (reader->metadataValues["bwav description"].toRawUTF8()), description);
    EXPECT_EQ (reader->metadataValues["ISFT"], juce::String::fromUTF8 ("Don\xe2\x80\x99t up"));
}

TEST (WavFormat, RegistryPutsTheChunkFormatsFirst)
{
    juce::AudioFormatManager manager;
    formats::ChunkFormatRegistry::registerFormats (manager);
    // The manager returns the first registered format that handles an extension, so the chunk
    // formats must come before any other that takes "wav" or "aif".
    EXPECT_NE (dynamic_cast<formats::WavAudioFormat*> (manager.findFormatForFileExtension ("wav")), nullptr);
    EXPECT_NE (formats::ChunkAudioFormat::asChunkFormat (manager.findFormatForFileExtension ("aif")), nullptr);
    EXPECT_EQ (formats::ChunkAudioFormat::asChunkFormat (manager.findFormatForFileExtension ("flac")), nullptr);
}

TEST (WavFormat, HeaderTurnsIntoRf64WithoutChangingItsSize)
{
    formats::ChunkCollection chunks;
    chunks.append (formats::ChunkCollection::makeCode ("bext"))->data = patternBytes (605, 1);

    for (auto fmtSize : { 16, 40 })
    {
        auto fmt = formatBody (1, 2, 48000, 24, fmtSize == 40, fmtSize == 40 ? 3 : 0);
        juce::MemoryOutputStream small, big;
        ASSERT_TRUE (formats::WavAudioFormatWriter::writeHeader (small, fmt, &chunks, 1000, false));
        // Too large for a 32-bit size field, and odd, so the pad byte has to be counted as well.
        const juce::int64 huge = 5000000001ll;
        ASSERT_TRUE (formats::WavAudioFormatWriter::writeHeader (big, fmt, &chunks, huge, false));
        // Equal sizes let a header be rewritten in place once the audio has outgrown RIFF, without
        // moving the audio. getHeaderSize must agree with both, though it is not given the audio
        // length.
        EXPECT_EQ (small.getDataSize(), big.getDataSize());
        EXPECT_EQ ((juce::int64) small.getDataSize(), formats::WavAudioFormatWriter::getHeaderSize (fmt, &chunks));

        auto smallBlock = small.getMemoryBlock();
        auto bigBlock = big.getMemoryBlock();
        EXPECT_EQ (juce::String (smallBlock.begin(), 4), "RIFF");
        EXPECT_EQ (readLE32 (smallBlock, 4), (juce::uint32) (small.getDataSize() - 8 + 1000));
        EXPECT_EQ (juce::String (bigBlock.begin(), 4), "RF64");
        EXPECT_EQ (readLE32 (bigBlock, 4), 0xffffffffu);
        EXPECT_EQ (juce::String (bigBlock.begin() + 12, 4), "ds64");
        // The "ds64" body starts at byte 20, after the 12-byte file header and the chunk's own 8
        // bytes. The whole size comes first, then the audio size 8 bytes on. The whole size
        // includes the pad, the audio size does not.
        auto* ds64 = bigBlock.begin() + 20;
        EXPECT_EQ ((juce::int64) juce::ByteOrder::littleEndianInt64 (ds64), (juce::int64) big.getDataSize() - 8 + huge + 1);
        EXPECT_EQ ((juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 8), huge);
        // The header ends with the data chunk's 32-bit length, which only points to "ds64".
        EXPECT_EQ (readLE32 (bigBlock, bigBlock.getSize() - 4), 0xffffffffu);

        // The walker reads the RF64 header back, the audio size from "ds64".
        juce::MemoryBlock withAudio (bigBlock);
        // Four bytes stand in for five billion: the walk must still report the declared length,
        // but must not call the file complete.
        withAudio.append ("\0\0\0\0", 4);
        juce::MemoryInputStream in (withAudio, false);
        auto walk = formats::ChunkWalker::walk (in);
        ASSERT_EQ (walk.container, formats::ChunkWalker::Container::rf64);
        auto* data = walk.findFirst (formats::ChunkCollection::makeCode ("data"));
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (data->length, huge);
        EXPECT_FALSE (walk.complete); // the audio is not really there
    }
}
