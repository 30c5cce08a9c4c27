#include "library/formats/ChunkAudioFormat.h"

#include "core/VeskLogger.h"

namespace orvanta
{
ChunkAudioFormat::ChunkAudioFormat (juce::String name, juce::StringArray extensions)
    : juce::AudioFormat (std::move (name), std::move (extensions))
{
}

ChunkAudioFormat::~ChunkAudioFormat() = default;

bool ChunkAudioFormat::replaceMetadata (const juce::File&, const juce::StringPairArray&, ChunkCollection*) { return false; }

bool ChunkAudioFormat::collectionAllowsRewrite (const juce::File& file, const ChunkCollection* chunks, const juce::String& logPrefix)
{
    if (chunks == nullptr)
    {
        VeskLogger::getInstance().logWarning (logPrefix, "no chunk collection for " + file.getFullPathName());
        return false;
    }

    if (! chunks->captureComplete)
    {
        VeskLogger::getInstance().logWarning (logPrefix, "the chunks of " + file.getFullPathName() + " were not all read; not rewritten");
        return false;
    }

    return true;
}

ChunkAudioFormat* ChunkAudioFormat::asChunkFormat (juce::AudioFormat* format) noexcept { return dynamic_cast<ChunkAudioFormat*> (format); }
} // namespace orvanta
