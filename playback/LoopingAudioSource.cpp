/*
 * Feeds audio from a source it does not own, kept to a range given in seconds, either once with
 * fades or round and round without them. The setters turn seconds into source frames, and each
 * block then goes through readOneShot or readLooped. The play position is held by the source
 * alone, so both readers fetch it at the start of a block and rely on the source to move it on. A
 * position lies between frames: forwards the next frame is p, backwards it is p - 1. The lock
 * keeps range, fades and work buffer steady while a block is read.
 */
#include "playback/LoopingAudioSource.h"

#include "playback/ReaderGroup.h"
#include "playback/ReversingAudioFormatReaderSource.h"

LoopingAudioSource::LoopingAudioSource (juce::PositionableAudioSource* sourceToUse, int numChannels)
    : source (sourceToUse)
    , workBuffer (juce::jmax (1, numChannels), ReaderGroup::stagingFrames)
{
    // A new AudioBuffer holds undefined samples, so it is silenced before anything can read it.
    workBuffer.clear();
    workInfo = juce::AudioSourceChannelInfo (&workBuffer, 0, workBuffer.getNumSamples());
}

LoopingAudioSource::~LoopingAudioSource() = default;

// A source of another type, a null source, or a group without a positive rate falls back to 48000,
// so the result is positive and can scale seconds in every case.
double LoopingAudioSource::getConversionRate() const
{
    if (auto* reader = dynamic_cast<ReversingAudioFormatReaderSource*> (source))
    {
        const auto rate = reader->getGroup().getSampleRate();
        if (rate > 0.0)
            return rate;
    }
    return 48000.0;
}

void LoopingAudioSource::setPlayRange (double startSeconds, double endSeconds)
{
    // Written as a negation so that NaN is refused along with empty and backward ranges; the old
    // range then stays in force.
    if (! (startSeconds < endSeconds))
        return;

    const auto r = getConversionRate();
    {
        const juce::ScopedLock sl (lock);
        rangeStartSeconds = startSeconds;
        rangeEndSeconds = endSeconds;
        // The cast truncates, so two different times can give the same frame: at 48000, 1.00001 s
        // and 1.00002 s both become 48000. The readers treat such a range as empty and play
        // silence.
        rangeStartSample = (juce::int64) (r * startSeconds);
        rangeEndSample = (juce::int64) (r * endSeconds);
        computeFadePositions();
    }
    // Seeking to the present position runs the range test again: while looping, insideRange
    // becomes true if that position lies in the new range. The position itself stays put.
    setNextReadPosition (getNextReadPosition());
}

void LoopingAudioSource::setFadeLengths (double fadeInLengthSeconds, double fadeOutLengthSeconds)
{
    const juce::ScopedLock sl (lock);
    fadeInSeconds = fadeInLengthSeconds;
    fadeOutSeconds = fadeOutLengthSeconds;
    computeFadePositions();
}

// Callers hold the lock. At 48000, a range of 1 s to 3 s with fades of 0.5 s gives a fade-in over
// frames 48000 to 72000 and a fade-out over 120000 to 144000. A fade of length zero gets equal
// start and end frames, which getFadeGainAt takes as no fade.
void LoopingAudioSource::computeFadePositions()
{
    const auto r = getConversionRate();
    fadeInStart = (juce::int64) (r * rangeStartSeconds);
    fadeInEnd = (juce::int64) (r * (rangeStartSeconds + fadeInSeconds));
    fadeOutStart = (juce::int64) (r * (rangeEndSeconds - fadeOutSeconds));
    fadeOutEnd = (juce::int64) (r * rangeEndSeconds);
}

void LoopingAudioSource::setReversed (bool shouldBeReversed)
{
    reversed = shouldBeReversed;
    {
        const juce::ScopedLock sl (lock);
        if (auto* r = dynamic_cast<ReversingPositionableAudioSource*> (source))
            r->setReversed (shouldBeReversed);
    }
    setNextReadPosition (getNextReadPosition());
}

// The source's own answer wins where it can reverse; the local flag only speaks for sources that
// cannot.
bool LoopingAudioSource::isReversed() const
{
    if (auto* r = dynamic_cast<ReversingPositionableAudioSource*> (source))
        return r->isReversed();
    return reversed;
}

void LoopingAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    if (source != nullptr)
        source->prepareToPlay (samplesPerBlockExpected, sampleRate);

    // Forgetting that the range was entered lets a looped read that starts ahead of the range play
    // up to it first.
    insideRange = false;

    // The buffer only ever grows here. Resizing discards its contents and changes its length, so
    // it is cleared and workInfo rebuilt with it.
    if (workBuffer.getNumSamples() < samplesPerBlockExpected)
    {
        const juce::ScopedLock sl (lock);
        workBuffer.setSize (workBuffer.getNumChannels(), samplesPerBlockExpected);
        workBuffer.clear();
        workInfo = juce::AudioSourceChannelInfo (&workBuffer, 0, workBuffer.getNumSamples());
    }

    endOfRangeReached = false;
}

void LoopingAudioSource::releaseResources()
{
    if (source != nullptr)
        source->releaseResources();
}

juce::int64 LoopingAudioSource::getNextReadPosition() const { return source != nullptr ? source->getNextReadPosition() : 0; }

juce::int64 LoopingAudioSource::getTotalLength() const { return source != nullptr ? source->getTotalLength() : 0; }

// ReversibleAudioTransportSource looks for an end of the sound only in a source that answers false
// here.
bool LoopingAudioSource::isLooping() const { return looping || (source != nullptr && source->isLooping()); }

void LoopingAudioSource::setNextReadPosition (juce::int64 p)
{
    if (source == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    const auto q = source->getNextReadPosition();

    // Targets are folded into the range only if playback is already inside it, so before that a
    // seek may go anywhere. With a range of 100 to 200, p = 250 becomes 150 and p = 70 becomes
    // 170. The test on q also proves the range is not empty, so the modulo cannot divide by zero.
    // Exactly 200 is kept: it is where reversed playback starts, and readLooped wraps it when
    // going forwards.
    if (looping && rangeStartSample <= q && q < rangeEndSample)
    {
        insideRange = true;
        const auto len = rangeEndSample - rangeStartSample;
        if (p > rangeEndSample)
            p = rangeStartSample + (p - rangeEndSample) % len;
        else if (p < rangeStartSample)
            p = rangeEndSample - (rangeStartSample - p) % len;
    }

    source->setNextReadPosition (p);
}

// The fade-in is tested first and wins where the two overlap. With a fade-in over 0 to 100, frame
// 25 gets 0.25; with a fade-out over 900 to 1000, frame 950 gets 0.5. Frame 1100 works out as -1,
// which the final clamp turns into silence. The length checks also keep the divisions away from
// zero.
double LoopingAudioSource::getFadeGainAt (juce::int64 frame) const
{
    const auto x = (double) frame;
    double g;

    if (frame < fadeInStart && fadeInEnd > fadeInStart)
        g = 0.0;
    else if (fadeInStart <= frame && frame < fadeInEnd)
        g = (x - (double) fadeInStart) / (double) (fadeInEnd - fadeInStart);
    else if (frame >= fadeOutStart && fadeOutEnd > fadeOutStart)
        g = 1.0 - (x - (double) fadeOutStart) / (double) (fadeOutEnd - fadeOutStart);
    else
        g = 1.0;

    return juce::jlimit (0.0, 1.0, g);
}

void LoopingAudioSource::copyWorkToCaller (const juce::AudioSourceChannelInfo& info, int destOffset, int numFrames)
{
    for (int c = 0; c < info.buffer->getNumChannels(); ++c)
    {
        // Caller channels beyond the work buffer are cleared, or they would keep old samples. A
        // buffer still marked as cleared has nothing to copy, so the target is cleared instead.
        if (c < workBuffer.getNumChannels() && ! workBuffer.hasBeenCleared())
            info.buffer->copyFrom (c, info.startSample + destOffset, workBuffer, c, 0, numFrames);
        else
            info.buffer->clear (c, info.startSample + destOffset, numFrames);
    }
}

void LoopingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.numSamples <= 0)
        return;

    if (source == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }

    // The flag is read once per block, so a block is either looped or one-shot throughout.
    if (looping)
        readLooped (info);
    else
        readOneShot (info);
}

void LoopingAudioSource::readOneShot (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock sl (lock);

    if (rangeStartSample == rangeEndSample)
    {
        info.clearActiveBufferRegion();
        return;
    }

    // One copy of the flag serves the whole block, so a change of direction from another thread
    // cannot split it.
    const bool backwards = reversed;
    const auto p = source->getNextReadPosition();
    const int n = info.numSamples;

    const auto left = backwards ? p - rangeStartSample : rangeEndSample - p;
    // The flag goes up when fewer than n frames are left. With the end at 1000, p = 800 and n =
    // 512, only 200 are left. If exactly n are left, the next block raises it. This does not
    // shorten the read: all n frames are still fetched below.
    if (juce::jmax<juce::int64> (0, juce::jmin<juce::int64> (left, n)) != n)
        endOfRangeReached = true;

    // The work buffer holds a fixed number of frames; larger requests are
    // read in several passes.
    const int chunkFrames = workBuffer.getNumSamples();

    for (int offset = 0; offset < n; offset += chunkFrames)
    {
        const int m = juce::jmin (chunkFrames, n - offset);
        const auto chunkStart = backwards ? p - offset : p + offset;

        // The source writes straight into the caller's channels that the
        // work buffer would have carried; the others are silent.
        const int carried = juce::jmin (workBuffer.getNumChannels(), info.buffer->getNumChannels());
        juce::AudioBuffer<float> view (info.buffer->getArrayOfWritePointers(), carried, info.startSample + offset, m);
        source->setNextReadPosition (chunkStart);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&view, 0, m));

        for (int c = carried; c < info.buffer->getNumChannels(); ++c)
            info.buffer->clear (c, info.startSample + offset, m);

        if (fadesEnabled)
        {
            // The gain follows the frame actually played: forwards frame j
            // of the chunk is source frame chunkStart + j, backwards it is
            // chunkStart - 1 - j.
            const auto lo = backwards ? chunkStart - m : chunkStart;
            const auto hi = backwards ? chunkStart - 1 : chunkStart + m - 1;
            // Chunks that lie wholly between the fades have a gain of 1 and skip the loop over
            // frames.
            const bool touchesFadeIn = fadeInEnd > fadeInStart && lo < fadeInEnd;
            const bool touchesFadeOut = fadeOutEnd > fadeOutStart && hi >= fadeOutStart;

            if (touchesFadeIn || touchesFadeOut)
            {
                float* const* channels = info.buffer->getArrayOfWritePointers();
                const int numChannels = info.buffer->getNumChannels();
                const int first = info.startSample + offset;

                for (int j = 0; j < m; ++j)
                {
                    const auto frame = backwards ? chunkStart - 1 - j : chunkStart + j;
                    const auto g = (float) getFadeGainAt (frame);
                    if (g == 1.0f)
                        continue;
                    for (int c = 0; c < numChannels; ++c)
                        channels[c][first + j] *= g;
                }
            }
        }
    }
}

void LoopingAudioSource::readLooped (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock sl (lock);

    if (rangeStartSample == rangeEndSample)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const bool backwards = reversed;
    const int n = info.numSamples;
    // The wrapped p is never written back after the last read. A block that stops exactly at the
    // range end makes the next one read zero frames there, wrap, and go on.
    auto p = source->getNextReadPosition();

    bool overlap = false;

    const int chunkFrames = workBuffer.getNumSamples();

    for (int offset = 0; offset < n; offset += chunkFrames)
    {
        const int chunk = juce::jmin (chunkFrames, n - offset);
        int remaining = chunk;
        int written = 0;
        // Frames that no segment fills, as when the loop below breaks out, must come out silent.
        workBuffer.clear (0, chunk);

        while (remaining > 0)
        {
            if (rangeStartSample < p && p < rangeEndSample)
                insideRange = true;

            // Whether the rest of the block reaches the range is asked again
            // after every wrap: a block longer than the file would otherwise
            // run through the range once before looping in it.
            if (! overlap)
                overlap = backwards ? ! (rangeEndSample < p - remaining || p < rangeStartSample) : ! (p + remaining < rangeStartSample || rangeEndSample < p);

            juce::int64 segStart = 0, segEnd = source->getTotalLength();
            if (insideRange || overlap)
            {
                overlap = true;
                segStart = rangeStartSample;
                segEnd = rangeEndSample;
            }

            const auto len = segEnd - segStart;
            if (len <= 0)
                break; // nothing to loop over: the rest stays silent

            // This is negative when p lies beyond the segment, hence the clamp to zero; the step
            // below then moves p back into the segment and the next pass reads from there.
            const auto available = backwards ? p - segStart : segEnd - p;
            const int k = (int) juce::jmax<juce::int64> (0, juce::jmin<juce::int64> (available, remaining));

            if (k > 0)
            {
                workInfo = juce::AudioSourceChannelInfo (&workBuffer, written, k);
                source->setNextReadPosition (p);
                source->getNextAudioBlock (workInfo);
            }

            if (backwards)
            {
                // Wrap at the start of the segment being read: the range
                // start inside the range, frame 0 on the way to it.
                p -= k;
                // At segStart no frame is left to play backwards, so equality wraps too: with a
                // range of 1000 to 2000, p = 1000 becomes 2000.
                while (p <= segStart)
                    p += len;
            }
            else
            {
                // The second modulo is for positions before the segment, where the first remainder
                // is negative: in a range of 1000 to 2000, p + k = 364 gives -636, then 364, so p
                // becomes 1364.
                p = segStart + (((p + k - segStart) % len) + len) % len;
            }

            written += k;
            remaining -= k;
        }

        copyWorkToCaller (info, offset, chunk);
    }
}
