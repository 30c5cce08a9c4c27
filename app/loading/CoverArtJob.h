#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// Finds the picture embedded in a loaded sound's file, on a pool thread.
// Each load has a generation number, and each job writes to a file of its
// own, so the picture of a sound that is no longer loaded never shows on the
// next one. A missing file or one that no reader opens is final; only a file
// that is still being written (no audio yet, or larger than at the last
// look) is looked at again, a few times and spaced out.
class CoverArtJob : public juce::ThreadPoolJob
{
public:
    enum class Outcome
    {
        picture, // written to the destination
        noPicture, // a complete file without one
        missing,
        unreadable,
        growing // look again later
    };

    struct Pacing
    {
        int maxLooks = 5;
        int spacingMs = 250;
    };

    using Generation = std::shared_ptr<std::atomic<juce::uint64>>;

    // The picture callback is posted to the message thread, and only while
    // the job's generation is still the current one.
    CoverArtJob (const juce::File& audioFile, const juce::File& destination, Generation current, std::function<void (const juce::File&)> onPicture,
                 Pacing pacing);

    // One look at the file; previousSize is the size at the last look (-1:
    // none) and is updated.
    static Outcome look (const juce::File& audioFile, const juce::File& destination, juce::int64& previousSize);

    // The file a load's picture goes to.
    static juce::File destinationFor (const juce::File& folder, juce::uint64 generation);

    JobStatus runJob() override;

    int getLooks() const noexcept { return looks.load(); }
    Outcome getLastOutcome() const noexcept { return lastOutcome.load(); }

private:
    bool isCurrent() const { return current != nullptr && current->load() == generation; }

    const juce::File audioFile, destination;
    const Generation current;
    const juce::uint64 generation;
    const std::function<void (const juce::File&)> onPicture;
    const Pacing pacing;
    juce::int64 previousSize;
    std::atomic<int> looks { 0 };
    std::atomic<Outcome> lastOutcome { Outcome::growing };
};
