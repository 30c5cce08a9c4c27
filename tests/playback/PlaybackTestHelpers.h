#pragma once

#include "playback/LoopingAudioSource.h"
#include "playback/ReaderGroup.h"
#include "playback/ReversibleAudioTransportSource.h"
#include "playback/ReversingAudioFormatReaderSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace playbacktest
{
// A reader over a function of (channel, frame), so that every sample's
// origin can be checked exactly. Frames outside [0, length) read as 0.
class FunctionReader : public juce::AudioFormatReader
{
public:
    using Generator = std::function<float (int channel, juce::int64 frame)>;

    FunctionReader (int channels, juce::int64 length, double rate, Generator g)
        : juce::AudioFormatReader (nullptr, "Function")
        , generator (std::move (g))
    {
        numChannels = (unsigned int) channels;
        lengthInSamples = length;
        sampleRate = rate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto frame = startSampleInFile + i;
                dest[i] = (frame >= 0 && frame < lengthInSamples) ? generator (c, frame) : 0.0f;
            }
        }
        return true;
    }

private:
    Generator generator;
};

// Value k + 100000 * c: exact in float for the lengths used here.
inline float rampValue (int channel, juce::int64 frame) { return (float) frame + 100000.0f * (float) channel; }

inline std::shared_ptr<juce::AudioFormatReader> makeRamp (int channels, juce::int64 length, double rate)
{
    return std::make_shared<FunctionReader> (channels, length, rate, rampValue);
}

inline std::shared_ptr<juce::AudioFormatReader> makeConstant (int channels, juce::int64 length, double rate, float value)
{
    return std::make_shared<FunctionReader> (channels, length, rate, [value] (int, juce::int64) { return value; });
}

// A group the way the engine builds it: a single file keeps its channel
// count, each file of a multi-mono group gets a one-channel buffer.
inline ReaderGroup makeGroup (std::vector<std::shared_ptr<juce::AudioFormatReader>> readers)
{
    ReaderGroup g;
    const bool multi = readers.size() > 1;
    for (auto& r : readers)
    {
        g.readers.push_back (r);
        auto b = std::make_shared<juce::AudioBuffer<float>> (multi ? 1 : (int) r->numChannels, ReaderGroup::stagingFrames);
        b->clear();
        g.buffers.push_back (b);
        g.channelInfos.push_back (std::make_shared<juce::AudioSourceChannelInfo> (b.get(), 0, ReaderGroup::stagingFrames));
    }
    return g;
}

// A value no source under test produces: a block handed out holding it must
// come back with every frame overwritten, as a device's buffer holds
// whatever the last callback left.
constexpr float staleSample = -777.0f;

// Pulls numFrames from a source in blocks of blockSize and returns them.
inline juce::AudioBuffer<float> render (juce::AudioSource& source, int numChannels, int numFrames, int blockSize)
{
    juce::AudioBuffer<float> out (numChannels, numFrames);
    out.clear();
    juce::AudioBuffer<float> block (numChannels, blockSize);
    for (int done = 0; done < numFrames; done += blockSize)
    {
        const int n = juce::jmin (blockSize, numFrames - done);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), staleSample, blockSize);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));
        for (int c = 0; c < numChannels; ++c)
            out.copyFrom (c, done, block, c, 0, n);
    }
    return out;
}

// Writes a WAV, AIFF, FLAC or Ogg file with JUCE's own writers.
inline bool writeAudioFile (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& data, double rate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    if (out == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), rate, (unsigned int) data.getNumChannels(), bits, {}, format.getQualityOptions().size() > 0 ? 5 : 0));
    if (writer == nullptr)
        return false;
    out.release();
    return writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
}

// reader -> looping source -> transport, prepared like a device would.
struct Chain
{
    Chain (std::shared_ptr<juce::AudioFormatReader> reader, double outputRate = 0.0, int block = 512)
        : group (makeGroup ({ reader }))
        , readerSource (group)
        , looping (&readerSource, group.getNumChannels())
    {
        const double rate = outputRate > 0.0 ? outputRate : reader->sampleRate;
        transport.setSource (&looping, 0, nullptr, reader->sampleRate, group.getNumChannels());
        transport.prepareToPlay (block, rate);
    }

    ~Chain() { transport.setSource (nullptr); }

    void setReversed (bool r)
    {
        readerSource.setReversed (r);
        looping.setReversed (r);
        transport.setReversed (r);
    }

    ReaderGroup group;
    ReversingAudioFormatReaderSource readerSource;
    LoopingAudioSource looping;
    ReversibleAudioTransportSource transport;
};

// The frames a looped playback of [a, b) in a source of length total
// visits, starting at p, forwards or backwards.
inline std::vector<juce::int64> loopModel (juce::int64 p, juce::int64 a, juce::int64 b, juce::int64 total, bool backwards, int count)
{
    std::vector<juce::int64> frames;
    bool inside = false;
    while ((int) frames.size() < count)
    {
        if (! backwards)
        {
            if (p >= a && p < b)
                inside = true;
            if (inside && p >= b)
                p = a;
            if (p >= total)
                p = 0;
            frames.push_back (p++);
        }
        else
        {
            if (p > a && p <= b)
                inside = true;
            if (inside && p <= a)
                p = b;
            if (p <= 0)
                p = total;
            frames.push_back (--p);
        }
    }
    return frames;
}
} // namespace playbacktest
