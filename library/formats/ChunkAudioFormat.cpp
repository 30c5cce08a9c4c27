/*
 * Holds the steps that formats share when they rewrite a file's metadata chunks. A format first
 * checks the collection and the target, then compares the collection with a fresh walk of the
 * file, and last passes two callbacks, one that writes the new version and one that reads it back.
 * The old file is replaced only after both have succeeded. Each refusal is logged with its reason
 * and reported as false.
 */
#include "library/formats/ChunkAudioFormat.h"

#include "core/VeskLogger.h"
#include "library/formats/SafeFileReplacer.h"

namespace formats
{
ChunkAudioFormat::ChunkAudioFormat (juce::String name, juce::StringArray extensions)
    : juce::AudioFormat (std::move (name), std::move (extensions))
{
}

ChunkAudioFormat::~ChunkAudioFormat() = default;

// The default for formats that cannot rewrite metadata: it reports failure without touching the
// file.
bool ChunkAudioFormat::replaceMetadata (const juce::File&, const juce::StringPairArray&, ChunkCollection*) { return false; }

void ChunkAudioFormat::logRefusal (const juce::String& logPrefix, const juce::File& file, const juce::String& reason)
{
    VeskLogger::getInstance().logWarning (logPrefix, file.getFullPathName() + " not rewritten: " + reason);
}

bool ChunkAudioFormat::collectionAllowsRewrite (const juce::File& file, const ChunkCollection* chunks, const juce::String& logPrefix)
{
    if (chunks == nullptr)
    {
        logRefusal (logPrefix, file, "no chunk collection");
        return false;
    }

    // An incomplete collection would make the rewrite drop the chunks it lacks.
    if (! chunks->captureComplete)
    {
        logRefusal (logPrefix, file, "its chunks were not all read");
        return false;
    }

    // An empty text means the target can be replaced.
    auto problem = SafeFileReplacer (file).checkTarget();

    if (problem.isNotEmpty())
    {
        logRefusal (logPrefix, file, problem);
        return false;
    }

    return true;
}

// Guards chunks that the collection knows only by position. If the file changed after the capture,
// copying from the old offset would put unrelated bytes under the chunk's code.
bool ChunkAudioFormat::sourceMatchesCollection (const juce::File& file, const ChunkWalker::Result& walk, const ChunkCollection& chunks,
                                                const juce::Array<int>& leftOut, const juce::String& logPrefix)
{
    for (auto& entry : chunks.chunks)
    {
        // Entries that will not be written, or whose bytes do not come from the file, have no
        // position to compare.
        if (entry == nullptr || ! ChunkCollection::isWritten (*entry, leftOut, true) || ! ChunkCollection::isCopiedFromSource (*entry))
            continue;

        bool found = false;

        // Code, offset and length must all agree, so several chunks with the same code are still
        // told apart. One captured at offset 100 and now at 120 is refused.
        for (auto& chunk : walk.chunks)
            found = found || (chunk.id == entry->id && chunk.bodyOffset == entry->sourceOffset && chunk.length == entry->sourceLength);

        if (! found)
        {
            logRefusal (logPrefix, file, "its \"" + entry->getCodeString() + "\" chunk is no longer where it was captured");
            return false;
        }
    }

    return true;
}

// The writing callback gets a stream it must not keep, while the reading callback takes ownership
// of the stream it is given.
bool ChunkAudioFormat::rewriteThroughTemporary (const juce::File& file, const juce::String& logPrefix,
                                                const std::function<bool (juce::OutputStream&)>& writeNewVersion,
                                                const std::function<bool (juce::InputStream*)>& readsBack)
{
    // The inner block closes the output before the temporary file is opened for reading; without
    // it, the check could run on a file still being written.
    SafeFileReplacer replacer (file);

    {
        auto out = replacer.createOutput();

        if (out == nullptr)
        {
            logRefusal (logPrefix, file, replacer.getProblem());
            return false;
        }

        bool ok = writeNewVersion (*out);

        if (ok)
        {
            // Buffered data may fail only when it is flushed, so the status is asked afterwards
            // even if each write seemed to work.
            out->flush();
            ok = out->getStatus().wasOk();
        }

        if (! ok)
        {
            logRefusal (logPrefix, file, "writing its new version failed" + (out->getStatus().failed() ? " (" + out->getStatus().getErrorMessage() + ")" : ""));
            return false;
        }
    }

    // Read the new file back before it replaces the old one.
    auto written = replacer.getTemporaryFile().createInputStream();

    if (written == nullptr || ! readsBack (written.release()))
    {
        VeskLogger::getInstance().logError (logPrefix, "the new version of " + file.getFullPathName() + " did not read back; not replaced");
        return false;
    }

    // The only step that replaces the old file; every earlier return leaves it as it was.
    if (! replacer.commit())
    {
        logRefusal (logPrefix, file, replacer.getProblem());
        return false;
    }

    return true;
}

// Gives null for a null pointer or for a format of another kind, so callers can use it as a test.
ChunkAudioFormat* ChunkAudioFormat::asChunkFormat (juce::AudioFormat* format) noexcept { return dynamic_cast<ChunkAudioFormat*> (format); }
} // namespace formats
