/*
 * Encodes a known signal to MP3 in a range of encodings and checks that the reader gives the same
 * samples whatever position a read starts at. One decode from start to end serves as the
 * reference, and a second reader on the same file is then sent to random positions and compared
 * with it. Other tests put a tag in front of the frames, cut a file short, offer data that is no
 * MP3 and look at which format is registered. The fixture skips its tests when there is no
 * encoder.
 */
#include "playback/Mp3TestFiles.h"

#include "library/formats/ChunkFormatRegistry.h"
#include "library/formats/Mp3AudioFormat.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

using namespace mp3test;

namespace
{
// After a seek the decoder starts from fresh state a few frames before the
// target; what it gives may differ from the in-order decode by float
// rounding, never by more.
constexpr float decoderRounding = 1.0e-6f;

// Gives the largest absolute difference over all channels of a. The caller has to make sure that b
// has at least as many channels and that both buffers hold the frames asked for, as nothing is
// checked here.
float maxDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int frames)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, aStart + i) - b.getSample (c, bStart + i)));
    return worst;
}

// The lag (in frames) at which the decoded sound lines up best with the
// source, searched over more than an MP3 frame either way.
int bestLag (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& decoded)
{
    // The sums read source frames 4000 to 23999 and decoded frames 2500 to 25499, so both buffers
    // must be at least that long. The shortest signal used here, 4 * 16000 + 777 = 64777 frames,
    // is. A positive result means that the decoded sound comes late.
    const int from = 4000, span = 20000, maxLag = 1500;
    int best = 0;
    // Starts below any score the signals can reach, so that the first lag is taken even if its
    // score is negative.
    double bestScore = -1.0e30;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        for (int i = from; i < from + span; ++i)
            score += (double) source.getSample (0, i) * decoded.getSample (0, i + lag);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

const std::vector<Encoding>& encodings()
{
    // The fields are the name, the channels, the sample rate and the encoder's arguments. The name
    // "vbrNoTag" is also compared in the test below, so renaming that entry would make the test
    // expect an exact length from a file without the tag that gives it.
    static const std::vector<Encoding> all {
        { "cbr128", 2, 44100, { "-b:a", "128k", "-id3v2_version", "0" } },
        { "cbr192", 2, 44100, { "-b:a", "192k", "-id3v2_version", "0" } },
        { "cbr320", 2, 44100, { "-b:a", "320k", "-id3v2_version", "0" } },
        { "vbr", 2, 44100, { "-q:a", "2", "-id3v2_version", "0" } },
        { "mono", 1, 44100, { "-b:a", "96k", "-id3v2_version", "0" } },
        { "rate48k", 2, 48000, { "-b:a", "192k", "-id3v2_version", "0" } },
        { "id3v2", 2, 44100, { "-b:a", "160k", "-id3v2_version", "3", "-metadata", "title=Door Slam", "-metadata", "artist=Foley" } },
        { "lowRate", 1, 22050, { "-b:a", "24k", "-id3v2_version", "0" } },
        { "lowest", 1, 16000, { "-b:a", "8k", "-id3v2_version", "0" } },
        { "vbrNoTag", 2, 44100, { "-q:a", "4", "-write_xing", "0", "-id3v2_version", "0" } },
    };
    return all;
}

constexpr int signalSeconds = 4;

class Mp3FormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from here and keeps the test body from running, so no folder is made.
        if (! encoderAvailable())
            GTEST_SKIP() << missingEncoderMessage();
        folder = orvanta::test::makeTempFolder ("mp3");
    }

    juce::File folder;
};

// Reads random stretches (with random lengths, in random order, including
// stretches that run past the end) and compares each with the in-order
// decode of the same file.
void expectSeeksMatchInOrderDecode (const juce::File& file, const char* name)
{
    // The reference comes from a reader of its own, so the reader under test has decoded nothing
    // before its first random read.
    auto inOrder = openMp3 (file);
    ASSERT_NE (inOrder, nullptr) << name;
    const auto reference = decodeInOrder (*inOrder);
    const int length = reference.getNumSamples();

    auto reader = openMp3 (file);
    ASSERT_NE (reader, nullptr) << name;
    // The fixed seed repeats the same positions on every run, and all 60 reads share one reader,
    // so state left over from one read would show in the next.
    juce::Random rng (99);
    float worst = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        const int start = rng.nextInt (length);
        const int n = 1 + rng.nextInt (6000);
        juce::AudioBuffer<float> got ((int) reader->numChannels, n);
        got.clear();
        reader->read (&got, 0, n, start, true, true);
        // With a length of 177177, a start of 177000 and n = 6000, 177 frames are compared with
        // the reference and the other 5823 must be silent.
        const int inside = juce::jmin (n, length - start);
        worst = juce::jmax (worst, maxDifference (got, 0, reference, start, inside));
        for (int c = 0; c < got.getNumChannels(); ++c)
            for (int k = inside; k < n; ++k)
                ASSERT_EQ (got.getSample (c, k), 0.0f) << name << ": past the end at " << start + k;
    }
    EXPECT_LE (worst, decoderRounding) << name;
}
} // namespace

TEST_F (Mp3FormatTest, EveryReadPositionGivesTheInOrderSamplesAndTheSoundIsGapless)
{
    for (const auto& e : encodings())
    {
        SCOPED_TRACE (e.name);
        // The extra 777 frames leave the last MP3 frame partly filled: 177177 frames at 44.1 kHz
        // are 153 frames of 1152 samples and 921 more. A reader that did not cut the padding would
        // give a wrong length.
        const int frames = signalSeconds * e.rate + 777;
        const auto file = makeMp3 (folder, e, frames);
        ASSERT_TRUE (file.existsAsFile());

        auto reader = openMp3 (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, e.channels);
        EXPECT_EQ (reader->sampleRate, (double) e.rate);

        // Without the tag nothing in the file states the delay and padding, so only the agreement
        // between seeks and the in-order decode is checked.
        if (juce::String (e.name) != "vbrNoTag")
        {
            // The tag's delay and padding are cut: as many frames as were
            // encoded, lined up with the source.
            EXPECT_EQ (reader->lengthInSamples, (juce::int64) frames);
            const auto source = makeSignal (e.channels, frames, e.rate);
            EXPECT_EQ (bestLag (source, decodeInOrder (*reader)), 0);
        }

        expectSeeksMatchInOrderDecode (file, e.name);
    }
}

TEST_F (Mp3FormatTest, ATagInFrontIsSkipped)
{
    const Encoding e { "tagged", 2, 44100, { "-b:a", "128k", "-id3v2_version", "0" } };
    const auto plain = makeMp3 (folder, e, 3 * 44100);
    ASSERT_TRUE (plain.existsAsFile());

    // An ID3v2.3 tag with 20,000 bytes of padding in front of the frames.
    juce::MemoryOutputStream tagged;
    const int tagBody = 20000;
    // ID3v2 stores the size in four bytes of seven bits each and leaves out the 10 header bytes.
    // 20000 becomes 0, 1, 28, 32, as 16384 + 28 * 128 + 32 = 20000, and the MP3 frames start at
    // byte 20010.
    const juce::uint8 header[] = { 'I',
                                   'D',
                                   '3',
                                   3,
                                   0,
                                   0,
                                   (juce::uint8) ((tagBody >> 21) & 0x7f),
                                   (juce::uint8) ((tagBody >> 14) & 0x7f),
                                   (juce::uint8) ((tagBody >> 7) & 0x7f),
                                   (juce::uint8) (tagBody & 0x7f) };
    tagged.write (header, sizeof (header));
    tagged.writeRepeatedByte (0, (size_t) tagBody);
    juce::MemoryBlock frames;
    plain.loadFileAsData (frames);
    tagged.write (frames.getData(), frames.getSize());
    const auto file = folder.getChildFile ("bigtag.mp3");
    file.replaceWithData (tagged.getData(), tagged.getDataSize());

    auto a = openMp3 (plain);
    auto b = openMp3 (file);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // Has to stop the test on failure, because the comparison below reads as many frames from y as
    // x has.
    ASSERT_EQ (a->lengthInSamples, b->lengthInSamples);
    const auto x = decodeInOrder (*a);
    const auto y = decodeInOrder (*b);
    // Both files hold the same frames and are decoded in order, so not even rounding may differ.
    EXPECT_EQ (maxDifference (x, 0, y, 0, x.getNumSamples()), 0.0f);
    expectSeeksMatchInOrderDecode (file, "bigtag");
}

TEST_F (Mp3FormatTest, ATruncatedFileReadsWhatItHoldsAndSeeksExactly)
{
    const Encoding e { "whole", 2, 44100, { "-b:a", "192k", "-id3v2_version", "0" } };
    const auto whole = makeMp3 (folder, e, signalSeconds * 44100);
    ASSERT_TRUE (whole.existsAsFile());

    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    const auto cut = folder.getChildFile ("cut.mp3");
    // At a constant bit rate, three fifths of the bytes hold about three fifths of the sound,
    // which is why the length is expected between a half and two thirds of the whole.
    cut.replaceWithData (bytes.getData(), bytes.getSize() * 3 / 5 + 101); // in the middle of a frame

    auto full = openMp3 (whole);
    auto part = openMp3 (cut);
    ASSERT_NE (full, nullptr);
    ASSERT_NE (part, nullptr);
    // The length is what the file holds, not what its tag promised.
    EXPECT_LT (part->lengthInSamples, full->lengthInSamples * 2 / 3);
    EXPECT_GT (part->lengthInSamples, full->lengthInSamples / 2);

    // What it holds is the start of the whole sound, at the same place.
    const auto x = decodeInOrder (*full);
    const auto y = decodeInOrder (*part);
    // Leaves out the last 2304 samples, two MP3 frames of 1152, which lie next to the cut.
    const int compared = y.getNumSamples() - 2304;
    EXPECT_LE (maxDifference (x, 0, y, 0, compared), decoderRounding);
    expectSeeksMatchInOrderDecode (cut, "cut");
}

TEST_F (Mp3FormatTest, NonMp3InputIsRefused)
{
    formats::Mp3AudioFormat format;
    juce::MemoryBlock junk (5000);
    juce::Random (7).fillBitsRandomly (junk.getData(), junk.getSize());
    // An empty input, the start of a WAV file and 5000 random bytes from a fixed seed. The size in
    // the failure message, 0, 16 or 5000, tells which one was accepted.
    for (const auto& data : { juce::MemoryBlock(), juce::MemoryBlock ("RIFF....WAVEfmt ", 16), junk })
    {
        std::unique_ptr<juce::AudioFormatReader> r (format.createReaderFor (new juce::MemoryInputStream (data, true), true));
        EXPECT_EQ (r, nullptr) << data.getSize();
    }
}

TEST (Mp3Format, TheRegisteredMp3FormatIsThisOne)
{
    juce::AudioFormatManager manager;
    formats::ChunkFormatRegistry::registerFormats (manager);
    int mp3Formats = 0;
    for (auto* f : manager)
        if (f->getFileExtensions().contains (".mp3"))
        {
            ++mp3Formats;
            EXPECT_NE (dynamic_cast<formats::Mp3AudioFormat*> (f), nullptr) << f->getFormatName();
        }
    // Exactly one, since with a second format claiming the extension the order of registration
    // would decide which one opens the file.
    EXPECT_EQ (mp3Formats, 1);
}
