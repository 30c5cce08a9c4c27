#include "export/RegionSpotterX11.h"

#include "platform/windowmsg/WindowMessages.h"

#include <vector>

RegionSpotterX11::RegionSpotterX11 (const char* fileToSpot, std::int32_t start, std::int32_t end)
    : file (fileToSpot)
    , startSample (start)
    , endSample (end)
{
}

std::string RegionSpotterX11::escapeXml (const std::string& text)
{
    std::string out;
    out.reserve (text.size());
    for (const char c : text)
    {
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
            default:
                out += c;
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
