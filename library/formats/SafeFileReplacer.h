#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvanta
{
// Writes a new version of a file into a temporary file beside it and puts it
// in the file's place only when asked to, after it has been flushed to disk
// and given the original's permissions. Until then, and whenever anything
// fails, the original stays untouched; the temporary file is removed when
// this object goes away.
class SafeFileReplacer
{
public:
    explicit SafeFileReplacer (const juce::File& target);
    ~SafeFileReplacer();

    const juce::File& getTemporaryFile() const noexcept { return temporary.getFile(); }

    // The output stream on the temporary file (32768-byte buffer), or null.
    std::unique_ptr<juce::FileOutputStream> createOutput();

    // Syncs the temporary file to disk, copies the target's permissions onto
    // it and moves it over the target. The output stream must be closed.
    bool commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;

    JUCE_DECLARE_NON_COPYABLE (SafeFileReplacer)
};
} // namespace orvanta
