/*
 * Checks HeaderCachedInputStream against plain memory: the same bytes at random positions, few
 * calls to the source during a chunk walk, and empty behaviour without a source. CountingStream
 * sits beneath the cache and counts the calls that reach it. The cache owns the stream given to it
 * until release hands it back.
 */
#include "ChunkFileBuilder.h"

#include "library/formats/ChunkWalker.h"
#include "library/formats/HeaderCachedInputStream.h"

#include <gtest/gtest.h>

using formats::HeaderCachedInputStream;

namespace
{
// A memory stream that counts the reads and position changes made on it.
struct CountingStream : juce::MemoryInputStream
{
    explicit CountingStream (const juce::MemoryBlock& bytes)
        : juce::MemoryInputStream (bytes, false)
    {
    }

    int read (void* dest, int numBytes) override
    {
        ++reads;
        return juce::MemoryInputStream::read (dest, numBytes);
    }

    bool setPosition (juce::int64 newPosition) override
    {
        ++seeks;
        return juce::MemoryInputStream::setPosition (newPosition);
    }

    juce::int64 getTotalLength() override
    {
        ++lengthQueries;
        return juce::MemoryInputStream::getTotalLength();
    }

    int reads = 0;
    int seeks = 0;
    int lengthQueries = 0;
};
} // namespace

TEST (HeaderCachedInputStream, GivesTheSourcesBytesAtAnyPositionAndSize)
{
    auto data = chunktest::patternBytes (50000, 3);
    HeaderCachedInputStream cached (new juce::MemoryInputStream (data, false));
    juce::Random random (42);

    for (int i = 0; i < 2000; ++i)
    {
        // Positions go up to 51999 in 50000 bytes, so some reads start past the end.
        auto position = (juce::int64) random.nextInt (52000);
        auto size = random.nextInt (i % 10 == 0 ? 20000 : 300);
        // One byte more than asked for, so that a size of 0 still allocates.
        juce::HeapBlock<char> got ((size_t) size + 1);

        ASSERT_TRUE (cached.setPosition (position));
        auto n = cached.read (got.get(), size);
        // Position 49900 with size 300 should give 100 bytes. Position 51000 should give none:
        // 50000 - 51000 is negative and is raised to 0.
        auto expected = (int) juce::jlimit ((juce::int64) 0, (juce::int64) size, (juce::int64) data.getSize() - position);
        ASSERT_EQ (n, expected) << position << " " << size;
        EXPECT_EQ (std::memcmp (got.get(), static_cast<const char*> (data.getData()) + position, (size_t) n), 0) << position << " " << size;
        // After a read past the end the position stays where it was set instead of falling back to
        // the end.
        EXPECT_EQ (cached.getPosition(), position + n);
    }

    EXPECT_EQ (cached.getTotalLength(), (juce::int64) data.getSize());
}

TEST (HeaderCachedInputStream, AHeaderWalkReadsTheSourceOncePerBlock)
{
    // Seven chunks in the first block of the file.
    std::vector<chunktest::Chunk> chunks { { "fmt ", chunktest::formatBody (1, 2, 48000, 16) } };

    for (auto code : { "LIST", "bext", "abcd", "efgh", "iXML" })
        chunks.push_back ({ code, chunktest::patternBytes (300, 1) });

    chunks.push_back ({ "data", chunktest::patternBytes (1000, 2) });
    auto file = chunktest::buildContainer (chunks);
    // The file has 12 + 24 + 5 * 308 + 1008 = 2584 bytes. It must fit into one block, or the
    // single read expected below would no longer hold.
    ASSERT_LT (file.getSize(), (size_t) HeaderCachedInputStream::blockSize);

    // Kept as a raw pointer for its counters. The cache owns it until release, so deleting it
    // sooner would free it twice.
    auto* source = new CountingStream (file);
    HeaderCachedInputStream cached (source);
    auto walk = formats::ChunkWalker::walk (cached);
    ASSERT_TRUE (walk.complete);
    ASSERT_EQ (walk.chunks.size(), 7u);
    EXPECT_EQ (source->reads, 1);
    EXPECT_LE (source->seeks, 1);
    EXPECT_EQ (source->lengthQueries, 1);

    // A source handed back is the caller's again.
    EXPECT_EQ (cached.release(), source);
    delete source;
}

// Without a source, and after the source is handed back, the stream is an
// empty one: nothing to read, no bytes to view.
TEST (HeaderCachedInputStream, WithoutASourceItIsEmpty)
{
    const auto expectEmpty = [] (HeaderCachedInputStream& cached)
    {
        char byte = 0;
        EXPECT_EQ (cached.getTotalLength(), 0);
        EXPECT_TRUE (cached.isExhausted());
        EXPECT_EQ (cached.read (&byte, 1), 0);
        EXPECT_TRUE (cached.setPosition (100));
        juce::HeapBlock<char> large ((size_t) HeaderCachedInputStream::blockSize * 2);
        EXPECT_EQ (cached.read (large.get(), HeaderCachedInputStream::blockSize * 2), 0);
        EXPECT_EQ (cached.view (0, 4), nullptr);
        EXPECT_FALSE (cached.holdsByte (0));
    };

    HeaderCachedInputStream none (nullptr);
    expectEmpty (none);

    auto data = chunktest::patternBytes (100, 5);
    HeaderCachedInputStream handedBack (new juce::MemoryInputStream (data, false));
    // The source stays alive here, so the emptiness checked next comes from the release and not
    // from a deleted stream.
    std::unique_ptr<juce::InputStream> source (handedBack.release());
    expectEmpty (handedBack);
}
