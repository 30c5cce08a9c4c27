// The per-load metadata work of the main component: the usage event and the
// cover art of the sound that starts loading.

#include "app/VeskComponent.h"
#include "app/loading/UsageEvents.h"

void VeskComponent::startSoundMetadata()
{
    metadataPool.removeAllJobs (true, 100);
    ++*coverArtGeneration;

    UsageEvents::log ("Previewed Sound",
                      UsageEvents::soundParameters (soundLoader.getCurrentSound(), searchSessionTracker, {}, juce::Time::currentTimeMillis() / 1000));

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
    if (sound.getId().isEmpty() || sound.isCloud() || ! project.isValid())
        return;

    const juce::File file (project.getProperty ("FilePath").toString());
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
