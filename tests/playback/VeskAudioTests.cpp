/*
 * Checks the playback engine by writing small audio files to temporary folders, loading them
 * through `loadFilesIntoAudioSources` and looking at the rendered samples, the engine state and
 * the log. `soundFor` turns paths into a `VeskSound`, `testSignal` supplies known samples, and
 * `renderEngine` prepares and starts the transport before pulling blocks from it. A play range is
 * set on `loopingSource` after a successful load and before rendering, because loading replaces
 * the chain. The log is shared by the whole process, so log checks search for text that contains
 * the file path.
 */
#include "PlaybackTestHelpers.h"

#include "playback/VeskAudio.h"

#include "core/VeskLogger.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

#include <thread>

using namespace playbacktest;

namespace
{
// Reads the whole log file again on each call and counts the matches. The search resumes one
// character after a hit, so overlapping matches count too.
int countInLog (const juce::String& text)
{
    const auto log = VeskLogger::getInstance().getLogFile().loadFileAsString();
    int count = 0;
    for (int i = log.indexOf (text); i >= 0; i = log.indexOf (i + 1, text))
        ++count;
    return count;
}

// Builds the sound the way the engine reads it, as properties on a value tree. An empty
// `multimono` leaves `multimonoFiles` unset, which makes it an ordinary single-file sound.
VeskSound soundFor (const juce::File& file, juce::StringArray multimono = {})
{
    VeskSound s;
    s.tree = juce::ValueTree (VeskSound::treeType);
    s.setProperty ("filePath", file.getFullPathName());
    if (! multimono.isEmpty())
    {
        juce::Array<juce::var> files;
        for (auto& f : multimono)
            files.add (f);
        s.setProperty ("multimonoFiles", files);
    }
    return s;
}

// Short ramps in 16-bit range so that the lossless formats come back exact.
juce::AudioBuffer<float> testSignal (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    // Values run from -1000 to 999 before scaling. The channels are 1000 apart, so frame 0 is
    // -1000 in channel 0 and 0 in channel 1, and swapped channels would be noticed. Dividing by
    // 32768, a power of two, loses nothing in a float.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, (float) (((i * 7 + c * 1000) % 2000) - 1000) / 32768.0f);
    return b;
}

// Leaves the transport running on return; several tests rely on that to load or edit files during
// playback. The transport is prepared at the engine's own rate, with 48000 standing in when that
// rate is not positive, so an engine without a loaded sound can be rendered as well.
juce::AudioBuffer<float> renderEngine (VeskAudio& engine, int outputs, int frames, int block = 512)
{
    engine.transportSource->prepareToPlay (block, engine.sampleRate > 0 ? engine.sampleRate : 48000.0);
    engine.transportSource->start();
    auto out = render (*engine.transportSource, outputs, frames, block);
    return out;
}

// Stops at the first NaN or infinity, which damaged input could otherwise carry through to the
// output.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// One row of the format table. `extension` includes the dot, `make` creates a fresh format object
// for each use, and `lossless` decides whether samples can be compared exactly.
struct FormatCase
{
    const char* extension;
    std::function<std::unique_ptr<juce::AudioFormat>()> make;
    bool lossless;
};

std::vector<FormatCase> writableFormats()
{
    return {
        { ".wav", [] { return std::make_unique<juce::WavAudioFormat>(); }, true },
        { ".aiff", [] { return std::make_unique<juce::AiffAudioFormat>(); }, true },
        { ".flac", [] { return std::make_unique<juce::FlacAudioFormat>(); }, true },
        { ".ogg", [] { return std::make_unique<juce::OggVorbisAudioFormat>(); }, false },
    };
}
} // namespace

// Pins the state before any load: a transport at unity gain and 44100 Hz with no sources behind
// it. A default `VeskSound` names no file, so loading it has to return false.
TEST (VeskAudio, NewEngineHasATransportAndNoChain)
{
    VeskAudio engine;
    ASSERT_NE (engine.transportSource, nullptr);
    EXPECT_EQ (engine.readerSource, nullptr);
    EXPECT_EQ (engine.loopingSource, nullptr);
    EXPECT_DOUBLE_EQ (engine.transportSource->getGain(), 1.0f);
    EXPECT_DOUBLE_EQ (engine.transportSource->getSampleRate(), 44100.0);
    EXPECT_FALSE (engine.loadFilesIntoAudioSources (VeskSound(), 0));
}

TEST (VeskAudio, LoadsEveryFormatAndPlaysIt)
{
    const auto folder = orvanta::test::makeTempFolder ("formats");
    const auto signal = testSignal (2, 48000);

    for (auto& f : writableFormats())
    {
        auto format = f.make();
        const auto file = folder.getChildFile (juce::String ("stereo") + f.extension);
        ASSERT_TRUE (writeAudioFile (file, *format, signal, 48000.0, 16)) << f.extension;

        VeskAudio engine;
        ASSERT_TRUE (engine.loadFilesIntoAudioSources (soundFor (file), 0)) << f.extension;
        // A stereo file takes one reader with one two-channel buffer of 8192 frames, unlike a
        // multi-mono group, which has a reader per file. Loading must also leave the transport
        // stopped at frame 0.
        EXPECT_EQ (engine.group.readers.size(), 1u);
        EXPECT_EQ (engine.group.buffers.front()->getNumChannels(), 2);
        EXPECT_EQ (engine.group.buffers.front()->getNumSamples(), 8192);
        EXPECT_EQ (engine.group.getNumChannels(), 2);
        EXPECT_FALSE (engine.transportSource->isPlaying());
        EXPECT_EQ (engine.transportSource->getNextReadPosition(), 0);

        // Both channels are selected and the one-second range covers the 4096 frames rendered, so
        // neither channel selection nor the range end can alter the samples compared below.
        engine.setSelectedChannels ({ true, true });
        engine.loopingSource->setPlayRange (0.0, 1.0);
        const auto out = renderEngine (engine, 2, 4096);
        // Exact equality holds only if nothing on the way resamples or scales the signal. Ogg
        // changes sample values, so there the test asks only for audible output: the source peaks
        // at 1000 / 32768, about 0.03, well above the 0.01 limit.
        if (f.lossless)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 4096; ++i)
                    ASSERT_EQ (out.getSample (c, i), signal.getSample (c, i)) << f.extension << " frame " << i;
        }
        else
        {
            EXPECT_GT (out.getMagnitude (0, 0, 4096), 0.01f) << f.extension;
        }
    }
}

// Gives every file its own constant level so that the output shows which file feeds which channel.
// File k holds (k + 1) / 16, from 0.0625 to 0.375, and these are whole 16-bit steps (2048 for k =
// 0), so equality can be exact.
TEST (VeskAudio, MultiMonoGroupBecomesOneSixChannelSource)
{
    const auto folder = orvanta::test::makeTempFolder ("multimono");
    juce::StringArray files;
    juce::WavAudioFormat wav;
    for (int k = 0; k < 6; ++k)
    {
        juce::AudioBuffer<float> mono (1, 4800);
        for (int i = 0; i < 4800; ++i)
            mono.setSample (0, i, (float) (k + 1) / 16.0f);
        const auto f = folder.getChildFile ("m" + juce::String (k) + ".wav");
        ASSERT_TRUE (writeAudioFile (f, wav, mono, 48000.0, 16));
        files.add (f.getFullPathName());
    }

    VeskAudio engine;
    // The sound's main path is the first file, while the list carries all six, the first included.
    ASSERT_TRUE (engine.loadFilesIntoAudioSources (soundFor (juce::File (files[0]), files), 0));
    EXPECT_EQ (engine.group.readers.size(), 6u);
    EXPECT_EQ (engine.group.getNumChannels(), 6);
    for (auto& b : engine.group.buffers)
        EXPECT_EQ (b->getNumChannels(), 1);

    // 0.1 seconds is 4800 frames at 48 kHz, the full length of the files, so frame 500 lies well
    // inside the range.
    engine.loopingSource->setPlayRange (0.0, 0.1);
    const auto out = renderEngine (engine, 6, 1024);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (out.getSample (k, 500), (float) (k + 1) / 16.0f) << "channel " << k;
}

TEST (VeskAudio, MissingThirdFileFailsTheWholeSoundWithOneLogLine)
{
    const auto folder = orvanta::test::makeTempFolder ("missing");
    juce::WavAudioFormat wav;
    juce::StringArray files;
    for (int k = 0; k < 6; ++k)
    {
        const auto f = folder.getChildFile ("m" + juce::String (k) + ".wav");
        // The third path goes into the list but is never written, so two good files come before
        // the failure and three after it.
        if (k != 2)
        {
            ASSERT_TRUE (writeAudioFile (f, wav, testSignal (1, 4800), 48000.0, 16));
        }
        files.add (f.getFullPathName());
    }

    // A playing sound first: the failed load must leave the engine silent.
    VeskAudio engine;
    ASSERT_TRUE (engine.loadFilesIntoAudioSources (soundFor (juce::File (files[0])), 0));
    engine.loopingSource->setPlayRange (0.0, 0.1);
    renderEngine (engine, 2, 512);
    ASSERT_TRUE (engine.transportSource->isPlaying());

    // The audio thread keeps pulling blocks while the load tears down and rebuilds the chain, so
    // the two overlap as they would in a running player.
    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
        juce::AudioBuffer<float> b (2, 256);
        while (! done)
            engine.transportSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&b, 0, 256));
    });
    // The result is stored rather than asserted here, because a failing `ASSERT` would return with
    // the thread still joinable and end the process.
    const bool loaded = engine.loadFilesIntoAudioSources (soundFor (juce::File (files[0]), files), 1234);
    done = true;
    audio.join();

    EXPECT_FALSE (loaded);
    // The expected length passed to the load, 1234, is part of the message. One match shows that
    // the missing file is reported once, and the check on `files[3]` that a readable file is not
    // blamed.
    const auto line = "Error: Failed to get reader for: " + files[2] + " length: 1234";
    EXPECT_EQ (countInLog (line), 1);
    EXPECT_EQ (countInLog ("Failed to get reader for: " + files[3]), 0);
    EXPECT_TRUE (engine.group.readers.empty());
    EXPECT_EQ (engine.loopingSource, nullptr);
    EXPECT_FALSE (engine.transportSource->isPlaying());

    // The new buffer's contents are undefined, so a magnitude of zero proves that the restarted
    // transport wrote silence instead of leaving the buffer alone.
    juce::AudioBuffer<float> b (2, 256);
    engine.transportSource->start();
    engine.transportSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&b, 0, 256));
    EXPECT_EQ (b.getMagnitude (0, 256), 0.0f);
}

// Accepts either outcome for a damaged file. A refused file must be logged and play as silence; an
// accepted one must yield finite samples.
TEST (VeskAudio, BadFilesFailWithALogLineOrPlayWithoutCrashing)
{
    const auto folder = orvanta::test::makeTempFolder ("bad");
    const auto signal = testSignal (2, 20000);
    std::vector<juce::File> cases;

    for (auto& f : writableFormats())
    {
        auto format = f.make();
        const auto good = folder.getChildFile (juce::String ("good") + f.extension);
        ASSERT_TRUE (writeAudioFile (good, *format, signal, 48000.0, 16));
        juce::MemoryBlock bytes;
        good.loadFileAsData (bytes);

        // The shortened copies are written first, since `bytes` is overwritten in place further
        // down.
        const auto truncated = folder.getChildFile (juce::String ("truncated") + f.extension);
        truncated.replaceWithData (bytes.getData(), bytes.getSize() / 3);
        const auto header = folder.getChildFile (juce::String ("header") + f.extension);
        header.replaceWithData (bytes.getData(), juce::jmin<size_t> (30, bytes.getSize()));

        // A fixed seed gives the same damage for the same input bytes. Every seventh byte from
        // offset 12 is replaced (12, 19, 26 and so on); the first 12 stay, which in WAV and AIFF
        // keeps the container identifiers readable.
        juce::Random rng (42);
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        for (size_t i = 12; i < bytes.getSize(); i += 7)
            data[i] = (juce::uint8) rng.nextInt (256);
        const auto corrupt = folder.getChildFile (juce::String ("corrupt") + f.extension);
        corrupt.replaceWithData (bytes.getData(), bytes.getSize());

        const auto empty = folder.getChildFile (juce::String ("empty") + f.extension);
        empty.create();

        cases.insert (cases.end(), { truncated, header, corrupt, empty });
    }

    const auto garbageMp3 = folder.getChildFile ("garbage.mp3");
    juce::MemoryBlock junk (5000);
    juce::Random (7).fillBitsRandomly (junk.getData(), junk.getSize());
    garbageMp3.replaceWithData (junk.getData(), junk.getSize());
    const auto emptyMp3 = folder.getChildFile ("empty.mp3");
    emptyMp3.create();

    // MPEG-1 layer III frames of silence (128 kbit/s, 44.1 kHz, stereo,
    // 417 bytes each), cut off in the middle of a frame.
    juce::MemoryBlock frames;
    for (int i = 0; i < 60; ++i)
    {
        const juce::uint8 header[] = { 0xff, 0xfb, 0x90, 0x64 };
        frames.append (header, 4);
        // 4 header bytes and 413 zeros make up the 417 bytes of a frame.
        juce::MemoryBlock zeros (413, true);
        frames.append (zeros.getData(), zeros.getSize());
    }
    const auto truncatedMp3 = folder.getChildFile ("truncated.mp3");
    // Keeps 30 whole frames and 200 bytes of the next: 12710 of the 25020 bytes built.
    truncatedMp3.replaceWithData (frames.getData(), 417 * 30 + 200);

    // `absent.wav` is never created, which adds a plain missing file to the damaged ones.
    cases.insert (cases.end(), { garbageMp3, emptyMp3, truncatedMp3, folder.getChildFile ("absent.wav") });

    for (const auto& file : cases)
    {
        VeskAudio engine;
        const bool loaded = engine.loadFilesIntoAudioSources (soundFor (file), 0);
        if (! loaded)
        {
            EXPECT_GE (countInLog ("Failed to get reader for: " + file.getFullPathName()), 1) << file.getFileName();
            EXPECT_EQ (engine.loopingSource, nullptr);
        }
        else
        {
            engine.loopingSource->setPlayRange (0.0, 10.0);
        }
        // 30000 frames are more than the 20000 in the source signal, so reading past the end is
        // covered too. Failed engines are rendered as well, to check their silence.
        const auto out = renderEngine (engine, 2, 30000, 1024);
        EXPECT_TRUE (allFinite (out)) << file.getFileName();
        if (! loaded)
        {
            EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
        }
    }
}

// Changes the file under an open reader. The rendered total, 4096 + 48000 + 48000 frames, passes
// the file's 96000, so playback also crosses its end.
TEST (VeskAudio, FileReplacedOrTruncatedWhilePlayingDoesNotCrash)
{
    const auto folder = orvanta::test::makeTempFolder ("replaced");
    const auto file = folder.getChildFile ("live.wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE (writeAudioFile (file, wav, testSignal (2, 96000), 48000.0, 16));

    VeskAudio engine;
    ASSERT_TRUE (engine.loadFilesIntoAudioSources (soundFor (file), 0));
    engine.loopingSource->setPlayRange (0.0, 2.0);
    renderEngine (engine, 2, 4096);

    // Truncated in place: the rest reads as silence.
    {
        // Opening the stream does not erase an existing file, so `truncate` cuts it at byte 200.
        // With 4 bytes per stereo frame, at most 50 frames can remain.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (200);
        out.truncate();
    }
    // Calls `render` directly, so playback goes on from where it was without being prepared or
    // started again.
    auto after = render (*engine.transportSource, 2, 48000, 512);
    EXPECT_TRUE (allFinite (after));

    // Replaced by something else entirely.
    file.replaceWithText ("not audio any more");
    after = render (*engine.transportSource, 2, 48000, 512);
    EXPECT_TRUE (allFinite (after));
}

TEST (VeskAudio, LoadingWhilePlayingStopsAndRewinds)
{
    const auto folder = orvanta::test::makeTempFolder ("reload");
    const auto file = folder.getChildFile ("a.wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE (writeAudioFile (file, wav, testSignal (2, 48000), 48000.0, 16));

    VeskAudio engine;
    ASSERT_TRUE (engine.loadFilesIntoAudioSources (soundFor (file), 0));
    engine.loopingSource->setPlayRange (0.0, 1.0);
    // Moves the position well past zero first; otherwise the later check for position 0 would not
    // prove a rewind.
    renderEngine (engine, 2, 8192);
    ASSERT_TRUE (engine.transportSource->isPlaying());

    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
        juce::AudioBuffer<float> b (2, 256);
        while (! done)
            engine.transportSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&b, 0, 256));
    });
    // As in the missing-file test, the thread is joined before anything is asserted about the
    // result.
    const bool loaded = engine.loadFilesIntoAudioSources (soundFor (file), 0);
    done = true;
    audio.join();

    EXPECT_TRUE (loaded);
    EXPECT_FALSE (engine.transportSource->isPlaying());
    EXPECT_EQ (engine.transportSource->getNextReadPosition(), 0);
    EXPECT_FALSE (engine.loopingSource->isLoopEnabled());
    EXPECT_DOUBLE_EQ (engine.transportSource->getPitchRatio(), 1.0);
}

// A complete WAV keeps its 4800 frames although 96000 are expected, while the Ogg reader takes
// over the expected length. Passing 0 leaves the Ogg reader with a length of its own. The same
// engine is reused, so `readers.front()` belongs to the latest load each time.
TEST (VeskAudio, ExpectedLengthOnlyReachesOggReaders)
{
    const auto folder = orvanta::test::makeTempFolder ("expected");
    juce::WavAudioFormat wav;
    juce::OggVorbisAudioFormat ogg;
    const auto w = folder.getChildFile ("a.wav");
    const auto o = folder.getChildFile ("a.ogg");
    ASSERT_TRUE (writeAudioFile (w, wav, testSignal (1, 4800), 48000.0, 16));
    ASSERT_TRUE (writeAudioFile (o, ogg, testSignal (1, 4800), 48000.0, 16));

    VeskAudio engine;
    ASSERT_TRUE (engine.loadFilesIntoAudioSources (soundFor (w), 96000));
    EXPECT_EQ (engine.group.readers.front()->lengthInSamples, 4800);
    ASSERT_TRUE (engine.loadFilesIntoAudioSources (soundFor (o), 0));
    const auto own = engine.group.readers.front()->lengthInSamples;
    EXPECT_GT (own, 0);
    ASSERT_TRUE (engine.loadFilesIntoAudioSources (soundFor (o), 96000));
    EXPECT_EQ (engine.group.readers.front()->lengthInSamples, 96000);
}

TEST (VeskAudio, FileStillArrivingPlaysOnToTheExpectedLength)
{
    // The engine opens the copy while it is being downloaded; the audio that
    // arrives afterwards plays too, up to the expected length.
    const auto folder = orvanta::test::makeTempFolder ("arriving");
    const auto signal = testSignal (2, 48000);

    for (auto& f : writableFormats())
    {
        // Leaves WAV and AIFF, the formats whose partial copies this test expects to play on
        // exactly.
        if (! f.lossless || juce::String (f.extension) == ".flac")
            continue;

        auto format = f.make();
        const auto whole = folder.getChildFile (juce::String ("whole") + f.extension);
        ASSERT_TRUE (writeAudioFile (whole, *format, signal, 48000.0, 16));
        juce::MemoryBlock bytes;
        whole.loadFileAsData (bytes);

        const auto partial = folder.getChildFile (juce::String ("partial") + f.extension);
        const auto firstPart = bytes.getSize() / 4;
        partial.replaceWithData (bytes.getData(), firstPart);

        VeskAudio engine;
        ASSERT_TRUE (engine.loadFilesIntoAudioSources (soundFor (partial), 48000)) << f.extension;
        // The reader must already report all 48000 frames although only a quarter of the bytes is
        // on disk.
        EXPECT_EQ (engine.group.readers.front()->lengthInSamples, 48000) << f.extension;

        {
            // Continues at exactly the byte where the first part ended. The enclosing scope closes
            // the stream, so the data is flushed before playback starts.
            juce::FileOutputStream rest (partial);
            rest.setPosition ((juce::int64) firstPart);
            rest.write (static_cast<const char*> (bytes.getData()) + firstPart, bytes.getSize() - firstPart);
        }

        engine.loopingSource->setPlayRange (0.0, 1.0);
        // A quarter of the file is about 12000 frames, so most of these 40000 come from bytes
        // added after the load. The signal repeats every 2000 frames; a step of 97 shares no
        // factor with that, so the checks fall on varied points of the ramp.
        const auto out = renderEngine (engine, 2, 40000);
        for (int i = 0; i < 40000; i += 97)
            ASSERT_EQ (out.getSample (0, i), signal.getSample (0, i)) << f.extension << " frame " << i;

        // A complete file keeps its own length whatever is expected.
        VeskAudio complete;
        ASSERT_TRUE (complete.loadFilesIntoAudioSources (soundFor (whole), 96000));
        EXPECT_EQ (complete.group.readers.front()->lengthInSamples, 48000) << f.extension;
    }
}
