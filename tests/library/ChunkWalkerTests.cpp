/*
 * Feeds byte blocks from the chunk builder to ChunkWalker::walk and checks the listed chunks, the
 * completeness flag and the sizes. walkOf turns a block into a result, and codes makes the ids in
 * it readable. The first test runs a table of layouts, from plain files to cut and empty ones; the
 * other two deal with RF64, whose real sizes stand in a ds64 chunk.
 */
#include "ChunkFileBuilder.h"

#include "library/formats/ChunkWalker.h"

#include <gtest/gtest.h>

#include <limits>

using namespace chunktest;
using formats::ChunkWalker;

namespace
{
ChunkWalker::Result walkOf (const juce::MemoryBlock& data)
{
    // The stream reads the block in place, so the block has to outlive the walk.
    juce::MemoryInputStream in (data, false);
    return ChunkWalker::walk (in);
}

std::vector<std::string> codes (const ChunkWalker::Result& r)
{
    std::vector<std::string> out;

    for (auto& c : r.chunks)
    {
        char text[4];
        // The id holds the four characters in file order, so copying its memory gives them back
        // whatever the machine's byte order.
        std::memcpy (text, &c.id, 4);
        out.emplace_back (text, 4);
    }

    return out;
}

juce::MemoryBlock joined (juce::MemoryBlock a, const juce::MemoryBlock& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}
} // namespace

TEST (ChunkWalkerRules, WalksEveryChunkToTheEndOfTheFile)
{
    auto base = std::vector<Chunk> { { "fmt ", patternBytes (16, 1) },
                                     { "zero", {} },
                                     { "odd ", patternBytes (3, 2) },
                                     { "data", patternBytes (8, 3) },
                                     { "last", patternBytes (4, 4) } };

    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        bool complete;
        size_t chunks;
    };
    // The plain file has 84 bytes. A container size of 20 ends at byte 28, inside the first chunk,
    // and all five chunks are still expected. Zeros or a single byte at the end leave the walk
    // complete; nine other bytes don't, and they add no chunk.
    const Case cases[] = {
        { "plain", buildContainer (base), true, 5 },
        { "RIFF size too small", buildContainer (base, "RIFF", "WAVE", false, 20), true, 5 },
        { "RIFF size too large", buildContainer (base, "RIFF", "WAVE", false, 100000), true, 5 },
        { "one trailing byte", joined (buildContainer (base), bytes ("x")), true, 5 },
        { "trailing zeros", joined (buildContainer (base), juce::MemoryBlock (5, true)), true, 5 },
        { "trailing garbage", joined (buildContainer (base), bytes ("\x01\x02\x03\x04\x05\x06\x07\x08\x09")), false, 5 },
        { "last chunk cut", buildContainer ({ { "fmt ", patternBytes (16, 1) }, { "cut ", patternBytes (4, 1), 50 } }), false, 2 },
        { "AIFF", buildContainer ({ { "COMM", patternBytes (18, 1) }, { "SSND", patternBytes (9, 2) }, { "MARK", {} } }, "FORM", "AIFF", true), true, 3 },
        { "no container", bytes ("RIFX\x10\x00\x00\x00WAVE"), false, 0 },
        { "empty", {}, false, 0 },
    };

    for (auto& c : cases)
    {
        auto result = walkOf (c.file);
        EXPECT_EQ (result.complete, c.complete) << c.name << ": " << result.problem;
        EXPECT_EQ (result.chunks.size(), c.chunks) << c.name;
    }

    EXPECT_EQ (codes (walkOf (buildContainer (base))), (std::vector<std::string> { "fmt ", "zero", "odd ", "data", "last" }));
    auto cut = walkOf (buildContainer ({ { "fmt ", patternBytes (16, 1) }, { "cut ", patternBytes (4, 1), 50 } }));
    // length repeats the field in the file, available tells how many bytes the file really has.
    EXPECT_EQ (cut.chunks.back().length, 50);
    EXPECT_EQ (cut.chunks.back().available, 4);
}

TEST (ChunkWalkerRules, Rf64NeedsADs64ThatFitsTheFile)
{
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (100);
    ds64.writeInt64 (8);
    ds64.writeInt64 (2);
    ds64.writeInt (0);

    // Both 32-bit sizes are 0xffffffff, so the real ones must come from the ds64. As a 64-bit
    // number the value is positive, so the builder writes it instead of computing a size.
    auto good = buildContainer ({ { "ds64", ds64.getMemoryBlock() }, { "data", patternBytes (8, 1), 0xffffffffll } }, "RF64", "WAVE", false, 0xffffffffll);
    auto result = walkOf (good);
    EXPECT_TRUE (result.complete) << result.problem;
    // The ds64 itself isn't listed, which leaves only the data chunk.
    ASSERT_EQ (result.chunks.size(), 1u);
    EXPECT_EQ (result.chunks[0].length, 8);
    EXPECT_EQ (result.ds64DataSize, 8);

    auto missing = buildContainer ({ { "fmt ", patternBytes (16, 1) } }, "RF64", "WAVE");
    EXPECT_EQ (walkOf (missing).container, ChunkWalker::Container::none);

    // The file has 48 bytes, so a ds64 of 0x7ffffff0 bytes runs far past its end.
    auto overlong = buildContainer ({ { "ds64", ds64.getMemoryBlock(), 0x7ffffff0 } }, "RF64", "WAVE");
    EXPECT_FALSE (walkOf (overlong).complete);
}

// A ds64 may claim any size up to the largest 63-bit number: the walk
// counts the container's end without overflowing and walks the chunks the
// file holds.
TEST (ChunkWalkerRules, ARf64SizeNearTheLargestNumberStillWalksTheFile)
{
    juce::MemoryOutputStream ds64;
    // Adding even the 8 bytes of the outer code and size to this value would leave the int64
    // range.
    ds64.writeInt64 (std::numeric_limits<juce::int64>::max());
    ds64.writeInt64 (8);
    ds64.writeInt64 (2);
    ds64.writeInt (0);

    auto file = buildContainer ({ { "ds64", ds64.getMemoryBlock() }, { "data", patternBytes (8, 1), 0xffffffffll } }, "RF64", "WAVE", false, 0xffffffffll);
    const auto result = walkOf (file);
    EXPECT_EQ (result.containerSize, std::numeric_limits<juce::int64>::max());
    ASSERT_EQ (result.chunks.size(), 1u);
    EXPECT_EQ (result.chunks[0].length, 8);
}
