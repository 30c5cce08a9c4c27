#include "playback/AudioResources.h"

#include "library/formats/ChunkFormatRegistry.h"

AudioResources::AudioResources() { registerFormats (formatManager); }

void AudioResources::registerFormats (juce::AudioFormatManager& manager)
{
    // Our own WAV and AIFF formats (they also read the metadata chunks),
    // JUCE's FLAC and Ogg Vorbis formats, then our own MP3 format.
    formats::ChunkFormatRegistry::registerFormats (manager);
}
