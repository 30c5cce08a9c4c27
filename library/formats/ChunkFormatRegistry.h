#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace formats
{
// Registers this program's formats with a format manager: its own WAV
// (the default) and AIFF formats in place of JUCE's, JUCE's FLAC and Ogg
// Vorbis formats, then its own MP3 format in place of JUCE's. Use it
// wherever JUCE's registerBasicFormats() would be used, so that every
// reader of WAV and AIFF files can capture chunks, every such format can
// rewrite metadata and MP3 is read sample-accurately.
class ChunkFormatRegistry
{
public:
    static void registerFormats (juce::AudioFormatManager& manager);
};
} // namespace formats
