#pragma once

#include "playback/ReversingPositionableAudioSource.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace levelmeter
{
class LevelMeterSource;
}

// The top of the playback chain, pulled by the audio device (or by the
// exporter): start and stop with a short fade-out, speed and pitch through
// a resampler of its own, output gain, channel selection, sum to mono and
// level metering. The source below is not owned; the owner sets the
// direction on every stage itself.
class ReversibleAudioTransportSource : public ReversingPositionableAudioSource, public juce::ChangeBroadcaster
{
public:
    ReversibleAudioTransportSource();
    ~ReversibleAudioTransportSource() override;

    static constexpr int workFrames = 8192;
    static constexpr int stopRampFrames = 256;

    // The read-ahead arguments are accepted for the familiar signature and
    // ignored: the chain never buffers ahead.
    void setSource (juce::PositionableAudioSource* newSource, int readAheadSize = 0, juce::TimeSliceThread* readAheadThread = nullptr,
                    double sourceSampleRateToCorrectFor = 0.0, int maxNumChannels = 2);

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;

    void setReversed (bool shouldBeReversed) override { reversed = shouldBeReversed; }
    bool isReversed() const override { return reversed; }

    void start();
    void stop();
    bool isPlaying() const noexcept { return playing; }

    // Asked by start() on the message thread when set: a false answer (no
    // output device to play through) leaves the transport stopped.
    std::function<bool()> mayStart;
    bool hasStreamFinished() const noexcept { return inputStreamEOF; }

    void setPosition (double seconds);
    double getCurrentPosition() const;

    void setPitch (double semitones);
    double getPitchRatio() const { return pitchRatio; }
    double getResamplingRatio() const;

    void setSelectedChannels (juce::Array<bool> channels);
    void setSumToMono (bool shouldSum) { sumToMono = shouldSum; }
    bool getSumToMono() const { return sumToMono; }
    void setLevelMeterSource (levelmeter::LevelMeterSource* meterSource) { levelMeterSource = meterSource; }
    levelmeter::LevelMeterSource* getLevelMeterSource() const { return levelMeterSource; }
    void setGain (float newGain) noexcept { gain = newGain; }
    float getGain() const noexcept { return gain; }

    double getSampleRate() const { return sampleRate; }
    double getSourceSampleRate() const { return sourceSampleRate; }
    juce::PositionableAudioSource* getSource() const { return source; }
    juce::ResamplingAudioSource* getResampler() const { return resamplerSource; }

private:
    void renderChunk (const juce::AudioSourceChannelInfo& info, int offset, int n);
    void pullChunk (int n);
    int framesBeforeTheEnd (int n) const;
    void updateResamplerRatio();

    juce::PositionableAudioSource* source = nullptr;
    juce::ResamplingAudioSource* resamplerSource = nullptr;
    juce::PositionableAudioSource* positionableSource = nullptr;
    juce::AudioSource* masterSource = nullptr;
    std::atomic<bool> reversed { false };
    juce::CriticalSection callbackLock;
    std::atomic<float> gain { 1.0f };
    float lastGain = 1.0f;
    std::atomic<bool> playing { false };
    std::atomic<bool> stopped { true };
    double sampleRate = 44100.0;
    double sourceSampleRate = 0.0;
    double pitchRatio = 1.0;
    int blockSize = 128;
    bool isPrepared = false;
    std::atomic<bool> inputStreamEOF { false };
    juce::Array<bool> selectedChannels;
    std::atomic<bool> sumToMono { false };
    juce::AudioBuffer<float> workBuffer;
    std::atomic<levelmeter::LevelMeterSource*> levelMeterSource { nullptr };
    std::unique_ptr<juce::AudioSourceChannelInfo> workInfo;

    // The source position the output has reached (the resampler reads
    // ahead of it), the ratio of the chunk being rendered, and the read
    // position after the last chunk, which tells a move from outside.
    double outputPosition = 0.0;
    double outputRatio = 1.0;
    juce::int64 readPositionAfterLastChunk = 0;
    std::atomic<bool> outputPositionUnknown { true };
    bool readingDirectly = false; // the resampler is passed by at a ratio of 1
    int sourceChannels = 1;

    JUCE_DECLARE_NON_COPYABLE (ReversibleAudioTransportSource)
};
