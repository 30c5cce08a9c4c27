#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace formats
{
// Writes a new version of a file into a temporary file beside it and puts it
// in the file's place only when asked to, after it has been flushed to disk
// and given the original's permissions, owner and group (owner and group
// where the process may set them). Until then, and whenever anything fails,
// the original stays untouched; the temporary file is removed when this
// object goes away.
//
// The temporary file is hidden and carries an extension of its own
// (".<name>.<hex>.rewriting"), so that a scan, a folder watcher or a format
// lookup never takes one that a crash left behind for a sound.
class SafeFileReplacer
{
public:
    explicit SafeFileReplacer (const juce::File& target);
    ~SafeFileReplacer();

    // Why the target may not be replaced, or empty when it may: it must be
    // an existing regular file that the process may write and that is not
    // marked read-only (no write permission for anyone), in a folder the
    // process may write.
    juce::String checkTarget() const;

    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    // Creates the temporary file and gives an output stream on it (32768-byte
    // buffer), or null with the reason in getProblem().
    std::unique_ptr<juce::FileOutputStream> createOutput();

    // Syncs the temporary file to disk, copies the target's permissions,
    // owner and group onto it and renames it over the target. The output
    // stream must be closed. On false the reason is in getProblem().
    bool commit();

    const juce::String& getProblem() const noexcept { return problem; }

    // The extension of the temporary files.
    static constexpr const char* temporaryExtension = ".rewriting";

private:
    juce::File target;
    juce::File temporary;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (SafeFileReplacer)
};
} // namespace formats
