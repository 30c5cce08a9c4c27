/*
 * Gives WaveformPreviewBuilder lists of real sound files and checks when its store callback runs
 * and what it receives. The thumbnails are completed in the background, so the tests pump the
 * message loop until the callback has run the expected number of times. The stored text is then
 * decoded and loaded into a new AudioThumbnail to show that it can be read back.
 */
#include "PlaybackTestHelpers.h"

#include "playback/WaveformPreviewBuilder.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

namespace
{
// A copy of one store call, kept so the checks can run after the builder has moved on.
struct StoredField
{
    juce::String path;
    juce::String field;
    juce::String value;
};

VeskSound soundFor (const juce::File& file)
{
    VeskSound s;
    s.setProperty ("veskUUID", "u-" + file.getFileName());
    s.setProperty ("filePath", file.getFullPathName());
    return s;
}

// The second channel runs at twice the frequency of the first, so the two differ.
juce::File writeSine (const juce::File& file, double seconds)
{
    const int frames = (int) (seconds * 48000.0);
    juce::AudioBuffer<float> b (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, 0.5f * (float) std::sin (0.01 * i * (c + 1)));
    juce::WavAudioFormat wav;
    EXPECT_TRUE (playbacktest::writeAudioFile (file, wav, b, 48000.0, 16));
    return file;
}
} // namespace

TEST (WaveformPreviewBuilder, ThreeSoundsAreStoredLastToFirstAsBase64Thumbnails)
{
    const auto folder = orvanta::test::makeTempFolder ("previews");
    juce::Array<VeskSound, juce::CriticalSection> sounds;
    // The lengths are 0.5, 1.0 and 1.5 seconds, so a decoded thumbnail can be traced to its sound.
    for (int i = 1; i <= 3; ++i)
        sounds.add (soundFor (writeSine (folder.getChildFile ("s" + juce::String (i) + ".wav"), 0.5 * i)));

    std::vector<StoredField> stored;
    WaveformPreviewBuilder builder (sounds,
                                    [&] (VeskSound& s, const juce::String& field, const juce::String& value)
                                    {
        stored.push_back ({ s.getPropertyAsString ("filePath"), field, value });
        // The sound already carries the preview and its changed flag when the callback is called.
        EXPECT_EQ (s.getPropertyAsString ("waveformPreview"), value);
        EXPECT_TRUE (s.changed);
    });
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return stored.size() == 3; }, 20000));
    EXPECT_EQ (builder.getNumRemaining(), 0);

    for (int k = 0; k < 3; ++k)
    {
        // Storing runs from the last sound to the first: k = 0 is s3.wav with 1.5 seconds, k = 2
        // is s1.wav with 0.5.
        const int i = 3 - k;
        EXPECT_EQ (stored[(size_t) k].path, folder.getChildFile ("s" + juce::String (i) + ".wav").getFullPathName());
        EXPECT_EQ (stored[(size_t) k].field, "waveformPreview");

        // The text is standard Base64 of a thumbnail that reads back with
        // the sound's length and channel count.
        juce::MemoryOutputStream decoded;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, stored[(size_t) k].value));
        EXPECT_FALSE (stored[(size_t) k].value.containsAnyOf ("\r\n"));
        juce::AudioFormatManager formats;
        juce::AudioThumbnailCache cache (1);
        juce::AudioThumbnail thumbnail (WaveformPreviewBuilder::samplesPerPoint, formats, cache);
        // The false means the stream reads the decoded bytes in place, so that buffer has to
        // outlive it.
        juce::MemoryInputStream in (decoded.getData(), decoded.getDataSize(), false);
        thumbnail.loadFrom (in);
        EXPECT_EQ (thumbnail.getNumChannels(), 2);
        EXPECT_NEAR (thumbnail.getTotalLength(), 0.5 * i, 0.02);
    }

    // Nothing further happens once the list is done.
    orvanta::test::pumpFor (100);
    EXPECT_EQ (stored.size(), 3u);
}

TEST (WaveformPreviewBuilder, NoPreviewIsWrittenForThePlaceholderOfAnEmptyList)
{
    int stores = 0;
    WaveformPreviewBuilder builder ({}, [&] (VeskSound&, const juce::String&, const juce::String&) { ++stores; });
    // The empty thumbnail of the placeholder counts as fully loaded.
    ASSERT_TRUE (builder.getThumbnail().isFullyLoaded());
    // Delivers the completion notice by hand, so the check does not depend on the builder sending
    // one.
    builder.changeListenerCallback (&builder.getThumbnail());
    orvanta::test::pumpFor (50);
    EXPECT_EQ (stores, 0);
}

TEST (WaveformPreviewBuilder, ProgressBeforeCompletionChangesNothing)
{
    const auto folder = orvanta::test::makeTempFolder ("previewprogress");
    juce::Array<VeskSound, juce::CriticalSection> sounds;
    // Twenty seconds of audio make it likely that the thumbnail is still loading when the callback
    // is called below.
    sounds.add (soundFor (writeSine (folder.getChildFile ("long.wav"), 20.0)));
    int stores = 0;
    WaveformPreviewBuilder builder (sounds, [&] (VeskSound&, const juce::String&, const juce::String&) { ++stores; });
    // A notice from another broadcaster, or one before the thumbnail is
    // complete, is ignored.
    juce::ChangeBroadcaster other;
    builder.changeListenerCallback (&other);
    // Loading runs alongside the test and may already be done, in which case the early notice
    // cannot be tried.
    if (! builder.getThumbnail().isFullyLoaded())
    {
        builder.changeListenerCallback (&builder.getThumbnail());
        EXPECT_EQ (stores, 0);
        // The sound being worked on still counts as remaining until its preview is stored.
        EXPECT_EQ (builder.getNumRemaining(), 1);
    }
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return stores == 1; }, 20000));
    EXPECT_EQ (builder.getNumRemaining(), 0);
}
