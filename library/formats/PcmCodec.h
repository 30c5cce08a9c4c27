#pragma once

#include <juce_core/juce_core.h>

namespace formats
{
// Converts between the interleaved sample bytes of WAV and AIFF files and
// JUCE's reader/writer buffers: integer samples as left-justified 32-bit
// ints, floating-point samples as the bits of 32-bit floats.
class PcmCodec
{
public:
    enum class Encoding
    {
        unsigned8,
        signed8,
        signed16,
        signed24,
        signed32,
        float32,
        float64
    };

    static constexpr int bytesPerSample (Encoding encoding) noexcept
    {
        switch (encoding)
        {
            case Encoding::unsigned8:
            case Encoding::signed8:
                return 1;
            case Encoding::signed16:
                return 2;
            case Encoding::signed24:
                return 3;
            case Encoding::signed32:
            case Encoding::float32:
                return 4;
            case Encoding::float64:
                return 8;
        }

        return 0;
    }

    static bool isFloat (Encoding encoding) noexcept;

    // Decodes numFrames frames of frameStride bytes each (numFileChannels
    // samples at the start of every frame) into the destination channels;
    // null destinations are skipped, destinations beyond the file's channel
    // count are cleared.
    static void decode (const void* source, int numFrames, int numFileChannels, int frameStride, Encoding encoding, bool bigEndian, int* const* dest,
                        int numDest, int destOffset) noexcept;

    // Encodes numFrames frames into tightly packed interleaved bytes. The
    // source list may end early with a null pointer; missing channels are
    // written as silence.
    static void encode (const int* const* source, int numChannels, int numFrames, Encoding encoding, bool bigEndian, void* dest) noexcept;
};
} // namespace formats
