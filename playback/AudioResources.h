#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

// Audio objects shared by an engine and the application object: a format
// manager with every format this build can decode and a thumbnail cache.
struct AudioResources
{
    AudioResources();

    // Registers the formats the program reads: WAV (with broadcast-wave
    // chunks), AIFF, FLAC, Ogg Vorbis and MP3. There is no Windows Media
    // decoder on this platform.
    static void registerFormats (juce::AudioFormatManager& manager);

    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 1024 };

    JUCE_DECLARE_NON_COPYABLE (AudioResources)
};
