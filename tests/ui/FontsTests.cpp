/*
 * Checks which Roboto face each font lookup ends in, by loading the expected file from disk and
 * comparing its name and style with those of the font returned. The tests share one Fonts instance
 * and one log file, so they change copies only and search the log for a specific line. The
 * look-and-feel test also touches JUCE's typeface cache and clears it on both sides. Deleting the
 * instance is left to a child process, because the other tests still need it.
 */
#include "LookTestHelpers.h"

#include "core/VeskLogger.h"
#include "ui/look/Fonts.h"

#include <gtest/gtest.h>

namespace
{
// The expected faces are read from here, so the comparisons depend on these font files being
// installed.
const juce::File fontRoot ("/usr/share/fonts/truetype/roboto/unhinted");

// The name and style JUCE gives the face of a font file on this platform.
juce::String faceOf (const juce::String& relativeFile)
{
    juce::MemoryBlock data;
    fontRoot.getChildFile (relativeFile).loadFileAsData (data);
    auto tf = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    // Family name and style are joined because faces of one family can share the name and differ
    // in style alone.
    return tf == nullptr ? juce::String() : tf->getName() + "|" + tf->getStyle();
}

juce::String faceOf (const juce::Typeface::Ptr& tf) { return tf == nullptr ? juce::String() : tf->getName() + "|" + tf->getStyle(); }

// Goes through getTypefacePtr, so it reports the face JUCE resolves for the font and not just the
// name the font asks for.
juce::String faceOf (const juce::Font& f)
{
    auto tf = f.getTypefacePtr();
    return tf == nullptr ? juce::String() : tf->getName() + "|" + tf->getStyle();
}

// Reads the whole file on each call, so a search sees lines written since the last one.
juce::String logText() { return VeskLogger::getInstance().getLogFile().loadFileAsString(); }
} // namespace

TEST (Fonts, RegistersFourteenDistinctFaces)
{
    auto* fonts = Fonts::getInstance();
    ASSERT_NE (fonts, nullptr);
    // A second call must hand back the same object, since the other tests rely on shared state.
    EXPECT_EQ (fonts, Fonts::getInstance());

    const auto& all = fonts->getRegisteredFonts();
    ASSERT_EQ (all.size(), 14);

    juce::StringArray names;
    for (const auto& f : all)
    {
        EXPECT_FLOAT_EQ (f.getHeight(), 14.0f);
        // Duplicates are dropped here, so a count of 14 below means that no two registered fonts
        // share a face.
        names.addIfNotAlreadyThere (faceOf (f));
    }
    EXPECT_EQ (names.size(), 14);
}

TEST (Fonts, StyleLookupsResolveToTheirFaces)
{
    struct Case
    {
        const char* style;
        int flags;
        const char* file;
    };
    // Style and flags choose the face together: "Medium" alone gives Roboto-Medium, and with the
    // italic flag Roboto-MediumItalic. "Condensed" leads to the bold condensed file.
    const Case cases[] = {
        { "Regular", 0, "RobotoTTF/Roboto-Regular.ttf" }, { "Light", 0, "RobotoTTF/Roboto-Light.ttf" },
        { "Medium", 0, "RobotoTTF/Roboto-Medium.ttf" },   { "Medium", juce::Font::italic, "RobotoTTF/Roboto-MediumItalic.ttf" },
        { "Bold", 0, "RobotoTTF/Roboto-Bold.ttf" },       { "Bold", juce::Font::italic, "RobotoTTF/Roboto-BoldItalic.ttf" },
        { "Italic", 0, "RobotoTTF/Roboto-Italic.ttf" },   { "Condensed", 0, "RobotoCondensed-Bold.ttf" },
        { "bold", 0, "RobotoTTF/Roboto-Bold.ttf" }, // matching ignores case
    };

    auto* fonts = Fonts::getInstance();
    for (const auto& c : cases)
    {
        const auto f = fonts->getBaseFontWithStyle (c.style, c.flags);
        EXPECT_EQ (faceOf (f), faceOf (c.file)) << c.style << " " << c.flags;
        EXPECT_FLOAT_EQ (f.getHeight(), 14.0f);
    }

    // The regular face is the first registered one, the stand-in for the
    // combined Latin + Chinese face.
    EXPECT_EQ (faceOf (fonts->getRegularTypeface()), faceOf (fonts->getRegisteredFonts()[0]));
    // Agrees with the "Condensed" case above, which resolves to the bold file and not the regular
    // one.
    EXPECT_NE (faceOf (fonts->getCondensedTypeface()), faceOf ("RobotoCondensed-Regular.ttf"));
}

TEST (Fonts, NamedGettersUseTheirStyles)
{
    auto* fonts = Fonts::getInstance();
    EXPECT_EQ (faceOf (fonts->getLightTypeface()), faceOf ("RobotoTTF/Roboto-Light.ttf"));
    EXPECT_EQ (faceOf (fonts->getMediumTypeface()), faceOf ("RobotoTTF/Roboto-Medium.ttf"));
    EXPECT_EQ (faceOf (fonts->getMediumItalicTypeface()), faceOf ("RobotoTTF/Roboto-MediumItalic.ttf"));
    EXPECT_EQ (faceOf (fonts->getBoldTypeface()), faceOf ("RobotoTTF/Roboto-Bold.ttf"));
    EXPECT_EQ (faceOf (fonts->getBoldItalicTypeface()), faceOf ("RobotoTTF/Roboto-BoldItalic.ttf"));
    EXPECT_EQ (faceOf (fonts->getItalicTypeface()), faceOf ("RobotoTTF/Roboto-Italic.ttf"));
}

TEST (Fonts, SizedGettersSetHeightAndKerning)
{
    struct Case
    {
        juce::Font font;
        float height;
        float kerning;
        const char* file;
    };
    auto* f = Fonts::getInstance();
    // JUCE takes extra kerning as a fraction of the font height, so 0.02 at height 16 adds 0.32 px
    // per character. The regular font has it at 16 and 20 but not at 14 and 18.
    const Case cases[] = {
        { f->getRegularFont14(), 14.0f, 0.0f, "RobotoTTF/Roboto-Regular.ttf" }, { f->getRegularFont16(), 16.0f, 0.02f, "RobotoTTF/Roboto-Regular.ttf" },
        { f->getRegularFont18(), 18.0f, 0.0f, "RobotoTTF/Roboto-Regular.ttf" }, { f->getRegularFont20(), 20.0f, 0.02f, "RobotoTTF/Roboto-Regular.ttf" },
        { f->getBoldFont16(), 16.0f, 0.02f, "RobotoTTF/Roboto-Bold.ttf" },      { f->getItalicFont16(), 16.0f, 0.0f, "RobotoTTF/Roboto-Italic.ttf" },
        { f->getMediumFont13(), 13.0f, 0.0f, "RobotoTTF/Roboto-Medium.ttf" },   { f->getLightFont11(), 11.0f, 0.0f, "RobotoTTF/Roboto-Light.ttf" },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.file;
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning) << c.file;
        EXPECT_EQ (faceOf (c.font), faceOf (c.file));
    }

    // Callers get copies: changing one leaves the stored font alone.
    auto copy = f->getRegularFont16();
    // juce::Font objects share their data until one is changed, so setHeight gives this copy its
    // own data.
    copy.setHeight (40.0f);
    EXPECT_FLOAT_EQ (f->getRegularFont16().getHeight(), 16.0f);
    // The registered base font must keep its height of 14 too, as the sized getters use the same
    // face at other heights.
    EXPECT_FLOAT_EQ (f->getRegisteredFonts()[0].getHeight(), 14.0f);
}

TEST (Fonts, UnknownStyleLogsAWarningAndFallsBack)
{
    struct Case
    {
        const char* style;
        int flags;
        const char* pattern;
    };
    // The logged pattern holds the style first, then Italic, then Bold for the flags, with a *
    // around each part. "Bold" with both flags therefore gives "*Bold*Italic*Bold*", which matches
    // none of the registered faces.
    const Case cases[] = {
        { "Medium", juce::Font::bold, "*Medium*Bold*" },
        { "Bold", juce::Font::bold | juce::Font::italic, "*Bold*Italic*Bold*" },
        { "Semibold", 0, "*Semibold*" },
    };

    for (const auto& c : cases)
    {
        const auto f = Fonts::getInstance()->getBaseFontWithStyle (c.style, c.flags);
        EXPECT_FLOAT_EQ (f.getHeight(), 14.0f);
        // The fallback is JUCE's default sans-serif name with no style, at the same height of 14
        // as a successful lookup, so callers get a usable font either way.
        EXPECT_EQ (f.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_TRUE (f.getTypefaceStyle().isEmpty()) << f.getTypefaceStyle();
        EXPECT_TRUE (logText().contains (juce::String ("Fonts::getBaseFontWithStyle:\tFont not found for style: ") + c.style + " with: " + c.pattern))
            << c.pattern;
    }
}

TEST (Fonts, LookAndFeelRoutesOtherFontsByStyle)
{
    looktest::DefaultLookAndFeel scoped;
    // A typeface cached by an earlier test would be returned without asking this look-and-feel, so
    // the cache is emptied first.
    juce::Typeface::clearTypefaceCache();

    struct Case
    {
        const char* style;
        const char* file;
    };
    const Case cases[] = {
        { "Regular", "RobotoTTF/Roboto-Medium.ttf" }, { "Italic", "RobotoTTF/Roboto-MediumItalic.ttf" },    { "Oblique", "RobotoTTF/Roboto-MediumItalic.ttf" },
        { "Bold", "RobotoTTF/Roboto-Bold.ttf" },      { "Bold Italic", "RobotoTTF/Roboto-BoldItalic.ttf" },
    };
    for (const auto& c : cases)
    {
        const juce::Font f ("Some Other Face", c.style, 15.0f);
        // Asks the look-and-feel directly. The next check goes through JUCE's own font lookup,
        // which reaches the same code only while this look-and-feel is the default one.
        EXPECT_EQ (faceOf (scoped.lf.getTypefaceForFont (f)), faceOf (c.file)) << c.style;
        EXPECT_EQ (faceOf (f), faceOf (c.file)) << c.style;
    }

    // A plain default font also draws in the Medium face.
    EXPECT_EQ (faceOf (juce::Font (14.0f)), faceOf ("RobotoTTF/Roboto-Medium.ttf"));
    // Drops the faces chosen here, so that later tests don't get them from the cache after the
    // scoped look-and-feel has gone.
    juce::Typeface::clearTypefaceCache();
}

TEST (FontsDeathTest, NoInstanceAfterShutdownDeletion)
{
    // Runs in a child process: the instance cannot come back once deleted.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child exits with 0 only if the instance existed before the delete and getInstance
    // returns null after it. std::_Exit skips static destructors, so no shutdown code runs on the
    // deleted instance.
    EXPECT_EXIT (
        {
            const bool created = Fonts::getInstance() != nullptr;
            delete Fonts::getInstance();
            std::_Exit (created && Fonts::getInstance() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
