#include "library/formats/Mp3AudioFormat.h"

#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace formats
{
namespace
{
// What libmpg123 reads from: the reader's juce::InputStream behind a
// buffer of its own, so that the scan of every frame header at opening and
// the decoder's small reads and skips cost few calls on the stream.
class BufferedSource
{
public:
    explicit BufferedSource (juce::InputStream& s)
        : stream (s)
        , position (s.getPosition())
    {
    }

    static mpg123_ssize_t read (void* handle, void* buffer, size_t bytes)
    {
        auto& self = *static_cast<BufferedSource*> (handle);
        auto* out = static_cast<char*> (buffer);
        size_t done = 0;
        while (done < bytes)
        {
            if (self.position >= self.bufferStart && self.position < self.bufferStart + self.bufferFill)
            {
                const auto offset = (size_t) (self.position - self.bufferStart);
                const auto n = juce::jmin (bytes - done, (size_t) self.bufferFill - offset);
                std::memcpy (out + done, self.buffer.data() + offset, n);
                done += n;
                self.position += (juce::int64) n;
            }
            else if (! self.refill())
            {
                break;
            }
        }
        return (mpg123_ssize_t) done;
    }

    static off_t seek (void* handle, off_t offset, int whence)
    {
        auto& self = *static_cast<BufferedSource*> (handle);
        juce::int64 target = offset;
        if (whence == SEEK_CUR)
            target += self.position;
        else if (whence == SEEK_END)
        {
            const auto total = self.stream.getTotalLength();
            if (total < 0)
                return -1;
            target += total;
        }
        else if (whence != SEEK_SET)
            return -1;

        const auto total = self.stream.getTotalLength();
        if (target < 0 || (total >= 0 && target > total))
            return -1;
        self.position = target;
        return (off_t) target;
    }

private:
    bool refill()
    {
        if (stream.getPosition() != position && ! stream.setPosition (position))
            return false;
        bufferStart = position;
        bufferFill = juce::jmax (0, stream.read (buffer.data(), (int) buffer.size()));
        return bufferFill > 0;
    }

    juce::InputStream& stream;
    std::vector<char> buffer = std::vector<char> (65536);
    juce::int64 position = 0, bufferStart = 0;
    int bufferFill = 0;
};

struct HandleDeleter
{
    void operator() (mpg123_handle* h) const
    {
        mpg123_close (h);
        mpg123_delete (h);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// The frames before a seek target that are decoded and thrown away, so
// that the bit reservoir, the overlap of the transform and the synthesis
// filter hold what a decode from the start would have put there: as many
// frames as the largest reservoir (511 bytes in MPEG-1, 255 in MPEG-2 and
// 2.5) can reach back over when every frame has the least room for main
// data (the lowest bit rate, 32 or 8 kbit/s, less the header, a checksum
// and the side information), and two more.
long seekPreFrames (long rate, int channels)
{
    const bool mpeg1 = rate >= 32000;
    const double smallestFrameBytes = std::floor (mpeg1 ? 144.0 * 32000.0 / (double) rate : 72.0 * 8000.0 / (double) rate);
    const double sideInfoBytes = mpeg1 ? (channels == 1 ? 17.0 : 32.0) : (channels == 1 ? 9.0 : 17.0);
    const double mainDataBytes = juce::jmax (1.0, smallestFrameBytes - 4.0 - 2.0 - sideInfoBytes);
    const double reservoirBytes = mpeg1 ? 511.0 : 255.0;
    return (long) std::ceil (reservoirBytes / mainDataBytes) + 2;
}

class Mp3AudioFormatReader : public juce::AudioFormatReader
{
public:
    // firstFrame: the decoder's frame that is the sound's frame 0.
    Mp3AudioFormatReader (juce::InputStream* stream, std::unique_ptr<BufferedSource> bufferedSource, Handle h, long rate, int channels, juce::int64 firstFrame,
                          juce::int64 length)
        : juce::AudioFormatReader (stream, "MP3 file")
        , source (std::move (bufferedSource))
        , handle (std::move (h))
        , decoderOffset (firstFrame)
    {
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        interleaved.resize ((size_t) (blockFrames * channels));
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        if (startSampleInFile != decodePosition && ! seekTo (startSampleInFile))
        {
            clear (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
            return false;
        }

        const int channels = (int) numChannels;
        while (numSamples > 0)
        {
            const int wanted = juce::jmin (numSamples, blockFrames);
            size_t bytesDone = 0;
            const int result = mpg123_read (handle.get(), interleaved.data(), (size_t) wanted * (size_t) channels * sizeof (float), &bytesDone);
            const int framesDone = (int) (bytesDone / (sizeof (float) * (size_t) channels));

            for (int c = 0; c < numDestChannels; ++c)
            {
                if (destChannels[c] == nullptr)
                    continue;
                auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
                if (c < channels)
                {
                    const float* src = interleaved.data() + c;
                    for (int i = 0; i < framesDone; ++i)
                        dest[i] = src[i * channels];
                }
                else
                {
                    juce::FloatVectorOperations::clear (dest, framesDone);
                }
            }

            decodePosition += framesDone;
            startOffsetInDestBuffer += framesDone;
            numSamples -= framesDone;

            if (result == MPG123_NEW_FORMAT && framesDone == 0 && ! formatIsUnchanged())
                break;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
            if (framesDone == 0 && result == MPG123_OK)
                break;
        }

        if (numSamples > 0)
        {
            // The stream ended or failed before the length it was scanned
            // to: the rest reads as silence.
            clear (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
            decodePosition = -1;
        }
        return true;
    }

private:
    bool seekTo (juce::int64 position)
    {
        const auto reached = mpg123_seek (handle.get(), (off_t) (position + decoderOffset), SEEK_SET);
        decodePosition = reached >= 0 ? (juce::int64) reached - decoderOffset : -1;
        return decodePosition == position;
    }

    bool formatIsUnchanged()
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat (handle.get(), &rate, &channels, &encoding) == MPG123_OK && (double) rate == sampleRate && channels == (int) numChannels
               && encoding == MPG123_ENC_FLOAT_32;
    }

    static void clear (int* const* destChannels, int numDestChannels, int offset, int numSamples)
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[c]) + offset, numSamples);
    }

    static constexpr int blockFrames = 4608;

    std::unique_ptr<BufferedSource> source; // outlives the handle, which reads from it
    Handle handle;
    const juce::int64 decoderOffset;
    juce::int64 decodePosition = -1; // where the next decoded frame belongs; -1 before the first read

    std::vector<float> interleaved;
};

Handle newHandle()
{
    static std::once_flag once;
    std::call_once (once, [] { mpg123_init(); });

    int error = MPG123_OK;
    Handle h (mpg123_new (nullptr, &error));
    if (h == nullptr)
        return {};

    // Quiet, one stream per file (a second Info frame ends the sound rather
    // than starting another), float output in any rate and channel count.
    // The decoder's own gapless mode is off: it is given up altogether for
    // a file shorter than its tag says, so the reader cuts delay and
    // padding itself.
    mpg123_param (h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_FRANKENSTEIN, 0.0);
    mpg123_param (h.get(), MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_format_none (h.get());
    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);
    for (size_t i = 0; i < numRates; ++i)
        mpg123_format (h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (mpg123_replace_reader_handle (h.get(), BufferedSource::read, BufferedSource::seek, nullptr) != MPG123_OK)
        return {};
    return h;
}
} // namespace

Mp3AudioFormat::Mp3AudioFormat()
    : juce::AudioFormat ("MP3 file", ".mp3")
{
}

Mp3AudioFormat::~Mp3AudioFormat() = default;

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates()
{
    juce::Array<int> result;
    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);
    for (size_t i = 0; i < numRates; ++i)
        result.add ((int) rates[i]);
    return result;
}

juce::Array<int> Mp3AudioFormat::getPossibleBitDepths() { return { 32 }; }

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto fail = [&]() -> juce::AudioFormatReader*
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    };

    auto source = std::make_unique<BufferedSource> (*sourceStream);
    auto h = newHandle();
    if (h == nullptr || mpg123_open_handle (h.get(), source.get()) != MPG123_OK)
        return fail();

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat (h.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 || channels > 2)
        return fail();

    // From here on the decoder gives this one format (a stream that
    // changes channel count mid-way is converted; one that changes rate
    // ends there).
    mpg123_format_none (h.get());
    mpg123_format (h.get(), rate, channels, MPG123_ENC_FLOAT_32);
    mpg123_param (h.get(), MPG123_PREFRAMES, seekPreFrames (rate, channels), 0.0);

    // The LAME/Info tag of a layer III file: the encoder's delay and
    // padding, and the number of MPEG frames the whole file has.
    long delay = -1, padding = -1;
    mpg123_getstate (h.get(), MPG123_ENC_DELAY, &delay, nullptr);
    mpg123_getstate (h.get(), MPG123_ENC_PADDING, &padding, nullptr);
    mpg123_frameinfo2 info {};
    const bool tagged = mpg123_info2 (h.get(), &info) == MPG123_OK && info.layer == 3 && delay >= 0 && padding >= 0;
    const auto taggedFrames = tagged ? (juce::int64) mpg123_framelength (h.get()) : (juce::int64) -1;
    const auto samplesPerFrame = (juce::int64) mpg123_spf (h.get());

    // A scan of every frame header gives the length the file really holds
    // (a tag may promise more than a cut-off file has) and a complete seek
    // index.
    if (mpg123_scan (h.get()) != MPG123_OK)
        return fail();
    const auto decodable = (juce::int64) mpg123_length (h.get());
    if (decodable <= 0)
        return fail();

    juce::int64 first = 0, end = decodable;
    if (tagged)
    {
        // The decoder itself delays layer III by 529 frames; the sound
        // starts after that and the encoder's delay, and ends where the
        // padding (which counts the decoder's delay) begins, or where the
        // file ends if it was cut short of that.
        constexpr juce::int64 decoderDelay = 529;
        first = delay + decoderDelay;
        if (taggedFrames > 0 && samplesPerFrame > 0)
            end = juce::jmin (end, taggedFrames * samplesPerFrame - padding + decoderDelay);
    }
    if (end <= first)
        return fail();

    return new Mp3AudioFormatReader (sourceStream, std::move (source), std::move (h), rate, channels, first, end - first);
}
} // namespace formats
