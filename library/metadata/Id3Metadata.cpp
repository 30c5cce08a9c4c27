/*
 * Reads, builds and takes apart ID3 version 2.3 tags held in an audio file's chunks.
 * readTagHeader() finds where the frames must end, and walkFrames() then hands them one by one to
 * a visitor, which either collects them or looks for the picture. createId3Chunk() merges a
 * picture file into the collected frames and writes a new tag, while extractId3Picture() goes the
 * other way. Failures come back as an empty block or false.
 */
#include "library/metadata/Id3Metadata.h"

#include "core/VeskLogger.h"
#include "library/formats/ChunkAudioFormatReader.h"
#include "library/formats/ChunkFormatRegistry.h"

#include <juce_graphics/juce_graphics.h>

namespace formats
{
namespace
{
constexpr size_t tagHeaderSize = 10;

struct TagHeader
{
    int majorVersion = 0;
    int flags = 0;
    size_t end = 0; // where the tag's frames end in the data
};

// Fails only on data shorter than the header; judging version and flags is left to the caller.
bool readTagHeader (const juce::MemoryBlock& data, TagHeader& header)
{
    if (data.getSize() < tagHeaderSize)
        return false;

    auto* b = static_cast<const juce::uint8*> (data.getData());
    header.majorVersion = b[3];
    header.flags = b[5];

    // The tag size is four 7-bit groups; frames never reach past it (the
    // chunk may hold more bytes than the tag).
    size_t size = 0;

    // The bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the frames end at 267 or at the end of the
    // data, whichever comes first.
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (size_t) (b[i] & 0x7f);

    header.end = juce::jmin (data.getSize(), tagHeaderSize + size);
    return true;
}

// Tags whose frames this code can read and carry over byte for byte.
bool isPlainVersion23 (const TagHeader& header) { return header.majorVersion == 3 && (header.flags & 0xc0) == 0; }

enum class FrameWalk
{
    end, // reached the end of the tag or its padding
    overrun // a frame claims more bytes than are left
};

// The visitor returns false to stop early. That also gives FrameWalk::end, so the result tells
// only whether a frame overran.
template <typename Visitor>
FrameWalk walkFrames (const juce::MemoryBlock& data, const TagHeader& header, Visitor&& visitor)
{
    auto* b = static_cast<const juce::uint8*> (data.getData());
    size_t pos = tagHeaderSize;

    while (pos + 10 <= header.end)
    {
        if (b[pos] == 0)
            return FrameWalk::end; // padding

        // Unlike the tag size, a version 2.3 frame size is a plain 32-bit number.
        auto size = (size_t) juce::ByteOrder::bigEndianInt (b + pos + 4);

        if (size == 0)
            return FrameWalk::end;

        // The loop condition keeps this subtraction from wrapping; adding a huge size to pos could
        // wrap instead.
        if (size > header.end - pos - 10)
            return FrameWalk::overrun;

        int id = (int) juce::ByteOrder::littleEndianInt (b + pos);
        int flags = (b[pos + 8] << 8) | b[pos + 9];

        if (! visitor (id, flags, b + pos + 10, size))
            return FrameWalk::end;

        pos += 10 + size;
    }

    return FrameWalk::end;
}

juce::MemoryBlock readWavId3Data (const juce::File& audioFile)
{
    juce::AudioFormatManager manager;
    ChunkFormatRegistry::registerFormats (manager);
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (audioFile));
    auto* chunkReader = ChunkAudioFormatReader::asChunkReader (reader.get());

    // Covers a file that cannot be opened as well as a reader of another kind.
    if (chunkReader == nullptr)
        return {};

    chunkReader->rescanChunks (true);
    return chunkReader->id3Data;
}

// The length of a zero-terminated text in the given encoding (0 and 3 end
// with one zero byte, the 16-bit encodings 1 and 2 with two at an even
// offset), with its terminator; 0 when it does not end inside the data.
size_t terminatedLength (const juce::uint8* b, size_t size, int encoding)
{
    if (encoding == 1 || encoding == 2)
    {
        // Steps by whole 16-bit units: 41 00 00 00 ends at offset 2 and gives 4, where a search
        // byte by byte would take the zeros at 1 and 2 for the end.
        for (size_t i = 0; i + 1 < size; i += 2)
            if (b[i] == 0 && b[i + 1] == 0)
                return i + 2;

        return 0;
    }

    for (size_t i = 0; i < size; ++i)
        if (b[i] == 0)
            return i + 1;

    return 0;
}
} // namespace

bool readId3FramesFromData (const juce::MemoryBlock& tagData, ChunkCollection& frames)
{
    TagHeader header;

    // A refused tag leaves the collection as it was.
    if (! readTagHeader (tagData, header) || ! isPlainVersion23 (header))
        return false;

    auto result = walkFrames (tagData, header,
                              [&] (int id, int flags, const juce::uint8* body, size_t size)
                              {
        // Frames such as "TXXX", "COMM" or "APIC" may occur several times:
        // every occurrence is kept, in order.
        auto* entry = frames.append (id);
        entry->data.replaceAll (body, size);
        entry->flags = flags;
        return true;
    });

    // On an overrun the frames before it stay in the collection although the result is false.
    return result == FrameWalk::end;
}

bool readId3Frames (const juce::File& audioFile, ChunkCollection& frames)
{
    auto data = readWavId3Data (audioFile);

    if (data.isEmpty())
        return false;

    return readId3FramesFromData (data, frames);
}

juce::MemoryBlock createId3Chunk (const juce::String& picturePath, const juce::String& audioFilePath)
{
    if (picturePath.isEmpty())
        return {};

    juce::File picture (picturePath);
    juce::MemoryBlock pictureBytes;

    // The image is decoded only to prove that the file holds one; the tag gets the file's own
    // bytes.
    if (! picture.existsAsFile() || ! juce::ImageFileFormat::loadFrom (picture).isValid() || ! picture.loadFileAsData (pictureBytes) || pictureBytes.isEmpty())
        return {};

    ChunkCollection frames;

    if (audioFilePath.isNotEmpty())
    {
        auto existing = readWavId3Data (juce::File (audioFilePath));

        if (existing.getSize() > 0)
        {
            TagHeader header;

            // The result is not needed: if a frame overruns, those before it are still carried
            // over.
            if (readTagHeader (existing, header) && isPlainVersion23 (header))
                readId3FramesFromData (existing, frames);
            else
                VeskLogger::getInstance().logWarning ("createId3Chunk:",
                                                      "the ID3 tag of " + audioFilePath + " is not a plain version 2.3 tag; only the picture is kept");
        }
    }

    // The frame body is text encoding, zero-terminated MIME type, picture type 3 (front cover), an
    // empty description and the picture, the same order extractId3Picture() reads. For "image/png"
    // the picture starts at byte 13.
    juce::MemoryOutputStream apic;
    apic.writeByte (0);
    apic.writeString (picture.getFileName().endsWith (".png") ? "image/png" : "image/jpeg");
    apic.writeByte (3);
    apic.writeByte (0);
    apic << pictureBytes;

    auto* entry = frames.getOrCreate (ChunkCollection::makeCode ("APIC"));
    entry->data = apic.getMemoryBlock();

    size_t total = 0;

    // Counts the 10 header bytes of each frame but not those of the tag, as the size field
    // requires.
    for (auto& frame : frames.chunks)
        total += frame->data.getSize() + 10;

    // The tag size has 28 bits.
    if (total >= (1u << 28))
        return {};

    juce::MemoryOutputStream tag;
    tag.write ("ID3", 3);
    tag.writeByte (3);
    tag.writeByte (0);
    // No flags are set, which fits the frames carried over, since they come from tags without the
    // two top flags.
    tag.writeByte (0);

    // The reverse of readTagHeader(): 257 is written as 0, 0, 2, 1.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.writeByte ((char) ((total >> shift) & 0x7f));

    for (auto& frame : frames.chunks)
    {
        // writeInt() is little-endian, like the read in walkFrames(), so the four letters come out
        // in their original order. The sizes are big-endian.
        tag.writeInt (frame->id);
        tag.writeIntBigEndian ((int) frame->data.getSize());
        tag.writeByte ((char) ((frame->flags >> 8) & 0xff));
        tag.writeByte ((char) (frame->flags & 0xff));
        tag << frame->data;
    }

    return tag.getMemoryBlock();
}

bool extractId3Picture (const juce::MemoryBlock& tagData, const juce::String& destinationPath)
{
    juce::File destination;

    if (destinationPath.isNotEmpty())
    {
        destination = juce::File (destinationPath);

        // FileOutputStream appends to an existing file, so the old one has to go first. This
        // happens before the tag is examined: a tag without a picture also leaves no file behind.
        if (destination.existsAsFile())
            destination.deleteFile();
    }

    TagHeader header;

    // An extended header (0x40) is accepted here, unlike in isPlainVersion23(). Unsynchronised
    // data (0x80) is not, because its bytes would have to be decoded first.
    if (destinationPath.isEmpty() || ! readTagHeader (tagData, header) || header.majorVersion != 3 || (header.flags & 0x80) != 0)
        return false;

    // An extended header sits between the tag header and the frames.
    juce::MemoryBlock frames (tagData);

    if ((header.flags & 0x40) != 0)
    {
        if (header.end < tagHeaderSize + 4)
            return false;

        // The stored size leaves out its own four bytes: a value of 6 means 10 bytes to remove.
        auto extendedSize = (size_t) juce::ByteOrder::bigEndianInt (static_cast<const juce::uint8*> (tagData.getData()) + 10) + 4;

        if (extendedSize > header.end - tagHeaderSize)
            return false;

        // walkFrames() starts right behind the tag header, so the extended header is cut from the
        // copy and the end moves back by the same amount.
        frames.removeSection (tagHeaderSize, extendedSize);
        header.end -= extendedSize;
    }

    // Points into the frames block, which must stay unchanged until the picture is written.
    const juce::uint8* picture = nullptr;
    size_t pictureSize = 0;
    const int apicCode = ChunkCollection::makeCode ("APIC");

    walkFrames (frames, header,
                [&] (int id, int, const juce::uint8* body, size_t size)
                {
        if (id != apicCode)
            return true;

        if (size < 1)
            return false;

        auto encoding = (int) body[0];
        size_t pos = 1;
        // The MIME type ends with a single zero byte whatever the encoding, which applies to the
        // description alone.
        auto mimeLength = terminatedLength (body + pos, size - pos, 0);

        if (mimeLength == 0)
            return false;

        pos += mimeLength + 1; // the MIME type, then the picture type byte

        // A MIME type that ends on the last byte puts pos past the end, and size - pos would wrap.
        if (pos > size)
            return false;

        auto descriptionLength = terminatedLength (body + pos, size - pos, encoding);

        if (descriptionLength == 0)
            return false;

        pos += descriptionLength;
        picture = body + pos;
        pictureSize = size - pos;
        // The first picture frame ends the walk, even if others follow.
        return false;
    });

    if (picture == nullptr || pictureSize == 0)
        return false;

    juce::FileOutputStream out (destination, 16384);

    if (out.failedToOpen())
        return false;

    bool ok = out.write (picture, pictureSize);
    // The stream buffers its data, so a write error may show only after the flush.
    out.flush();
    ok = ok && out.getStatus().wasOk();

    // A partly written picture is not left behind.
    if (! ok)
        destination.deleteFile();

    return ok;
}
} // namespace formats
