#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Builds WAV and AIFF files byte by byte for the tests, independently of the
// program's own writers: any chunk order, any sizes, broken files too.
namespace chunktest
{
struct Chunk
{
    std::string code;
    juce::MemoryBlock body;
    juce::int64 lengthField = -1; // -1: the body's size
};

juce::MemoryBlock bytes (const std::string& text);
juce::MemoryBlock patternBytes (size_t size, juce::uint32 seed);

// "RIFF" (or outer) + size + form + chunks with little-endian (or
// big-endian) lengths and pad bytes. containerSize -1: computed.
juce::MemoryBlock buildContainer (const std::vector<Chunk>& chunks, const char* outer = "RIFF", const char* form = "WAVE", bool bigEndian = false,
                                  juce::int64 containerSize = -1);

// A "fmt " body: tag 1 (PCM) or 3 (float); extensible wraps the tag in
// WAVE_FORMAT_EXTENSIBLE with the mask.
juce::MemoryBlock formatBody (int tag, int channels, int rate, int bits, bool extensible = false, juce::uint32 mask = 0);

// An AIFF "COMM" body; aifcType non-null adds the AIFC compression type.
juce::MemoryBlock commonBody (int channels, juce::uint32 frames, int bits, double rate, const char* aifcType = nullptr);

// An "SSND" body: offset and block size 0, then the audio.
juce::MemoryBlock soundBody (const juce::MemoryBlock& audio);

juce::File writeFile (const juce::File& file, const juce::MemoryBlock& data);
juce::MemoryBlock readWholeFile (const juce::File& file);

struct ParsedChunk
{
    std::string code;
    juce::int64 offset = 0; // of the header
    juce::int64 length = 0; // the length field
    juce::MemoryBlock body; // as many bytes as the length field says (or are left)
};

// The top-level chunks of a file, read with the given byte order of lengths.
std::vector<ParsedChunk> parseChunks (const juce::MemoryBlock& file, bool bigEndian = false);
std::vector<std::string> codesOf (const std::vector<ParsedChunk>& chunks);
const ParsedChunk* findChunk (const std::vector<ParsedChunk>& chunks, const std::string& code, int occurrence = 0);

juce::uint32 readLE32 (const juce::MemoryBlock& data, size_t offset);
juce::uint32 readBE32 (const juce::MemoryBlock& data, size_t offset);
} // namespace chunktest
