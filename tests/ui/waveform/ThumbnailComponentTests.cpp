/*
 * Checks how the waveform thumbnail picks its resolution, divides its height into lanes and
 * reports the result of loading files. The lane tests write WAV files of constant samples, load
 * them through a small rig, wait for the reading to finish, then paint the component and compare
 * the inked rows of one pixel column with rows worked out by hand. The wait has to come before the
 * painting, because a thumbnail still being read may lack part of its line.
 */
#include "core/VeskLogger.h"
#include "ui/waveform/ThumbnailComponent.h"

#include "../LookTestHelpers.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// A WAV whose channel c holds the constant values[c]: its thumbnail draws
// one flat line per lane, a quarter of the lane's height from its middle.
juce::File writeConstantWav (const juce::File& f, std::vector<float> values, double seconds = 1.0)
{
    const int frames = (int) (seconds * 48000.0);
    juce::AudioBuffer<float> b ((int) values.size(), frames);
    for (int c = 0; c < (int) values.size(); ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), values[(size_t) c], frames);
    // A JUCE file output stream appends to an existing file, so a leftover from an earlier run has
    // to go first.
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (f.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), 48000.0, (unsigned int) values.size(), 24, {}, 0));
    // The writer owns the stream from here on; letting go of it keeps the stream from being
    // deleted twice.
    out.release();
    w->writeFromAudioSampleBuffer (b, 0, frames);
    return f;
}

struct ThumbnailRig
{
    explicit ThumbnailRig (int h)
    {
        thumbnail.setSize (200, h);
        thumbnail.setRange ({ 0.0, 1.0 });
    }

    // Runs the message loop until each thumbnail is read or ten seconds have passed. With no
    // thumbnails the first check already succeeds, so assert setFiles() before relying on this.
    bool loaded()
    {
        return orvanta::test::pumpUntil (
            [this]
            {
            for (int i = 0; i < thumbnail.getNumThumbnails(); ++i)
                if (! thumbnail.getThumbnail (i)->isFullyLoaded())
                    return false;
            return true;
            },
            10000);
    }

    // Rows of the middle column that carry ink.
    std::set<int> inkedRows()
    {
        const auto image = looktest::paint (thumbnail);
        std::set<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (100, y).getAlpha() > 100)
                rows.insert (y);
        return rows;
    }

    // Declared before the thumbnail, which is constructed with it and so has to be destroyed
    // first.
    juce::AudioThumbnailCache cache { 16 };
    ThumbnailComponent thumbnail { cache };
};

bool near (const std::set<int>& rows, std::initializer_list<int> centres)
{
    // Every inked row lies within 2 pixels of one of the centres, and every
    // centre has ink near it.
    for (auto r : rows)
    {
        bool ok = false;
        for (auto c : centres)
            ok = ok || std::abs (r - c) <= 2;
        if (! ok)
            return false;
    }
    // Without this second pass a missing lane would go unnoticed: rows {25} against centres {25,
    // 175} pass the loop above and fail here.
    for (auto c : centres)
    {
        bool found = false;
        for (auto r : rows)
            found = found || std::abs (r - c) <= 2;
        if (! found)
            return false;
    }
    return true;
}
} // namespace

// The step is still 32 just short of 12 s and has reached 1024 at 20 s; 60 s shows no further
// growth.
TEST (ThumbnailComponent, SamplesPerPointFollowTheSoundLength)
{
    struct Case
    {
        double seconds;
        int expected;
    };
    for (auto c : { Case { 9.0, 32 }, Case { 11.99, 32 }, Case { 15.0, 128 }, Case { 19.0, 512 }, Case { 20.0, 1024 }, Case { 60.0, 1024 } })
        EXPECT_EQ (ThumbnailComponent::samplesPerThumbnailSample ((juce::int64) (c.seconds * 48000.0), 48000.0), c.expected) << c.seconds;
}

TEST (ThumbnailComponent, StereoFileGetsOneLanePerEnabledChannel)
{
    looktest::DefaultLookAndFeel lf;
    const auto file = writeConstantWav (orvanta::test::makeTempFolder ("thumb").getChildFile ("st.wav"), { 0.5f, -0.5f });
    ThumbnailRig rig (200);
    ASSERT_TRUE (rig.thumbnail.setFiles ({ file.getFullPathName() }, 0));
    ASSERT_TRUE (rig.loaded());

    rig.thumbnail.setChannelEnableds ({ true, false });
    EXPECT_TRUE (near (rig.inkedRows(), { 50 })); // channel 0 over the full height

    // Lane middles are 50 and 150: 0.5 draws 25 rows above the first, -0.5 draws 25 rows below the
    // second.
    rig.thumbnail.setChannelEnableds ({ true, true });
    EXPECT_TRUE (near (rig.inkedRows(), { 25, 175 })); // two lanes of 100

    rig.thumbnail.setChannelEnableds ({ false, false });
    EXPECT_TRUE (looktest::anyInkBounds (looktest::paint (rig.thumbnail)).isEmpty());
}

TEST (ThumbnailComponent, MultiMonoGroupSkipsDisabledFilesWithoutALane)
{
    looktest::DefaultLookAndFeel lf;
    const auto folder = orvanta::test::makeTempFolder ("mm");
    juce::StringArray files;
    for (int i = 0; i < 4; ++i)
        files.add (writeConstantWav (folder.getChildFile ("m" + juce::String (i) + ".wav"), { 0.5f }).getFullPathName());

    ThumbnailRig rig (300);
    ASSERT_TRUE (rig.thumbnail.setFiles (files, 0));
    ASSERT_EQ (rig.thumbnail.getNumThumbnails(), 4);
    ASSERT_TRUE (rig.loaded());
    // The third file is disabled and takes no lane, so the fourth moves up into the one from 200
    // to 300, whose middle 250 less 25 gives 225.
    rig.thumbnail.setChannelEnableds ({ true, true, false, true });
    EXPECT_TRUE (near (rig.inkedRows(), { 25, 125, 225 })); // three lanes of 100
}

TEST (ThumbnailComponent, TheLastExistingPathDecidesTheResult)
{
    const auto folder = orvanta::test::makeTempFolder ("thumbfiles");
    const auto good = writeConstantWav (folder.getChildFile ("good.wav"), { 0.1f }).getFullPathName();
    const auto bad = folder.getChildFile ("bad.wav");
    bad.replaceWithText ("not audio at all");
    const auto missing = folder.getChildFile ("missing.wav").getFullPathName();

    juce::AudioThumbnailCache cache (4);
    ThumbnailComponent thumbnail (cache);
    EXPECT_TRUE (thumbnail.setFiles ({ bad.getFullPathName(), good }, 0));
    EXPECT_EQ (thumbnail.getNumThumbnails(), 1);
    EXPECT_TRUE (
        VeskLogger::getInstance().getLogFile().loadFileAsString().contains ("Error! Unsupported audio file format, or corrupt file: " + bad.getFullPathName()));

    // False does not mean empty: the readable file keeps its thumbnail although the later one
    // failed.
    EXPECT_FALSE (thumbnail.setFiles ({ good, bad.getFullPathName() }, 0));
    EXPECT_EQ (thumbnail.getNumThumbnails(), 1);

    // A missing path is skipped: the readable one before it decides.
    EXPECT_TRUE (thumbnail.setFiles ({ good, missing }, 0));
    // With no existing path at all the result is false, and the thumbnail of the previous call is
    // gone too.
    EXPECT_FALSE (thumbnail.setFiles ({ missing }, 0));
    EXPECT_TRUE (thumbnail.isEmpty());
}
