#pragma once

#include "playback/ReaderGroup.h"
#include "playback/ReversingPositionableAudioSource.h"

// The bottom of the playback chain: reads the files of a ReaderGroup
// forwards or backwards. A reversed block holds the frames that end at the
// current position, last frame first, and moves the position down.
//
// Takes no lock: the looping source above calls it under its own lock.
class ReversingAudioFormatReaderSource : public ReversingPositionableAudioSource
{
public:
    explicit ReversingAudioFormatReaderSource (const ReaderGroup& groupToRead);
    ~ReversingAudioFormatReaderSource() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;

    void setReversed (bool shouldBeReversed) override;
    bool isReversed() const override;

    const ReaderGroup& getGroup() const { return group; }

private:
    // Reads numFrames starting at sourceStart into frames [0, numFrames) of
    // the staging buffer; frames outside the file come back as silence.
    void readIntoStaging (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& staging, juce::int64 sourceStart, int numFrames);

    // The same for numFrames frames at the given channel pointers.
    static void readInto (juce::AudioFormatReader& reader, float* const* channels, int numChannels, juce::int64 sourceStart, int numFrames);

    juce::int64 position = 0;
    bool looping = false;
    std::atomic<bool> reversed { false };
    ReaderGroup group;

    JUCE_DECLARE_NON_COPYABLE (ReversingAudioFormatReaderSource)
};
