#include "export/RegionSpotterX11.h"

#include "platform/windowmsg/WindowMessages.h"

#include <utf8.h>

#include <iterator>
#include <vector>

RegionSpotterX11::RegionSpotterX11 (const char* fileToSpot, std::int32_t start, std::int32_t end)
    : file (fileToSpot)
    , startSample (start)
    , endSample (end)
{
}

namespace
{
// Whether XML 1.0 can carry the code point at all, literally or as a
// character reference.
bool isXmlChar (std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}
} // namespace

std::string RegionSpotterX11::escapeXml (const std::string& text)
{
    // A path is bytes: an invalid UTF-8 sequence becomes U+FFFD, as does a
    // character XML cannot hold (the C0 controls other than tab, line feed
    // and carriage return). Those three are written as references, so that
    // a parser neither folds a carriage return into a line feed nor takes
    // them for the request's own line ends.
    std::string valid;
    valid.reserve (text.size());
    utf8::replace_invalid (text.begin(), text.end(), std::back_inserter (valid), replacementCharacter);

    std::string out;
    out.reserve (valid.size());
    for (auto it = valid.begin(); it != valid.end();)
    {
        const auto start = it;
        const auto c = utf8::next (it, valid.end());
        switch (c)
        {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                if (isXmlChar (c))
                    out.append (start, it);
                else
                    utf8::append (replacementCharacter, std::back_inserter (out));
        }
    }
    return out;
}

std::string RegionSpotterX11::buildRequest (std::int16_t trackOffset, std::int32_t sampleLocation, std::int16_t stream, const std::string& name) const
{
    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<request>\n";
    text += "    <action>spotRegion</action>\n";
    text += "    <file>" + escapeXml (file != nullptr ? file : "") + "</file>\n";
    text += "    <trackNum>" + std::to_string (-99) + "</trackNum>\n";
    text += "    <frameFormat>" + std::to_string (0) + "</frameFormat>\n";
    text += "    <trackOffset>" + std::to_string (trackOffset) + "</trackOffset>\n";
    text += "    <sampleLoc>" + std::to_string (sampleLocation) + "</sampleLoc>\n";
    text += "    <stream>" + std::to_string (stream) + "</stream>\n";
    text += "    <region>\n";
    text += "        <start>" + std::to_string (startSample) + "</start>\n";
    text += "        <stop>" + std::to_string (endSample) + "</stop>\n";
    text += "        <name>" + escapeXml (name) + "</name>\n";
    text += "    </region>\n";
    text += "</request>\n";
    return text;
}

int RegionSpotterX11::spotRegion (std::int16_t trackOffset, std::int32_t sampleLocation, std::int16_t stream, const std::string& name)
{
    const auto text = buildRequest (trackOffset, sampleLocation, stream, name);
    const auto receiver = windowmsg::findWindow (receiverClass, receiverTitle);
    if (receiver == 0)
        return -1;

    // The NUL is part of the data.
    const auto result = windowmsg::sendData (receiver, dataWord, text.c_str(), text.size() + 1, replyTimeoutMs);
    if (result.status == windowmsg::SendStatus::noWindow || result.status == windowmsg::SendStatus::noDisplay)
        return -1;
    if (result.status != windowmsg::SendStatus::replied || result.reply == 0)
        return -2;
    return 0;
}
