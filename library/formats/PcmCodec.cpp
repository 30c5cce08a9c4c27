#include "library/formats/PcmCodec.h"

#include <cstring>

namespace formats
{
namespace
{
inline juce::uint32 load (const juce::uint8* p, int numBytes, bool bigEndian) noexcept
{
    juce::uint32 value = 0;

    if (bigEndian)
        for (int i = 0; i < numBytes; ++i)
            value = (value << 8) | p[i];
    else
        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | p[i];

    return value;
}

inline void store (juce::uint8* p, juce::uint32 value, int numBytes, bool bigEndian) noexcept
{
    if (bigEndian)
        for (int i = numBytes; --i >= 0;)
        {
            p[i] = (juce::uint8) value;
            value >>= 8;
        }
    else
        for (int i = 0; i < numBytes; ++i)
        {
            p[i] = (juce::uint8) value;
            value >>= 8;
        }
}

inline int floatBits (float f) noexcept
{
    int bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits;
}

inline float bitsToFloat (int bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

inline int decodeOne (const juce::uint8* p, PcmCodec::Encoding encoding, bool bigEndian) noexcept
{
    using E = PcmCodec::Encoding;

    switch (encoding)
    {
        case E::unsigned8:
            return (int) (((juce::uint32) p[0] ^ 0x80u) << 24);
        case E::signed8:
            return (int) ((juce::uint32) p[0] << 24);
        case E::signed16:
            return (int) (load (p, 2, bigEndian) << 16);
        case E::signed24:
            return (int) (load (p, 3, bigEndian) << 8);
        case E::signed32:
            return (int) load (p, 4, bigEndian);
        case E::float32:
            return (int) load (p, 4, bigEndian);
        case E::float64:
        {
            juce::uint64 bits = bigEndian ? ((juce::uint64) load (p, 4, true) << 32) | load (p + 4, 4, true)
                                          : ((juce::uint64) load (p + 4, 4, false) << 32) | load (p, 4, false);
            double d;
            std::memcpy (&d, &bits, sizeof (d));
            return floatBits ((float) d);
        }
    }

    return 0;
}

inline void encodeOne (juce::uint8* p, int value, PcmCodec::Encoding encoding, bool bigEndian) noexcept
{
    using E = PcmCodec::Encoding;
    auto u = (juce::uint32) value;

    switch (encoding)
    {
        case E::unsigned8:
            p[0] = (juce::uint8) ((u >> 24) ^ 0x80u);
            break;
        case E::signed8:
            p[0] = (juce::uint8) (u >> 24);
            break;
        case E::signed16:
            store (p, u >> 16, 2, bigEndian);
            break;
        case E::signed24:
            store (p, u >> 8, 3, bigEndian);
            break;
        case E::signed32:
        case E::float32:
            store (p, u, 4, bigEndian);
            break;
        case E::float64:
        {
            double d = (double) bitsToFloat (value);
            juce::uint64 bits;
            std::memcpy (&bits, &d, sizeof (bits));

            if (bigEndian)
            {
                store (p, (juce::uint32) (bits >> 32), 4, true);
                store (p + 4, (juce::uint32) bits, 4, true);
            }
            else
            {
                store (p, (juce::uint32) bits, 4, false);
                store (p + 4, (juce::uint32) (bits >> 32), 4, false);
            }
            break;
        }
    }
}
} // namespace

int PcmCodec::bytesPerSample (Encoding encoding) noexcept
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

bool PcmCodec::isFloat (Encoding encoding) noexcept { return encoding == Encoding::float32 || encoding == Encoding::float64; }

void PcmCodec::decode (const void* source, int numFrames, int numFileChannels, int frameStride, Encoding encoding, bool bigEndian, int* const* dest,
                       int numDest, int destOffset) noexcept
{
    auto* bytes = static_cast<const juce::uint8*> (source);
    auto sampleBytes = bytesPerSample (encoding);

    for (int ch = 0; ch < numDest; ++ch)
    {
        auto* out = dest[ch];

        if (out == nullptr)
            continue;

        out += destOffset;

        if (ch >= numFileChannels)
        {
            std::memset (out, 0, sizeof (int) * (size_t) numFrames);
            continue;
        }

        auto* in = bytes + ch * sampleBytes;

        for (int i = 0; i < numFrames; ++i)
            out[i] = decodeOne (in + (size_t) i * (size_t) frameStride, encoding, bigEndian);
    }
}

void PcmCodec::encode (const int* const* source, int numChannels, int numFrames, Encoding encoding, bool bigEndian, void* dest) noexcept
{
    auto* bytes = static_cast<juce::uint8*> (dest);
    auto sampleBytes = bytesPerSample (encoding);
    auto frameBytes = sampleBytes * numChannels;
    bool sourceEnded = false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const int* in = nullptr;

        if (! sourceEnded && source != nullptr)
        {
            in = source[ch];
            sourceEnded = (in == nullptr);
        }

        auto* out = bytes + ch * sampleBytes;

        for (int i = 0; i < numFrames; ++i)
            encodeOne (out + (size_t) i * (size_t) frameBytes, in != nullptr ? in[i] : 0, encoding, bigEndian);
    }
}
} // namespace formats
