#pragma once

#include "core/VeskSound.h"
#include "playback/AudioResources.h"
#include "playback/LoopingAudioSource.h"
#include "playback/ReaderGroup.h"
#include "playback/ReversibleAudioTransportSource.h"
#include "playback/ReversingAudioFormatReaderSource.h"

#include <memory>

// The audio engine of one playing or exporting sound: opens the sound's
// files and builds the playback chain over them (group reader, looping
// source, transport). The owner reads the members directly.
class VeskAudio
{
public:
    VeskAudio();
    ~VeskAudio();

    // Replaces the chain with one over the sound's files. A positive
    // expected length is handed to readers of files that are still being
    // written. Returns whether a chain was built; on false the engine is
    // empty and silent.
    bool loadFilesIntoAudioSources (VeskSound sound, juce::int64 expectedLengthInSamples);

    void setSelectedChannels (juce::Array<bool> enabled);

    // Lets a reader of a file still being downloaded report the length the
    // whole file will have: the Ogg Vorbis reader takes it as its length,
    // our WAV and AIFF readers up to the length their header declares when
    // the file is not complete yet. Complete files keep their own length.
    static void setExpectedLength (juce::AudioFormatReader& reader, juce::int64 expectedLengthInSamples);

    AudioResources resources;
    std::unique_ptr<ReversingAudioFormatReaderSource> readerSource;
    std::unique_ptr<LoopingAudioSource> loopingSource;
    std::unique_ptr<ReversibleAudioTransportSource> transportSource;
    double sampleRate = 0.0;
    ReaderGroup group;

private:
    void clearChain();

    JUCE_DECLARE_NON_COPYABLE (VeskAudio)
};
