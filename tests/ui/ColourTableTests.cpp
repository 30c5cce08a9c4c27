/*
 * Compares the look and feel's colours with the plain tables in the expected namespace, in three
 * stages: the defaults after construction, the colours a skin sets by name, and those
 * refreshColours derives from them. Setting a colour does not update its dependants, so the tests
 * call refreshColours after setting and before reading derived ids. The name lookup and the
 * collection palette are checked on their own.
 */
#include "ExpectedTables.h"
#include "LookTestHelpers.h"

#include "ui/look/ColourIds.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
constexpr juce::uint32 opaqueBlack = 0xFF000000u;

juce::uint32 argb (const juce::LookAndFeel& lf, int id) { return lf.findColour (id).getARGB(); }

// Gives every skin-settable id its own colour, as a skin would.
void applyDistinctSkin (juce::LookAndFeel& lf)
{
    // Multiples of one step stay distinct and clear of the alpha byte: row 1 gets 0xFF050B11, row
    // 2 gets 0xFF0A1622, and row 31 reaches only 0xFF9C570F.
    juce::uint32 n = 1;
    for (const auto& row : expected::skinColourRows)
        lf.setColour (row.id, juce::Colour (0xFF000000u | (n++ * 0x050B11u)));
}
} // namespace

TEST (SkinColourIds, HasTheThirtyOneRowsOfTheTable)
{
    const auto& table = skinColourIds();
    ASSERT_EQ (std::size (expected::skinColourRows), 31u);
    // Equal sizes together with the lookups below mean that a row added to the code must be added
    // to the expected table too.
    EXPECT_EQ (table.size(), 31u);

    for (const auto& row : expected::skinColourRows)
    {
        int id = -1;
        ASSERT_TRUE (lookUpSkinColourId (row.name, id)) << row.name;
        EXPECT_EQ (id, row.id) << row.name;
    }
}

TEST (SkinColourIds, LookupIsCaseSensitiveAndReportsUnknownNames)
{
    // Near misses: a wrong capital at the start, a lost capital, full upper case, the empty string
    // and a trailing space must not match.
    const char* const unknown[] = { "BackgroundA", "textb", "TEXTEDITORTEXT", "", "backgroundA ", "noSuchColour" };
    for (auto* name : unknown)
    {
        // A marker value that shows a failed lookup leaves the caller's id untouched.
        int id = 12345;
        EXPECT_FALSE (lookUpSkinColourId (name, id)) << name;
        EXPECT_EQ (id, 12345);
    }
}

TEST (SkinColourIds, CodeNamesMatchTableIdsAndThemesFolder)
{
    EXPECT_EQ ((int) ColourIds::backgroundA, 0x2000000);
    EXPECT_EQ ((int) ColourIds::textEditorText, (int) juce::TextEditor::textColourId);
    EXPECT_EQ ((int) ColourIds::levelMeterGradientMax, 0x2200010);
    EXPECT_STREQ (themesFolderPath, "Contents/Resources/Themes/");
}

TEST (CollectionPalette, HasSeventeenColoursAfterTheNoneEntry)
{
    // The ids are consecutive in hexadecimal: 0x2000170 + 17 = 0x2000181.
    EXPECT_EQ (ColourIds::collectionColourNone + ColourIds::collectionPaletteSize, (int) ColourIds::collectionColour17);
    EXPECT_EQ ((int) ColourIds::collectionColour17, 0x2000181);
    MainLookAndFeel lf;
    // A set drops duplicates, so a size of 17 proves that no two palette colours are equal.
    std::set<juce::uint32> colours;
    for (int n = 1; n <= 17; ++n)
        colours.insert (argb (lf, ColourIds::collectionColourNone + n));
    EXPECT_EQ (colours.size(), 17u);
}

TEST (MainLookAndFeelColours, ConstructorStoresTheDefaultTables)
{
    ASSERT_EQ (std::size (expected::ownDefaults), 70u);
    ASSERT_EQ (std::size (expected::juceDefaults), 14u);

    MainLookAndFeel lf;
    for (const auto& d : expected::ownDefaults)
        EXPECT_EQ (argb (lf, d.id), d.argb) << std::hex << d.id;

    // The text-editor highlight default is replaced by refreshColours, so it
    // is only checked before the first refresh.
    for (const auto& d : expected::juceDefaults)
        EXPECT_EQ (argb (lf, d.id), d.argb) << std::hex << d.id;
}

TEST (MainLookAndFeelColours, SkinOnlyIdsReadBlackUntilASkinIsApplied)
{
    MainLookAndFeel lf;
    for (const auto& row : expected::skinColourRows)
    {
        if (row.id == juce::TextEditor::textColourId || row.id >= 0x2200000)
            continue; // defaults from JUCE and from the level-meter look
        EXPECT_EQ (argb (lf, row.id), opaqueBlack) << row.name;
    }

    EXPECT_EQ (argb (lf, 0x2000999), opaqueBlack); // never stored
    EXPECT_EQ (argb (lf, 0x2000190), opaqueBlack); // in a gap of the id range

    lf.refreshColours();
    // These five ids are copies of backgroundA, which no skin has set here, so the refresh hands
    // its black on to them.
    for (int id : { (int) ColourIds::popupBackground, (int) ColourIds::disabledContent, (int) ColourIds::dropTargetHighlightAlt, (int) ColourIds::checkboxTick,
                    (int) juce::AlertWindow::backgroundColourId })
        EXPECT_EQ (argb (lf, id), opaqueBlack) << std::hex << id;
}

TEST (MainLookAndFeelColours, RefreshDerivesEveryTargetFromItsSource)
{
    ASSERT_EQ (std::size (expected::derivations), 62u);

    MainLookAndFeel lf;
    applyDistinctSkin (lf);
    lf.refreshColours();

    // Walk the table in order, tracking what each source holds at its turn.
    std::map<int, juce::Colour> current;
    // Prefers the value tracked so far, so a source that an earlier row has rewritten is read in
    // its new form.
    const auto valueOf = [&] (int id) { return current.count (id) ? current[id] : lf.findColour (id); };
    // A second instance with the same skin but no refresh supplies the starting values, because lf
    // already holds the derived ones.
    MainLookAndFeel before;
    applyDistinctSkin (before);
    for (const auto& d : expected::derivations)
        if (d.source != 0)
            current.emplace (d.source, before.findColour (d.source));

    for (const auto& d : expected::derivations)
    {
        juce::Colour want;
        switch (d.kind)
        {
            case 0:
                want = valueOf (d.source);
                break;
            case 1:
                want = juce::Colour (d.value);
                break;
            case 2:
                want = valueOf (d.source).withAlpha ((juce::uint8) d.value);
                break;
            default:
                want = valueOf (d.source).withSaturation (0.4f).withAlpha ((juce::uint8) 0x80);
                break;
        }
        // Stored for later rows that use this target as their source. For example,
        // fadeOverlayBackground takes backgroundC and separatorLine then takes
        // fadeOverlayBackground, so moving the second row before the first would change the
        // expected colour.
        current[d.target] = want;
        EXPECT_EQ (argb (lf, d.target), want.getARGB()) << std::hex << d.target;
    }
}

TEST (MainLookAndFeelColours, SelectedItemDerivationsFollowTheSkin)
{
    MainLookAndFeel lf;
    lf.setColour (ColourIds::selectedItem, juce::Colour (0xFF00FF00u));
    lf.refreshColours();

    // Only the alpha byte is replaced: 0xFF00FF00 with alpha 0x80 becomes 0x8000FF00.
    EXPECT_EQ (argb (lf, ColourIds::filterTagLabelText), 0x8000FF00u);
    EXPECT_EQ (argb (lf, ColourIds::filterTagButtonContent), 0x8000FF00u);
    EXPECT_EQ (argb (lf, ColourIds::filterTagCloseIcon), 0x9900FF00u);
    EXPECT_EQ (argb (lf, ColourIds::dropTargetHighlight), 0xFF00FF00u);

    // Pure green has hue 1/3 and full brightness. Cutting saturation to 0.4 lifts red and blue to
    // about 153, and rounding in the HSV conversion is why near is used instead of equality.
    const auto expectedHighlight = juce::Colour::fromHSV (1.0f / 3.0f, 0.4f, 1.0f, 1.0f).withAlpha ((juce::uint8) 0x80);
    EXPECT_TRUE (looktest::near (lf.findColour (juce::Slider::textBoxHighlightColourId), expectedHighlight, 1));
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxHighlightColourId).getAlpha(), 0x80);
}

TEST (MainLookAndFeelColours, ArrowColourTakesTheRefreshedComboText)
{
    MainLookAndFeel lf;
    // This value must be lost: the refresh first overwrites the combo text with textB and only
    // then copies it to the arrow.
    lf.setColour (juce::ComboBox::textColourId, juce::Colour (0xFF112233u));
    lf.setColour (ColourIds::textB, juce::Colour (0xFFABCDEFu));
    lf.refreshColours();
    EXPECT_EQ (argb (lf, juce::ComboBox::arrowColourId), 0xFFABCDEFu);
}

TEST (MainLookAndFeelColours, ALaterSkinOverwritesOnlyWhatItNames)
{
    MainLookAndFeel lf;
    lf.setColour (ColourIds::textA, juce::Colour (0xFF102030u));
    lf.setColour (ColourIds::textB, juce::Colour (0xFF405060u));
    lf.refreshColours();
    // Only textA changes before the second refresh. labelText follows it, while the popup text
    // keeps 0xFF405060 because textB is still stored from the first skin.
    lf.setColour (ColourIds::textA, juce::Colour (0xFF708090u));
    lf.refreshColours();
    EXPECT_EQ (argb (lf, ColourIds::labelText), 0xFF708090u);
    EXPECT_EQ (argb (lf, juce::PopupMenu::textColourId), 0xFF405060u);
}
