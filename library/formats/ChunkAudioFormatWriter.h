#pragma once

#include "library/formats/ChunkCollection.h"
#include "library/formats/PcmCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace formats
{
// The common work of the WAV and AIFF writers: samples encoded into the
// stream, and a header of fixed size that carries a chunk collection,
// written first and again on flush, after a failed write and at the end, so
// that the file is consistent with what was written so far. Rewriting the
// header never moves the audio: a collection that changed size since the
// first header makes the writer fail instead.
class ChunkAudioFormatWriter : public juce::AudioFormatWriter
{
public:
    ~ChunkAudioFormatWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;
    bool flush() override;

    // The collection whose chunks the header carries; not owned.
    ChunkCollection* metadataChunks = nullptr;

protected:
    ChunkAudioFormatWriter (juce::OutputStream* destStream, const juce::String& nameOfFormat, double sampleRate, const juce::AudioChannelSet& channelLayout,
                            unsigned int bitsPerSample, ChunkCollection* chunks, PcmCodec::Encoding encoding, bool bigEndianSamples);

    // The size and the bytes of the header for the audio written so far.
    virtual juce::int64 getCurrentHeaderSize() const = 0;
    virtual bool writeCurrentHeader (juce::OutputStream& out) const = 0;

    // Whether the file can hold this many more audio bytes.
    virtual bool canGrowBy (juce::uint64 numBytes) const;

    // Derived constructors call writeFirstHeader() once their own fields are
    // set; derived destructors call finishFile() (the header's size and
    // bytes come from the derived class, out of the base's reach there).
    void writeFirstHeader();
    void finishFile();

    const PcmCodec::Encoding encoding;
    juce::uint64 bytesWritten = 0;
    juce::uint64 framesWritten = 0;

private:
    void writeHeaderAgain (bool finalHeader);

    const bool bigEndianSamples;
    juce::int64 headerPosition = 0;
    juce::int64 headerSize = -1;
    bool writeFailed = false;
    juce::HeapBlock<char> scratch;
    size_t scratchSize = 0;

    JUCE_DECLARE_NON_COPYABLE (ChunkAudioFormatWriter)
};
} // namespace formats
