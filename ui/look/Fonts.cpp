/*
 * Loads the built-in faces from memory once and hands out copies picked by name. The first
 * getInstance call builds the holder and registers the faces in table order. A lookup then scans
 * that list for the first name matching a wildcard pattern, and the fixed-size getters put a
 * height and kerning on the result. A static lock covers creation and destruction, and a flag
 * keeps the holder from being built again after shutdown.
 */
#include "ui/look/Fonts.h"

#include "core/VeskLogger.h"

#include "OrvantaFonts.h"

Fonts* Fonts::instance = nullptr;
// Set when the instance is destroyed, so a late getInstance returns null instead of building a
// second holder.
bool Fonts::deleted = false;
// Guards instance and deleted. Lookups do not take it: the font list is filled in the constructor
// and cleared in the destructor.
juce::CriticalSection Fonts::instanceLock;

namespace
{
struct FontResource
{
    const char* data;
    int size;
};

// Registration order decides which face a style lookup returns.
const FontResource fontResources[] = {
    { OrvantaFonts::RobotoCJKSCRegular_ttf, OrvantaFonts::RobotoCJKSCRegular_ttfSize },
    { OrvantaFonts::RobotoItalic_ttf, OrvantaFonts::RobotoItalic_ttfSize },
    { OrvantaFonts::RobotoThin_ttf, OrvantaFonts::RobotoThin_ttfSize },
    { OrvantaFonts::RobotoThinItalic_ttf, OrvantaFonts::RobotoThinItalic_ttfSize },
    { OrvantaFonts::RobotoLight_ttf, OrvantaFonts::RobotoLight_ttfSize },
    { OrvantaFonts::RobotoLightItalic_ttf, OrvantaFonts::RobotoLightItalic_ttfSize },
    { OrvantaFonts::RobotoMedium_ttf, OrvantaFonts::RobotoMedium_ttfSize },
    { OrvantaFonts::RobotoMediumItalic_ttf, OrvantaFonts::RobotoMediumItalic_ttfSize },
    { OrvantaFonts::RobotoBold_ttf, OrvantaFonts::RobotoBold_ttfSize },
    { OrvantaFonts::RobotoBoldItalic_ttf, OrvantaFonts::RobotoBoldItalic_ttfSize },
    { OrvantaFonts::RobotoCondensedBold_ttf, OrvantaFonts::RobotoCondensedBold_ttfSize },
    { OrvantaFonts::RobotoCondensedRegular_ttf, OrvantaFonts::RobotoCondensedRegular_ttfSize },
    { OrvantaFonts::RobotoBlack_ttf, OrvantaFonts::RobotoBlack_ttfSize },
    { OrvantaFonts::RobotoBlackItalic_ttf, OrvantaFonts::RobotoBlackItalic_ttfSize },
};

// Changes its own by-value copy, so the stored fonts stay as they are. Kerning is a fraction of
// the height: 0.02 at height 16 adds 0.32 between characters. Zero keeps the factor the font
// already has.
juce::Font withHeightAndKerning (juce::Font f, float height, float kerning)
{
    f.setHeight (height);
    if (kerning != 0.0f)
        f.setExtraKerningFactor (kerning);
    return f;
}
} // namespace

Fonts::Fonts()
{
    for (const auto& r : fontResources)
        fonts.add (juce::Font (juce::Typeface::createSystemTypefaceFor (r.data, (size_t) r.size)));
}

Fonts::~Fonts()
{
    const juce::ScopedLock sl (instanceLock);
    fonts.clear();
    if (instance == this)
    {
        instance = nullptr;
        deleted = true;
    }
}

Fonts* Fonts::getInstance()
{
    // Held across both the check and the construction, so two threads making the first call cannot
    // build two holders.
    const juce::ScopedLock sl (instanceLock);
    if (instance == nullptr && ! deleted)
        instance = new Fonts();
    return instance;
}

juce::Font Fonts::getBaseFontWithStyle (const juce::String& style, int styleFlags) const
{
    // The style Medium with the italic flag gives "*Medium*Italic*", so in the name the italic
    // part has to follow the style.
    auto pattern = "*" + style + "*";
    if ((styleFlags & juce::Font::italic) != 0)
        pattern << "Italic*";
    if ((styleFlags & juce::Font::bold) != 0)
        pattern << "Bold*";

    for (const auto& f : fonts)
    {
        // Family and style are joined without a space, so a pattern may match in either part or
        // across both.
        const auto candidate = f.getTypefaceName() + f.getTypefaceStyle();
        if (candidate.matchesWildcard (pattern, true))
            return f;
    }

    VeskLogger::getInstance().logWarning ("Fonts::getBaseFontWithStyle:", "Font not found for style: " + style + " with: " + pattern);
    return juce::Font (juce::String(), juce::String(), 14.0f);
}

// Flag 0 does not exclude italics: "*Light*" matches a light italic name too. The plain faces
// therefore stand before their italic versions in the table.
juce::Font Fonts::getRegularTypeface() const { return getBaseFontWithStyle ("Regular", 0); }
juce::Font Fonts::getLightTypeface() const { return getBaseFontWithStyle ("Light", 0); }
juce::Font Fonts::getMediumTypeface() const { return getBaseFontWithStyle ("Medium", 0); }
juce::Font Fonts::getMediumItalicTypeface() const { return getBaseFontWithStyle ("Medium", juce::Font::italic); }
juce::Font Fonts::getBoldTypeface() const { return getBaseFontWithStyle ("Bold", 0); }
juce::Font Fonts::getBoldItalicTypeface() const { return getBaseFontWithStyle ("Bold", juce::Font::italic); }
juce::Font Fonts::getItalicTypeface() const { return getBaseFontWithStyle ("Italic", 0); }
juce::Font Fonts::getCondensedTypeface() const { return getBaseFontWithStyle ("Condensed", 0); }

juce::Font Fonts::getRegularFont14() const { return withHeightAndKerning (getRegularTypeface(), 14.0f, 0.0f); }
juce::Font Fonts::getRegularFont16() const { return withHeightAndKerning (getRegularTypeface(), 16.0f, 0.02f); }
juce::Font Fonts::getRegularFont18() const { return withHeightAndKerning (getRegularTypeface(), 18.0f, 0.0f); }
juce::Font Fonts::getRegularFont20() const { return withHeightAndKerning (getRegularTypeface(), 20.0f, 0.02f); }
juce::Font Fonts::getBoldFont16() const { return withHeightAndKerning (getBoldTypeface(), 16.0f, 0.02f); }
juce::Font Fonts::getItalicFont16() const { return withHeightAndKerning (getItalicTypeface(), 16.0f, 0.0f); }
juce::Font Fonts::getMediumFont13() const { return withHeightAndKerning (getMediumTypeface(), 13.0f, 0.0f); }
juce::Font Fonts::getLightFont11() const { return withHeightAndKerning (getLightTypeface(), 11.0f, 0.0f); }
