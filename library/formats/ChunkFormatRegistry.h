#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace formats
{
// Registers this program's formats with a format manager: its own WAV
// (the default) and AIFF formats in place of JUCE's, then JUCE's FLAC, Ogg
// Vorbis and MP3 formats. Use it wherever JUCE's registerBasicFormats()
// would be used, so that every reader of WAV and AIFF files can capture
// chunks and every such format can rewrite metadata.
class ChunkFormatRegistry
{
public:
    static void registerFormats (juce::AudioFormatManager& manager);
};
} // namespace formats
