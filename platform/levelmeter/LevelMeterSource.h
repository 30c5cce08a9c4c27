#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace levelmeter
{
// The measuring side of the level meter. The audio thread hands it every
// played block; the meter component reads the results on the message
// thread. Per channel it keeps the RMS level over the last few blocks, the
// block peak held for a hold time, the highest peak since it was last
// cleared and a clip flag. Everything the two threads share is atomic and
// nothing allocates after construction, so the audio thread never waits.
class LevelMeterSource
{
public:
    static constexpr int maxChannels = 64;
    static constexpr int maxRmsWindow = 32;

    LevelMeterSource();
    virtual ~LevelMeterSource();

    // How long a peak stays shown before a lower one may replace it.
    void setMaxHoldMS (int milliseconds);
    int getMaxHoldMS() const { return holdMs.load(); }

    // How many blocks the RMS level averages over (1 .. maxRmsWindow).
    void setRmsWindow (int numBlocks);

    // The number of channels measured from each block; 0 or less measures
    // every channel of the block. Safe to call on the audio thread.
    void setNumChannels (int numChannels);

    // Audio thread: measures numSamples frames from startSample of the first
    // channels of the buffer.
    void measureBlock (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void measureBlock (const juce::AudioBuffer<float>& buffer);

    // A gain-reduction value for a channel (1.0: no reduction), shown by
    // meters that draw one.
    void setReductionLevel (int channel, float reduction);

    // Readers; an index outside the measured channels reads 0 (1 for the
    // reduction) and false.
    int getNumChannels() const { return activeChannels.load(); }
    float getRMSLevel (int channel) const;
    float getMaxLevel (int channel) const;
    float getMaxOverallLevel (int channel) const;
    bool getClipFlag (int channel) const;
    float getReductionLevel (int channel) const;

    void clearClipFlag (int channel);
    void clearAllClipFlags();
    void clearMaxNum (int channel);
    void clearAllMaxNums();

    // Lets the levels fall back to silence when no block has been measured
    // for 100 ms (playback stopped or the source changed).
    void decayIfNeeded();

protected:
    // The monotonic millisecond clock the hold time and the decay use.
    virtual juce::int64 getMillisecondCounter() const;

private:
    struct Channel
    {
        std::atomic<float> rms { 0.0f }, max { 0.0f }, maxOverall { 0.0f }, reduction { 1.0f };
        std::atomic<bool> clip { false };
        // Written by the audio thread only.
        juce::int64 holdStart = 0;
        std::array<float, maxRmsWindow> meanSquares {};
        int nextSlot = 0;
        int filledSlots = 0;
    };

    bool isValid (int channel) const { return channel >= 0 && channel < activeChannels.load(); }

    std::array<Channel, maxChannels> channels;
    std::atomic<int> requestedChannels { 0 }, activeChannels { 0 };
    std::atomic<int> holdMs { 500 }, rmsWindow { 8 };
    std::atomic<juce::int64> lastMeasured { 0 };
    std::atomic<bool> historyResetPending { false };

    JUCE_DECLARE_NON_COPYABLE (LevelMeterSource)
};
} // namespace levelmeter
