/*
 * Draws a square picture into an RGB buffer and encodes it with libpng into a string in memory.
 * artwork takes both colours from the hash of the name, fills the pixels and hands them over row
 * by row; libpng passes the encoded bytes back through pngWrite.
 */
#include "PngGenerator.h"

#include "CollectionHash.h"

#include <png.h>

#include <stdexcept>
#include <vector>

namespace service
{

namespace
{
// The io pointer is the string given to png_set_write_fn, which must outlive the writing.
void pngWrite (png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*> (png_get_io_ptr (png));
    out->append (reinterpret_cast<const char*> (data), length);
}

// A string needs no flushing, but given a null function libpng would use its default, which treats
// the io pointer as a FILE.
void pngFlush (png_structp) {}
} // namespace

std::string PngGenerator::artwork (const std::string& name, int size)
{
    const auto h = static_cast<uint32_t> (CollectionHash::hashText (name));
    // A hash ending in 0x336699 gives the start colour 153, 102, 51 and the end colour 102, 153,
    // 179.
    const int r0 = static_cast<int> (h & 0xFF), g0 = static_cast<int> ((h >> 8) & 0xFF), b0 = static_cast<int> ((h >> 16) & 0xFF);
    const int r1 = 255 - r0, g1 = 255 - g0, b1 = (b0 + 128) % 256;

    std::vector<unsigned char> pixels (static_cast<size_t> (size * size * 3));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // t runs from 0 at the top left to 255 at the bottom right: at size 64 the last pixel
            // gives 126 * 255 / 126. Size 1 would divide by zero, hence the 1.
            const int t = (x + y) * 255 / (2 * size - 2 > 0 ? 2 * size - 2 : 1);
            // At size 64 the band covers |x - y| below 8; under size 8 the width is 0 and no band
            // is drawn.
            const bool band = std::abs (x - y) < size / 8;
            auto* p = &pixels[static_cast<size_t> ((y * size + x) * 3)];
            p[0] = static_cast<unsigned char> (band ? 240 : (r0 * (255 - t) + r1 * t) / 255);
            p[1] = static_cast<unsigned char> (band ? 240 : (g0 * (255 - t) + g1 * t) / 255);
            p[2] = static_cast<unsigned char> (band ? 240 : (b0 * (255 - t) + b1 * t) / 255);
        }

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        throw std::runtime_error ("PNG writer unavailable");
    png_infop info = png_create_info_struct (png);
    std::string out;
    // libpng reports errors by jumping back here, where setjmp then returns non-zero. The jump
    // runs no destructors, so objects that own memory are created before this line.
    if (info == nullptr || setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        throw std::runtime_error ("PNG encoding failed");
    }
    png_set_write_fn (png, &out, pngWrite, pngFlush);
    png_set_IHDR (png, info, static_cast<png_uint_32> (size), static_cast<png_uint_32> (size), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    for (int y = 0; y < size; ++y)
        png_write_row (png, &pixels[static_cast<size_t> (y * size * 3)]);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out;
}

} // namespace service
