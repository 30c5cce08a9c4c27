/*
 * Turns the chunk list of an AIFF or AIFC file into the format fields, the position of the samples
 * and the metadata values that the base class works with. The constructor parses once without
 * capturing; rescanChunks() clears the results and runs the same parse again, this time recording
 * the chunks. "COMM" decides whether the file is valid and how samples are decoded, while "SSND"
 * only gives their place. The two may come in either order, so the length is worked out after the
 * whole list has been visited.
 */
#include "library/formats/AiffAudioFormatReader.h"

#include "library/formats/ChunkText.h"

#include <cmath>
#include <cstring>

namespace formats
{
namespace
{
const int codeComm = ChunkCollection::makeCode ("COMM");
const int codeSsnd = ChunkCollection::makeCode ("SSND");
const int codeIxml = ChunkCollection::makeCode ("iXML");

bool sameCode (const juce::uint8* bytes, const char* code) noexcept { return std::memcmp (bytes, code, 4) == 0; }
} // namespace

AiffAudioFormatReader::AiffAudioFormatReader (juce::InputStream* sourceStream)
    : ChunkAudioFormatReader (sourceStream, "AIFF file")
{
    parseHeader (false);
}

AiffAudioFormatReader::~AiffAudioFormatReader() = default;

// Reads a sign bit, a 15-bit exponent biased by 16383 and a 64-bit mantissa with an explicit
// leading one. For 48000 the bytes start 40 0E BB 80: the exponent is 16398 and the mantissa is
// 0xBB80 shifted left by 48.
double AiffAudioFormatReader::extendedToDouble (const juce::uint8* b) noexcept
{
    auto exponent = (int) (((b[0] & 0x7f) << 8) | b[1]);
    juce::uint64 mantissa = 0;

    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | b[i];

    if (exponent == 0 && mantissa == 0)
        return 0.0;

    if (exponent == 0x7fff)
        return 0.0; // infinities and NaNs are no sample rates

    // The mantissa is taken as an integer, so its 63 fraction bits come off the exponent too:
    // 16398 - 16383 - 63 = -48, which brings 0xBB80 << 48 back to 48000.
    auto value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}

// Zero, negative, infinite and NaN values come out as ten zero bytes, which extendedToDouble()
// reads as 0.
void AiffAudioFormatReader::doubleToExtended (double value, juce::uint8* b) noexcept
{
    std::memset (b, 0, 10);

    if (! (value > 0.0) || ! std::isfinite (value))
        return;

    int exponent = 0;
    auto fraction = std::frexp (value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    // The fraction is below 1, so the product stays below 2^64 and fits; being at least 0.5, it
    // sets the top bit, as the format wants.
    auto mantissa = (juce::uint64) std::ldexp (fraction, 64);
    // frexp puts the leading one just below the point, the format just above it, hence the - 1.
    // 48000 gives exponent 16, so 16 - 1 + 16383 = 16398.
    auto biased = exponent - 1 + 16383;
    b[0] = (juce::uint8) ((biased >> 8) & 0x7f);
    b[1] = (juce::uint8) biased;

    for (int i = 9; i >= 2; --i)
    {
        b[i] = (juce::uint8) mantissa;
        mantissa >>= 8;
    }
}

// Sets the sample format fields only when the whole body is acceptable; on false the caller goes
// on without a valid "COMM".
bool AiffAudioFormatReader::parseCommon (const juce::MemoryBlock& body, bool aifc)
{
    if (body.getSize() < 18)
        return false;

    auto* b = static_cast<const juce::uint8*> (body.getData());
    auto channels = (int) juce::ByteOrder::bigEndianShort (b);
    // The count is unsigned, so files of more than 2^31 frames keep a positive number in the
    // 64-bit value.
    auto frames = (juce::int64) juce::ByteOrder::bigEndianInt (b + 2);
    auto bits = (int) juce::ByteOrder::bigEndianShort (b + 6);
    auto rate = extendedToDouble (b + 8);

    if (channels < 1 || channels > 256 || bits < 1 || bits > 64 || ! (rate > 0.0) || rate > 10.0e6)
        return false;

    // Samples fill whole bytes: 20 bits give (20 + 7) / 8 = 3 bytes and are read as 24-bit.
    auto bytes = (bits + 7) / 8;
    bigEndianSamples = true;

    auto integerEncoding = [&]() -> bool
    {
        switch (bytes)
        {
            case 1:
                encoding = PcmCodec::Encoding::signed8;
                return true;
            case 2:
                encoding = PcmCodec::Encoding::signed16;
                return true;
            case 3:
                encoding = PcmCodec::Encoding::signed24;
                return true;
            case 4:
                encoding = PcmCodec::Encoding::signed32;
                return true;
            default:
                return false;
        }
    };

    // The compression type takes bytes 18 to 21, so an AIFC body needs at least 22. A plain AIFF
    // body has no type and holds integers.
    if (! aifc || body.getSize() < 22)
    {
        if (aifc)
            return false;

        if (! integerEncoding())
            return false;
    }
    else
    {
        auto* type = b + 18;

        if (sameCode (type, "NONE") || sameCode (type, "twos"))
        {
            if (! integerEncoding())
                return false;
        }
        else if (sameCode (type, "sowt"))
        {
            if (! integerEncoding())
                return false;

            bigEndianSamples = false;
        }
        else if (sameCode (type, "in24"))
        {
            // This type and those below fix the sample size themselves, whatever bit count "COMM"
            // gives.
            encoding = PcmCodec::Encoding::signed24;
            bytes = 3;
        }
        else if (sameCode (type, "in32"))
        {
            encoding = PcmCodec::Encoding::signed32;
            bytes = 4;
        }
        else if (sameCode (type, "fl32") || sameCode (type, "FL32"))
        {
            encoding = PcmCodec::Encoding::float32;
            bytes = 4;
        }
        else if (sameCode (type, "fl64") || sameCode (type, "FL64"))
        {
            encoding = PcmCodec::Encoding::float64;
            bytes = 8;
        }
        else
        {
            return false; // compressed data is not decoded
        }
    }

    frameStride = channels * bytes;
    numChannels = (unsigned int) channels;
    sampleRate = rate;
    bitsPerSample = (unsigned int) (PcmCodec::isFloat (encoding) ? bytes * 8 : bits);
    usesFloatingPointData = PcmCodec::isFloat (encoding);
    commonFrames = frames;
    return true;
}

// Shared by the constructor and rescanChunks(); capture tells whether chunks are recorded on the
// way. Leaves early when the stream is no AIFF or AIFC file.
void AiffAudioFormatReader::parseHeader (bool capture)
{
    beginParse (capture);
    walk = ChunkWalker::walk (*input);

    if (! walk.isAiff())
        return;

    bool haveCommon = false;
    bool haveSound = false;

    for (auto& chunk : walk.chunks)
    {
        bool isSound = chunk.id == codeSsnd;
        // Made for every chunk, even one that no branch below parses, because captureChunk() has
        // to see them all.
        ChunkBody body (*this, chunk, captureChunk (chunk, isSound));

        if (chunk.id == codeComm && ! haveCommon)
        {
            // An oversized body is not loaded; unless another "COMM" parses, the file stays
            // invalid.
            if (chunk.available > 65536)
                continue;

            body.get().copyTo (commonChunk);
            haveCommon = parseCommon (commonChunk, isAifc());
        }
        else if (isSound && ! haveSound && chunk.available >= 8)
        {
            juce::uint8 fields[8] = {};

            if (input->setPosition (chunk.bodyOffset) && input->read (fields, 8) == 8)
            {
                auto offset = (juce::int64) juce::ByteOrder::bigEndianInt (fields);
                dataOffset = chunk.bodyOffset + 8 + offset;
                // An offset beyond the body gives no data rather than a negative length. With 1008
                // bytes available and an offset of 16, 1008 - 8 - 16 = 984 bytes remain.
                dataLength = juce::jmax ((juce::int64) 0, chunk.available - 8 - offset);
                haveSound = true;
            }
        }
        else if (chunk.id == codeIxml && chunk.available <= maxParsedBody)
        {
            auto xml = body.get();
            setMetadataValue ("iXML", stringFromChunkData (xml.data, xml.size));
        }
    }

    setMetadataValue ("MetaDataSource", "AIFF");

    // A file without sound data is still a valid file of no samples.
    valid = haveCommon;

    // The smaller count wins, so a cut-off file is not read past its data: 984 bytes of 6-byte
    // frames give 164 frames even if "COMM" says 200. A valid "COMM" guarantees a frameStride
    // above 0.
    if (valid)
        lengthInSamples = haveSound ? juce::jmin (commonFrames, dataLength / frameStride) : 0;
}

void AiffAudioFormatReader::rescanChunks (bool onlyId3)
{
    id3Only = onlyId3;
    id3Data.reset();

    if (onlyId3)
        return;

    // Emptied first so that nothing from an earlier parse is left among the new results.
    metadataChunks.chunks.clear();
    metadataValues.clear();
    parseHeader (true);
    endCapture (walk.isAiff(), walk);
}
} // namespace formats
