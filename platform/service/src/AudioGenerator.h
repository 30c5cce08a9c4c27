#pragma once

#include "Catalogue.h"

#include <string>

namespace service
{

// Renders a catalogue sound as audio: a tone, a noise burst or a sweep with
// short fades. WAV files carry a broadcast-wave "bext" chunk (description,
// originator, date and time, coding history); FLAC files carry the same
// facts as Vorbis comments.
class AudioGenerator
{
public:
    struct Format
    {
        int sampleRate = 48000;
        int bitDepth = 24;
        int channels = 1;
    };

    static std::string wav (const Catalogue::Sound& sound, const Format& format);
    static std::string flac (const Catalogue::Sound& sound, const Format& format);

private:
    // Samples in [-1, 1], interleaved.
    static std::vector<float> render (const Catalogue::Sound& sound, const Format& format);
};

} // namespace service
