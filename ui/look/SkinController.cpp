/*
 * Reads skin files from the themes folder into a map from colour name to colour, and writes that
 * map into look-and-feels on request. Loading parses into a temporary map, swaps it in and then
 * tells the listeners, which receive this object as the applier. Scanning is separate: it only
 * collects the names of files that parse as JSON.
 */
#include "ui/look/SkinController.h"

#include "core/BoundedJson.h"
#include "core/ResourceUtilities.h"
#include "ui/look/ColourIds.h"

#include <cmath>
#include <limits>

namespace
{
juce::String textOf (const juce::var& object, const char* member) { return object.getProperty (member, juce::var()).toString(); }

juce::Colour colourFromHex (const juce::String& hex)
{
    // getHexValue32 skips characters that are not hex digits and keeps the
    // last eight digits.
    auto argb = (juce::uint32) hex.getHexValue32();
    // Up to seven characters means no alpha was given, so the colour is made opaque: "#336699"
    // becomes 0xFF336699, while "#80336699" keeps its alpha of 0x80.
    if (hex.length() <= 7)
        argb |= 0xFF000000u;
    return juce::Colour (argb);
}

// A value of the file as an integer, truncated as the value's own
// conversion does, but a number beyond the integer range taken as the
// nearest end of it (converting it as it is would be undefined).
int wholeNumberOf (const juce::var& value)
{
    if (! value.isDouble())
        return (int) value;
    const auto number = (double) value;
    if (std::isnan (number))
        return 0;
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), number);
}

juce::Colour colourFromRgba (const juce::Array<juce::var>& rgba)
{
    // Missing components count as 0, and only the low eight bits are kept, so 300 becomes 44.
    const auto component = [&] (int i) { return (juce::uint8) ((i < rgba.size() ? wholeNumberOf (rgba[i]) : 0) & 0xFF); };

    auto alpha = 255;
    if (rgba.size() > 3)
    {
        const auto opacity = (double) rgba[3];
        // Unlike the colour components, the fourth value is an opacity from 0 to 1: 0.5 gives 128.
        // It is limited before rounding, and without it the colour is opaque.
        alpha = std::isnan (opacity) ? 0 : (int) std::lround (juce::jlimit (0.0, 1.0, opacity) * 255.0);
    }

    return juce::Colour (component (0), component (1), component (2), (juce::uint8) alpha);
}
} // namespace

SkinController::SkinController()
{
    scanAvailableSkins();
    // No listener can be registered yet, so this first load notifies nobody. If it fails, the map
    // stays empty and applySkin() writes nothing.
    loadSkin ("Dark Mode");
}

SkinController::~SkinController() = default;

void SkinController::scanAvailableSkins()
{
    availableSkins.clear();

    const auto files = ResourceUtilities::getThemesFolder().findChildFiles (juce::File::findFiles, true, "*");
    for (const auto& file : files)
    {
        juce::var parsed;
        const auto result = BoundedJson::parse (file.loadFileAsString(), parsed);
        if (result.failed())
        {
            // A bad file does not end the scan; the message of the last failure is the one kept.
            lastScanError = result.getErrorMessage();
            continue;
        }
        availableSkins.add (file.getFileNameWithoutExtension());
    }
}

bool SkinController::parseSkin (const juce::String& text, std::map<juce::String, juce::Colour>& result)
{
    juce::var json;
    if (BoundedJson::parse (text, json).failed())
        return false;
    const auto data = json.getProperty ("data", juce::var());
    if (! data.isObject() || ! data.hasProperty ("colours"))
        return false;

    // Cleared only once the outer structure is accepted, so a rejected text leaves the caller's
    // map untouched.
    result.clear();

    const auto* entries = data["colours"].getArray();
    // A "colours" member that is not an array counts as a valid skin with no colours.
    if (entries == nullptr)
        return true;

    for (const auto& entry : *entries)
    {
        juce::String name, hex, linked;
        juce::Array<juce::var> rgba;

        if (entry.isObject())
        {
            name = textOf (entry, "name");
            hex = textOf (entry, "hex");
            linked = textOf (entry, "linkedColour");
            if (const auto* values = entry["rgba"].getArray())
                rgba = *values;
        }

        // Entries that are not objects end here too, because their name stayed empty.
        if (name.isEmpty() || (hex.isEmpty() && rgba.size() < 3 && linked.isEmpty()))
            continue;

        juce::Colour colour;
        // When an entry has several forms, hex wins over rgba, and rgba over a link.
        if (hex.isNotEmpty())
        {
            colour = colourFromHex (hex);
        }
        else if (! rgba.isEmpty())
        {
            colour = colourFromRgba (rgba);
        }
        else
        {
            // Only entries earlier in the file can be linked to.
            const auto it = result.find (linked);
            // A link to a name not yet read gives fully transparent black.
            colour = it != result.end() ? it->second : juce::Colour (0x00000000u);
        }

        // A repeated name takes the later entry's colour.
        result[name] = colour;
    }
    return true;
}

void SkinController::loadSkin (const juce::String& skinName)
{
    const auto file = ResourceUtilities::getThemesFolder().getChildFile (skinName + ".json");

    std::map<juce::String, juce::Colour> loaded;
    // On a missing or rejected file the previous skin stays in force and no listener is told.
    if (! file.existsAsFile() || ! parseSkin (file.loadFileAsString(), loaded))
        return;

    // The new colours must be in place before the call below, since a listener may run applySkin()
    // from its callback.
    colours = std::move (loaded);
    listeners.call ([this] (SkinChangeListener& l) { l.skinChanged (*this); });
}

void SkinController::applySkin (juce::LookAndFeel& lookAndFeel)
{
    for (const auto& [name, colour] : colours)
    {
        int id = 0;
        // Names without a known id are skipped, and colours the skin does not mention keep their
        // value in the look-and-feel.
        if (lookUpSkinColourId (name, id))
            lookAndFeel.setColour (id, colour);
    }
}

void SkinController::addListener (SkinChangeListener* listener)
{
    // A new listener is not told about the skin already loaded; it hears of the next successful
    // load.
    if (listener != nullptr)
        listeners.add (listener);
}

void SkinController::removeListener (SkinChangeListener* listener) { listeners.remove (listener); }
