#pragma once

#include "ui/look/SettableHelpInfoClient.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Draws the waveform of the selected sound: one lane per enabled channel,
// stacked from top to bottom, for the visible time range of the waveform
// view. One thumbnail per file of the sound, filled in the background by the
// view's thumbnail cache.
class ThumbnailComponent : public juce::Component, public juce::ChangeBroadcaster, public juce::ChangeListener, public SettableHelpInfoClient
{
public:
    explicit ThumbnailComponent (juce::AudioThumbnailCache& cache);
    ~ThumbnailComponent() override;

    // Replaces the thumbnails; true when the last existing path was read.
    bool setFiles (const juce::StringArray& files, juce::int64 expectedLengthInSamples);
    void clear();
    // Drops the cached level data of the current files, complete or not, so
    // that the next setFiles reads them afresh.
    void forgetCachedData();
    bool isEmpty() const { return thumbnails.isEmpty(); }
    int getNumThumbnails() const { return thumbnails.size(); }
    juce::AudioThumbnail* getThumbnail (int index) const { return thumbnails[index]; }

    void setRange (juce::Range<double> range);
    juce::Range<double> getRange() const { return { startTime, endTime }; }
    void setVerticalZoom (double zoom);
    float getVerticalZoom() const { return verticalZoom; }
    void setChannelEnableds (juce::Array<bool> enableds);
    void setLoadProgress (double fraction) { loadProgress = fraction; }
    double getLoadProgress() const { return loadProgress; }

    // Source samples per thumbnail point for a sound of this length: 32 below
    // 12 seconds, doubling every 2 seconds up to 1024 from 20 seconds on.
    static int samplesPerThumbnailSample (juce::int64 lengthInSamples, double sampleRate);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;

private:
    juce::AudioThumbnailCache* thumbnailCache;
    juce::AudioFormatManager formatManager;
    juce::OwnedArray<juce::AudioThumbnail> thumbnails;
    double startTime = 0.0;
    double endTime = 0.0;
    float verticalZoom = 1.0f;
    double loadProgress = 0.0;
    juce::Array<bool> channelEnabled;
    bool multipleFiles = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbnailComponent)
};
