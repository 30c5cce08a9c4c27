#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// The open files of one loaded sound: one file, or the mono files of a
// multi-mono group (file k carries channel k), each with a reader and a
// staging buffer. Copies share the readers and buffers.
struct ReaderGroup
{
    static constexpr int stagingFrames = 8192;

    juce::Array<juce::File> filePaths;
    std::vector<std::shared_ptr<juce::AudioFormatReader>> readers;
    std::vector<std::shared_ptr<juce::AudioBuffer<float>>> buffers;
    std::vector<std::shared_ptr<juce::AudioSourceChannelInfo>> channelInfos;
    juce::Array<bool> selectedChannels;

    // The reader's channel count for one file, the number of files for a
    // group of two or more, 0 when empty.
    int getNumChannels() const;

    // The sample rate of the first reader, 0 when there is none.
    double getSampleRate() const;

    void clear();
};
