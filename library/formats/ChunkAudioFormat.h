#pragma once

#include "library/formats/ChunkCollection.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvanta
{
// An audio format that can rewrite a file's metadata chunks in place of
// the file (WAV and AIFF). Other formats are plain juce::AudioFormats; see
// asChunkFormat().
class ChunkAudioFormat : public juce::AudioFormat
{
public:
    ~ChunkAudioFormat() override;

    // Rewrites the file so that its header carries the collection's chunks,
    // through a temporary file beside it; the audio and the format chunk are
    // copied byte for byte. The metadata values are not written. True when
    // the file was replaced; on false the file is untouched.
    virtual bool replaceMetadata (const juce::File& file, const juce::StringPairArray& metadataValues, ChunkCollection* chunks);

    static ChunkAudioFormat* asChunkFormat (juce::AudioFormat* format) noexcept;

protected:
    ChunkAudioFormat (juce::String formatName, juce::StringArray fileExtensions);

    // The checks every rewrite starts with: a collection is given and every
    // chunk of the file was read into it. Logs under logPrefix when not.
    static bool collectionAllowsRewrite (const juce::File& file, const ChunkCollection* chunks, const juce::String& logPrefix);
};
} // namespace orvanta
