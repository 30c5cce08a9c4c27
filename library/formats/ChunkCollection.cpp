#include "library/formats/ChunkCollection.h"

namespace orvanta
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

int ChunkCollection::makeCode (const char* fourCharacters) noexcept { return (int) juce::ByteOrder::littleEndianInt (fourCharacters); }

bool ChunkCollection::isWritten (const MetadataChunk& entry, const juce::Array<int>& leftOut) noexcept
{
    for (auto code : leftOut)
        if (entry.id == code)
            return false;

    if (! entry.bodyHeld)
        return false;

    return entry.data.getSize() > 0 || entry.sourceLength == 0;
}

juce::int64 ChunkCollection::getWrittenSize (const juce::Array<int>& leftOut) const
{
    juce::int64 total = 0;

    for (auto& entry : chunks)
        if (entry != nullptr && isWritten (*entry, leftOut))
        {
            auto size = (juce::int64) entry->data.getSize();
            total += 8 + size + (size & 1);
        }

    return total;
}

bool ChunkCollection::writeChunks (juce::OutputStream& out, bool bigEndianLengths, const juce::Array<int>& leftOut) const
{
    for (auto& entry : chunks)
    {
        if (entry == nullptr || ! isWritten (*entry, leftOut))
            continue;

        auto size = entry->data.getSize();

        if (size > 0xffffffffu)
            return false;

        bool ok = out.writeInt (entry->id) && (bigEndianLengths ? out.writeIntBigEndian ((int) (juce::uint32) size) : out.writeInt ((int) (juce::uint32) size));

        if (ok && size > 0)
            ok = out.write (entry->data.getData(), size);

        if (ok && (size & 1) != 0)
            ok = out.writeByte (0);

        if (! ok)
            return false;
    }

    return true;
}
} // namespace orvanta
