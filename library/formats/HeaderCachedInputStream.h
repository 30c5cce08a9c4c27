#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace formats
{
class PositionalFileInputStream;

// An input stream over another that keeps a few blocks of it in memory, so
// that a header walk (many small reads of chunk headers and bodies at
// scattered positions) costs one read of the source per block instead of a
// seek and a read per item. A block starts where the read that needed it
// starts, or where the last read of the source ended when what is needed
// lies a little past that: a walk that goes on past the last block reads on
// without a seek. Reads of a block's size or more take what the blocks hold
// and go straight to the source for the rest. The source's length is asked
// once, when first needed.
class HeaderCachedInputStream : public juce::InputStream
{
public:
    // Owns the source unless release() is called. Without a source (null)
    // it is an empty stream.
    explicit HeaderCachedInputStream (juce::InputStream* source);
    ~HeaderCachedInputStream() override;

    // The stream as a HeaderCachedInputStream, or null when it is none.
    static HeaderCachedInputStream* asHeaderCached (juce::InputStream& stream) noexcept;

    // Gives the source back to the caller, who owns it from then on.
    juce::InputStream* release() noexcept;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    // The source's bytes [at, at + numBytes) where they lie in one block
    // (read into a new block when no block holds `at`), without copying
    // them: valid until the next read or view. Null when they do not fit in
    // one block or the source ends before them. The stream's position is
    // not moved.
    const char* view (juce::int64 at, int numBytes);

    // Whether a block holds the source's byte at `at` (the source had it
    // when the block was read).
    bool holdsByte (juce::int64 at) const noexcept { return cachedBlock (at) != nullptr; }

    // How many blocks it takes to hold the source's bytes [at, at +
    // numBytes) as far as they go from `at` on, one after the other; 0 when
    // they do not hold them all. Bytes held at all are given by read()
    // without reading the source.
    int blocksHolding (juce::int64 at, int numBytes) const noexcept;

    // Whether a read of the source that gives fewer bytes than asked for
    // ends where the source ends: so for a file, whose reads are short only
    // at its end.
    bool readsShowTheEnd() const noexcept { return sourceIsFile; }

    // Where such a read ended, or -1 when none did.
    juce::int64 getKnownEnd() const noexcept { return knownEnd; }

    static constexpr int blockSize = 8192;
    static constexpr int maxBlocks = 4;

    // A block read from the start of the source is this size unless more is
    // needed at once: the header of nearly every file lies in its first
    // 4 KB, and a walk that needs more reads on from there without a seek.
    static constexpr int firstBlockSize = 4096;

private:
    struct Block
    {
        juce::int64 start = -1;
        int size = 0;
        char* bytes = nullptr;
    };

    // The block that holds the byte at `at`, if any. A block holds what the
    // source had when it was read; past its end the source is asked again,
    // as a file that is still arriving grows.
    const Block* cachedBlock (juce::int64 at) const noexcept;

    // Reads a new block from `at` in place of the oldest one; `needed` of
    // its bytes at least, when the source has them.
    Block& readBlock (juce::int64 at, int needed);
    int readFromSource (void* dest, juce::int64 at, int numBytes);

    std::unique_ptr<juce::InputStream> source;
    PositionalFileInputStream* positional = nullptr; // the source, when it reads at a position
    juce::int64 sourceEnd = 0; // where the last positional read ended
    juce::int64 position = 0;
    juce::int64 totalLength = -1;
    juce::int64 knownEnd = -1;
    bool sourceIsFile = false;
    Block blocks[maxBlocks];
    int nextVictim = 0;

    // The blocks' bytes, taken when the first block is read. A stream that
    // ends leaves them to the next one of its thread: a scan opens and
    // closes readers one after the other.
    std::unique_ptr<char[]> storage;

    JUCE_DECLARE_NON_COPYABLE (HeaderCachedInputStream)
};
} // namespace formats
