/*
 * Looks into an audio file for an ID3 picture on a pool thread and posts the result to the message
 * thread. The shared generation counter ties a job to its load: it is checked before a look, while
 * waiting and again at delivery. A file that seems unfinished sends the same job back to the pool,
 * so its look count and last known size carry over.
 */
#include "app/loading/CoverArtJob.h"

#include "library/formats/ChunkAudioFormatReader.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "library/metadata/Id3Metadata.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

// The generation is read from the member because the parameter has been moved from by then; this
// relies on current being declared before generation. Taking the size here lets even the first
// look notice a change.
CoverArtJob::CoverArtJob (const juce::File& file, const juce::File& destinationFile, Generation currentGeneration,
                          std::function<void (const juce::File&)> pictureCallback, Pacing jobPacing)
    : juce::ThreadPoolJob ("cover art")
    , audioFile (file)
    , destination (destinationFile)
    , current (std::move (currentGeneration))
    , generation (current != nullptr ? current->load() : 0)
    , onPicture (std::move (pictureCallback))
    , pacing (jobPacing)
    , previousSize (file.existsAsFile() ? file.getSize() : -1)
{
}

juce::File CoverArtJob::destinationFor (const juce::File& folder, juce::uint64 generation)
{
    return folder.getChildFile ("CoverArt-" + juce::String (generation) + ".image");
}

CoverArtJob::Outcome CoverArtJob::look (const juce::File& audioFile, const juce::File& destination, juce::int64& previousSize)
{
    if (! audioFile.existsAsFile())
        return Outcome::missing;

    const auto size = audioFile.getSize();
    // Any change counts, shrinking included. With 1000 bytes before and 1500 now the look ends as
    // growing and stores 1500; if the next look finds 1500 again, the file is judged on its
    // content. A previous size of -1 never counts as a change.
    const bool grew = previousSize >= 0 && size != previousSize;
    previousSize = size;

    juce::AudioFormatManager formats;
    formats::ChunkFormatRegistry::registerFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (audioFile));
    // A half-written header can defeat the readers, so failing to open is final only when the size
    // has held still.
    if (reader == nullptr)
        return grew ? Outcome::growing : Outcome::unreadable;
    if (reader->lengthInSamples <= 0 || grew)
        return Outcome::growing;

    if (auto* chunkReader = formats::ChunkAudioFormatReader::asChunkReader (reader.get()))
    {
        chunkReader->rescanChunks (true);
        if (! chunkReader->id3Data.isEmpty() && formats::extractId3Picture (chunkReader->id3Data, destination.getFullPathName()))
            return Outcome::picture;
    }
    return Outcome::noPicture;
}

juce::ThreadPoolJob::JobStatus CoverArtJob::runJob()
{
    if (! isCurrent())
        return jobHasFinished;

    const auto outcome = look (audioFile, destination, previousSize);
    lastOutcome = outcome;
    const int done = ++looks;

    if (outcome == Outcome::picture)
    {
        // The job may be deleted before the message runs, so the lambda holds copies and does not
        // touch the job. The generation is compared again because another sound can start loading
        // in between.
        juce::MessageManager::callAsync (
            [file = destination, current = current, generation = generation, callback = onPicture]
            {
            if (current != nullptr && current->load() == generation && callback)
                callback (file);
        });
        return jobHasFinished;
    }
    // With the default limit of 5, looks one to four may ask for another run and the fifth ends
    // the job even if the file is still growing.
    if (outcome != Outcome::growing || done >= pacing.maxLooks)
        return jobHasFinished;

    // Spaced out, and cut short when the job is removed or a new sound loads.
    for (int waited = 0; waited < pacing.spacingMs && ! shouldExit() && isCurrent(); waited += 10)
        juce::Thread::sleep (10);
    // Asking to run again keeps this object in the pool, which preserves looks and previousSize.
    return shouldExit() || ! isCurrent() ? jobHasFinished : jobNeedsRunningAgain;
}
