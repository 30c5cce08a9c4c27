#include "ChunkFileBuilder.h"

#include "library/formats/ChunkFormatRegistry.h"
#include "library/formats/PositionalFileInputStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

using namespace chunktest;
using formats::PositionalFileInputStream;

// A read at a position gives the file's bytes there and leaves the stream
// where it stood; reads of the stream go on from its own position; a read
// that runs past the end gives what there is.
TEST (PositionalFileRead, ReadsAtAPositionLeaveTheStreamWhereItStood)
{
    auto folder = orvanta::test::makeTempFolder ("positional-read");
    auto data = patternBytes (10000, 7);
    auto file = writeFile (folder.getChildFile ("bytes.bin"), data);
    const auto* bytes = static_cast<const char*> (data.getData());

    auto stream = PositionalFileInputStream::open (file);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), 10000);

    char got[600];
    ASSERT_TRUE (stream->setPosition (100));
    ASSERT_EQ (stream->readAt (got, 9000, 500), 500);
    EXPECT_EQ (std::memcmp (got, bytes + 9000, 500), 0);
    EXPECT_EQ (stream->getPosition(), 100);

    ASSERT_EQ (stream->read (got, 200), 200);
    EXPECT_EQ (std::memcmp (got, bytes + 100, 200), 0);
    EXPECT_EQ (stream->getPosition(), 300);

    EXPECT_EQ (stream->readAt (got, 9800, 600), 200);
    EXPECT_EQ (std::memcmp (got, bytes + 9800, 200), 0);
    EXPECT_EQ (stream->readAt (got, 10000, 10), 0);
    EXPECT_EQ (stream->readAt (got, -1, 10), 0);
    EXPECT_FALSE (stream->setPosition (-5));

    ASSERT_TRUE (stream->setPosition (9990));
    EXPECT_EQ (stream->read (got, 100), 10);
    EXPECT_TRUE (stream->isExhausted());

    EXPECT_EQ (PositionalFileInputStream::open (folder.getChildFile ("missing.bin")), nullptr);
    PositionalFileInputStream missing (folder.getChildFile ("missing.bin"));
    EXPECT_FALSE (missing.openedOk());
    EXPECT_EQ (missing.getTotalLength(), 0);
    EXPECT_EQ (missing.read (got, 10), 0);

    // A folder opens as it does for juce::FileInputStream, and gives nothing.
    if (auto asFolder = PositionalFileInputStream::open (folder))
    {
        EXPECT_EQ (asFolder->read (got, 10), 0);
    }
}

// Reading a file's header leaves its access time as it was: a scan of a
// library changes nothing about its files. (On a volume mounted without
// access times this holds whatever the reader does.)
TEST (PositionalFileRead, ReadingLeavesTheAccessTimeAlone)
{
    auto folder = orvanta::test::makeTempFolder ("positional-read");
    auto file = writeFile (folder.getChildFile ("old.bin"), patternBytes (5000, 3));

    // An access time well before the last change: a plain read would
    // update it on a volume with relative access times.
    const timespec times[2] = { { 1000000000, 0 }, { 0, UTIME_OMIT } };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);

    {
        auto stream = PositionalFileInputStream::open (file);
        ASSERT_NE (stream, nullptr);
        char got[4096];
        ASSERT_EQ (stream->read (got, (int) sizeof (got)), 4096);
    }

    struct stat info;
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_atim.tv_sec, 1000000000);
}

// A reader for a file is made by the first registered format that takes its
// name and then its bytes, as JUCE's format manager makes it.
TEST (PositionalFileRead, AReaderIsMadeByTheFormatOfTheFilesName)
{
    auto folder = orvanta::test::makeTempFolder ("positional-read");
    juce::AudioFormatManager manager;
    formats::ChunkFormatRegistry::registerFormats (manager);

    auto wav = buildContainer ({ { "fmt ", formatBody (1, 2, 44100, 16) }, { "data", patternBytes (4000, 1) } });
    auto good = writeFile (folder.getChildFile ("good.wav"), wav);
    auto misnamed = writeFile (folder.getChildFile ("good.txt"), wav);
    auto broken = writeFile (folder.getChildFile ("broken.wav"), bytes ("not a wave file at all"));

    std::unique_ptr<juce::AudioFormatReader> reader (formats::createReaderForFile (manager, good));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 1000);

    juce::AudioBuffer<float> ours (2, 1000), theirs (2, 1000);
    ASSERT_TRUE (reader->read (&ours, 0, 1000, 0, true, true));
    std::unique_ptr<juce::AudioFormatReader> plain (manager.createReaderFor (good));
    ASSERT_NE (plain, nullptr);
    ASSERT_TRUE (plain->read (&theirs, 0, 1000, 0, true, true));

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (ours.getReadPointer (ch), theirs.getReadPointer (ch), sizeof (float) * 1000), 0) << ch;

    EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (formats::createReaderForFile (manager, misnamed)), nullptr);
    EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (formats::createReaderForFile (manager, broken)), nullptr);
    EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (formats::createReaderForFile (manager, folder.getChildFile ("missing.wav"))), nullptr);
}
