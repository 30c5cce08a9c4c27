/*
 * Converts sample bytes to and from 32-bit buffer values. decode() handles a tightly packed stereo
 * file in one pass and other layouts channel by channel; in both cases withLayout() turns the
 * run-time encoding and byte order into template arguments, so that the choice is made once
 * outside the loop and decodeOne() holds only the work for one sample. encode() goes channel by
 * channel and lets encodeOne() choose the encoding for each sample. Nothing is kept between calls.
 */
#include "library/formats/PcmCodec.h"

#include <cstring>
#include <type_traits>

namespace formats
{
namespace
{
// Writes the low numBytes bytes of value and drops the rest. With 3 bytes, 0x123456 becomes 12 34
// 56 in big-endian order and 56 34 12 in little-endian order.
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

// Gives the bit pattern, not the converted number: 1.0f becomes 0x3f800000. Copying the bytes
// avoids the aliasing rules that a pointer cast would break.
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

// The result sits in the low bytes with zeros above it, so callers must shift it to bring the sign
// bit to the top. p may have any alignment: the 2 and 4 byte cases copy with memcpy, and 3 bytes
// are put together one at a time.
template <int numBytes, bool bigEndian>
inline juce::uint32 loadFixed (const juce::uint8* p) noexcept
{
    if constexpr (numBytes == 2)
    {
        juce::uint16 v;
        std::memcpy (&v, p, sizeof (v));
        return bigEndian ? juce::ByteOrder::swapIfLittleEndian (v) : juce::ByteOrder::swapIfBigEndian (v);
    }
    else if constexpr (numBytes == 4)
    {
        juce::uint32 v;
        std::memcpy (&v, p, sizeof (v));
        return bigEndian ? juce::ByteOrder::swapIfLittleEndian (v) : juce::ByteOrder::swapIfBigEndian (v);
    }
    else
    {
        juce::uint32 value = 0;

        if constexpr (bigEndian)
            for (int i = 0; i < numBytes; ++i)
                value = (value << 8) | p[i];
        else
            for (int i = numBytes; --i >= 0;)
                value = (value << 8) | p[i];

        return value;
    }
}

// Integer samples are shifted until their sign bit is bit 31, which makes sign extension
// unnecessary: 16-bit 0x8000 becomes 0x80000000, the lowest int. The shifts are done on unsigned
// values, since shifting into the sign bit of an int is not portable.
template <PcmCodec::Encoding encoding, bool bigEndian>
inline int decodeOne (const juce::uint8* p) noexcept
{
    using E = PcmCodec::Encoding;

    // Unsigned samples have their midpoint at 0x80; flipping the top bit moves it to zero. So 0x80
    // gives 0, 0x00 gives 0x80000000 and 0xff gives 0x7f000000.
    if constexpr (encoding == E::unsigned8)
        return (int) (((juce::uint32) p[0] ^ 0x80u) << 24);
    else if constexpr (encoding == E::signed8)
        return (int) ((juce::uint32) p[0] << 24);
    else if constexpr (encoding == E::signed16)
        return (int) (loadFixed<2, bigEndian> (p) << 16);
    else if constexpr (encoding == E::signed24)
        return (int) (loadFixed<3, bigEndian> (p) << 8);
    else if constexpr (encoding == E::signed32 || encoding == E::float32)
        return (int) loadFixed<4, bigEndian> (p);
    else
    {
        // The half with the sign and exponent comes first in big-endian data and last in
        // little-endian data.
        juce::uint64 bits = bigEndian ? ((juce::uint64) loadFixed<4, true> (p) << 32) | loadFixed<4, true> (p + 4)
                                      : ((juce::uint64) loadFixed<4, false> (p + 4) << 32) | loadFixed<4, false> (p);
        double d;
        std::memcpy (&d, &bits, sizeof (d));
        // The buffers hold 32-bit floats, so the double is rounded to float precision here.
        return floatBits ((float) d);
    }
}

// One channel's samples, the encoding fixed at compile time so that the loop
// holds nothing but the loads; for a mono file the stride is fixed too.
template <PcmCodec::Encoding encoding, bool bigEndian, size_t fixedStride = 0>
void decodeChannel (const juce::uint8* in, int numFrames, size_t frameStride, int* out) noexcept
{
    // A fixedStride of 0 means that the step is known only at run time.
    const size_t stride = fixedStride != 0 ? fixedStride : frameStride;

    for (int i = 0; i < numFrames; ++i)
        out[i] = decodeOne<encoding, bigEndian> (in + (size_t) i * stride);
}

template <PcmCodec::Encoding encoding, bool bigEndian>
void decodeChannelAnyStride (const juce::uint8* in, int numFrames, size_t frameStride, int* out) noexcept
{
    constexpr auto sampleBytes = (size_t) PcmCodec::bytesPerSample (encoding);

    // Samples lie back to back when the stride equals the sample size, as in 16-bit mono with a
    // stride of 2; 16-bit stereo has a stride of 4 and takes the general loop.
    if (frameStride == sampleBytes)
        decodeChannel<encoding, bigEndian, sampleBytes> (in, numFrames, frameStride, out);
    else
        decodeChannel<encoding, bigEndian> (in, numFrames, frameStride, out);
}

// Both channels of a stereo file in one pass over its frames.
template <PcmCodec::Encoding encoding, bool bigEndian>
void decodePair (const juce::uint8* in, int numFrames, int* left, int* right) noexcept
{
    constexpr auto sampleBytes = (size_t) PcmCodec::bytesPerSample (encoding);

    for (int i = 0; i < numFrames; ++i)
    {
        // Assumes frames of exactly two samples with nothing between them; decode() checks this
        // before it comes here.
        const auto* frame = in + (size_t) i * 2 * sampleBytes;
        left[i] = decodeOne<encoding, bigEndian> (frame);
        right[i] = decodeOne<encoding, bigEndian> (frame + sampleBytes);
    }
}

// Calls fn with the encoding and byte order as compile-time constants.
template <typename Fn>
void withLayout (PcmCodec::Encoding encoding, bool bigEndian, Fn&& fn) noexcept
{
    using E = PcmCodec::Encoding;

    // The constants are passed as empty objects whose types carry the values, so a generic fn can
    // read them with decltype (e)::value. Every callable is compiled for all 14 combinations of
    // encoding and byte order.
    auto withOrder = [&] (auto encodingConstant)
    {
        if (bigEndian)
            fn (encodingConstant, std::true_type {});
        else
            fn (encodingConstant, std::false_type {});
    };

    // There is no default case: a new Encoding needs a case here, or fn is not called and the
    // destination stays unwritten.
    switch (encoding)
    {
        case E::unsigned8:
            withOrder (std::integral_constant<E, E::unsigned8> {});
            break;
        case E::signed8:
            withOrder (std::integral_constant<E, E::signed8> {});
            break;
        case E::signed16:
            withOrder (std::integral_constant<E, E::signed16> {});
            break;
        case E::signed24:
            withOrder (std::integral_constant<E, E::signed24> {});
            break;
        case E::signed32:
            withOrder (std::integral_constant<E, E::signed32> {});
            break;
        case E::float32:
            withOrder (std::integral_constant<E, E::float32> {});
            break;
        case E::float64:
            withOrder (std::integral_constant<E, E::float64> {});
            break;
    }
}

// The reverse of decodeOne(). Integer encodings keep the top bytes and cut off the rest without
// rounding or dither: 0x12345678 is stored as 0x1234 in 16 bits. For the float encodings value
// holds the bits of a float.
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
            // Every float fits a double exactly, so this widening loses nothing.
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

bool PcmCodec::isFloat (Encoding encoding) noexcept { return encoding == Encoding::float32 || encoding == Encoding::float64; }

void PcmCodec::decode (const void* source, int numFrames, int numFileChannels, int frameStride, Encoding encoding, bool bigEndian, int* const* dest,
                       int numDest, int destOffset) noexcept
{
    auto* bytes = static_cast<const juce::uint8*> (source);
    auto sampleBytes = bytesPerSample (encoding);
    int firstChannel = 0;

    // numDest is tested before dest[0] and dest[1] are read. The stride must leave no padding, for
    // example 6 bytes for 24-bit stereo; otherwise, or if either destination is null, the loop
    // below does the work.
    if (numFileChannels == 2 && numDest >= 2 && dest[0] != nullptr && dest[1] != nullptr && frameStride == 2 * sampleBytes)
    {
        withLayout (encoding, bigEndian,
                    [&] (auto e, auto order)
                    { decodePair<decltype (e)::value, decltype (order)::value> (bytes, numFrames, dest[0] + destOffset, dest[1] + destOffset); });
        // Both file channels are done, so the loop only has destinations beyond them left, which
        // it clears.
        firstChannel = 2;
    }

    for (int ch = firstChannel; ch < numDest; ++ch)
    {
        auto* out = dest[ch];

        if (out == nullptr)
            continue;

        out += destOffset;

        if (ch >= numFileChannels)
        {
            // All-zero bytes are silence for both kinds of buffer, as they are also the bits of
            // 0.0f.
            std::memset (out, 0, sizeof (int) * (size_t) numFrames);
            continue;
        }

        // Points at this channel's sample in the first frame, for example byte 3 for the second
        // channel of a 24-bit file.
        auto* in = bytes + ch * sampleBytes;

        withLayout (encoding, bigEndian,
                    [&] (auto e, auto order)
                    { decodeChannelAnyStride<decltype (e)::value, decltype (order)::value> (in, numFrames, (size_t) frameStride, out); });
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

        // Entries after the first null are not read, because the list may end there. A null list
        // makes every channel silent.
        if (! sourceEnded && source != nullptr)
        {
            in = source[ch];
            sourceEnded = (in == nullptr);
        }

        auto* out = bytes + ch * sampleBytes;

        // Missing channels go through encodeOne() too, because silence is not always zero bytes:
        // unsigned8 stores it as 0x80. The size_t casts keep the offset from overflowing an int on
        // long blocks.
        for (int i = 0; i < numFrames; ++i)
            encodeOne (out + (size_t) i * (size_t) frameBytes, in != nullptr ? in[i] : 0, encoding, bigEndian);
    }
}
} // namespace formats
