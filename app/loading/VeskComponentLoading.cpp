// The per-load work of the main component: the usage events, the cover art
// of the sound that starts loading and the popularity of an exported sound.

#include "app/VeskComponent.h"
#include "app/loading/UsageEvents.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "playback/AudioDeviceMonitor.h"

// Starts the side work for a newly loading sound. The order matters: old jobs are stopped, the
// generation advances, the panel's clearing is posted, and only then is a cover art job queued, so
// its picture arrives after the clearing.
void VeskComponent::startSoundMetadata()
{
    // Asks running jobs to stop and waits at most 100 ms; one that outlasts this is made harmless
    // by the new generation.
    metadataPool.removeAllJobs (true, 100);
    // Must come before the job is created, which captures the counter and names its file from it.
    // Going from 6 to 7 gives CoverArt-7.image, and a picture still pending for 6 is dropped.
    ++*coverArtGeneration;

    UsageEvents::log ("Previewed Sound",
                      UsageEvents::soundParameters (soundLoader.getCurrentSound(), searchSessionTracker, {}, juce::Time::currentTimeMillis() / 1000));

    // The weak reference covers the component being destroyed before the message runs.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<VeskComponent> (this)]
        {
        if (weak == nullptr)
            return;
        weak->metaDataPanel.setImagePath ({});
        weak->metaDataPanel.refreshArtwork();
        weak->resized();
        weak->refreshControls();
    });

    auto sound = soundLoader.getCurrentSound();
    const auto project = soundLoader.getProjectTree();
    // Cloud sounds, sounds without an id and loads without a valid project get no job; their
    // artwork stays cleared.
    if (sound.getId().isEmpty() || sound.isCloud() || ! project.isValid())
        return;

    const juce::File file (project.getProperty ("FilePath").toString());
    // The final true hands the job to the pool, which deletes it, and the empty braces select the
    // default pacing.
    metadataPool.addJob (new CoverArtJob (file, CoverArtJob::destinationFor (coverArtFile.getParentDirectory(), coverArtGeneration->load()), coverArtGeneration,
                                          [weak = juce::WeakReference<VeskComponent> (this)] (const juce::File& picture)
                                          {
        if (weak == nullptr)
            return;
        weak->metaDataPanel.setImagePath (picture.getFullPathName());
        weak->metaDataPanel.refreshArtwork();
                         },
                                          {}),
                         true);
}

void VeskComponent::exportRequested (const juce::String& destination)
{
    if (audio.transportSource != nullptr && audio.transportSource->isPlaying())
        transport.stop();
    UsageEvents::log ("Spotted Sound",
                      UsageEvents::soundParameters (soundLoader.getCurrentSound(), searchSessionTracker, destination, juce::Time::currentTimeMillis() / 1000));
}

void VeskComponent::soundWillBeExported (bool)
{
    // Counted before the popularity is raised, so a change made by either call below is noticed
    // and the empty-results display is refreshed only then.
    const auto soundsBefore = database.getSoundCount();
    if (const auto popularity = soundLoader.incrementCurrentSoundPopularity(); popularity > 0)
        database.setPopularity (soundLoader.getCurrentSoundUuid(), popularity);
    if (database.getSoundCount() != soundsBefore)
        results.updateNoResultsState();
}

void VeskComponent::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    // The key tells only which option changed, so its value is read as well: switching it off does
    // nothing here.
    if (key == OptionKeys::FollowSystemOutputDevice && Options::getFollowSystemOutputDevice())
        if (auto* monitor = AudioDeviceMonitor::getInstance())
            monitor->getCurrentDeviceType();
}
