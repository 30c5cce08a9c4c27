#include "library/formats/ChunkAudioFormat.h"

namespace orvanta
{
ChunkAudioFormat::ChunkAudioFormat (juce::String formatName, juce::StringArray fileExtensions)
    : juce::AudioFormat (std::move (formatName), std::move (fileExtensions))
{
}

ChunkAudioFormat::~ChunkAudioFormat() = default;

bool ChunkAudioFormat::replaceMetadata (const juce::File&, const juce::StringPairArray&, ChunkCollection*)
{
    return false;
}

ChunkAudioFormat* ChunkAudioFormat::asChunkFormat (juce::AudioFormat* format) noexcept
{
    return dynamic_cast<ChunkAudioFormat*> (format);
}
} // namespace orvanta
