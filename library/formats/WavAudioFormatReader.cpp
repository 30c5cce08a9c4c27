/*
 * Parses RIFF and RF64 WAVE files into the fields and metadata values of a JUCE reader. The
 * constructor runs parseHeader(), which walks the chunks and hands the format, "bext" and
 * LIST/INFO bodies to their own parsers; the audio is only located, by offset and length.
 * rescanChunks() clears the values and runs the same parse again with capturing on. The reader is
 * valid only when both a usable format chunk and a data chunk were found, in whichever order they
 * stand.
 */
#include "library/formats/WavAudioFormatReader.h"

#include "library/formats/ChunkText.h"
#include "library/formats/MetadataKeys.h"
#include "library/formats/WaveChannelMask.h"

#include <cstring>

namespace formats
{
namespace
{
const int codeFmt = ChunkCollection::makeCode ("fmt ");
const int codeData = ChunkCollection::makeCode ("data");
const int codeBext = ChunkCollection::makeCode ("bext");
const int codeList = ChunkCollection::makeCode ("LIST");
const int codeIxml = ChunkCollection::makeCode ("iXML");
const int codeId3 = ChunkCollection::makeCode ("ID3 ");
const int codeId3Lower = ChunkCollection::makeCode ("id3 ");
const int codeInfo = ChunkCollection::makeCode ("INFO");

const juce::String valueWav ("WAV");
const juce::String wavFormatName ("WAV file");

// parseFormat() compares these with the bytes from offset 28 of an extensible format body, right
// after the four that hold the format code.
const juce::uint8 subFormatTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// The length of a fixed-width or zero-terminated field: up to its first
// zero byte.
size_t fieldLength (const char* data, size_t maxBytes)
{
    // The search is bounded because a field that fills its whole width has no zero byte: a
    // 10-character date in a 10-byte field gives 10.
    auto* end = static_cast<const char*> (std::memchr (data, 0, maxBytes));
    return end != nullptr ? (size_t) (end - data) : maxBytes;
}

// Strictly valid UTF-8: the framework's own check lets through sequences with
// wrong continuation bytes.
bool isUtf8Text (const char* data, size_t length) { return isAsciiText (data, length) || isValidUtf8Text (data, length); }

// Text of a "bext" field, its bytes as they stand, as JUCE's own WAV reader
// takes them (juce::String::fromUTF8): bytes that are not valid UTF-8 reach
// the scanner's check as they were read, which repairs and reports them.
juce::String bextFieldText (const char* data, size_t maxBytes)
{
    const auto length = fieldLength (data, maxBytes);

    if (isUtf8Text (data, length))
        return reusedText (data, length);

    return juce::String (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + length));
}

// Text of a RIFF INFO value, as JUCE reads INFO values
// (juce::String::createStringFromData): UTF-8 when it is valid UTF-8, else
// Windows-1252, the code page such values were written in.
juce::String infoFieldText (const char* data, size_t maxBytes)
{
    const auto length = fieldLength (data, maxBytes);

    if (isUtf8Text (data, length))
        return reusedText (data, length);

    juce::String text;
    // A Windows-1252 character takes at most three bytes in UTF-8 (the euro sign, 0x80, takes
    // three), so the text is not reallocated as it grows.
    text.preallocateBytes (length * 3);

    for (size_t i = 0; i < length; ++i)
        text += juce::String::charToString (juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage ((juce::uint8) data[i]));

    return text;
}
// Whether juce::String::trimEnd() may take anything off the text: its last
// byte is ASCII white space or belongs to a character beyond ASCII.
bool mayEndInSpace (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto length = std::strlen (bytes);

    if (length == 0)
        return false;

    // In UTF-8 every byte of a character beyond ASCII is 0x80 or higher, so the last byte alone
    // decides. The answer may be yes for text without a trailing space; trimEnd() then settles it.
    const auto last = (juce::uint8) bytes[length - 1];
    return last >= 0x80 || last == ' ' || (last >= '\t' && last <= '\r');
}
} // namespace

WavAudioFormatReader::WavAudioFormatReader (juce::InputStream* sourceStream)
    : ChunkAudioFormatReader (sourceStream, wavFormatName)
{
    parseHeader (false);
}

WavAudioFormatReader::~WavAudioFormatReader() = default;

void WavAudioFormatReader::parseHeader (bool capture)
{
    beginParse (capture);
    walk = ChunkWalker::walk (*input);

    // Leaves valid as it was, and no values are set for a file of another kind.
    if (! walk.isWave())
        return;

    bool haveFormat = false;
    bool haveData = false;
    bool haveId3 = false;
    bool haveMetadata = false;

    // Until a first "bext" is read, no key of its values is there: the
    // other keys a parse sets are four characters long. For the same reason
    // a parse that starts without values sets its source key anew.
    const bool startedEmpty = metadataValues.size() == 0;
    bool bextKeysAreNew = startedEmpty;

    for (auto& chunk : walk.chunks)
    {
        bool isData = chunk.id == codeData;
        // Made ahead of the branches, so that captureChunk() sees every chunk, including those
        // that no branch parses.
        ChunkBody body (*this, chunk, captureChunk (chunk, isData));

        // The first ID3 chunk of acceptable size wins, in either spelling of its code.
        if (capture && ! haveId3 && (chunk.id == codeId3 || chunk.id == codeId3Lower) && chunk.available <= maxHeldBody)
        {
            body.get().copyTo (id3Data);
            haveId3 = true;
        }

        if (chunk.id == codeFmt && ! haveFormat)
        {
            // The bound keeps a damaged size from causing a huge copy. haveFormat stays false here
            // and after a failed parse, so a later format chunk still gets its turn.
            if (chunk.available > 65536)
                continue;

            body.get().copyTo (formatChunk);
            haveFormat = parseFormat (formatChunk);
        }
        else if (isData && ! haveData)
        {
            // The length is what the file really holds of the chunk, and the first data chunk
            // wins.
            dataOffset = chunk.bodyOffset;
            dataLength = chunk.available;
            haveData = true;
        }
        else if (chunk.id == codeBext && chunk.available <= maxParsedBody)
        {
            parseBext (body.get(), bextKeysAreNew);
            // A second "bext" must replace the values of the first, so from here on keys are
            // looked up before they are set.
            bextKeysAreNew = false;
            haveMetadata = true;
        }
        else if (chunk.id == codeList && chunk.available <= maxParsedBody)
        {
            auto list = body.get();

            // The first four bytes of a LIST body name its type; other types are left unparsed.
            if (list.size >= 4 && (int) juce::ByteOrder::littleEndianInt (list.data) == codeInfo)
            {
                parseList (list);
                haveMetadata = true;
            }
        }
        else if (chunk.id == codeIxml && chunk.available <= maxParsedBody)
        {
            auto xml = body.get();
            setMetadataValue (metadataKeys::ixml, stringFromChunkData (xml.data, xml.size));
        }
    }

    // Only "bext" and INFO count here: a file with nothing but iXML gets no source key.
    if (haveMetadata)
    {
        if (startedEmpty)
            addNewMetadataValue (metadataKeys::metaDataSource, valueWav);
        else
            setMetadataValue (metadataKeys::metaDataSource, valueWav);
    }

    valid = haveFormat && haveData;

    // Computed after the loop because the format chunk may follow the data. A partial frame at the
    // end is dropped: 1003 bytes at a stride of 4 give 250 frames.
    if (valid)
        lengthInSamples = dataLength / frameStride;
}

bool WavAudioFormatReader::parseFormat (const juce::MemoryBlock& body)
{
    // The fields read below end at byte 16. Members are assigned only on paths that accept the
    // format, so a refused body leaves them unchanged.
    if (body.getSize() < 16)
        return false;

    auto* b = static_cast<const juce::uint8*> (body.getData());
    auto formatTag = juce::ByteOrder::littleEndianShort (b);
    auto channels = (int) juce::ByteOrder::littleEndianShort (b + 2);
    auto rate = juce::ByteOrder::littleEndianInt (b + 4);
    auto blockAlign = (int) juce::ByteOrder::littleEndianShort (b + 12);
    auto bits = (int) juce::ByteOrder::littleEndianShort (b + 14);
    juce::uint32 mask = 0;

    if (formatTag == 0xfffe)
    {
        // An extensible body carries the mask at offset 20 and the real format code at offset 24,
        // which replaces the tag for the checks below.
        if (body.getSize() < 40 || std::memcmp (b + 28, subFormatTail, sizeof (subFormatTail)) != 0)
            return false;

        mask = juce::ByteOrder::littleEndianInt (b + 20);
        formatTag = (juce::uint16) juce::ByteOrder::littleEndianInt (b + 24);
    }

    if (channels < 1 || channels > 256 || rate == 0 || bits < 1 || bits > 64)
        return false;

    // Samples fill whole bytes: 20 bits are stored in 3 bytes, read as signed24 and reported as 24
    // bits.
    auto bytes = (bits + 7) / 8;

    if (formatTag == 1)
    {
        switch (bytes)
        {
            case 1:
                encoding = PcmCodec::Encoding::unsigned8;
                break;
            case 2:
                encoding = PcmCodec::Encoding::signed16;
                break;
            case 3:
                encoding = PcmCodec::Encoding::signed24;
                break;
            case 4:
                encoding = PcmCodec::Encoding::signed32;
                break;
            default:
                return false;
        }
    }
    else if (formatTag == 3)
    {
        if (bytes == 4)
            encoding = PcmCodec::Encoding::float32;
        else if (bytes == 8)
            encoding = PcmCodec::Encoding::float64;
        else
            return false;
    }
    else
    {
        return false;
    }

    // A block size that is too small is raised to what the channels need, so frames cannot overlap
    // and the stride is never 0. Two 24-bit channels need 6 bytes: a block size of 0 gives 6, one
    // of 8 stays 8.
    frameStride = juce::jmax (blockAlign, channels * bytes);
    numChannels = (unsigned int) channels;
    sampleRate = (double) rate;
    bitsPerSample = (unsigned int) (bytes * 8);
    usesFloatingPointData = PcmCodec::isFloat (encoding);
    channelMask = mask;
    return true;
}

void WavAudioFormatReader::parseBext (BodyBytes body, bool keysAreNew)
{
    // 346 is where the time reference ends; a shorter body sets no values at all.
    if (body.size < 346)
        return;

    auto set = [this, keysAreNew] (const juce::String& key, juce::String value)
    {
        if (keysAreNew)
            addNewMetadataValue (key, std::move (value));
        else
            setMetadataValue (key, std::move (value));
    };

    auto* text = body.data;
    auto* b = reinterpret_cast<const juce::uint8*> (body.data);
    set (metadataKeys::description, bextFieldText (text, 256));
    set (metadataKeys::originator, bextFieldText (text + 256, 32));
    set (metadataKeys::originatorRef, bextFieldText (text + 288, 32));
    set (metadataKeys::originationDate, bextFieldText (text + 320, 10));
    set (metadataKeys::originationTime, bextFieldText (text + 330, 8));

    // The sample count is stored as two 32-bit halves, low one first: low 5 and high 1 give
    // 4294967301. Widening before the shift keeps the high half.
    auto low = (juce::uint64) juce::ByteOrder::littleEndianInt (b + 338);
    auto high = (juce::uint64) juce::ByteOrder::littleEndianInt (b + 342);
    set (metadataKeys::timeReference, juce::String ((juce::uint64) (low | (high << 32))));

    if (body.size > 602)
        set (metadataKeys::codingHistory, bextFieldText (text + 602, body.size - 602));
    else
        set (metadataKeys::codingHistory, {});
}

void WavAudioFormatReader::parseList (BodyBytes body)
{
    auto* b = reinterpret_cast<const juce::uint8*> (body.data);
    auto size = body.size;
    // Skips the list type, which parseHeader() has checked along with the size of at least 4.
    size_t pos = 4;

    while (pos + 8 <= size)
    {
        auto* code = b + pos;
        auto length = (size_t) juce::ByteOrder::littleEndianInt (b + pos + 4);
        bool printable = true;

        for (int i = 0; i < 4; ++i)
            printable = printable && code[i] >= 0x20 && code[i] <= 0x7e;

        // A code that is not printable ASCII means the walk has lost its place or met padding, so
        // the values read so far are kept and the rest is ignored.
        if (! printable)
            break;

        auto start = pos + 8;
        // The loop condition guarantees start <= size, so the subtraction cannot wrap. A value cut
        // off by the end of the list keeps the bytes that are there and is the last one.
        auto available = juce::jmin (length, size - start);
        auto text = infoFieldText (reinterpret_cast<const char*> (b + start), available);
        setMetadataValue (reusedText (reinterpret_cast<const char*> (code), 4), mayEndInSpace (text) ? text.trimEnd() : std::move (text));

        if (available < length)
            break;

        // Values start at even offsets: a length of 5 advances by 8 + 5 + 1 = 14 bytes. The length
        // is known to fit here, so pos passes the end by one byte at most.
        pos = start + length + (length & 1);
    }
}

juce::AudioChannelSet WavAudioFormatReader::getChannelLayout()
{
    // The mask is 0 unless the format was extensible. When it yields no layout, the channel count
    // alone decides.
    auto fromMask = WaveChannelMask::toChannelSet (channelMask, (int) numChannels);

    if (! fromMask.isDisabled())
        return fromMask;

    return juce::AudioChannelSet::canonicalChannelSet ((int) numChannels);
}

void WavAudioFormatReader::rescanChunks (bool onlyId3)
{
    // Set before the parse, which does the capturing. With onlyId3 the chunks collected earlier
    // are not cleared here and endCapture() is not called.
    id3Only = onlyId3;
    id3Data.reset();

    if (! onlyId3)
    {
        metadataChunks.chunks.clear();
        metadataChunks.captureComplete = true;
    }

    // Emptied so that values from the previous parse do not linger and parseHeader() may add its
    // keys as new.
    metadataValues.clear();
    parseHeader (true);

    if (! onlyId3)
        endCapture (walk.isWave(), walk);
}
} // namespace formats
