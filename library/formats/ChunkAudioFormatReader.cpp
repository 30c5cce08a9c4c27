#include "library/formats/ChunkAudioFormatReader.h"

namespace orvanta
{
ChunkAudioFormatReader::ChunkAudioFormatReader (juce::InputStream* sourceStream, const juce::String& formatName)
    : juce::AudioFormatReader (sourceStream, formatName)
{
}

ChunkAudioFormatReader::~ChunkAudioFormatReader() = default;

void ChunkAudioFormatReader::rescanChunks (bool) {}

void ChunkAudioFormatReader::setLengthInSamples (unsigned int) {}

ChunkAudioFormatReader* ChunkAudioFormatReader::asChunkReader (juce::AudioFormatReader* reader) noexcept
{
    return dynamic_cast<ChunkAudioFormatReader*> (reader);
}
} // namespace orvanta
