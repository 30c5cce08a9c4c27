/*
 * Turns blocks of audio into per-channel meter values that another thread reads through atomics.
 * measureBlock settles the channel count, then updates each channel's RMS ring, held peak, overall
 * peak and clip flag; the getters load the results. The ring has one writer: setRmsWindow and
 * decayIfNeeded raise historyResetPending, and the next measureBlock takes the request and empties
 * the ring. While no blocks arrive, only decayIfNeeded lowers the RMS level and the held peak, so
 * the reading side has to keep calling it.
 */
#include "platform/levelmeter/LevelMeterSource.h"

#include <cmath>

namespace levelmeter
{
namespace
{
// How long without a measured block before decayIfNeeded lets levels fall.
constexpr juce::int64 decayAfterMs = 100;
} // namespace

LevelMeterSource::LevelMeterSource() = default;
LevelMeterSource::~LevelMeterSource() = default;

juce::int64 LevelMeterSource::getMillisecondCounter() const { return (juce::int64) juce::Time::getMillisecondCounter(); }

void LevelMeterSource::setMaxHoldMS (int milliseconds) { holdMs = juce::jmax (0, milliseconds); }

void LevelMeterSource::setRmsWindow (int numBlocks)
{
    // At least 1, because measureBlock takes the slot modulo the window; at most maxRmsWindow, the
    // size of the ring. The window is stored before the reset flag and read after it, so a block
    // that sees the request also sees the new window.
    rmsWindow = juce::jlimit (1, maxRmsWindow, numBlocks);
    historyResetPending = true;
}

void LevelMeterSource::setNumChannels (int numChannels)
{
    const auto n = juce::jlimit (0, maxChannels, numChannels);
    // 0 stands for every channel of the block; activeChannels then keeps its old value until the
    // next block sets it.
    requestedChannels = n;
    if (n > 0)
        activeChannels = n;
}

void LevelMeterSource::measureBlock (const juce::AudioBuffer<float>& buffer) { measureBlock (buffer, 0, buffer.getNumSamples()); }

void LevelMeterSource::measureBlock (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The start is clamped first, since the room left depends on it: 100 samples from 500 in a
    // buffer of 512 become 12.
    startSample = juce::jlimit (0, buffer.getNumSamples(), startSample);
    numSamples = juce::jlimit (0, buffer.getNumSamples() - startSample, numSamples);

    const auto requested = requestedChannels.load();
    const auto n = juce::jmin (requested > 0 ? requested : buffer.getNumChannels(), maxChannels);
    activeChannels = n;

    const auto now = getMillisecondCounter();
    lastMeasured = now;

    // Reading and clearing in one step keeps a request that arrives during this block for the next
    // one.
    const auto resetHistory = historyResetPending.exchange (false);
    const auto window = rmsWindow.load();
    const auto hold = (juce::int64) holdMs.load();

    for (int c = 0; c < n; ++c)
    {
        auto& ch = channels[(size_t) c];

        if (resetHistory)
        {
            ch.filledSlots = 0;
            ch.nextSlot = 0;
        }

        // Channels the block does not have measure as silence.
        float peak = 0.0f, meanSquare = 0.0f;
        if (c < buffer.getNumChannels() && numSamples > 0)
        {
            peak = buffer.getMagnitude (c, startSample, numSamples);
            const auto rms = buffer.getRMSLevel (c, startSample, numSamples);
            meanSquare = rms * rms;
        }

        ch.meanSquares[(size_t) ch.nextSlot] = meanSquare;
        ch.nextSlot = (ch.nextSlot + 1) % window;
        ch.filledSlots = juce::jmin (ch.filledSlots + 1, window);

        float sum = 0.0f;
        // After a reset the ring fills from slot 0, so the first filledSlots entries (at least one
        // here) are the valid ones. Mean squares of 0.25 and 0 give sqrt (0.125), about 0.354.
        for (int i = 0; i < ch.filledSlots; ++i)
            sum += ch.meanSquares[(size_t) i];
        ch.rms = std::sqrt (sum / (float) ch.filledSlots);

        // A higher peak replaces the held one at once; a lower one only
        // after the hold time.
        if (peak >= ch.max.load() || now - ch.holdStart >= hold)
        {
            // An equal peak lands here too and restarts the hold.
            ch.max = peak;
            ch.holdStart = now;
        }

        if (peak > ch.maxOverall.load())
            ch.maxOverall = peak;

        // Reaching full scale counts as clipping.
        if (peak >= 1.0f)
            ch.clip = true;
    }
}

void LevelMeterSource::setReductionLevel (int channel, float reduction)
{
    if (channel >= 0 && channel < maxChannels)
        channels[(size_t) channel].reduction = reduction;
}

float LevelMeterSource::getRMSLevel (int channel) const { return isValid (channel) ? channels[(size_t) channel].rms.load() : 0.0f; }

float LevelMeterSource::getMaxLevel (int channel) const { return isValid (channel) ? channels[(size_t) channel].max.load() : 0.0f; }

float LevelMeterSource::getMaxOverallLevel (int channel) const { return isValid (channel) ? channels[(size_t) channel].maxOverall.load() : 0.0f; }

bool LevelMeterSource::getClipFlag (int channel) const { return isValid (channel) && channels[(size_t) channel].clip.load(); }

float LevelMeterSource::getReductionLevel (int channel) const { return isValid (channel) ? channels[(size_t) channel].reduction.load() : 1.0f; }

void LevelMeterSource::clearClipFlag (int channel)
{
    if (channel >= 0 && channel < maxChannels)
        channels[(size_t) channel].clip = false;
}

void LevelMeterSource::clearAllClipFlags()
{
    for (auto& ch : channels)
        ch.clip = false;
}

void LevelMeterSource::clearMaxNum (int channel)
{
    if (channel >= 0 && channel < maxChannels)
        channels[(size_t) channel].maxOverall = 0.0f;
}

void LevelMeterSource::clearAllMaxNums()
{
    for (auto& ch : channels)
        ch.maxOverall = 0.0f;
}

void LevelMeterSource::decayIfNeeded()
{
    if (getMillisecondCounter() - lastMeasured.load() <= decayAfterMs)
        return;

    // Covers channels beyond the active ones as well; the overall peak, clip flag and reduction
    // stay.
    for (auto& ch : channels)
    {
        ch.rms = 0.0f;
        ch.max = 0.0f;
    }
    // The audio thread owns the RMS history; it forgets it at its next block.
    historyResetPending = true;
}
} // namespace levelmeter
