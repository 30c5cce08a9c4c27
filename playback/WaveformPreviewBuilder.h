#pragma once

#include "core/VeskSound.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

// Computes a compact waveform overview of each sound of a list, from the last
// sound to the first, and stores it as Base64 text in the sound's field
// "waveformPreview" and through the store. One thumbnail in memory at a time.
class WaveformPreviewBuilder : public juce::ChangeListener
{
public:
    // Writes one field of a sound's stored record (the database's metadata
    // update in the application).
    using StoreField = std::function<void (VeskSound& sound, const juce::String& field, const juce::String& value)>;

    static constexpr int samplesPerPoint = 512;

    WaveformPreviewBuilder (juce::Array<VeskSound, juce::CriticalSection> soundsToBuild, StoreField storeField);
    ~WaveformPreviewBuilder() override;

    void loadSound (VeskSound sound);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    int getNumRemaining() const { return sounds.size(); }
    juce::AudioThumbnail& getThumbnail() { return thumbnail; }

private:
    juce::Array<VeskSound, juce::CriticalSection> sounds;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 1 };
    juce::AudioThumbnail thumbnail { samplesPerPoint, formatManager, thumbnailCache };
    StoreField store;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformPreviewBuilder)
};
