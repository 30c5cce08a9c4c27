#include "library/formats/AiffAudioFormatWriter.h"

#include "library/formats/AiffAudioFormatReader.h"

namespace orvanta
{
namespace
{
juce::int64 padded (juce::int64 n) noexcept { return n + (n & 1); }
}

AiffAudioFormatWriter::AiffAudioFormatWriter (juce::OutputStream* destStream, double rate, unsigned int channels, unsigned int bits,
                                              const juce::StringPairArray&, ChunkCollection* chunks)
    : juce::AudioFormatWriter (destStream, "AIFF file", rate, channels, bits)
    , metadataChunks (chunks)
{
    switch (bits)
    {
        case 8:
            encoding = PcmCodec::Encoding::signed8;
            break;
        case 16:
            encoding = PcmCodec::Encoding::signed16;
            break;
        case 24:
            encoding = PcmCodec::Encoding::signed24;
            break;
        default:
            encoding = PcmCodec::Encoding::signed32;
            break;
    }

    usesFloatingPointData = false;

    if (output != nullptr)
    {
        headerPosition = output->getPosition();
        writeHeaderAgain (false);
    }
}

AiffAudioFormatWriter::~AiffAudioFormatWriter()
{
    if (output != nullptr)
    {
        writeHeaderAgain (true);
        output->flush();
    }
}

const juce::Array<int>& AiffAudioFormatWriter::ownCodes()
{
    static const juce::Array<int> codes { ChunkCollection::makeCode ("COMM"), ChunkCollection::makeCode ("SSND"), ChunkCollection::makeCode ("fmt "),
                                          ChunkCollection::makeCode ("data"), ChunkCollection::makeCode ("JUNK") };
    return codes;
}

bool AiffAudioFormatWriter::writeHeader (juce::OutputStream& out, const char* formType, const juce::MemoryBlock& commonBody, const ChunkCollection* chunks,
                                         juce::int64 soundBodyLength)
{
    auto commonLength = (juce::int64) commonBody.getSize();
    auto collected = chunks != nullptr ? chunks->getWrittenSize (ownCodes()) : 0;
    auto formSize = 4 + 8 + padded (commonLength) + collected + 8 + padded (soundBodyLength);

    if (formSize > 0xffffffffll)
        return false;

    bool ok = out.write ("FORM", 4) && out.writeIntBigEndian ((int) (juce::uint32) formSize) && out.write (formType, 4) && out.write ("COMM", 4)
              && out.writeIntBigEndian ((int) commonLength) && (commonLength == 0 || out.write (commonBody.getData(), commonBody.getSize()))
              && ((commonLength & 1) == 0 || out.writeByte (0));

    if (ok && chunks != nullptr)
        ok = chunks->writeChunks (out, true, ownCodes());

    return ok && out.write ("SSND", 4) && out.writeIntBigEndian ((int) (juce::uint32) soundBodyLength);
}

void AiffAudioFormatWriter::writeHeaderAgain (bool finalHeader)
{
    if (finalHeader && (bytesWritten & 1) != 0)
        output->writeByte (0);

    auto endPosition = output->getPosition();

    if (! output->setPosition (headerPosition))
        return;

    juce::MemoryOutputStream common;
    common.writeShortBigEndian ((short) numChannels);
    common.writeIntBigEndian ((int) (juce::uint32) framesWritten);
    common.writeShortBigEndian ((short) bitsPerSample);
    juce::uint8 rate[10];
    AiffAudioFormatReader::doubleToExtended ((double) juce::roundToInt (sampleRate), rate);
    common.write (rate, 10);

    auto collected = metadataChunks != nullptr ? metadataChunks->getWrittenSize (ownCodes()) : 0;

    if (headerSize >= 0 && collected != headerSize)
    {
        writeFailed = true;
        output->setPosition (endPosition);
        return;
    }

    headerSize = collected;

    if (writeHeader (*output, "AIFF", common.getMemoryBlock(), metadataChunks, (juce::int64) bytesWritten + 8))
    {
        output->writeIntBigEndian (0); // offset
        output->writeIntBigEndian (0); // block size
    }
    else
    {
        writeFailed = true;
    }

    output->setPosition (juce::jmax (endPosition, output->getPosition()));
}

bool AiffAudioFormatWriter::write (const int** samplesToWrite, int numSamples)
{
    if (writeFailed || output == nullptr)
        return false;

    if (numSamples <= 0)
        return true;

    auto bytes = (size_t) numSamples * numChannels * (size_t) PcmCodec::bytesPerSample (encoding);

    if (scratchSize < bytes)
    {
        scratch.malloc (bytes);
        scratchSize = bytes;
    }

    PcmCodec::encode (samplesToWrite, (int) numChannels, numSamples, encoding, true, scratch.get());

    if (bytesWritten + bytes + 64 > 0xffffffffull || ! output->write (scratch.get(), bytes))
    {
        writeFailed = true;
        return false;
    }

    bytesWritten += bytes;
    framesWritten += (juce::uint64) numSamples;
    return true;
}
} // namespace orvanta
