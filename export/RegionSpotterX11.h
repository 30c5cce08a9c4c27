#pragma once

#include "export/RegionSpotter.h"

// Sends Pro Tools its spot request: the XML request text below, NUL
// included, as a window data message (platform/windowmsg) with the data
// word 0x584D4C52 ("RLMX" read little-endian) to the window of class
// "ptOpenWindowClass" titled "ptOpenWindow", and waits for the answer.
class RegionSpotterX11 : public RegionSpotter
{
public:
    // The file is the exported file's full path (UTF-8); not copied.
    RegionSpotterX11 (const char* file, std::int32_t startSample, std::int32_t endSample);

    int spotRegion (std::int16_t trackOffset, std::int32_t sampleLocation, std::int16_t stream, const std::string& name) override;

    // The request text, without its terminating NUL.
    std::string buildRequest (std::int16_t trackOffset, std::int32_t sampleLocation, std::int16_t stream, const std::string& name) const;

    // The text as XML character data that any parser reads back: each of
    // & < > " ' as its entity, tab, line feed and carriage return as
    // character references, and every invalid UTF-8 sequence and every
    // character XML cannot hold as U+FFFD. The request therefore stays
    // well-formed, and fifteen lines long, for any path and name.
    static std::string escapeXml (const std::string& text);
    static constexpr std::uint32_t replacementCharacter = 0xFFFD;

    static constexpr std::uint32_t dataWord = 0x584D4C52;
    static constexpr const char* receiverClass = "ptOpenWindowClass";
    static constexpr const char* receiverTitle = "ptOpenWindow";
    // How long the receiver has to answer.
    static constexpr int replyTimeoutMs = 10000;

private:
    const char* file;
    std::int32_t startSample;
    std::int32_t endSample;
};
