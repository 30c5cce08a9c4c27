/*
 * Keeps chunks as a list in order and serialises them for a header. isWritten() alone decides
 * which entries go out, and both getWrittenSize() and writeChunks() ask it, so the computed size
 * matches the bytes written only when both get the same leftOut codes and agree on whether there
 * is a source.
 */
#include "library/formats/ChunkCollection.h"

namespace formats
{
MetadataChunk* ChunkCollection::find (int code) const
{
    for (auto& entry : chunks)
        if (entry != nullptr && entry->id == code)
            return entry.get();

    return nullptr;
}

MetadataChunk* ChunkCollection::getOrCreate (int code)
{
    if (auto* existing = find (code))
        return existing;

    return append (code);
}

MetadataChunk* ChunkCollection::append (int code)
{
    auto entry = std::make_shared<MetadataChunk>();
    entry->id = code;
    chunks.add (entry);
    return entry.get();
}

int ChunkCollection::countOf (int code) const
{
    int count = 0;

    for (auto& entry : chunks)
        if (entry != nullptr && entry->id == code)
            ++count;

    return count;
}

// The first character lands in the lowest byte, so "bext" gives 0x74786562 and a little-endian
// writeInt() puts the text back in reading order.
int ChunkCollection::makeCode (const char* fourCharacters) noexcept { return (int) juce::ByteOrder::littleEndianInt (fourCharacters); }

bool ChunkCollection::isCopiedFromSource (const MetadataChunk& entry) noexcept
{
    // Giving the entry data of its own ends the copying: the new body is written instead.
    return ! entry.bodyHeld && entry.data.isEmpty() && entry.sourceOffset >= 0 && entry.sourceLength > 0;
}

bool ChunkCollection::isWritten (const MetadataChunk& entry, const juce::Array<int>& leftOut, bool fromSource) noexcept
{
    for (auto code : leftOut)
        if (entry.id == code)
            return false;

    if (isCopiedFromSource (entry))
        return fromSource;

    // Needed before the last test, which would otherwise keep a chunk recorded by position only
    // with length 0.
    if (! entry.bodyHeld && entry.data.isEmpty())
        return false;

    return entry.data.getSize() > 0 || entry.sourceLength == 0;
}

namespace
{
juce::int64 bodySize (const MetadataChunk& entry) noexcept
{
    return ChunkCollection::isCopiedFromSource (entry) ? entry.sourceLength : (juce::int64) entry.data.getSize();
}
} // namespace

juce::int64 ChunkCollection::getWrittenSize (const juce::Array<int>& leftOut, bool fromSource) const
{
    juce::int64 total = 0;

    for (auto& entry : chunks)
        if (entry != nullptr && isWritten (*entry, leftOut, fromSource))
        {
            auto size = bodySize (*entry);
            // A 5-byte body takes 8 + 5 + 1 = 14 bytes.
            total += 8 + size + (size & 1);
        }

    return total;
}

bool ChunkCollection::writeChunks (juce::OutputStream& out, bool bigEndianLengths, const juce::Array<int>& leftOut, juce::InputStream* source) const
{
    for (auto& entry : chunks)
    {
        if (entry == nullptr || ! isWritten (*entry, leftOut, source != nullptr))
            continue;

        auto size = bodySize (*entry);

        // The length field has 32 bits. Entries before this one are already in the stream when it
        // fails.
        if (size > 0xffffffffll)
            return false;

        bool ok = out.writeInt (entry->id) && (bigEndianLengths ? out.writeIntBigEndian ((int) (juce::uint32) size) : out.writeInt ((int) (juce::uint32) size));

        if (ok && size > 0)
        {
            // The source is not null here, as isWritten() passes such entries only when one is
            // given. A short copy counts as failure.
            if (isCopiedFromSource (*entry))
                ok = source->setPosition (entry->sourceOffset) && out.writeFromInputStream (*source, size) == size;
            else
                ok = out.write (entry->data.getData(), (size_t) size);
        }

        if (ok && (size & 1) != 0)
            ok = out.writeByte (0);

        if (! ok)
            return false;
    }

    return true;
}
} // namespace formats
