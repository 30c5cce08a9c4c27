/*
 * Checks the shipped Dark Mode file itself against the table of skin colours, so a name missing,
 * misspelt or entered twice in the file shows up here.
 */
#include "ExpectedTables.h"

#include "core/ResourceUtilities.h"
#include "ui/look/ColourIds.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

TEST (DarkModeSkin, NamesEveryTableColourOnceWithAHexValue)
{
    const auto file = ResourceUtilities::getThemesFolder().getChildFile ("Dark Mode.json");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    const auto json = juce::JSON::parse (file.loadFileAsString());
    // Points into the array that json owns, so json has to outlive it.
    const auto* colours = json["data"]["colours"].getArray();
    ASSERT_NE (colours, nullptr);

    std::set<juce::String> names;
    for (const auto& entry : *colours)
    {
        const auto name = entry["name"].toString();
        int id = 0;
        EXPECT_TRUE (lookUpSkinColourId (name, id)) << name;
        EXPECT_TRUE (names.insert (name).second) << name;

        const auto hex = entry["hex"].toString().retainCharacters ("0123456789abcdefABCDEF");
        // Exactly six digits means the file gives no alpha, and the colour is opaque.
        EXPECT_EQ (hex.length(), 6) << name;
    }
    // The names are known and distinct by now, so an equal count means that none is missing.
    EXPECT_EQ (names.size(), std::size (expected::skinColourRows));

    // A dark palette: backgrounds darker than texts.
    const auto brightness = [&] (const char* n)
    {
        // The six digits leave the alpha byte 0, so FF is put in to make the colour opaque.
        for (const auto& entry : *colours)
            if (entry["name"].toString() == n)
                return juce::Colour ((juce::uint32) (0xFF000000u | (juce::uint32) entry["hex"].toString().getHexValue32())).getPerceivedBrightness();
        return -1.0f;
    };
    EXPECT_LT (brightness ("backgroundA"), 0.2f);
    EXPECT_LT (brightness ("backgroundC"), 0.2f);
    EXPECT_GT (brightness ("textA"), 0.8f);
}
