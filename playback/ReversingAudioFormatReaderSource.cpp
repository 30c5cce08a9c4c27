#include "playback/ReversingAudioFormatReaderSource.h"

#include <array>

ReversingAudioFormatReaderSource::ReversingAudioFormatReaderSource (const ReaderGroup& groupToRead)
    : group (groupToRead)
{
}

ReversingAudioFormatReaderSource::~ReversingAudioFormatReaderSource() = default;

void ReversingAudioFormatReaderSource::prepareToPlay (int, double) {}
void ReversingAudioFormatReaderSource::releaseResources() {}

void ReversingAudioFormatReaderSource::setNextReadPosition (juce::int64 newPosition) { position = newPosition; }

juce::int64 ReversingAudioFormatReaderSource::getNextReadPosition() const
{
    if (looping)
    {
        const auto length = getTotalLength();
        if (length > 0)
            return (length + position % length) % length;
    }
    return position;
}

juce::int64 ReversingAudioFormatReaderSource::getTotalLength() const
{
    if (group.readers.empty() || group.readers.front() == nullptr)
        return 0;
    return group.readers.front()->lengthInSamples;
}

bool ReversingAudioFormatReaderSource::isLooping() const { return looping; }
void ReversingAudioFormatReaderSource::setLooping (bool shouldLoop) { looping = shouldLoop; }
void ReversingAudioFormatReaderSource::setReversed (bool shouldBeReversed) { reversed = shouldBeReversed; }
bool ReversingAudioFormatReaderSource::isReversed() const { return reversed; }

void ReversingAudioFormatReaderSource::readIntoStaging (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& staging, juce::int64 sourceStart,
                                                        int numFrames)
{
    const int numChannels = juce::jmin (staging.getNumChannels(), 64);
    staging.clear (0, numFrames);

    const auto first = juce::jmax<juce::int64> (sourceStart, 0);
    const auto last = juce::jmin<juce::int64> (sourceStart + numFrames, reader.lengthInSamples);
    if (last <= first || numChannels <= 0)
        return;

    const auto offset = (int) (first - sourceStart);
    std::array<float*, 64> dest {};
    for (int c = 0; c < numChannels; ++c)
        dest[(size_t) c] = staging.getWritePointer (c, offset);

    // A reader that fails (a file truncated or replaced behind our back)
    // must not leave stale data behind: its part of the block is silence.
    if (! reader.read (dest.data(), numChannels, first, (int) (last - first)))
        staging.clear (offset, (int) (last - first));
}

void ReversingAudioFormatReaderSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    if (n <= 0)
        return;

    const bool backwards = reversed;
    const int s = info.startSample;
    const bool singleFile = group.readers.size() < 2;

    // The staging buffers hold a fixed number of frames; a larger request
    // (high playback speed) is served in several passes.
    int chunkFrames = ReaderGroup::stagingFrames;
    for (auto& b : group.buffers)
        if (b != nullptr)
            chunkFrames = juce::jmin (chunkFrames, b->getNumSamples());

    if (group.readers.empty() || chunkFrames <= 0)
    {
        info.clearActiveBufferRegion();
        position += backwards ? -n : n;
        return;
    }

    for (int offset = 0; offset < n; offset += chunkFrames)
    {
        const int m = juce::jmin (chunkFrames, n - offset);
        const auto sourceStart = backwards ? position - offset - m : position + offset;

        for (size_t k = 0; k < group.readers.size(); ++k)
        {
            auto* reader = group.readers[k].get();
            auto* staging = k < group.buffers.size() ? group.buffers[k].get() : nullptr;
            if (reader == nullptr || staging == nullptr)
                continue;

            readIntoStaging (*reader, *staging, sourceStart, m);

            if (backwards)
                for (int c = 0; c < staging->getNumChannels(); ++c)
                    std::reverse (staging->getWritePointer (c), staging->getWritePointer (c) + m);
        }

        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
        {
            const juce::AudioBuffer<float>* from = nullptr;
            int fromChannel = 0;

            if (singleFile)
            {
                from = group.buffers.empty() ? nullptr : group.buffers.front().get();
                fromChannel = c;
            }
            else if ((size_t) c < group.buffers.size())
            {
                from = group.buffers[(size_t) c].get();
            }

            if (from != nullptr && fromChannel < from->getNumChannels())
                info.buffer->copyFrom (c, s + offset, *from, fromChannel, 0, m);
            else
                info.buffer->clear (c, s + offset, m);
        }
    }

    position += backwards ? -n : n;
}
