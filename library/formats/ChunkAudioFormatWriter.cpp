/*
 * Encodes each block of samples into a reused scratch buffer, appends it to the stream and counts
 * the bytes and frames that went out whole. The header is rewritten by seeking back to where it
 * began and then returning to the end of the audio. The first header must be written before any
 * samples, since it reserves the space in front of them. Once writeFailed is set, write() and
 * flush() refuse all further work.
 */
#include "library/formats/ChunkAudioFormatWriter.h"

namespace formats
{
ChunkAudioFormatWriter::ChunkAudioFormatWriter (juce::OutputStream* destStream, const juce::String& nameOfFormat, double rate,
                                                const juce::AudioChannelSet& layout, unsigned int bits, ChunkCollection* chunks,
                                                PcmCodec::Encoding sampleEncoding, bool bigEndian)
    : juce::AudioFormatWriter (destStream, nameOfFormat, rate, layout, bits)
    , metadataChunks (chunks)
    , encoding (sampleEncoding)
    , bigEndianSamples (bigEndian)
{
    usesFloatingPointData = PcmCodec::isFloat (encoding);
}

ChunkAudioFormatWriter::~ChunkAudioFormatWriter() = default;

bool ChunkAudioFormatWriter::canGrowBy (juce::uint64) const { return true; }

void ChunkAudioFormatWriter::writeFirstHeader()
{
    if (output != nullptr)
    {
        headerPosition = output->getPosition();
        writeHeaderAgain (false);
    }
}

void ChunkAudioFormatWriter::finishFile()
{
    if (output != nullptr)
    {
        writeHeaderAgain (true);
        output->flush();
    }
}

void ChunkAudioFormatWriter::writeHeaderAgain (bool finalHeader)
{
    // Audio of an odd byte count is followed by a pad byte, once it is complete.
    if (finalHeader && (bytesWritten & 1) != 0)
        output->writeByte (0);

    auto endPosition = output->getPosition();

    if (! output->setPosition (headerPosition))
        return;

    // A headerSize of -1 marks the first header, which may have any size; that size then binds
    // every later one.
    auto size = getCurrentHeaderSize();

    // A collection that changed size since the first header would make the
    // header overwrite audio.
    if (headerSize >= 0 && size != headerSize)
    {
        writeFailed = true;
        output->setPosition (endPosition);
        return;
    }

    headerSize = size;

    if (! writeCurrentHeader (*output))
        writeFailed = true;

    // After the first header the stream stands past endPosition, where the audio will begin; after
    // a rewrite endPosition lies further on, so the next block is appended, not written over
    // audio.
    output->setPosition (juce::jmax (endPosition, output->getPosition()));
}

bool ChunkAudioFormatWriter::write (const int** samplesToWrite, int numSamples)
{
    if (writeFailed || output == nullptr)
        return false;

    if (numSamples <= 0)
        return true;

    auto bytes = (size_t) numSamples * numChannels * (size_t) PcmCodec::bytesPerSample (encoding);

    // Asked before anything is encoded, so a block that does not fit leaves the stream as it was.
    if (! canGrowBy (bytes))
    {
        writeFailed = true;
        return false;
    }

    if (scratchSize < bytes)
    {
        scratch.malloc (bytes);
        scratchSize = bytes;
    }

    PcmCodec::encode (samplesToWrite, (int) numChannels, numSamples, encoding, bigEndianSamples, scratch.get());

    if (! output->write (scratch.get(), bytes))
    {
        // Leave a consistent file with what was written so far.
        writeHeaderAgain (false);
        writeFailed = true;
        return false;
    }

    // Counted only after the whole block is out, so a header rewritten after a failed write covers
    // just the earlier blocks.
    bytesWritten += bytes;
    framesWritten += (juce::uint64) numSamples;
    return true;
}

bool ChunkAudioFormatWriter::flush()
{
    if (writeFailed || output == nullptr)
        return false;

    writeHeaderAgain (false);
    output->flush();
    return true;
}
} // namespace formats
