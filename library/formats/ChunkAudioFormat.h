#pragma once

#include "library/formats/ChunkCollection.h"
#include "library/formats/ChunkWalker.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace formats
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
    // the file was replaced; on false the file is untouched and the reason
    // is logged.
    virtual bool replaceMetadata (const juce::File& file, const juce::StringPairArray& metadataValues, ChunkCollection* chunks);

    static ChunkAudioFormat* asChunkFormat (juce::AudioFormat* format) noexcept;

protected:
    ChunkAudioFormat (juce::String formatName, juce::StringArray fileExtensions);

    // The checks every rewrite starts with: a collection is given, every
    // chunk of the file was read into it, and the file may be replaced.
    // Logs under logPrefix when not.
    static bool collectionAllowsRewrite (const juce::File& file, const ChunkCollection* chunks, const juce::String& logPrefix);

    // Opens the file with a reader of the format, or logs why it cannot.
    template <typename Reader>
    static std::unique_ptr<Reader> openSource (const juce::File& file, const juce::String& logPrefix)
    {
        auto stream = file.createInputStream();

        if (stream == nullptr || stream->failedToOpen())
        {
            logRefusal (logPrefix, file, "it cannot be opened");
            return {};
        }

        auto reader = std::make_unique<Reader> (stream.release());

        if (! reader->isValid())
        {
            logRefusal (logPrefix, file, "it is not a readable file of its format");
            return {};
        }

        return reader;
    }

    // Whether every entry of the collection that a rewrite copies from the
    // file (captured by position only) still matches a chunk of the file's
    // walk; logs when not (the file changed since it was captured).
    static bool sourceMatchesCollection (const juce::File& file, const ChunkWalker::Result& walk, const ChunkCollection& chunks,
                                         const juce::Array<int>& leftOut, const juce::String& logPrefix);

    // The rewrite itself: writeNewVersion writes the whole new file into a
    // temporary file beside the target, readsBack checks the written file,
    // and only then the temporary file replaces the target. readsBack owns
    // the stream it is given. Every failure
    // is logged under logPrefix and leaves the target untouched.
    static bool rewriteThroughTemporary (const juce::File& file, const juce::String& logPrefix,
                                         const std::function<bool (juce::OutputStream&)>& writeNewVersion,
                                         const std::function<bool (juce::InputStream*)>& readsBack);

    static void logRefusal (const juce::String& logPrefix, const juce::File& file, const juce::String& reason);
};
} // namespace formats
