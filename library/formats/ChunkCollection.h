#pragma once

#include "library/formats/MetadataChunk.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace formats
{
// The raw chunks of an audio file in file order, one entry per occurrence:
// a file with two "LIST" chunks gives two entries, and both are written
// back. Lookups act on the first entry of a code.
//
// Entries are owned through shared pointers; find() and getOrCreate() hand
// out plain pointers that stay valid while the collection holds the entry.
struct ChunkCollection
{
    ChunkCollection() = default;
    ChunkCollection (const ChunkCollection&) = default;
    ChunkCollection& operator= (const ChunkCollection&) = default;
    virtual ~ChunkCollection() = default;

    juce::Array<std::shared_ptr<MetadataChunk>> chunks;

    // False when the capture that filled this collection could not walk the
    // whole file (a truncated chunk, unreadable bytes): such a collection is
    // not a faithful picture of the file and a rewrite refuses it.
    bool captureComplete = true;

    // The first entry with that code, or null.
    MetadataChunk* find (int code) const;

    // find(), or else a new empty entry appended at the end.
    MetadataChunk* getOrCreate (int code);

    // Appends a new entry (used by capture; several entries may share a code).
    MetadataChunk* append (int code);

    int countOf (int code) const;

    // The chunk code of a four-character text ("bext", "ID3 ").
    static int makeCode (const char* fourCharacters) noexcept;

    // Whether a writer writes this entry: it is not one of the writer's own
    // codes, and it has a body of its own that is not empty, unless the
    // source file itself held the chunk with length 0 (such chunks are kept
    // as they were). An entry captured by position only (bodyHeld false, no
    // body set since) is written when the writer copies from the captured
    // file (fromSource true), never otherwise.
    static bool isWritten (const MetadataChunk& entry, const juce::Array<int>& leftOut, bool fromSource = false) noexcept;

    // Bytes the written entries take in a file: 8 + length + pad byte each.
    juce::int64 getWrittenSize (const juce::Array<int>& leftOut, bool fromSource = false) const;

    // Writes every written entry in order: code, the body's real length
    // (little- or big-endian), the body and, for an odd length, one pad byte
    // that the length does not count. Entries captured by position only are
    // copied from `source`, the captured file, when one is given. The entries
    // are not changed.
    bool writeChunks (juce::OutputStream& out, bool bigEndianLengths, const juce::Array<int>& leftOut, juce::InputStream* source = nullptr) const;

    // Whether an entry is one captured by position only whose body a writer
    // copies from the captured file.
    static bool isCopiedFromSource (const MetadataChunk& entry) noexcept;
};
} // namespace formats
