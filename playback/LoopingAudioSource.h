#pragma once

#include "playback/ReversingPositionableAudioSource.h"

#include <atomic>

// The play range of the chain: reads one-shot or looped inside a range
// given in seconds, applies linear fades to one-shot reads and raises
// endOfRangeReached when a one-shot read reaches the end of the range (its
// start when reversed). Sits above the group reader, which it does not own.
class LoopingAudioSource : public ReversingPositionableAudioSource
{
public:
    LoopingAudioSource (juce::PositionableAudioSource* sourceToUse, int numChannels);
    ~LoopingAudioSource() override;

    void setPlayRange (double startSeconds, double endSeconds);
    void setFadeLengths (double fadeInLengthSeconds, double fadeOutLengthSeconds);
    void setLoopEnabled (bool shouldLoop) { looping = shouldLoop; }
    void setFadesEnabled (bool shouldFade) { fadesEnabled = shouldFade; }

    void setReversed (bool shouldBeReversed) override;
    bool isReversed() const override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    // True while the range loops (or the source below loops by itself).
    bool isLooping() const override;
    void setLooping (bool) override {}

    // The gain of a one-shot read at a source frame (fades in force).
    double getFadeGainAt (juce::int64 frame) const;

    bool isLoopEnabled() const { return looping; }
    bool getFadesEnabled() const { return fadesEnabled; }
    double getRangeStartSeconds() const { return rangeStartSeconds; }
    double getRangeEndSeconds() const { return rangeEndSeconds; }
    juce::int64 getRangeStartSample() const { return rangeStartSample; }
    juce::int64 getRangeEndSample() const { return rangeEndSample; }
    bool hasBeenInsideRange() const { return insideRange; }

    // The rate that converts the range's seconds to source frames: the
    // first reader's rate, 48 kHz without one.
    double getConversionRate() const;

    // Raised by the audio thread; the transport bar polls and clears it.
    std::atomic<bool> endOfRangeReached { false };

private:
    void computeFadePositions();
    void readOneShot (const juce::AudioSourceChannelInfo& info);
    void readLooped (const juce::AudioSourceChannelInfo& info);
    void copyWorkToCaller (const juce::AudioSourceChannelInfo& info, int destOffset, int numFrames);

    juce::PositionableAudioSource* source;
    juce::CriticalSection lock;
    std::atomic<bool> insideRange { false };
    std::atomic<bool> looping { false };
    std::atomic<bool> reversed { false };
    double rangeStartSeconds = 0.0, rangeEndSeconds = 0.0;
    juce::int64 rangeStartSample = 0, rangeEndSample = 0;
    std::atomic<bool> fadesEnabled { true };
    double fadeInSeconds = 0.0, fadeOutSeconds = 0.0;
    juce::int64 fadeInStart = 0, fadeInEnd = 0, fadeOutStart = 0, fadeOutEnd = 0;
    juce::AudioSourceChannelInfo workInfo;
    juce::AudioBuffer<float> workBuffer;

    JUCE_DECLARE_NON_COPYABLE (LoopingAudioSource)
};
