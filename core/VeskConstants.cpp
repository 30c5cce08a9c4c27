/*
 * Holds the lookups and conversions behind the shared constants: request texts, stored fade kinds,
 * extensions for downloads and export destinations. The functions keep no state of their own; a
 * few build on a neighbour, as the search by name does on getName. Unrecognised input gets a fixed
 * answer instead of an error: unknownFade, an empty text, no destination or the middle size.
 */
#include "core/VeskConstants.h"

#include "core/ResourceUtilities.h"

namespace ApiConstants
{
juce::String getRequestHeader() { return "Content-Type: application/json\r\nUser-Agent: " + userAgentProduct + "/" + AppIdentity::applicationVersion; }

juce::StringArray getApiBaseUrls()
{
    // The deployment's origins; the option of the API base URL may point the
    // client elsewhere (a local stand-in for tests).
    return { "https://api.quillfen.example", "https://staging-api.quillfen.example", "https://beta-api.quillfen.example",
             "https://preview-api.quillfen.example" };
}

// The first entry of the list is the default, so reordering the list changes the default origin.
juce::String getDefaultApiBaseUrl() { return getApiBaseUrls()[0]; }

juce::String getAppDataPathText() { return ResourceUtilities::getAppDataFolder().getFullPathName() + juce::File::getSeparatorString(); }
} // namespace ApiConstants

namespace ids::fade
{
fadeTypes fadeTypeFromVar (const juce::var& stored)
{
    if (stored.isInt() || stored.isInt64() || stored.isDouble())
    {
        // A fraction is cut off, so 2.9 reads as xFade, while 3 or 7 reads as unknownFade.
        const auto n = (int) stored;
        return n >= fadeIn && n <= xFade ? (fadeTypes) n : unknownFade;
    }

    // Position equals enum value: "Fade Out" is at 1, which is fadeOut. The names and the
    // enumerators must stay in the same order.
    const auto index = fadeTypeNames.indexOf (stored.toString());
    return index >= 0 ? (fadeTypes) index : unknownFade;
}

juce::var fadeTypeToVar (fadeTypes type)
{
    if (type >= fadeIn && type <= xFade)
        return fadeTypeNames[(int) type];
    return {};
}
} // namespace ids::fade

namespace DownloadTypes
{
juce::String extensionForContentType (const juce::String& contentType, const juce::String& requestedName)
{
    auto type = contentType.trim().toLowerCase();
    if (type.isEmpty() || type == unknownContentType)
        type = requestedName.endsWithIgnoreCase (".mp3") ? "audio/mpeg" : "audio/wav";

    // Parameters such as "; charset=..." do not change the kind.
    type = type.upToFirstOccurrenceOf (";", false, false).trim();

    // By now "Audio/MPEG; charset=x" has become "audio/mpeg", so the comparisons can be exact.
    if (type == "audio/wav" || type == "audio/wave" || type == "audio/x-wav" || type == "audio/x-pn-wav")
        return ".wav";
    if (type == "audio/flac" || type == "audio/x-flac")
        return ".flac";
    if (type == "audio/aiff")
        return ".aiff";
    if (type == "audio/mpeg")
        return ".mp3";
    if (type == "audio/ogg" || type == "audio/vorbis")
        return ".ogg";

    return {}; // "application/xml" is an error document; other types are no audio
}
} // namespace DownloadTypes

namespace Destinations
{
const juce::String& getName (ExportDestination destination)
{
    switch (destination)
    {
        case ExportDestination::proTools:
            return proTools;
        case ExportDestination::reaper:
            return reaper;
        case ExportDestination::adobePremiere:
            return adobePremiere;
        case ExportDestination::dragAndDrop:
            return dragAndDrop;
        case ExportDestination::folderOnDisk:
            break;
    }
    // Also the answer for a value outside the enumeration. The reference stays valid because it
    // names a constant, not a local.
    return folderOnDisk;
}

std::optional<ExportDestination> exportDestinationFromName (const juce::String& name)
{
    // Searching through getName keeps both directions in step. "Waveform" has a name but no
    // enumerator, so it finds none.
    for (auto destination : allExportDestinations)
        if (getName (destination) == name)
            return destination;
    return std::nullopt;
}

int dragActivationSizeFor (const juce::String& optionValue)
{
    if (optionValue == "small")
        return 1;
    if (optionValue == "large")
        return 3;
    // "normal", an empty text and "Large" with a capital letter all end here.
    return 2;
}
} // namespace Destinations
