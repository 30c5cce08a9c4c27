/*
 * Runs a whole metadata rewrite in one call and returns false when the file gives no chunk reader
 * or the format refuses.
 */
#include "RewriteHelper.h"

#include "library/formats/ChunkAudioFormatReader.h"

namespace chunktest
{
bool rewriteWith (formats::ChunkAudioFormat& format, const juce::File& file, const std::function<void (formats::ChunkCollection&)>& change)
{
    std::unique_ptr<juce::AudioFormatReader> plain (format.createReaderFor (file.createInputStream().release(), true));
    auto* reader = formats::ChunkAudioFormatReader::asChunkReader (plain.get());

    if (reader == nullptr)
        return false;

    reader->rescanChunks (false);

    if (change)
        change (reader->metadataChunks);

    // The chunks belong to the reader, so plain must live until this returns.
    return format.replaceMetadata (file, reader->metadataValues, &reader->metadataChunks);
}
} // namespace chunktest
