/*
 * Plays a source at the device's rate and a chosen pitch, then applies gain, channel selection,
 * mono sum and metering. setSource builds the resampler and prepareToPlay supplies the rates;
 * until both have run, the output is silent. Each block passes from getNextAudioBlock through
 * renderChunk to pullChunk, which reads either the resampler or the source itself. Because the
 * resampler reads ahead, outputPosition follows what has actually been given out. The control
 * methods and the audio thread meet through callbackLock and the flags playing and stopped.
 */
#include "playback/ReversibleAudioTransportSource.h"

#include "platform/levelmeter/LevelMeterSource.h"

#include <cmath>

ReversibleAudioTransportSource::ReversibleAudioTransportSource()
    : workBuffer (2, workFrames)
{
    workBuffer.clear();
}

ReversibleAudioTransportSource::~ReversibleAudioTransportSource()
{
    // Detaching releases the source and deletes the resampler; the source itself belongs to the
    // caller.
    setSource (nullptr);
    workInfo.reset();
}

// The ratio is source frames used per output frame: a 44100 source on a 48000 device at pitch
// ratio 2 gives 1.8375.
void ReversibleAudioTransportSource::updateResamplerRatio()
{
    if (resamplerSource != nullptr && sourceSampleRate > 0.0 && sampleRate > 0.0)
        resamplerSource->setResamplingRatio (sourceSampleRate * pitchRatio / sampleRate);
}

void ReversibleAudioTransportSource::setSource (juce::PositionableAudioSource* newSource, int, juce::TimeSliceThread*, double sourceSampleRateToCorrectFor,
                                                int maxNumChannels)
{
    // At least two channels are needed, since renderChunk copies a lone selected channel into
    // channel 1.
    const int c = juce::jmax (2, maxNumChannels);
    if (workBuffer.getNumChannels() != c || workBuffer.getNumSamples() != workFrames)
    {
        const juce::ScopedLock sl (callbackLock);
        workBuffer.setSize (c, workFrames);
        workBuffer.clear();
    }

    {
        auto newInfo = std::make_unique<juce::AudioSourceChannelInfo> (&workBuffer, 0, workFrames);
        const juce::ScopedLock sl (callbackLock);
        workInfo = std::move (newInfo);
    }

    if (newSource == source)
    {
        if (source == nullptr)
            return;
        setSource (nullptr, 0, nullptr, 0.0, 2);
    }

    sourceSampleRate = sourceSampleRateToCorrectFor;

    std::unique_ptr<juce::ResamplingAudioSource> newResampler;

    if (newSource != nullptr)
    {
        newSource->setNextReadPosition (0);
        // The false leaves ownership of the source with the caller.
        newResampler = std::make_unique<juce::ResamplingAudioSource> (newSource, false, juce::jmax (1, maxNumChannels));

        // On a running device the new resampler can be pulled as soon as it is swapped in, so it
        // is prepared beforehand. The ratio is set first because prepareToPlay sizes its buffers
        // from it.
        if (isPrepared)
        {
            if (sourceSampleRate > 0.0 && sampleRate > 0.0)
                newResampler->setResamplingRatio (sourceSampleRate * pitchRatio / sampleRate);
            newResampler->prepareToPlay (blockSize, sampleRate);
        }
    }

    juce::ResamplingAudioSource* oldResampler;
    juce::AudioSource* oldMaster;
    {
        // Only pointers and flags change under the lock. Once it is released the audio thread
        // cannot reach the old resampler, so the slow release and delete happen outside. The new
        // source waits for start().
        const juce::ScopedLock sl (callbackLock);
        oldResampler = resamplerSource;
        oldMaster = masterSource;

        source = newSource;
        positionableSource = newSource;
        resamplerSource = newResampler.release();
        masterSource = resamplerSource;
        inputStreamEOF = false;
        playing = false;
        outputPositionUnknown = true;
        readingDirectly = false;
        // Direct reads must fill the same number of channels as the resampler would, so the count
        // is kept.
        sourceChannels = juce::jmax (1, maxNumChannels);
    }

    // oldMaster and oldResampler are the same object, so it must be released before it is deleted,
    // and deleted once.
    if (oldMaster != nullptr)
        oldMaster->releaseResources();
    delete oldResampler;
}

void ReversibleAudioTransportSource::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    const juce::ScopedLock sl (callbackLock);
    sampleRate = newSampleRate;
    blockSize = samplesPerBlockExpected;

    // The ratio must be right before the resampler is prepared, as its buffer size depends on it.
    // Rate and block size are kept for a source that is set later.
    if (sourceSampleRate > 0.0)
        updateResamplerRatio();

    if (masterSource != nullptr)
        masterSource->prepareToPlay (samplesPerBlockExpected, sampleRate);

    inputStreamEOF = false;
    isPrepared = true;
}

void ReversibleAudioTransportSource::releaseResources()
{
    const juce::ScopedLock sl (callbackLock);
    if (masterSource != nullptr)
        masterSource->releaseResources();
    isPrepared = false;
}

void ReversibleAudioTransportSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // workInfo is first created by setSource, so there is nothing to render into before that.
    if (workInfo == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const juce::ScopedLock sl (callbackLock);

    // The work buffer holds a fixed number of frames; a larger request is
    // rendered in several passes rather than overrunning it.
    const int chunkFrames = workBuffer.getNumSamples();
    for (int offset = 0; offset < info.numSamples; offset += chunkFrames)
        renderChunk (info, offset, juce::jmin (chunkFrames, info.numSamples - offset));
}

void ReversibleAudioTransportSource::renderChunk (const juce::AudioSourceChannelInfo& info, int offset, int n)
{
    // Each chunk is rendered from frame 0 of the work buffer; the offset matters only when copying
    // to the caller.
    workInfo->startSample = 0;
    workInfo->numSamples = n;

    const int workChannels = workBuffer.getNumChannels();

    // An unprepared resampler has no buffer to work in: play silence
    // until prepareToPlay has run.
    if (masterSource == nullptr || stopped || ! isPrepared)
    {
        workBuffer.clear (0, n);
        // stop() polls this flag, so setting it here also ends a wait when nothing can be played.
        stopped = true;
    }
    else
    {
        if (positionableSource != nullptr && (outputPositionUnknown || positionableSource->getNextReadPosition() != readPositionAfterLastChunk))
        {
            // Moved since the last chunk (through this transport, or on the
            // source below it directly): the output starts there.
            outputPosition = (double) positionableSource->getNextReadPosition();
            outputPositionUnknown = false;
        }
        // Taken once per chunk, so that reading, the end test and the position step all use the
        // same ratio even if the pitch changes meanwhile.
        outputRatio = resamplerSource != nullptr ? resamplerSource->getResamplingRatio() : 1.0;
        pullChunk (n);

        // playing has been switched off but stopped is not yet set: this is the last chunk, faded
        // out to avoid a click and silent after the ramp.
        if (! playing)
        {
            const int ramp = juce::jmin (stopRampFrames, n);
            for (int ch = 0; ch < workChannels; ++ch)
            {
                workBuffer.applyGainRamp (ch, 0, ramp, 1.0f, 0.0f);
                if (n > ramp)
                    workBuffer.clear (ch, ramp, n - ramp);
            }
        }

        if (positionableSource != nullptr && ! positionableSource->isLooping())
        {
            // The resampler reads ahead of what it has given out, by an
            // amount that depends on the block size: the end is where the
            // output reaches the source's end, and what it gives beyond
            // that (its filter's tail) is not part of the sound.
            const int soundFrames = framesBeforeTheEnd (n);
            if (soundFrames < n)
            {
                for (int ch = 0; ch < workChannels; ++ch)
                    workBuffer.clear (ch, soundFrames, n - soundFrames);
                // No ramp is needed here, as the sound itself has run out. Clearing playing makes
                // the line below set stopped, so the next chunk is silent.
                playing = false;
                inputStreamEOF = true;
                sendChangeMessage();
            }
        }

        // At a ratio of 2, a chunk of 512 frames moves the position by 1024 source frames. It is
        // not wrapped for a looping source. The source's own position is noted as well, so the
        // next chunk can tell whether somebody moved it.
        outputPosition += (reversed ? -1.0 : 1.0) * outputRatio * (double) n;
        if (positionableSource != nullptr)
            readPositionAfterLastChunk = positionableSource->getNextReadPosition();
        stopped = ! playing;

        // A changed gain is spread over the chunk, as a sudden step would click.
        const float target = gain;
        if (target != lastGain)
            workBuffer.applyGainRamp (0, n, lastGain, target);
        else if (target != 1.0f)
            workBuffer.applyGain (0, n, target);
    }

    // This also runs for silent chunks, so playback that starts later begins at the current gain
    // and does not ramp from an old one.
    lastGain = gain;

    int kept = 0;
    bool duplicated = false;

    if (! selectedChannels.isEmpty())
    {
        for (int i = 0; i < selectedChannels.size(); ++i)
        {
            if (i < workChannels && selectedChannels.getUnchecked (i))
            {
                // Selected channels are packed to the front: with channels 1 and 2 of three
                // chosen, 1 moves to 0 and 2 to 1. As kept never exceeds i, no channel is
                // overwritten before it has been read.
                if (i != kept)
                    workBuffer.copyFrom (kept, 0, workBuffer, i, 0, n);
                ++kept;
            }
        }

        // A single selected channel is doubled so that it is heard on both sides of a stereo
        // output.
        if (kept < 2)
        {
            workBuffer.copyFrom (1, 0, workBuffer, 0, 0, n);
            kept = 2;
            duplicated = true;
        }

        for (int ch = kept; ch < workChannels; ++ch)
            workBuffer.clear (ch, 0, n);
    }

    const bool summing = sumToMono;
    if (summing)
    {
        // Zero means that no selection is set, so all work channels are summed.
        if (kept == 0)
            kept = workChannels;
        for (int ch = 1; ch < kept; ++ch)
            workBuffer.addFrom (0, 0, workBuffer, ch, 0, n);
        // Dividing by the count gives the average: 0.5 and 0.3 become 0.4, and a doubled channel
        // keeps its level.
        workBuffer.applyGain (0, n, 1.0f / (float) kept);
    }

    for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
    {
        // The mono sum sits in channel 0 and goes to every output channel.
        const int from = summing ? 0 : ch;
        if (from < workChannels)
            info.buffer->copyFrom (ch, info.startSample + offset, workBuffer, from, 0, n);
        else
            info.buffer->clear (ch, info.startSample + offset, n);
    }

    if (playing)
    {
        // Loaded once, so the test and the calls use the same pointer.
        if (auto* meter = levelMeterSource.load())
        {
            // Only this block's frames are measured; a duplicated or summed
            // block counts as one channel.
            meter->setNumChannels ((duplicated || summing) ? 1 : kept);
            meter->measureBlock (workBuffer, 0, n);
        }
    }
}

void ReversibleAudioTransportSource::pullChunk (int n)
{
    // At a ratio of exactly 1 the resampler would hand its input on
    // unchanged: the source is read directly, into the channels the
    // resampler would have filled (the others stay cleared).
    const bool direct = outputRatio == 1.0 && positionableSource != nullptr;
    if (direct != readingDirectly)
    {
        if (direct)
        {
            // The resampler read ahead of its output; a one-shot goes on
            // from the frame the output has reached.
            if (! positionableSource->isLooping())
            {
                // If the output has reached 1000.4 while the resampler has read to 1500, the
                // source goes back to 1000 and the position is rounded to match. A looping source
                // is left alone, because outputPosition does not wrap and may lie outside its
                // loop.
                positionableSource->setNextReadPosition ((juce::int64) std::llround (outputPosition));
                outputPosition = std::round (outputPosition);
            }
        }
        else if (resamplerSource != nullptr)
        {
            // Frames left from the last time the resampler was used would otherwise be heard now.
            resamplerSource->flushBuffers();
        }
        readingDirectly = direct;
    }

    if (! direct)
    {
        // The resampler fills only the channels it was made for.
        workBuffer.clear (0, n);
        masterSource->getNextAudioBlock (*workInfo);
        return;
    }

    // The source fills every frame of the channels it is given.
    const int carried = juce::jmin (sourceChannels, workBuffer.getNumChannels());
    for (int ch = carried; ch < workBuffer.getNumChannels(); ++ch)
        workBuffer.clear (ch, 0, n);

    // The view refers to the work buffer's own memory, so the source writes in place and sees only
    // the channels meant for it.
    juce::AudioBuffer<float> view (workBuffer.getArrayOfWritePointers(), carried, n);
    positionableSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&view, 0, n));
}

// The caller makes sure there is a source. With 100 source frames left and a ratio of 1.5, the
// quotient 66.7 rounds up to 67, because output frame 66 plays position 99 and is still part of
// the sound. The comparison is made in double, so a long remainder cannot overflow the int.
int ReversibleAudioTransportSource::framesBeforeTheEnd (int n) const
{
    // Output frame k of this chunk plays source position outputPosition
    // -/+ k * outputRatio; the sound has ended once that reaches the end
    // of the source (its start, reversed).
    const double left = reversed ? outputPosition : (double) positionableSource->getTotalLength() - outputPosition;
    if (left <= 0.0)
        return 0;
    const double frames = std::ceil (left / outputRatio);
    return frames >= (double) n ? n : (int) frames;
}

// Positions here count frames at the device rate: with a 44100 source on a 48000 device, p = 48000
// becomes source frame 44100. Pitch plays no part. Without both rates p is taken as a source
// frame.
void ReversibleAudioTransportSource::setNextReadPosition (juce::int64 p)
{
    if (positionableSource == nullptr)
        return;

    if (sampleRate > 0.0 && sourceSampleRate > 0.0)
        p = (juce::int64) ((double) p * sourceSampleRate / sampleRate);

    positionableSource->setNextReadPosition (p);

    // Frames the resampler had buffered belong to the old position.
    if (auto* resampler = resamplerSource)
        resampler->flushBuffers();
    // Marked explicitly, because a seek to the very frame the source had already read up to would
    // look like no move at all to renderChunk.
    outputPositionUnknown = true;

    inputStreamEOF = false;
}

// The inverse conversion, applied to the source's read position, which can be ahead of what is
// heard while resampling.
juce::int64 ReversibleAudioTransportSource::getNextReadPosition() const
{
    if (positionableSource == nullptr)
        return 0;

    const double factor = (sampleRate > 0.0 && sourceSampleRate > 0.0) ? sampleRate / sourceSampleRate : 1.0;
    return (juce::int64) ((double) positionableSource->getNextReadPosition() * factor);
}

juce::int64 ReversibleAudioTransportSource::getTotalLength() const
{
    const juce::ScopedLock sl (callbackLock);
    if (positionableSource == nullptr)
        return 0;

    const double factor = (sampleRate > 0.0 && sourceSampleRate > 0.0) ? sampleRate / sourceSampleRate : 1.0;
    // A higher pitch uses up the source faster: 441000 frames at 44100 are 480000 at 48000, and
    // 240000 at pitch ratio 2.
    return (juce::int64) ((double) positionableSource->getTotalLength() * factor / pitchRatio);
}

bool ReversibleAudioTransportSource::isLooping() const
{
    const juce::ScopedLock sl (callbackLock);
    return positionableSource != nullptr && positionableSource->isLooping();
}

// Simply passed on; LoopingAudioSource ignores it and is switched through setLoopEnabled.
void ReversibleAudioTransportSource::setLooping (bool shouldLoop)
{
    if (positionableSource != nullptr)
        positionableSource->setLooping (shouldLoop);
}

void ReversibleAudioTransportSource::start()
{
    if (playing || masterSource == nullptr)
        return;
    // An optional veto, asked before the lock is taken; a refusal changes nothing and sends no
    // message.
    if (mayStart != nullptr && ! mayStart())
        return;

    {
        // Both flags change under the lock: with stopped still set, renderChunk would stay silent,
        // and with playing unset it would fade straight out. The position is left as it is.
        const juce::ScopedLock sl (callbackLock);
        playing = true;
        stopped = false;
        inputStreamEOF = false;
    }
    sendChangeMessage();
}

void ReversibleAudioTransportSource::stop()
{
    if (! playing)
        return;

    {
        const juce::ScopedLock sl (callbackLock);
        playing = false;
    }

    // Gives the audio thread time to play the closing ramp, for about one second at most (500
    // times 2 ms) in case no callback is running. The lock must be free by now or renderChunk
    // could not run, and calling this on the audio thread would just use up the whole wait.
    for (int i = 0; i < 500 && ! stopped; ++i)
        juce::Thread::sleep (2);

    sendChangeMessage();
}

void ReversibleAudioTransportSource::setPosition (double seconds)
{
    // Seconds become device frames, so 2 s at 48000 is frame 96000; before a rate is known the
    // call does nothing.
    if (sampleRate > 0.0)
        setNextReadPosition ((juce::int64) (sampleRate * seconds));
}

double ReversibleAudioTransportSource::getCurrentPosition() const { return sampleRate > 0.0 ? (double) getNextReadPosition() / sampleRate : 0.0; }

// Twelve semitones double the ratio and minus twelve halve it. Without a source the call is
// ignored, but a pitch once set stays in force for later sources.
void ReversibleAudioTransportSource::setPitch (double semitones)
{
    if (resamplerSource == nullptr)
        return;

    pitchRatio = std::pow (2.0, semitones / 12.0);
    updateResamplerRatio();
}

double ReversibleAudioTransportSource::getResamplingRatio() const { return resamplerSource != nullptr ? resamplerSource->getResamplingRatio() : 0.0; }

void ReversibleAudioTransportSource::setSelectedChannels (juce::Array<bool> channels)
{
    const juce::ScopedLock sl (callbackLock);
    // Swapping keeps the locked part short: the old array leaves with the parameter and is freed
    // after the lock is released. An empty array switches selection off.
    selectedChannels.swapWith (channels);
}
