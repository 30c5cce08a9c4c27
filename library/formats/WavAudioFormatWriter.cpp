/*
 * Builds the WAV header and writes it again when the sizes are known. makeFormatChunk() turns the
 * writer's state into a format body, getHeaderSize() measures the header for that body and
 * writeHeader() writes it. Both sizes rest on placeholderLength(), which shrinks the filler as the
 * format chunk grows, so a rewrite after bytesWritten has changed still ends where the audio
 * starts. The collected chunks must keep their written size between the first header and the last
 * for the same reason.
 */
#include "library/formats/WavAudioFormatWriter.h"

#include "library/formats/WaveChannelMask.h"

namespace formats
{
namespace
{
const int codeFmt = ChunkCollection::makeCode ("fmt ");
const int codeData = ChunkCollection::makeCode ("data");
const int codeJunk = ChunkCollection::makeCode ("JUNK");
const int codeDs64 = ChunkCollection::makeCode ("ds64");

const juce::uint8 subFormatTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// "JUNK"/"ds64" and the format chunk together take 84 bytes, so a header
// keeps its size when it turns from RIFF into RF64.
constexpr juce::int64 reservedHeaderBytes = 84;

// Chunk bodies take an even number of bytes in the file: 5 becomes 6, 6 stays 6.
juce::int64 padded (juce::int64 n) noexcept { return n + (n & 1); }

PcmCodec::Encoding encodingFor (unsigned int bits) noexcept
{
    switch (bits)
    {
        case 8:
            return PcmCodec::Encoding::unsigned8;
        case 16:
            return PcmCodec::Encoding::signed16;
        case 24:
            return PcmCodec::Encoding::signed24;
        // Any other depth, 32 included, is stored as 32-bit float.
        default:
            return PcmCodec::Encoding::float32;
    }
}

juce::int64 placeholderLength (juce::int64 formatLength, bool rf64) noexcept
{
    // The 16 are two 8-byte chunk headers. A 16-byte format body leaves 84 - 16 - 16 = 52, a
    // 40-byte one 28, the least a ds64 body can take, so up to 40 bytes both forms get the same
    // length.
    auto length = reservedHeaderBytes - 16 - padded (formatLength);
    return rf64 ? juce::jmax ((juce::int64) 28, length) : juce::jmax ((juce::int64) 0, length);
}
} // namespace

WavAudioFormatWriter::WavAudioFormatWriter (juce::OutputStream* destStream, double rate, const juce::AudioChannelSet& layout, unsigned int bits,
                                            const juce::StringPairArray&, ChunkCollection* chunks)
    : ChunkAudioFormatWriter (destStream, "WAV file", rate, layout, bits, chunks, encodingFor (bits), false)
    , channelMask (WaveChannelMask::fromChannelSet (layout))
{
    // By now channelMask is set and virtual calls reach the overrides of this class; neither holds
    // yet in the base constructor.
    writeFirstHeader();
}

// Must run here: in the base destructor virtual calls would no longer reach this class's header
// functions.
WavAudioFormatWriter::~WavAudioFormatWriter() { finishFile(); }

const juce::Array<int>& WavAudioFormatWriter::ownCodes()
{
    static const juce::Array<int> codes { codeFmt, codeData, codeJunk, codeDs64 };
    return codes;
}

juce::MemoryBlock WavAudioFormatWriter::makeFormatChunk() const
{
    // Past 32-bit sizes the file turns RF64 with the extensible format chunk.
    bool extensible = bytesWritten > 0xffffffffull || channelMask != 0;
    juce::MemoryOutputStream fmt;
    auto bytes = (unsigned int) PcmCodec::bytesPerSample (encoding);
    auto blockAlign = bytes * numChannels;
    // 3 is float, 1 is PCM. In the extensible form this tag moves to the start of the sub-format.
    int tag = usesFloatingPointData ? 3 : 1;

    fmt.writeShort ((short) (extensible ? 0xfffe : tag));
    fmt.writeShort ((short) numChannels);
    fmt.writeInt ((int) sampleRate);
    fmt.writeInt ((int) (blockAlign * (unsigned int) sampleRate));
    fmt.writeShort ((short) blockAlign);
    fmt.writeShort ((short) (bytes * 8));

    if (extensible)
    {
        // The 22 bytes counted here are 2 of valid bits, 4 of mask and 16 of sub-format; the body
        // grows from 16 to 40 bytes.
        fmt.writeShort (22);
        fmt.writeShort ((short) (bytes * 8));
        fmt.writeInt ((int) channelMask);
        fmt.writeShort ((short) tag);
        fmt.writeShort (0);
        fmt.write (subFormatTail, sizeof (subFormatTail));
    }

    return fmt.getMemoryBlock();
}

juce::int64 WavAudioFormatWriter::getHeaderSize (const juce::MemoryBlock& formatBody, const ChunkCollection* chunks)
{
    auto placeholder = placeholderLength ((juce::int64) formatBody.getSize(), false);
    // Without chunks, a 16-byte and a 40-byte format body both give 12 + 84 + 8 = 104.
    return 12 + (placeholder > 0 ? 8 + placeholder : 0) + 8 + padded ((juce::int64) formatBody.getSize())
           + (chunks != nullptr ? chunks->getWrittenSize (ownCodes()) : 0) + 8;
}

bool WavAudioFormatWriter::writeHeader (juce::OutputStream& out, const juce::MemoryBlock& formatBody, const ChunkCollection* chunks, juce::int64 audioBytes,
                                        bool forceRF64, juce::InputStream* chunkSource)
{
    auto formatLength = (juce::int64) formatBody.getSize();
    // Has to count the same chunks that writeChunks() writes below, hence the same codes and the
    // same test for a source.
    auto collected = chunks != nullptr ? chunks->getWrittenSize (ownCodes(), chunkSource != nullptr) : 0;

    auto riffSizeFor = [&] (bool rf64)
    {
        auto placeholder = placeholderLength (formatLength, rf64);
        return 4 + (placeholder > 0 ? 8 + placeholder : 0) + 8 + padded (formatLength) + collected + 8 + padded (audioBytes);
    };

    // Audio that fits may still push the total over: 0xfffffff0 bytes plus 96 of header no longer
    // fit in 32 bits.
    bool rf64 = forceRF64 || audioBytes > 0xffffffffll || riffSizeFor (false) > 0xffffffffll;
    auto riffSize = riffSizeFor (rf64);
    auto placeholder = placeholderLength (formatLength, rf64);

    bool ok = out.write (rf64 ? "RF64" : "RIFF", 4) && out.writeInt (rf64 ? -1 : (int) (juce::uint32) riffSize) && out.write ("WAVE", 4);

    if (ok && rf64)
    {
        // The sample count follows from the audio and the format's block size.
        juce::int64 sampleCount = 0;

        // The block size is the 16-bit value at offset 12. For 24-bit stereo it is 6, so 600 bytes
        // of audio make 100 samples; a shorter body or a zero block size leaves the count at 0.
        if (formatLength >= 14)
            if (auto blockAlign = (juce::int64) juce::ByteOrder::littleEndianShort (static_cast<const char*> (formatBody.getData()) + 12); blockAlign > 0)
                sampleCount = audioBytes / blockAlign;

        ok = out.write ("ds64", 4) && out.writeInt ((int) placeholder) && out.writeInt64 (riffSize) && out.writeInt64 (audioBytes)
             && out.writeInt64 (sampleCount) && out.writeRepeatedByte (0, (size_t) (placeholder - 24));
    }
    else if (ok && placeholder > 0)
    {
        ok = out.write ("JUNK", 4) && out.writeInt ((int) placeholder) && out.writeRepeatedByte (0, (size_t) placeholder);
    }

    ok = ok && out.write ("fmt ", 4) && out.writeInt ((int) formatLength) && (formatLength == 0 || out.write (formatBody.getData(), formatBody.getSize()))
         && ((formatLength & 1) == 0 || out.writeByte (0));

    if (ok && chunks != nullptr)
        ok = chunks->writeChunks (out, false, ownCodes(), chunkSource);

    // The pad byte of an odd audio length is counted in riffSize but not written here, since it
    // belongs after the audio.
    return ok && out.write ("data", 4) && out.writeInt (rf64 ? -1 : (int) (juce::uint32) audioBytes);
}

juce::int64 WavAudioFormatWriter::getCurrentHeaderSize() const { return getHeaderSize (makeFormatChunk(), metadataChunks); }

bool WavAudioFormatWriter::writeCurrentHeader (juce::OutputStream& out) const
{
    return writeHeader (out, makeFormatChunk(), metadataChunks, (juce::int64) bytesWritten, false);
}
} // namespace formats
