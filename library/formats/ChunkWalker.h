#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace formats
{
// Walks the top-level chunks of a RIFF/RF64 ("WAVE") or FORM ("AIFF",
// "AIFC") file, reading only the chunk headers. It goes on to the end of the
// file, past zero-length chunks and past a container size that is too small,
// so that every chunk of the file is seen. Nothing is allocated for chunk
// bodies; the list of chunks is bounded.
class ChunkWalker
{
public:
    enum class Container
    {
        none,
        riff,
        rf64,
        aiff,
        aifc
    };

    struct Chunk
    {
        int id = 0; // the code bytes read little-endian
        juce::int64 headerOffset = 0;
        juce::int64 bodyOffset = 0;
        juce::int64 length = 0; // the length field (for RF64 resolved through "ds64")
        juce::int64 available = 0; // body bytes present in the file (below `length` when truncated)
    };

    struct Result
    {
        Container container = Container::none;
        juce::int64 fileLength = 0;
        juce::int64 containerSize = 0; // RIFF/FORM size field (RF64: the "ds64" RIFF size)
        std::vector<Chunk> chunks; // every top-level chunk in file order, "ds64" left out

        // RF64 only: the "ds64" fields.
        juce::int64 ds64DataSize = -1;
        juce::int64 ds64SampleCount = -1;

        // True when every chunk header and body lies inside the file and the
        // walk reached the file's end; else `problem` says what stopped it.
        bool complete = false;
        juce::String problem;

        bool isWave() const noexcept { return container == Container::riff || container == Container::rf64; }
        bool isAiff() const noexcept { return container == Container::aiff || container == Container::aifc; }

        const Chunk* findFirst (int code) const noexcept;
        int countOf (int code) const noexcept;
    };

    // More chunks than this make the walk stop (a file of nothing but
    // zero-length chunk headers must not cost more memory than its size).
    static constexpr size_t maxChunks = 65536;

    // Walks the stream from position 0. The stream's position is left
    // anywhere.
    static Result walk (juce::InputStream& input);
};
} // namespace formats
