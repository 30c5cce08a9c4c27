/*
 * Checks how headers are read from real files: which bytes come back, where the source is read and
 * how often its length is asked. shapes builds whole and damaged files, and describe turns a
 * walk's result into text, so that a walk through the cache can be compared with one in memory.
 * RecordingFileStream sits beneath the cache and logs what reaches it. The later tests cover a
 * growing file, views into the cache and headers longer than the first read.
 */
#include "ChunkFileBuilder.h"

#include "library/formats/ChunkWalker.h"
#include "library/formats/HeaderCachedInputStream.h"
#include "library/formats/PositionalFileInputStream.h"
#include "library/formats/WavAudioFormat.h"
#include "library/formats/ChunkCollection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace chunktest;
using formats::ChunkWalker;
using formats::HeaderCachedInputStream;

namespace
{
// A file stream that records what is asked of it.
struct RecordingFileStream : juce::FileInputStream
{
    explicit RecordingFileStream (const juce::File& f)
        : juce::FileInputStream (f)
    {
    }

    int read (void* dest, int numBytes) override
    {
        // Noted before the base class reads, because the read moves the position on.
        readPositions.push_back (getPosition());
        return juce::FileInputStream::read (dest, numBytes);
    }

    juce::int64 getTotalLength() override
    {
        ++lengthQueries;
        return juce::FileInputStream::getTotalLength();
    }

    std::vector<juce::int64> readPositions;
    int lengthQueries = 0;
};

std::string describe (const ChunkWalker::Result& r)
{
    // Putting the fields into one text lets a single EXPECT_EQ compare them together and print
    // both results when they differ. The container and the ids appear as plain numbers.
    std::string text = std::to_string ((int) r.container) + " length " + std::to_string (r.fileLength) + " size " + std::to_string (r.containerSize) + " ds64 "
                       + std::to_string (r.ds64DataSize) + "/" + std::to_string (r.ds64SampleCount) + " complete " + std::to_string (r.complete) + " problem '"
                       + r.problem.toStdString() + "'";

    for (auto& c : r.chunks)
        text += "\n" + std::to_string (c.id) + " " + std::to_string (c.headerOffset) + " " + std::to_string (c.bodyOffset) + " " + std::to_string (c.length)
                + " " + std::to_string (c.available);

    return text;
}

juce::MemoryBlock joined (juce::MemoryBlock a, const juce::MemoryBlock& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}

// Files of every shape the walk knows: chunks after the audio, a container
// size too small or too large, trailing bytes, a missing pad byte, cut
// chunks, RF64 and AIFF.
std::vector<juce::MemoryBlock> shapes()
{
    // 10000 bytes are more than two blocks of 4096, so the chunks after the audio can't come from
    // the first read.
    auto audio = patternBytes (10000, 3);
    std::vector<Chunk> metadataAfterAudio { { "fmt ", formatBody (1, 2, 48000, 16) },
                                            { "bext", patternBytes (700, 1) },
                                            { "data", audio },
                                            { "iXML", patternBytes (333, 2) },
                                            { "LIST", patternBytes (40, 4) } };
    std::vector<Chunk> audioLast { { "fmt ", formatBody (1, 2, 48000, 16) }, { "iXML", patternBytes (5000, 2) }, { "data", audio } };

    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (10000 + 8 + 24 + 44 + 8 + 4);
    ds64.writeInt64 (10000);
    ds64.writeInt64 (2500);
    ds64.writeInt (0);

    // A container size of 100 ends at byte 108, inside the bext chunk, which runs from 36 to 744;
    // 0x7fff0000 goes far past the end. A data length of 20000 over 10000 bytes gives audio that
    // is cut short.
    std::vector<juce::MemoryBlock> files {
        buildContainer (metadataAfterAudio),
        buildContainer (audioLast),
        buildContainer (metadataAfterAudio, "RIFF", "WAVE", false, 100),
        buildContainer (metadataAfterAudio, "RIFF", "WAVE", false, 0x7fff0000),
        buildContainer (audioLast, "RIFF", "WAVE", false, 0x7fff0000),
        joined (buildContainer (audioLast), bytes ("x")),
        joined (buildContainer (metadataAfterAudio), juce::MemoryBlock (5, true)),
        joined (buildContainer (metadataAfterAudio), bytes ("\x01\x02\x03\x04\x05\x06\x07\x08\x09")),
        buildContainer ({ { "fmt ", formatBody (1, 2, 48000, 16) }, { "data", audio, 20000 } }),
        buildContainer ({ { "fmt ", formatBody (1, 2, 48000, 16) }, { "data", audio }, { "cut ", patternBytes (4, 1), 50 } }),
        buildContainer ({ { "ds64", ds64.getMemoryBlock() }, { "data", audio, 0xffffffffll }, { "iXML", patternBytes (44, 1) } }, "RF64", "WAVE", false,
                        0xffffffffll),
        buildContainer ({ { "COMM", patternBytes (18, 1) }, { "SSND", audio }, { "ID3 ", patternBytes (77, 2) } }, "FORM", "AIFF", true),
        bytes ("RIFF\x10\x00\x00\x00WAV"),
        {},
    };

    // One body of odd length written without its pad byte, before chunks
    // after the audio.
    {
        juce::MemoryOutputStream body;
        body.write ("WAVE", 4);

        auto add = [&] (const char* code, const juce::MemoryBlock& b, bool pad)
        {
            body.write (code, 4);
            body.writeInt ((int) b.getSize());
            body << b;

            if (pad && (b.getSize() & 1) != 0)
                body.writeByte (0);
        };

        add ("fmt ", formatBody (1, 2, 48000, 16), true);
        // This chunk runs from byte 36 to 49, so the data header after it lies at an odd offset. A
        // walk that took the pad byte for granted would look for it at 50.
        add ("odd ", patternBytes (5, 9), false);
        add ("data", audio, true);
        add ("iXML", patternBytes (21, 7), false);

        juce::MemoryOutputStream whole;
        whole.write ("RIFF", 4);
        // The body already holds the form type, so nothing is added to its size, unlike in
        // buildContainer.
        whole.writeInt ((int) body.getDataSize());
        whole << body.getMemoryBlock();
        files.push_back (whole.getMemoryBlock());
    }

    // And each of them cut at several places.
    auto count = files.size();

    // 11 cuts into the 12 byte container header, 12 leaves nothing after it, and 40 falls four
    // bytes into the second chunk's header where a 16 byte fmt chunk comes first. In the unpadded
    // file 10030 cuts the audio, which ends at 10057, and 10070 cuts the iXML body after it. Files
    // no longer than a cut are passed over.
    for (size_t i = 0; i < count; ++i)
        for (auto keep : { 11, 12, 40, 3000, 10030, 10070 })
            if ((size_t) keep < files[i].getSize())
                files.push_back (juce::MemoryBlock (files[i].getData(), (size_t) keep));

    return files;
}
} // namespace

// A walk through the readers' header cache over a file learns the file's
// length from its reads where it can; whatever the file, it gives what a walk
// of the same bytes in memory gives.
TEST (HeaderReading, AWalkOfAFileGivesWhatAWalkOfItsBytesGives)
{
    auto folder = orvanta::test::makeTempFolder ("header-read");
    int index = 0;

    for (auto& bytesOfFile : shapes())
    {
        auto file = folder.getChildFile ("shape" + juce::String (index++) + ".wav");
        // For the empty shape JUCE's replaceWithData leaves no file at all, so the streams below
        // meet a missing file and have to act like an empty one.
        ASSERT_TRUE (file.replaceWithData (bytesOfFile.getData(), bytesOfFile.getSize()));

        juce::MemoryInputStream memory (bytesOfFile, false);
        const auto expected = describe (ChunkWalker::walk (memory));

        // Through JUCE's file stream and through the stream that reads at a
        // position alike.
        HeaderCachedInputStream cached (new juce::FileInputStream (file));
        EXPECT_EQ (describe (ChunkWalker::walk (cached)), expected) << file.getFileName();

        HeaderCachedInputStream positional (new formats::PositionalFileInputStream (file));
        EXPECT_EQ (describe (ChunkWalker::walk (positional)), expected) << file.getFileName() << " (positional)";
    }
}

// The file's length is asked only when no read shows it; the end of a file
// whose audio comes last is never read for it.
TEST (HeaderReading, TheLengthIsAskedOnlyWhenNoReadShowsIt)
{
    auto folder = orvanta::test::makeTempFolder ("header-read");
    auto audio = patternBytes (200000, 3);

    struct Case
    {
        const char* name;
        std::vector<Chunk> chunks;
        int lengthQueries;
        size_t reads;
    };
    // With metadata last, 608 bytes follow the audio, and the second read, made there, meets the
    // file's end. With the audio last, the header puts its end at byte 200652, and without a read
    // there only the file's length can confirm it.
    const Case cases[] = {
        { "metadata after the audio", { { "fmt ", formatBody (1, 2, 48000, 16) }, { "data", audio }, { "iXML", patternBytes (600, 2) } }, 0, 2 },
        { "audio last", { { "fmt ", formatBody (1, 2, 48000, 16) }, { "iXML", patternBytes (600, 2) }, { "data", audio } }, 1, 1 },
    };

    for (auto& c : cases)
    {
        auto data = buildContainer (c.chunks);
        auto file = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '-') + ".wav");
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

        auto* source = new RecordingFileStream (file);
        HeaderCachedInputStream cached (source);
        auto walk = ChunkWalker::walk (cached);
        EXPECT_TRUE (walk.complete) << c.name << ": " << walk.problem;
        EXPECT_EQ (walk.fileLength, (juce::int64) data.getSize()) << c.name;
        EXPECT_EQ (source->lengthQueries, c.lengthQueries) << c.name;
        EXPECT_EQ (source->readPositions.size(), c.reads) << c.name;

        auto* audioChunk = walk.findFirst (formats::ChunkCollection::makeCode ("data"));
        ASSERT_NE (audioChunk, nullptr);

        // Reads may start before or within the first 4096 bytes of the audio, or from its last
        // byte on; a start in between would fetch audio the walk doesn't need. In the first case
        // the audio lies from 44 to 200044, so starts from 4140 to 200042 are barred.
        for (auto at : source->readPositions)
            EXPECT_TRUE (at < audioChunk->bodyOffset + 4096 || at >= audioChunk->bodyOffset + audioChunk->length - 1) << c.name << ": read at " << at;
    }
}

// Reads past a block's end see what a file that is still arriving has gained
// since.
TEST (HeaderReading, AReaderOfAGrowingFileSeesItsNewBytes)
{
    auto folder = orvanta::test::makeTempFolder ("header-read");
    auto file = folder.getChildFile ("growing.bin");
    auto first = patternBytes (1000, 1);
    auto more = patternBytes (3000, 2);

    for (bool positional : { false, true })
    {
        // Puts the file back to 1000 bytes for the second pass. The first pass's cache is
        // destroyed by then.
        ASSERT_TRUE (file.replaceWithData (first.getData(), first.getSize()));
        HeaderCachedInputStream cached (positional ? static_cast<juce::InputStream*> (formats::PositionalFileInputStream::open (file).release())
                                                   : new juce::FileInputStream (file));
        std::vector<char> got (4000);
        EXPECT_EQ (cached.read (got.data(), 4000), 1000) << positional;
        // This read finds the end before the file grows, so the cache must not hold on to that
        // end.
        EXPECT_EQ (cached.read (got.data(), 10), 0) << positional;

        ASSERT_TRUE (file.appendData (more.getData(), more.getSize()));
        ASSERT_TRUE (cached.setPosition (900));
        // From 900 on, these are the last 100 old bytes and the first 900 appended ones, so one
        // read has to join both.
        ASSERT_EQ (cached.read (got.data(), 1000), 1000) << positional;
        EXPECT_EQ (std::memcmp (got.data(), static_cast<const char*> (first.getData()) + 900, 100), 0) << positional;
        EXPECT_EQ (std::memcmp (got.data() + 100, more.getData(), 900), 0) << positional;
    }
}

TEST (HeaderReading, AViewGivesTheBytesOfOneBlockOrNothing)
{
    auto data = patternBytes (20000, 5);
    HeaderCachedInputStream cached (new juce::MemoryInputStream (data, false));
    juce::Random random (9);

    for (int i = 0; i < 1000; ++i)
    {
        auto at = (juce::int64) random.nextInt (21000);
        auto size = random.nextInt (HeaderCachedInputStream::blockSize + 100);
        auto* view = cached.view (at, size);
        // Only the size and the end of the data count, not where in a block the view starts: 20
        // bytes at 19990 would end at 20010 and give null, while 0 bytes at 20000 still give a
        // pointer.
        auto fits = size <= HeaderCachedInputStream::blockSize && at + size <= (juce::int64) data.getSize();
        ASSERT_EQ (view != nullptr, fits) << at << " " << size;

        if (view != nullptr)
        {
            EXPECT_EQ (std::memcmp (view, static_cast<const char*> (data.getData()) + at, (size_t) size), 0) << at << " " << size;
        }

        // A view leaves the read position alone, whether it gave bytes or null.
        EXPECT_EQ (cached.getPosition(), 0);
    }
}

// A header that runs past the first 4 KB is read on from there, without a
// seek, and its bodies come whole, also one that lies across the two reads.
TEST (HeaderReading, AHeaderPastTheFirstBlockIsReadOnWithoutASeek)
{
    auto folder = orvanta::test::makeTempFolder ("header-read");

    struct Case
    {
        int noteLength;
        std::vector<juce::int64> readPositions;
    };
    // The iXML body starts at byte 654 and is 30 bytes longer than the note. With 3000 it ends at
    // 3684 and the data header at 3692, within the first 4096 bytes. With 5000 it ends at 5684 and
    // needs a second read; with 7000 it ends at 7684, which that read still covers.
    const Case cases[] = {
        { 500, { 0 } },
        { 3000, { 0 } },
        { 5000, { 0, 4096 } },
        { 7000, { 0, 4096 } },
    };

    for (auto& c : cases)
    {
        const auto xml = "<BWFXML><NOTE>" + juce::String::repeatedString ("n", c.noteLength) + "</NOTE></BWFXML>";
        juce::MemoryBlock bext (602, true);
        // The block is filled with zeros, so the six characters are followed by the zero that ends
        // the text.
        bext.copyFrom ("A door", 0, 6);
        auto data = buildContainer ({ { "fmt ", formatBody (1, 2, 48000, 16) },
                                      { "bext", bext },
                                      { "iXML", juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()) },
                                      { "data", patternBytes (100000, 4) } });
        auto file = folder.getChildFile ("note" + juce::String (c.noteLength) + ".wav");
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

        auto* source = new RecordingFileStream (file);
        std::unique_ptr<juce::AudioFormatReader> reader (formats::WavAudioFormat().createReaderFor (source, true));
        // The true above has the source deleted when no reader can be made, so the test must stop
        // here before it touches the source again.
        ASSERT_NE (reader, nullptr) << c.noteLength;
        EXPECT_EQ (reader->metadataValues["iXML"], xml) << c.noteLength;
        EXPECT_EQ (reader->metadataValues["bwav description"], "A door") << c.noteLength;
        // A start at 4096 right after one at 0 means the second read carried on where the first
        // ended.
        EXPECT_EQ (source->readPositions, c.readPositions) << c.noteLength;
    }
}
