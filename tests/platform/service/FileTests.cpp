// Artwork and audio files: types, lengths, content and byte ranges.

#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <gtest/gtest.h>

using namespace service::test;
using service::Json;

namespace
{
// Reads four bytes starting at `at` as a little-endian number: the bytes 24 08 00 00 give 0x0824,
// or 2084. Each byte passes through unsigned char first, because a plain char of 0x80 or more may
// be negative and would smear ones over the higher bytes. Nothing checks the length here, so the
// caller must know that `at + 3` lies inside the string.
uint32_t u32 (const std::string& s, size_t at)
{
    return static_cast<uint32_t> (static_cast<unsigned char> (s[at])) | static_cast<uint32_t> (static_cast<unsigned char> (s[at + 1])) << 8
           | static_cast<uint32_t> (static_cast<unsigned char> (s[at + 2])) << 16 | static_cast<uint32_t> (static_cast<unsigned char> (s[at + 3])) << 24;
}

// Each test gets a fixture of its own and with it a fresh service process. The order of the
// members matters: `ada` is built from `service`, so `service` has to be declared first.
class FileTest : public ::testing::Test
{
protected:
    ServiceProcess service;
    SignedIn ada { service, "ada" };

    // Returns the first hit of a one-item search; the tests pass an empty query when any sound
    // will do. The status check is an EXPECT because gtest's ASSERT macros only work in functions
    // that return void.
    Json firstSound (const std::string& query)
    {
        const auto reply = ada.post ("/v2/orvanta/search", { { "Query", query }, { "PageSize", "1" } });
        EXPECT_EQ (reply.status, 200);
        return reply.json()["sounds"][0];
    }
};
} // namespace

TEST_F (FileTest, ArtworkIsPng)
{
    const auto sound = firstSound ("");
    const auto reply = HttpsClient::get (sound["artworkUrl"].get<std::string>());
    ASSERT_EQ (reply.status, 200);
    EXPECT_EQ (reply.header ("content-type"), "image/png");
    EXPECT_EQ (reply.header ("content-length"), std::to_string (reply.body.size()));
    // The eight-byte PNG signature. The hex escape stops at the P, which is no hex digit.
    EXPECT_EQ (reply.body.substr (0, 8), std::string ("\x89PNG\r\n\x1a\n", 8));

    const auto icon = HttpsClient::get (service.url ("/files/artwork/lib-foley-icon.png"));
    EXPECT_EQ (icon.status, 200);
    EXPECT_EQ (HttpsClient::get (service.url ("/files/artwork/lib-nothing.png")).status, 404);
}

TEST_F (FileTest, DownloadIsBroadcastWave)
{
    const auto sound = firstSound ("");
    const auto reply = HttpsClient::get (sound["downloadUrl"].get<std::string>());
    ASSERT_EQ (reply.status, 200);
    EXPECT_EQ (reply.header ("content-type"), "audio/wav");
    EXPECT_EQ (reply.header ("content-length"), std::to_string (reply.body.size()));
    const auto& b = reply.body;
    // Stops the test here on a short body, since the header checks below read fixed offsets
    // without testing the length.
    ASSERT_GT (b.size(), 700u);
    EXPECT_EQ (b.substr (0, 4), "RIFF");
    // The RIFF size leaves out the tag and the size field themselves, so a file of 1000 bytes
    // stores 992.
    EXPECT_EQ (u32 (b, 4), b.size() - 8);
    EXPECT_EQ (b.substr (8, 4), "WAVE");

    // Walk the chunks: fmt with the advertised format, bext with the description, data.
    bool sawBext = false, sawData = false;
    // Starts behind "RIFF", the size and "WAVE" (4 + 4 + 4 bytes) and goes on only while a whole
    // eight-byte chunk header is left to read.
    for (size_t pos = 12; pos + 8 <= b.size();)
    {
        const auto id = b.substr (pos, 4);
        const auto size = u32 (b, pos + 4);
        if (id == "fmt ")
        {
            // The chunk's content starts at pos + 8 with a two-byte format tag, which puts the
            // channel count at pos + 10 and the sample rate at pos + 12. The low byte is enough
            // for channel counts below 256.
            EXPECT_EQ (static_cast<int> (static_cast<unsigned char> (b[pos + 10])), sound["channelNumber"].get<int>());
            EXPECT_EQ (static_cast<int> (u32 (b, pos + 12)), sound["sampleRate"].get<int>());
        }
        if (id == "bext")
        {
            sawBext = true;
            // Compares only as many bytes as the description has, so whatever fills the rest of
            // the fixed-width field does not matter.
            EXPECT_EQ (b.compare (pos + 8, sound["description"].get<std::string>().size(), sound["description"].get<std::string>()), 0);
        }
        if (id == "data")
        {
            sawData = true;
            // Bytes divided by bytes per frame: with 2 channels of 24 bits a frame takes 6 bytes,
            // so 288000 bytes are 48000 frames, one second at 48000 Hz. The 8.0 keeps the division
            // in floating point.
            const double frames = size / (sound["channelNumber"].get<int>() * sound["bitDepth"].get<int>() / 8.0);
            EXPECT_NEAR (frames / sound["sampleRate"].get<int>(), sound["durationSeconds"].get<double>(), 0.01);
        }
        // Chunks start at even offsets, and the padding byte is not counted in the size: a chunk
        // of 5 bytes moves the position on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    // The checks inside the loop run only for chunks that are there, so a missing one would go
    // unnoticed without these flags.
    EXPECT_TRUE (sawBext);
    EXPECT_TRUE (sawData);
}

TEST_F (FileTest, PreviewsComeAsWavAndFlac)
{
    const auto flac = HttpsClient::get (service.url ("/files/preview/snd-foley-steps-002.flac"));
    ASSERT_EQ (flac.status, 200);
    EXPECT_EQ (flac.header ("content-type"), "audio/flac");
    EXPECT_EQ (flac.body.substr (0, 4), "fLaC");
    const auto wav = HttpsClient::get (service.url ("/files/preview/snd-foley-steps-001.wav"));
    ASSERT_EQ (wav.status, 200);
    EXPECT_EQ (wav.body.substr (0, 4), "RIFF");
}

TEST_F (FileTest, RangesAreServed)
{
    const auto url = service.url ("/files/download/snd-air-nature-003.wav");
    // The full download is the yardstick: each partial reply below must equal the matching slice
    // of it.
    const auto whole = HttpsClient::get (url);
    ASSERT_EQ (whole.status, 200);
    EXPECT_EQ (whole.header ("accept-ranges"), "bytes");
    const auto size = whole.body.size();

    struct Case
    {
        std::string range;
        size_t from, length;
    };
    // The three forms of a byte range: both ends given (inclusive, so 0-99 is 100 bytes), open to
    // the end of the file, and the last n bytes.
    const std::vector<Case> cases = { { "bytes=0-99", 0, 100 }, { "bytes=100-", 100, size - 100 }, { "bytes=-10", size - 10, 10 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.range);
        const auto part = HttpsClient::get (url, { { "Range", c.range } });
        ASSERT_EQ (part.status, 206);
        EXPECT_EQ (part.body, whole.body.substr (c.from, c.length));
        EXPECT_EQ (part.header ("content-length"), std::to_string (c.length));
        // The header names the last byte, not the one after it: the first 100 bytes of a 5000-byte
        // file read "bytes 0-99/5000".
        EXPECT_EQ (part.header ("content-range"),
                   "bytes " + std::to_string (c.from) + "-" + std::to_string (c.from + c.length - 1) + "/" + std::to_string (size));
    }
    // Starts ten bytes past the end, so no byte can satisfy the range; the reply then gives just
    // the total size, with a star in place of the range.
    const auto outside = HttpsClient::get (url, { { "Range", "bytes=" + std::to_string (size + 10) + "-" } });
    EXPECT_EQ (outside.status, 416);
    EXPECT_EQ (outside.json().value ("code", 0), 1) << outside.body;
    EXPECT_EQ (outside.header ("content-range"), "bytes */" + std::to_string (size));
}

TEST_F (FileTest, OnlyCatalogueFilesAreServed)
{
    // An unknown sound, a known sound with an extension that is not offered, and several spellings
    // of a path that climbs out of its folder.
    for (const char* path : { "/files/preview/snd-none-001.wav", "/files/download/snd-foley-steps-001.mp3", "/files/download/..%2F..%2Fetc%2Fpasswd.wav",
                              "/files/preview/%2e%2e/state.json", "/files/artwork/..%2Fstate.png", "/files/download/snd-foley-steps-001.wav/../../x" })
    {
        SCOPED_TRACE (path);
        const auto reply = HttpsClient::get (service.url (path));
        EXPECT_EQ (reply.status, 404);
        // The default "" makes the check fail when the reply has no status field, so a bare 404 is
        // not enough.
        EXPECT_EQ (reply.json().value ("status", ""), "error");
    }
}
