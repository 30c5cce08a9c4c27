#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace formats
{
// A file opened for reading that reads at any position without moving the
// system's file position first: one call per read where juce::FileInputStream
// makes two (a seek, then the read) for every read away from where it
// stands. The header walks of the readers read a file's first block and then
// its chunks after the audio; a scan of a library makes millions of them.
//
// Where the system allows it (the file is the user's own), the file is opened
// without updating its access time, so that reading a library's metadata
// leaves its files as they were. On systems without positional reads it is a
// juce::FileInputStream underneath.
class PositionalFileInputStream : public juce::InputStream
{
public:
    explicit PositionalFileInputStream (const juce::File& file);
    ~PositionalFileInputStream() override;

    // The file opened, or null when it cannot be opened.
    static std::unique_ptr<PositionalFileInputStream> open (const juce::File& file);

    bool openedOk() const noexcept;

    // Reads up to numBytes from `at` and leaves the stream's position as it
    // was; the bytes read, fewer only at the end of the file or on an error.
    int readAt (void* dest, juce::int64 at, int numBytes);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    juce::int64 position = 0;
    int handle = -1;
    std::unique_ptr<juce::FileInputStream> fallback;

    JUCE_DECLARE_NON_COPYABLE (PositionalFileInputStream)
};

// What juce::AudioFormatManager::createReaderFor (file) does, with the file
// read through a PositionalFileInputStream: the first of the manager's
// formats that takes the file's name and then its bytes makes the reader.
juce::AudioFormatReader* createReaderForFile (juce::AudioFormatManager& manager, const juce::File& file);
} // namespace formats
