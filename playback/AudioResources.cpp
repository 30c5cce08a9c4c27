#include "playback/AudioResources.h"

#include "library/formats/ChunkFormatRegistry.h"

AudioResources::AudioResources() { registerFormats (formatManager); }

void AudioResources::registerFormats (juce::AudioFormatManager& manager)
{
    // Our own WAV and AIFF formats (they also read the metadata chunks),
    // then JUCE's FLAC, Ogg Vorbis and MP3 formats.
    formats::ChunkFormatRegistry::registerFormats (manager);
}
