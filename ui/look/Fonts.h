#pragma once

#include <juce_graphics/juce_graphics.h>

// The process-wide holder of the interface's built-in faces. Widgets ask it
// for a font by style name (or through one of the fixed-size getters);
// MainLookAndFeel::getTypefaceForFont routes every other font request to it,
// so JUCE's own components draw in the same faces. All getters return
// copies; the stored fonts never leave the holder.
class Fonts : public juce::DeletedAtShutdown
{
public:
    ~Fonts() override;

    // The instance, created (with all faces loaded) on the first call;
    // null once it has been deleted at shutdown.
    static Fonts* getInstance();

    // A copy (height 14) of the first registered face whose name matches
    // "*" + style + "*", followed by "Italic*" for the italic flag (2) and
    // "Bold*" for the bold flag (1), ignoring case. When none matches, logs
    // a warning and returns an unnamed height-14 font.
    juce::Font getBaseFontWithStyle (const juce::String& style, int styleFlags) const;

    juce::Font getRegularTypeface() const;
    juce::Font getLightTypeface() const;
    juce::Font getMediumTypeface() const;
    juce::Font getMediumItalicTypeface() const;
    juce::Font getBoldTypeface() const;
    juce::Font getBoldItalicTypeface() const;
    juce::Font getItalicTypeface() const;
    juce::Font getCondensedTypeface() const;

    juce::Font getRegularFont14() const;
    juce::Font getRegularFont16() const;
    juce::Font getRegularFont18() const;
    juce::Font getRegularFont20() const;
    juce::Font getBoldFont16() const;
    juce::Font getItalicFont16() const;
    juce::Font getMediumFont13() const;
    juce::Font getLightFont11() const;

    // The registered fonts in registration order (tests and diagnostics).
    const juce::Array<juce::Font>& getRegisteredFonts() const { return fonts; }

private:
    Fonts();

    juce::Array<juce::Font> fonts;

    static Fonts* instance;
    static bool deleted;
    static juce::CriticalSection instanceLock;

    JUCE_DECLARE_NON_COPYABLE (Fonts)
};
