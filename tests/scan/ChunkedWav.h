#pragma once

// A short silent WAV file (mono, 16-bit, 48 kHz) written byte by byte with
// the given chunks between its format and its audio, so that a test can put
// into a chunk what no writer would: raw bytes, any size.

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace orvanta::test
{
inline bool writeChunkedWav (const juce::File& file, const std::vector<std::pair<std::string, std::string>>& chunks)
{
    juce::MemoryOutputStream body;
    const auto chunk = [&body] (const std::string& code, const void* data, size_t size)
    {
        body.write (code.data(), 4);
        body.writeInt ((int) size);
        body.write (data, size);
        if (size % 2 != 0)
            body.writeByte (0);
    };

    juce::MemoryOutputStream format;
    format.writeShort (1); // PCM
    format.writeShort (1);
    format.writeInt (48000);
    format.writeInt (48000 * 2);
    format.writeShort (2);
    format.writeShort (16);
    const std::vector<char> silence (960, 0);

    body.write ("WAVE", 4);
    chunk ("fmt ", format.getData(), format.getDataSize());
    for (const auto& [code, data] : chunks)
        chunk (code, data.data(), data.size());
    chunk ("data", silence.data(), silence.size());

    juce::MemoryOutputStream whole;
    whole.write ("RIFF", 4);
    whole.writeInt ((int) body.getDataSize());
    whole << body.getMemoryBlock();
    return file.replaceWithData (whole.getData(), whole.getDataSize());
}

} // namespace orvanta::test
