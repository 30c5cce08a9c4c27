/*
 * Pins the values that other code reads from the constant tables: request header, base URLs, fade
 * names, download extensions and drag sizes. Each test calls the lookups directly and shares no
 * state with the others, so their order does not matter. Unknown input gets as much attention as
 * known input, because these lookups answer with a fallback value instead of failing.
 */
#include "core/ResourceUtilities.h"
#include "core/VeskConstants.h"

#include <gtest/gtest.h>

TEST (VeskConstants, RequestHeader)
{
    EXPECT_EQ (ApiConstants::getRequestHeader(), "Content-Type: application/json\r\nUser-Agent: ov/" + AppIdentity::applicationVersion);
    EXPECT_EQ (ApiConstants::getApiBaseUrls().size(), 4);
    for (const auto& origin : ApiConstants::getApiBaseUrls())
    {
        EXPECT_TRUE (origin.startsWith ("https://"));
        // Without a trailing slash, an origin joined to a path by "/" gives exactly one slash.
        EXPECT_FALSE (origin.endsWith ("/"));
    }
    EXPECT_EQ (ApiConstants::getAppDataPathText(), ResourceUtilities::getAppDataFolder().getFullPathName() + juce::File::getSeparatorString());
}

TEST (VeskConstants, FadeKinds)
{
    using namespace ids::fade;
    EXPECT_EQ (fadeTypeFromVar ("X Fade"), xFade);
    EXPECT_EQ (fadeTypeFromVar ("Fade In"), fadeIn);
    EXPECT_EQ (fadeTypeFromVar (""), unknownFade);
    // Names match by exact case, so a differently cased "X Fade" is not recognised.
    EXPECT_EQ (fadeTypeFromVar ("x fade"), unknownFade);
    // A number is accepted as well as a name: 1 gives fadeOut, while 7 stands for no fade and
    // gives unknownFade.
    EXPECT_EQ (fadeTypeFromVar (1), fadeOut);
    EXPECT_EQ (fadeTypeFromVar (7), unknownFade);
    EXPECT_EQ (fadeTypeToVar (fadeOut).toString(), "Fade Out");
    EXPECT_TRUE (fadeTypeToVar (unknownFade).isVoid());
    EXPECT_EQ (curveNames.size(), 5);
    EXPECT_EQ (curveNames[equalPower], "Equal Power");
}

TEST (VeskConstants, DownloadExtensions)
{
    // A known content type decides alone, and parameters after ";" are ignored. The file name
    // counts when the type is empty or "unknown": clip.MP3 gives ".mp3", and clip without an
    // extension gives ".wav". Types such as text/html give an empty extension.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "audio/wav", "a", ".wav" },
        { "audio/wave", "a", ".wav" },
        { "audio/x-wav", "a", ".wav" },
        { "audio/x-pn-wav", "a", ".wav" },
        { "audio/flac", "a", ".flac" },
        { "audio/x-flac", "a", ".flac" },
        { "audio/aiff", "a", ".aiff" },
        { "audio/mpeg", "a", ".mp3" },
        { "audio/ogg", "a", ".ogg" },
        { "audio/vorbis", "a", ".ogg" },
        { "application/xml", "a.mp3", "" },
        { "unknown", "clip.mp3", ".mp3" },
        { "unknown", "clip.wav", ".wav" },
        { "", "clip.MP3", ".mp3" },
        { "", "clip", ".wav" },
        { "audio/mpeg; charset=binary", "a", ".mp3" },
        { "text/html", "a", "" },
    };
    for (auto [type, name, ext] : cases)
        EXPECT_EQ (DownloadTypes::extensionForContentType (type, name), juce::String (ext)) << type << " " << name;
}

TEST (VeskConstants, Tables)
{
    EXPECT_EQ (audioFileExtensions.joinIntoString (";"), ".wav;.flac;.aiff;.ogg;.mp3");
    EXPECT_EQ (Destinations::spotTargetNames[3], "Adobe Premiere");
    EXPECT_EQ (Destinations::dragActivationSizeFor ("small"), 1);
    EXPECT_EQ (Destinations::dragActivationSizeFor ("normal"), 2);
    EXPECT_EQ (Destinations::dragActivationSizeFor ("large"), 3);
    // Empty text falls back to the size of "normal".
    EXPECT_EQ (Destinations::dragActivationSizeFor (""), 2);
    EXPECT_EQ (ids::clip::selection_valid.toString(), "selection_valid");
}
