/*
 * Synthesises a catalogue sound and packs it as a complete WAV or FLAC file in memory. Both
 * formats start from the same interleaved float samples made by render and turn them into integers
 * with toInt. The WAV side assembles its chunks by hand from the put helpers, while the FLAC side
 * lets libFLAC write into a FlacSink through callbacks. Nothing is shared between calls, and the
 * same sound and format give the same samples.
 */
#include "AudioGenerator.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace service
{

namespace
{
// RIFF numbers are little-endian; shifting gives that order on any host. 0x1234 becomes the bytes
// 34 12.
void putU16 (std::string& out, uint32_t v)
{
    out += static_cast<char> (v & 0xFF);
    out += static_cast<char> ((v >> 8) & 0xFF);
}

void putU32 (std::string& out, uint32_t v)
{
    putU16 (out, v & 0xFFFF);
    putU16 (out, v >> 16);
}

// Cuts or zero-pads to exactly size bytes, so the fields after it keep their offsets. Text that
// fills the field has no terminator.
void putFixed (std::string& out, const std::string& text, size_t size)
{
    std::string field = text.substr (0, size);
    field.resize (size, '\0');
    out += field;
}

// The size field leaves out the pad byte that keeps the next chunk on an even offset: a body of 5
// bytes is recorded as 5 but takes 6.
void putChunk (std::string& out, const char* id, const std::string& body)
{
    out.append (id, 4);
    putU32 (out, static_cast<uint32_t> (body.size()));
    out += body;
    if (body.size() % 2 == 1)
        out += '\0';
}

int32_t toInt (float v, int bits)
{
    // Full scale is symmetric: at 16 bits 1.0 gives 32767 and -1.0 gives -32767, so -32768 does
    // not occur.
    const double maxValue = std::ldexp (1.0, bits - 1) - 1.0;
    return static_cast<int32_t> (std::lround (std::clamp (static_cast<double> (v), -1.0, 1.0) * maxValue));
}

// The write position is kept apart from the size because the encoder seeks back to rewrite its
// header once the audio is done.
struct FlacSink
{
    std::string data;
    size_t pos = 0;
};

FLAC__StreamEncoderWriteStatus flacWrite (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t, void* client)
{
    auto* sink = static_cast<FlacSink*> (client);
    // Grows only when a write passes the end; rewriting earlier bytes must not shorten the data.
    if (sink->pos + bytes > sink->data.size())
        sink->data.resize (sink->pos + bytes);
    std::memcpy (&sink->data[sink->pos], buffer, bytes);
    sink->pos += bytes;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus flacSeek (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client)
{
    auto* sink = static_cast<FlacSink*> (client);
    sink->pos = static_cast<size_t> (offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus flacTell (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<const FlacSink*> (client)->pos;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}
} // namespace

std::vector<float> AudioGenerator::render (const Catalogue::Sound& sound, const Format& f)
{
    // A fraction of a frame is dropped, and a duration shorter than one frame gives no samples at
    // all.
    const auto frames = static_cast<size_t> (sound.durationSeconds * f.sampleRate);
    std::vector<float> out (frames * static_cast<size_t> (f.channels));
    uint32_t noise = 0x9E3779B9u ^ static_cast<uint32_t> (sound.id.size() * 2654435761u);
    double phase = 0.0;
    const auto frameCount = static_cast<double> (frames);
    // Fades last 10 ms, 480 frames at 48000 Hz, but at most a quarter of the sound, so that
    // fade-in and fade-out never overlap.
    const double fade = std::min (0.01 * f.sampleRate, frameCount / 4.0);
    const double twoPi = 6.283185307179586;

    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / f.sampleRate;
        double v = 0.0;
        switch (sound.signal)
        {
            case Catalogue::Signal::tone:
                v = 0.5 * std::sin (twoPi * sound.frequency * t);
                break;
            case Catalogue::Signal::noiseBurst:
            {
                // Unsigned overflow wraps by definition, which this generator relies on.
                noise = noise * 1664525u + 1013904223u;
                // The upper 24 bits, 0 to 16777215, map to the range from -1 up to just below 1.
                const double white = (static_cast<double> (noise >> 8) / 8388608.0) - 1.0;
                // The decay is scaled to the duration, so the burst ends near e^-4, about 2% of
                // its starting level, whatever its length.
                v = 0.6 * white * std::exp (-4.0 * t / sound.durationSeconds);
                break;
            }
            case Catalogue::Signal::sweep:
            {
                // Exponential sweep from the sound's frequency up four octaves.
                const double k = std::log (16.0) / sound.durationSeconds;
                // ln 16 spread over the duration multiplies the frequency by 16: 100 Hz ends near
                // 1600 Hz.
                const double freq = sound.frequency * std::exp (k * t);
                // The phase is summed step by step because the frequency changes at every frame;
                // multiplying the current frequency by t would give the wrong pitch.
                phase += twoPi * freq / f.sampleRate;
                v = 0.5 * std::sin (phase);
                break;
            }
        }
        const auto at = static_cast<double> (i);
        double gain = 1.0;
        if (at < fade)
            gain = at / fade;
        if (frameCount - at < fade)
            gain = std::min (gain, (frameCount - at) / fade);
        // The second channel is quieter, so left and right can be told apart.
        for (int c = 0; c < f.channels; ++c)
            out[i * static_cast<size_t> (f.channels) + static_cast<size_t> (c)] = static_cast<float> (v * gain * (c == 0 ? 1.0 : 0.8));
    }
    return out;
}

std::string AudioGenerator::wav (const Catalogue::Sound& sound, const Format& f)
{
    const auto samples = render (sound, f);
    // Expects a bitDepth of 16 or 24; the header fields and the sample loop below agree for those
    // two.
    const int bytesPerSample = f.bitDepth / 8;

    std::string fmt;
    putU16 (fmt, 1);
    putU16 (fmt, static_cast<uint32_t> (f.channels));
    putU32 (fmt, static_cast<uint32_t> (f.sampleRate));
    // Bytes per second, then bytes per frame: 48000 Hz mono at 24 bits gives 144000 and 3.
    putU32 (fmt, static_cast<uint32_t> (f.sampleRate * f.channels * bytesPerSample));
    putU16 (fmt, static_cast<uint32_t> (f.channels * bytesPerSample));
    putU16 (fmt, static_cast<uint32_t> (f.bitDepth));

    // Broadcast-wave extension, version 1 layout (602 bytes before the coding history).
    std::string bext;
    // Order and widths are fixed by the format: 338 bytes of text, 8 of time reference, 2 of
    // version, 64 and 190 make 602.
    putFixed (bext, sound.description, 256);
    putFixed (bext, sound.artist, 32);
    putFixed (bext, sound.id, 32);
    putFixed (bext, "2024-05-17", 10);
    putFixed (bext, "10:30:00", 8);
    putU32 (bext, 0);
    putU32 (bext, 0);
    putU16 (bext, 1);
    bext.append (64, '\0'); // UMID
    bext.append (190, '\0'); // reserved
    bext += "A=PCM,F=" + std::to_string (f.sampleRate) + ",W=" + std::to_string (f.bitDepth) + ",M=" + (f.channels == 1 ? "mono" : "stereo")
            + ",T=orvanta-service\r\n";

    std::string data;
    data.reserve (samples.size() * static_cast<size_t> (bytesPerSample));
    for (float s : samples)
    {
        if (f.bitDepth == 16)
        {
            // The unsigned cast keeps the two's-complement bits, so -1 is stored as FF FF.
            putU16 (data, static_cast<uint16_t> (toInt (s, 16)));
        }
        else
        {
            const auto v = static_cast<uint32_t> (toInt (s, 24));
            data += static_cast<char> (v & 0xFF);
            data += static_cast<char> ((v >> 8) & 0xFF);
            data += static_cast<char> ((v >> 16) & 0xFF);
        }
    }

    std::string body = "WAVE";
    putChunk (body, "fmt ", fmt);
    putChunk (body, "bext", bext);
    putChunk (body, "data", data);

    std::string out = "RIFF";
    // Counts "WAVE" and the padded chunks, but not the 8 bytes of "RIFF" and this field.
    putU32 (out, static_cast<uint32_t> (body.size()));
    out += body;
    return out;
}

std::string AudioGenerator::flac (const Catalogue::Sound& sound, const Format& f)
{
    const auto samples = render (sound, f);
    const int bits = f.bitDepth == 16 ? 16 : 24;
    const auto frames = samples.size() / static_cast<size_t> (f.channels);

    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr)
        throw std::runtime_error ("FLAC encoder unavailable");

    // The settings must precede the init call; libFLAC refuses them afterwards.
    FLAC__stream_encoder_set_channels (encoder, static_cast<uint32_t> (f.channels));
    FLAC__stream_encoder_set_bits_per_sample (encoder, static_cast<uint32_t> (bits));
    FLAC__stream_encoder_set_sample_rate (encoder, static_cast<uint32_t> (f.sampleRate));
    FLAC__stream_encoder_set_compression_level (encoder, 3);
    FLAC__stream_encoder_set_total_samples_estimate (encoder, frames);

    FLAC__StreamMetadata* comments = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);
    auto addComment = [&] (const char* name, const std::string& value)
    {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        // The false means no copy: the entry's memory passes to comments and is freed with it.
        if (FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair (&entry, name, value.c_str()))
            FLAC__metadata_object_vorbiscomment_append_comment (comments, entry, false);
    };
    addComment ("TITLE", sound.description);
    addComment ("ARTIST", sound.artist);
    addComment ("ALBUM", sound.library);
    addComment ("GENRE", sound.category);
    addComment ("DESCRIPTION", sound.description);
    addComment ("ORIGINATOR_REFERENCE", sound.id);
    FLAC__StreamMetadata* metadata[] = { comments };
    // The encoder keeps a pointer to the block, so comments must outlive the encoding.
    FLAC__stream_encoder_set_metadata (encoder, metadata, 1);

    FlacSink sink;
    bool ok = FLAC__stream_encoder_init_stream (encoder, flacWrite, flacSeek, flacTell, nullptr, &sink) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;

    std::vector<FLAC__int32> block;
    const size_t blockFrames = 4096;
    for (size_t start = 0; ok && start < frames; start += blockFrames)
    {
        const size_t n = std::min (blockFrames, frames - start);
        block.resize (n * static_cast<size_t> (f.channels));
        // The index counts single samples, but the encoder is given frames per channel. 10000
        // frames go in as 4096, 4096 and 1808.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = toInt (samples[start * static_cast<size_t> (f.channels) + i], bits);
        ok = FLAC__stream_encoder_process_interleaved (encoder, block.data(), static_cast<uint32_t> (n));
    }
    // Finish comes first in the expression so that it also runs after a failure. It flushes the
    // last block and updates the header, so sink.data is complete only from here.
    ok = FLAC__stream_encoder_finish (encoder) && ok;
    FLAC__stream_encoder_delete (encoder);
    FLAC__metadata_object_delete (comments);
    // Thrown after both objects are released, so a failure leaks neither.
    if (! ok)
        throw std::runtime_error ("FLAC encoding failed");
    return sink.data;
}

} // namespace service
