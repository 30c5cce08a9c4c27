/*
 * Lets the audio device manager open and run an output without a sound card. SilentDeviceType
 * creates the device; start prepares the callback and launches a thread that pulls blocks from it,
 * and stop ends the thread before it lets the callback go. The loudest sample and the block count
 * go to an OutputMeter that the test owns and that must outlive both the type and its devices.
 */
#pragma once

// A silent output device for tests that play through the real audio device
// manager: it pulls the callback on a thread of its own at a sound card's
// pace and keeps what it heard.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace orvanta::test
{
// What the silent device heard: the loudest sample since the last reset and
// the number of blocks it pulled.
struct OutputMeter
{
    // Atomic because the device's thread writes while the test's thread reads.
    std::atomic<float> peak { 0.0f };
    std::atomic<int> blocks { 0 };
};

// An output device without hardware: its own thread asks the callback for a
// block of 512 frames about every 10 ms, as a sound card would.
class SilentOutputDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    static constexpr int blockSize = 512;

    explicit SilentOutputDevice (OutputMeter& meterToUse)
        : juce::AudioIODevice ("Silent Output", "Silent")
        , juce::Thread ("Silent Output")
        , meter (meterToUse)
    {
    }
    // The thread uses members of this class, so it has to end before they are destroyed.
    ~SilentOutputDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    // Keeps the requested output channels but ignores the rate and buffer size, which stay at
    // 48000 and 512.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        activeOutputs = outputs;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr)
            return;
        // Ends an earlier run first, so its callback is told that it stopped before the new one is
        // prepared.
        stop();
        // Comes before the callback is stored and the thread starts, so no block is requested from
        // an unprepared callback.
        newCallback->audioDeviceAboutToStart (this);
        {
            const juce::ScopedLock sl (callbackLock);
            callback = newCallback;
        }
        startThread();
    }
    void stop() override
    {
        // The thread is asked to exit and given up to 2 seconds. The callback is then swapped out
        // under the lock but told outside it, so it is not called with the lock held. A second
        // stop finds null and tells nobody.
        stopThread (2000);
        juce::AudioIODeviceCallback* previous = nullptr;
        {
            const juce::ScopedLock sl (callbackLock);
            std::swap (previous, callback);
        }
        if (previous != nullptr)
            previous->audioDeviceStopped();
    }
    bool isPlaying() override
    {
        const juce::ScopedLock sl (callbackLock);
        return callback != nullptr;
    }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        while (! threadShouldExit())
        {
            // The buffer is reused, so without clearing it a callback that writes nothing would be
            // measured by its previous block.
            buffer.clear();
            {
                // Held for the whole call, so the callback cannot be taken away while it fills a
                // block.
                const juce::ScopedLock sl (callbackLock);
                if (callback != nullptr)
                    callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), 2, blockSize, {});
            }
            const auto loudest = buffer.getMagnitude (0, blockSize);
            // Raises the peak without a lock: with 0.2 stored, a block of 0.5 replaces it and one
            // of 0.1 ends the loop at once. A failed exchange reloads seen and compares again.
            for (auto seen = meter.peak.load(); loudest > seen && ! meter.peak.compare_exchange_weak (seen, loudest);)
            {
            }
            ++meter.blocks;
            // 512 frames at 48000 Hz last about 10.7 ms. Unlike a plain sleep, this wait ends
            // early when stopThread wakes the thread.
            wait (10); // the pace of a block at 48 kHz
        }
    }

    OutputMeter& meter;
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeOutputs;
    bool opened = false;
};

class SilentDeviceType : public juce::AudioIODeviceType
{
public:
    explicit SilentDeviceType (OutputMeter& meterToUse)
        : juce::AudioIODeviceType ("Silent")
        , meter (meterToUse)
    {
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : juce::StringArray ("Silent Output"); }
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    // Any device that is not null counts as output 0, as there is only one; -1 means none.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override { return device != nullptr && ! asInput ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the new device. The output name is not looked at, and asking for an input
    // gives no device.
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String& inputName) override
    {
        return inputName.isEmpty() ? new SilentOutputDevice (meter) : nullptr;
    }

private:
    OutputMeter& meter;
};

} // namespace orvanta::test
