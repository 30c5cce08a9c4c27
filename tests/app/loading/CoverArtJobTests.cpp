/*
 * Runs cover art jobs on real files in a test folder and checks how each one ends, how often it
 * looked at its file and how many pictures it delivered. A run gets a one-thread pool of its own;
 * the test thread pumps messages until the pool has let go of the job, and only then reads its
 * counters and deletes it. The load generation is a shared atomic number, so a test can change it
 * while a job is under way.
 */
#include "app/loading/CoverArtJob.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
// Writes silent 16-bit mono at 48 kHz; zero samples leave a WAV header without audio. An existing
// file is deleted first because a JUCE file stream would append to it.
void writeWav (const juce::File& file, int samples)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 48000.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created, so the unique_ptr must let go here or
    // the stream would be deleted twice.
    out.release();
    juce::AudioBuffer<float> b (1, juce::jmax (1, samples));
    b.clear();
    if (samples > 0)
        writer->writeFromAudioSampleBuffer (b, 0, samples);
}

struct Run
{
    CoverArtJob::Outcome outcome;
    int looks;
    int pictures;
};

// Runs one job to its end on a pool of its own.
Run runJob (const juce::File& audio, const juce::File& destination, CoverArtJob::Generation generation, std::function<void()> whileRunning = {})
{
    int pictures = 0;
    juce::ThreadPool pool (1);
    auto* job = new CoverArtJob (audio, destination, generation, [&] (const juce::File&) { ++pictures; }, { 4, 20 });
    // The false keeps the pool from deleting the job, whose outcome and look count are still read
    // after it has left the pool.
    pool.addJob (job, false);
    if (whileRunning)
        whileRunning();
    EXPECT_TRUE (pumpUntil ([&] { return ! pool.contains (job); }, 5000));
    // A message posted by the job can still be queued at this point; it has to run before the
    // picture count is copied and the job is deleted.
    pumpPostedMessages();
    Run run { job->getLastOutcome(), job->getLooks(), pictures };
    delete job;
    return run;
}
} // namespace

TEST (CoverArtJob, MissingUnreadableAndCompleteFilesEndAfterOneLook)
{
    auto folder = testHome().getChildFile ("cover-art");
    folder.createDirectory();
    auto generation = std::make_shared<std::atomic<juce::uint64>> (1);
    const auto destination = CoverArtJob::destinationFor (folder, 1);

    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("not audio at all");
    const auto complete = folder.getChildFile ("complete.wav");
    writeWav (complete, 4800);

    struct Case
    {
        juce::File file;
        CoverArtJob::Outcome outcome;
    };
    const Case cases[] = { { folder.getChildFile ("gone.wav"), CoverArtJob::Outcome::missing },
                           { text, CoverArtJob::Outcome::unreadable },
                           { complete, CoverArtJob::Outcome::noPicture } };
    for (const auto& c : cases)
    {
        const auto run = runJob (c.file, destination, generation);
        EXPECT_EQ (run.outcome, c.outcome) << c.file.getFileName();
        EXPECT_EQ (run.looks, 1) << c.file.getFileName() << " is not looked at again";
        EXPECT_EQ (run.pictures, 0);
    }
}

TEST (CoverArtJob, AFileWithoutAudioYetIsLookedAtAFewTimesOnly)
{
    auto folder = testHome().getChildFile ("cover-art-growing");
    folder.createDirectory();
    const auto arriving = folder.getChildFile ("arriving.wav");
    writeWav (arriving, 0);
    auto generation = std::make_shared<std::atomic<juce::uint64>> (7);

    const auto run = runJob (arriving, CoverArtJob::destinationFor (folder, 7), generation);
    EXPECT_EQ (run.outcome, CoverArtJob::Outcome::growing);
    EXPECT_EQ (run.looks, 4) << "the job's limit of looks";

    // A new load ends the earlier load's job before its next look.
    const auto stopped = runJob (arriving, CoverArtJob::destinationFor (folder, 8), generation, [&] { generation->store (8); });
    // The store races with the pool's thread: the job may have looked once by then or not at all,
    // so 0 and 1 both pass.
    EXPECT_LE (stopped.looks, 1);
}

TEST (CoverArtJob, EachLoadHasAFileOfItsOwn)
{
    const auto folder = testHome().getChildFile ("art");
    EXPECT_NE (CoverArtJob::destinationFor (folder, 1), CoverArtJob::destinationFor (folder, 2));
    EXPECT_EQ (CoverArtJob::destinationFor (folder, 3).getParentDirectory(), folder);
}
} // namespace orvanta::test
