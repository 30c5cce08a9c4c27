/*
 * Serves audio blocks from a group of open files in either direction. A request is clipped to each
 * file's length, with silence outside it, then decoded straight into the caller's buffer (one
 * file, forwards) or through the group's staging buffers, where a backward chunk is flipped before
 * it is copied out. The position is a plain running count that a block moves by its full size,
 * whether or not frames were found. Looping changes just the reported position, not the reading.
 */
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
        // position may lie below zero or past the end, and % keeps a negative sign, so the length
        // is added before the second %. With a length of 10, position -3 gives 7 and position 10
        // gives 0. A length of 0 must not reach the division.
        if (length > 0)
            return (length + position % length) % length;
    }
    return position;
}

juce::int64 ReversingAudioFormatReaderSource::getTotalLength() const
{
    // The first file speaks for the group: later files of another length do not change the total.
    if (group.readers.empty() || group.readers.front() == nullptr)
        return 0;
    return group.readers.front()->lengthInSamples;
}

bool ReversingAudioFormatReaderSource::isLooping() const { return looping; }
void ReversingAudioFormatReaderSource::setLooping (bool shouldLoop) { looping = shouldLoop; }
void ReversingAudioFormatReaderSource::setReversed (bool shouldBeReversed) { reversed = shouldBeReversed; }
bool ReversingAudioFormatReaderSource::isReversed() const { return reversed; }

void ReversingAudioFormatReaderSource::readInto (juce::AudioFormatReader& reader, float* const* channels, int numChannels, juce::int64 sourceStart,
                                                 int numFrames)
{
    // Matches the 64 slots of dest below. Channels past the 64th are left untouched, so the caller
    // has to clear them.
    numChannels = juce::jmin (numChannels, 64);

    // The part of [sourceStart, end) that lies inside the file.
    const auto end = sourceStart + numFrames;
    // jlimit takes the bounds first, then the value. For a file of 1000 frames, a start of -100
    // and 512 frames give end 412, first 0 and last 412, so offset is 100 and count 412. A start
    // of 1200 gives first = last = 1200: count is 0 and the second clear silences the whole block.
    const auto first = juce::jlimit<juce::int64> (sourceStart, end, 0);
    const auto last = juce::jlimit<juce::int64> (first, end, reader.lengthInSamples);
    const auto offset = (int) (first - sourceStart);
    const auto count = (int) (last - first);

    // Only the frames outside the file are cleared here; the reader writes
    // the others.
    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::clear (channels[c], offset);
        juce::FloatVectorOperations::clear (channels[c] + offset + count, numFrames - offset - count);
    }

    if (count <= 0 || numChannels <= 0)
        return;

    std::array<float*, 64> dest {};
    for (int c = 0; c < numChannels; ++c)
        dest[(size_t) c] = channels[c] + offset;

    // A reader that fails (a file truncated or replaced behind our back)
    // must not leave stale data behind: its part of the block is silence.
    if (! reader.read (dest.data(), numChannels, first, count))
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (dest[(size_t) c], count);
}

void ReversingAudioFormatReaderSource::readIntoStaging (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& staging, juce::int64 sourceStart,
                                                        int numFrames)
{
    const int numChannels = juce::jmin (staging.getNumChannels(), 64);

    // Channels beyond the ones read stay silent.
    for (int c = numChannels; c < staging.getNumChannels(); ++c)
        staging.clear (c, 0, numFrames);

    readInto (reader, staging.getArrayOfWritePointers(), numChannels, sourceStart, numFrames);
}

void ReversingAudioFormatReaderSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    if (n <= 0)
        return;

    // Read once, so that the chunks of this block and the final position step agree even if
    // setReversed() is called meanwhile.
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

    if (! backwards && singleFile && group.readers.front() != nullptr && ! group.buffers.empty() && group.buffers.front() != nullptr)
    {
        // Forwards through one file the frames go straight into the
        // caller's buffer: the staging buffer would only be copied out.
        const int fileChannels = juce::jmin (group.buffers.front()->getNumChannels(), 64);
        const int outChannels = info.buffer->getNumChannels();
        // The staging buffer's channel count still limits the file channels used, so this path
        // maps channels as the copying path does.
        const int k = juce::jmin (fileChannels, outChannels);
        std::array<float*, 64> dest {};
        for (int c = 0; c < k; ++c)
            dest[(size_t) c] = info.buffer->getWritePointer (c, s);

        readInto (*group.readers.front(), dest.data(), k, position, n);

        for (int c = k; c < outChannels; ++c)
            info.buffer->clear (c, s, n);

        position += n;
        return;
    }

    for (int offset = 0; offset < n; offset += chunkFrames)
    {
        const int m = juce::jmin (chunkFrames, n - offset);
        // Backwards, each pass takes the m frames just below the previous one. With position 1000,
        // n = 300 and 128-frame passes, they start at 872, 744 and 700; each is flipped, so the
        // output runs from frame 999 down to 700, the new position.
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

            // One file maps its channels straight to the output; with several files, output
            // channel c takes the first channel of file c.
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
