#pragma once

#include "PlaybackTestHelpers.h"

#include "library/formats/Mp3AudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// MP3 files made at test time: a known signal written as WAV, encoded by
// ffmpeg with its LAME encoder (which writes the LAME/Info tag with the
// encoder's delay and padding). The setup script installs ffmpeg; where it
// is missing the tests that need these files skip.
namespace mp3test
{
struct Encoding
{
    const char* name;
    int channels;
    int rate;
    juce::StringArray codecArgs; // ffmpeg options after the input
};

inline const char* missingEncoderMessage() { return "ffmpeg with the libmp3lame encoder is not installed (scripts/setup installs ffmpeg)"; }

inline bool encoderAvailable()
{
    static const bool available = []
    {
        juce::ChildProcess p;
        if (! p.start (juce::StringArray { "ffmpeg", "-hide_banner", "-encoders" }))
            return false;
        const auto text = p.readAllProcessOutput();
        return text.contains ("libmp3lame");
    }();
    return available;
}

// A signal whose every stretch differs from every other (a slow chirp with
// an amplitude ramp and a little noise), so that a read from the wrong
// place cannot pass for the right one.
inline juce::AudioBuffer<float> makeSignal (int channels, int frames, int rate)
{
    juce::AudioBuffer<float> b (channels, frames);
    juce::Random rng (1234);
    for (int c = 0; c < channels; ++c)
    {
        auto* d = b.getWritePointer (c);
        double phase = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            const double t = (double) i / rate;
            const double f = 220.0 + 60.0 * t + 110.0 * c;
            phase += juce::MathConstants<double>::twoPi * f / rate;
            const double env = 0.3 + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * t);
            d[i] = (float) (env * std::sin (phase) + 0.02 * (rng.nextDouble() - 0.5));
        }
    }
    return b;
}

// Encodes a WAV file into an MP3 file with the given ffmpeg options.
inline bool encode (const juce::File& wav, const juce::File& mp3, const juce::StringArray& codecArgs)
{
    mp3.deleteFile();
    juce::StringArray args { "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", wav.getFullPathName(), "-c:a", "libmp3lame" };
    args.addArray (codecArgs);
    args.add (mp3.getFullPathName());
    juce::ChildProcess p;
    if (! p.start (args))
        return false;
    p.readAllProcessOutput();
    return p.getExitCode() == 0 && mp3.getSize() > 0;
}

// Makes "<name>.mp3" in the folder from the signal of the given length.
inline juce::File makeMp3 (const juce::File& folder, const Encoding& e, int frames)
{
    const auto wav = folder.getChildFile (juce::String (e.name) + ".wav");
    const auto mp3 = folder.getChildFile (juce::String (e.name) + ".mp3");
    juce::WavAudioFormat format;
    if (! playbacktest::writeAudioFile (wav, format, makeSignal (e.channels, frames, e.rate), e.rate, 16) || ! encode (wav, mp3, e.codecArgs))
        return {};
    return mp3;
}

inline std::unique_ptr<juce::AudioFormatReader> openMp3 (const juce::File& file)
{
    formats::Mp3AudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
}

// Every sample of a reader, read front to back in blocks of the given size.
inline juce::AudioBuffer<float> decodeInOrder (juce::AudioFormatReader& reader, int blockSize = 4096)
{
    juce::AudioBuffer<float> all ((int) reader.numChannels, (int) reader.lengthInSamples);
    for (juce::int64 at = 0; at < reader.lengthInSamples; at += blockSize)
    {
        const int n = (int) juce::jmin<juce::int64> (blockSize, reader.lengthInSamples - at);
        reader.read (&all, (int) at, n, at, true, true);
    }
    return all;
}
} // namespace mp3test
