/*
 * Lays out the front part of an AIFF file and keeps its sizes in step with the samples written so
 * far. Constructing the writer puts out a first header, and destroying it finishes the file. The
 * static header function serves two callers: the writer, which builds a fresh "COMM" body from its
 * own counters, and the metadata rewrite, which passes the existing body and an input stream to
 * copy chunks from.
 */
#include "library/formats/AiffAudioFormatWriter.h"

#include "library/formats/AiffAudioFormatReader.h"

namespace formats
{
namespace
{
// Rounds up to the even size a chunk body takes in the file: 7 becomes 8, 8 stays 8.
juce::int64 padded (juce::int64 n) noexcept { return n + (n & 1); }

PcmCodec::Encoding encodingFor (unsigned int bits) noexcept
{
    switch (bits)
    {
        case 8:
            return PcmCodec::Encoding::signed8;
        case 16:
            return PcmCodec::Encoding::signed16;
        case 24:
            return PcmCodec::Encoding::signed24;
        default:
            return PcmCodec::Encoding::signed32;
    }
}

// "FORM", its size and form type, "COMM" with its 18-byte body, and the
// "SSND" header with its offset and block-size fields.
constexpr juce::int64 ownHeaderBytes = 12 + 8 + 18 + 16;
} // namespace

AiffAudioFormatWriter::AiffAudioFormatWriter (juce::OutputStream* destStream, double rate, unsigned int channels, unsigned int bits,
                                              const juce::StringPairArray&, ChunkCollection* chunks)
    : ChunkAudioFormatWriter (destStream, "AIFF file", rate, juce::AudioChannelSet::canonicalChannelSet ((int) channels), bits, chunks, encodingFor (bits),
                              true)
{
    // Called here and not in the base constructor, since the overrides of this class cannot be
    // reached until the base is complete.
    writeFirstHeader();
}

// The file is finished here because these overrides are gone once the base destructor runs.
AiffAudioFormatWriter::~AiffAudioFormatWriter() { finishFile(); }

const juce::Array<int>& AiffAudioFormatWriter::ownCodes()
{
    // Collected chunks with these codes are left out. "fmt ", "data" and "JUNK" are listed too,
    // although writeHeader() writes none of them.
    static const juce::Array<int> codes { ChunkCollection::makeCode ("COMM"), ChunkCollection::makeCode ("SSND"), ChunkCollection::makeCode ("fmt "),
                                          ChunkCollection::makeCode ("data"), ChunkCollection::makeCode ("JUNK") };
    return codes;
}

bool AiffAudioFormatWriter::writeHeader (juce::OutputStream& out, const char* formType, const juce::MemoryBlock& commonBody, const ChunkCollection* chunks,
                                         juce::int64 soundBodyLength, juce::InputStream* chunkSource)
{
    auto commonLength = (juce::int64) commonBody.getSize();
    auto collected = chunks != nullptr ? chunks->getWrittenSize (ownCodes(), chunkSource != nullptr) : 0;
    // Counts everything after the first 8 bytes of the file. An 18-byte "COMM", no collected
    // chunks and 600 bytes of samples (a sound body of 608) give 4 + 26 + 8 + 608 = 646, for a
    // file of 654 bytes.
    auto formSize = 4 + 8 + padded (commonLength) + collected + 8 + padded (soundBodyLength);

    // Checked before the first write, so a header too large for the 32-bit field leaves the output
    // untouched.
    if (formSize > 0xffffffffll)
        return false;

    bool ok = out.write ("FORM", 4) && out.writeIntBigEndian ((int) (juce::uint32) formSize) && out.write (formType, 4) && out.write ("COMM", 4)
              && out.writeIntBigEndian ((int) commonLength) && (commonLength == 0 || out.write (commonBody.getData(), commonBody.getSize()))
              && ((commonLength & 1) == 0 || out.writeByte (0));

    if (ok && chunks != nullptr)
        ok = chunks->writeChunks (out, true, ownCodes(), chunkSource);

    // The length goes in without padding; for an odd one the pad byte belongs after the sound
    // body, which this function does not write.
    return ok && out.write ("SSND", 4) && out.writeIntBigEndian ((int) (juce::uint32) soundBodyLength);
}

juce::int64 AiffAudioFormatWriter::getCurrentHeaderSize() const
{
    // 54 bytes without a collection, which is where the samples then start.
    return ownHeaderBytes + (metadataChunks != nullptr ? metadataChunks->getWrittenSize (ownCodes()) : 0);
}

bool AiffAudioFormatWriter::writeCurrentHeader (juce::OutputStream& out) const
{
    // Built in memory first, because writeHeader() needs the size of the body before writing it.
    // Frame and byte counts are those at the time of the call.
    juce::MemoryOutputStream common;
    common.writeShortBigEndian ((short) numChannels);
    common.writeIntBigEndian ((int) (juce::uint32) framesWritten);
    common.writeShortBigEndian ((short) bitsPerSample);
    juce::uint8 rate[10];
    AiffAudioFormatReader::doubleToExtended ((double) juce::roundToInt (sampleRate), rate);
    common.write (rate, 10);

    // The 8 extra bytes are the offset and block-size fields, which count as part of the sound
    // body and are written right after the header.
    return writeHeader (out, "AIFF", common.getMemoryBlock(), metadataChunks, (juce::int64) bytesWritten + 8) && out.writeIntBigEndian (0) // offset
           && out.writeIntBigEndian (0); // block size
}

// The FORM size is a 32-bit field.
bool AiffAudioFormatWriter::canGrowBy (juce::uint64 numBytes) const { return bytesWritten + numBytes + 64 <= 0xffffffffull; }
} // namespace formats
