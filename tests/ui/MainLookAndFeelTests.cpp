/*
 * Checks what MainLookAndFeel reports and draws by painting into transparent off-screen images and
 * measuring the pixels that received ink. Where a test installs the look and feel as the default,
 * it does so before creating components, so that they pick it up and are destroyed before it.
 * Colours under test get pure or transparent values, which lets a colour predicate separate one
 * drawn part from another. Drawing goes either through a component's own painting or straight to
 * one draw method, which leaves the rest of the component out of the image. The current search
 * terms and the options outlive a single draw, so the test that changes them puts them back.
 */
#include "LookTestHelpers.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/MultilineLabel.h"
#include "ui/look/PopoutButton.h"
#include "ui/look/SearchTermSource.h"
#include "ui/look/TableHeaderSortIcons.h"

#include <gtest/gtest.h>

using looktest::DefaultLookAndFeel;

namespace
{
// A rectangle path of the given proportions: fitted into a box of the same
// proportions it fills exactly that box.
juce::Path boxPath (float w = 10.0f, float h = 10.0f)
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, w, h);
    return p;
}

// A term source whose list a test may replace between draws. SearchTermSource::setCurrent gets its
// address, so the test passes nullptr there before the object goes out of scope.
struct Terms : SearchTermSource
{
    std::vector<Term> terms;
    // Returns a copy of the list as it stands at the time of the call.
    std::vector<Term> getSearchTerms() const override { return terms; }
};

// A table header that also supplies sort icons. The three icons have the same square shape and
// differ just in colour, so the colour found in a painted header tells which of them was drawn.
struct SortHeader : juce::TableHeaderComponent, TableHeaderSortIcons
{
    SortHeader()
    {
        for (auto* d : { &down, &up, &hover })
        {
            juce::Path p;
            // Equal sides keep the icon square when it is fitted into a square space, which makes
            // its painted width easy to check.
            p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
            d->setPath (p);
        }
        down.setFill (juce::Colours::red);
        up.setFill (juce::Colours::green);
        hover.setFill (juce::Colours::blue);
    }
    // The getters are const but hand out non-const drawables, so the cast is needed. The header
    // keeps ownership, and the pointers are valid as long as it lives.
    juce::Drawable* getSortDescendingIcon() const override { return const_cast<juce::DrawablePath*> (&down); }
    juce::Drawable* getSortAscendingIcon() const override { return const_cast<juce::DrawablePath*> (&up); }
    juce::Drawable* getSortableHoverIcon() const override { return const_cast<juce::DrawablePath*> (&hover); }
    juce::DrawablePath down, up, hover;
};
} // namespace

TEST (MainLookAndFeel, SimpleOverrides)
{
    // The overrides are called on the object directly, so no default look and feel has to be
    // installed here.
    MainLookAndFeel lf;
    juce::TreeView tree;
    EXPECT_EQ (lf.getDefaultScrollbarWidth(), 10);
    EXPECT_FALSE (lf.areLinesDrawnForTreeView (tree));
    EXPECT_EQ (lf.getTreeViewIndentSize (tree), 12);
    EXPECT_EQ (lf.getPopupMenuBorderSize(), 6);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 16.0f);
    // No button is created for any of the three types. DocumentWindowHasNoTitleButtons checks what
    // follows from that in a real window.
    for (int type : { juce::DocumentWindow::closeButton, juce::DocumentWindow::minimiseButton, juce::DocumentWindow::maximiseButton })
        EXPECT_EQ (lf.createDocumentWindowButton (type), nullptr);

    juce::ComboBox box;
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 13.0f);
    // The look and feel returns a new label that belongs to the caller, so the unique_ptr has to
    // delete it.
    std::unique_ptr<juce::Label> label (lf.createComboBoxTextBox (box));
    // A minimum scale of 1 keeps the label from squeezing its text horizontally to make it fit.
    EXPECT_FLOAT_EQ (label->getMinimumHorizontalScale(), 1.0f);
    box.setSize (200, 30);
    lf.positionComboBoxText (box, *label);
    // In the 200 by 30 box the label leaves 8 pixels at the left, 1 above and 1 below, and 200 - 8
    // - 154 = 38 at the right.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (8, 1, 154, 28));
}

TEST (MainLookAndFeel, TextButtonFontsByType)
{
    DefaultLookAndFeel scoped;
    struct Case
    {
        const char* type;
        float height;
    };
    // Font heights by button type. An unrecognised type and a button without a type are both
    // expected to give 16.
    const Case cases[] = { { "export", 14 },
                           { "only", 12 },
                           { "collectionCustomizer", 18 },
                           { "collectionHeader", 14 },
                           { "collectionPopup", 16 },
                           { "IconTextButton", 14 },
                           { "MessageDialog", 13 },
                           { "StandardButton", 13 },
                           { "LoginButton", 18 },
                           { "TrySyncAgainButton", 12 },
                           { "CallToAction_Small", 12 },
                           { "CallToAction_Large", 12 },
                           { "AccountPopupFlatButton", 13 },
                           { "unknown", 16 },
                           { "", 16 } };
    for (const auto& c : cases)
    {
        ColouredButton b;
        // For the empty entry the setter isn't called at all, so that case covers a button whose
        // type was never set.
        if (juce::String (c.type).isNotEmpty())
            b.setButtonType (c.type);
        // The button height of 99 matches none of the expected sizes, so a font that followed the
        // height would fail in each case.
        EXPECT_FLOAT_EQ (scoped.lf.getTextButtonFont (b, 99).getHeight(), c.height) << c.type;
    }

    ColouredButton plain;
    // The kerning factor is a fraction of the font height: at height 16, 0.02 adds 0.32 pixels
    // after each character.
    EXPECT_FLOAT_EQ (scoped.lf.getTextButtonFont (plain, 10).getExtraKerningFactor(), 0.02f);
}

// Tells the radius of a corner from single pixels: a pixel outside the arc stays nearly
// transparent, one inside it is filled with the opaque white set here.
TEST (MainLookAndFeel, ButtonCornerRadii)
{
    DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::raisedBackground, juce::Colours::white);
    ColouredButton b;
    b.setSize (40, 20);
    b.setCornerRadius (0, 0);
    auto image = looktest::paint (b);
    EXPECT_GE (image.getPixelAt (0, 0).getAlpha(), 250); // square left corners
    EXPECT_GE (image.getPixelAt (0, 19).getAlpha(), 250);
    // With radius 4 the right-hand arc is centred on (36, 4). The centre of this pixel, (39.5,
    // 0.5), is about 4.9 away and so outside; four rows further down the arc has ended and the
    // edge is straight.
    EXPECT_LT (image.getPixelAt (39, 0).getAlpha(), 128); // radius 4 on the right
    EXPECT_GE (image.getPixelAt (39, 4).getAlpha(), 250);

    // Half of the height of 20 gives a radius of 10, so the right side becomes a half circle that
    // reaches column 39 just around the middle row.
    b.setCornerRadius (1, 100); // limited to half the height
    image = looktest::paint (b);
    EXPECT_GT (image.getPixelAt (39, 10).getAlpha(), 200);
    EXPECT_LT (image.getPixelAt (39, 3).getAlpha(), 128);
    EXPECT_GT (image.getPixelAt (30, 0).getAlpha(), 200);
    // The pixel centre (36.5, 1.5) lies about 2.5 from the centre of a radius 4 arc, which would
    // fill it, but about 10.7 from (30, 10), the centre of a radius 10 arc, which leaves it mostly
    // empty.
    EXPECT_LT (image.getPixelAt (36, 1).getAlpha(), 128); // a radius of 10, not 4
    // An oversized radius must not push the path beyond the rectangle it was made for.
    EXPECT_EQ (MainLookAndFeel::createRoundedRectangle ({ 0, 0, 40, 20 }, 0, 100, 0, 100).getBounds(), juce::Rectangle<float> (0, 0, 40, 20));
}

TEST (MainLookAndFeel, ButtonTextOffsets)
{
    DefaultLookAndFeel scoped;
    // With a transparent background the text is the one thing that leaves ink, so the left edge of
    // the ink is the left edge of the text.
    scoped.lf.setColour (ColourIds::raisedBackground, juce::Colours::transparentBlack);
    scoped.lf.setColour (ColourIds::inactiveContent, juce::Colours::white);

    struct Case
    {
        const char* pin;
        int offset;
        int expectedLeft;
    };
    // Without a pinned icon the text starts at the offset itself. With one it starts at the icon's
    // right edge plus the offset: 4 + 16 + 6 = 26. An icon rectangle of zeros adds nothing, so
    // offset 0 gives 0.
    const Case cases[] = { { nullptr, 12, 12 }, { "4 2 16 16", 6, 26 }, { "0 0 0 0", 0, 0 } };
    for (const auto& c : cases)
    {
        ColouredButton b;
        b.setSize (200, 24);
        b.setButtonText ("HHHH");
        // Left justification is needed here: centred text would start at a place that depends on
        // its own width.
        b.getProperties().set ("textJustification", (int) juce::Justification::centredLeft);
        if (c.pin != nullptr)
            b.getProperties().set ("pinTextToIcon", c.pin);
        b.getProperties().set ("textXOffset", c.offset);
        const auto ink = looktest::anyInkBounds (looktest::paint (b));
        EXPECT_GE (ink.getX(), c.expectedLeft) << c.offset;
        // The three pixels of slack allow for the blank space a font leaves before the stem of the
        // H.
        EXPECT_LE (ink.getX(), c.expectedLeft + 3) << c.offset;
    }
}

TEST (MainLookAndFeel, NonColouredTextButtonsUseJuceTextColours)
{
    DefaultLookAndFeel scoped;
    juce::TextButton b ("HHHH");
    b.setSize (100, 24);
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF00FF00u));
    // Calls drawButtonText directly, so the button's background can't mix with the text colour
    // that is being looked for.
    const auto image = looktest::paintWith (100, 24, [&] (juce::Graphics& g) { scoped.lf.drawButtonText (g, b, false, false); });
    EXPECT_FALSE (looktest::boundsWhere (image, [] (juce::Colour c) { return c.getGreen() == 255 && c.getRed() == 0 && c.getAlpha() > 200; }).isEmpty());
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFF0000u));
    b.setEnabled (false); // half alpha when disabled
    const auto dim = looktest::paintWith (100, 24, [&] (juce::Graphics& g) { scoped.lf.drawButtonText (g, b, false, false); });
    // Half of 255 is about 128, so no pixel may exceed 130, while the solid parts of the letters
    // must still exceed 100.
    EXPECT_TRUE (looktest::boundsWhere (dim, [] (juce::Colour c) { return c.getAlpha() > 130; }).isEmpty());
    // getPixelAt undoes the premultiplication, so red stays near 255 although the alpha is halved.
    EXPECT_FALSE (looktest::boundsWhere (dim, [] (juce::Colour c) { return c.getAlpha() > 100 && c.getRed() > 240; }).isEmpty());
}

TEST (MainLookAndFeel, ToggleCircleAndDot)
{
    DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::backgroundC, juce::Colour (0xFF0000FFu));
    scoped.lf.setColour (ColourIds::textA, juce::Colour (0xFFFFFFFFu));
    juce::ToggleButton t ("HHHH");
    t.setSize (100, 20);

    auto image = looktest::paint (t);
    // The circle is as high as the button, 20 pixels, and sits at its left edge. The limit on red
    // keeps the white label text out of the measured bounds.
    EXPECT_EQ (looktest::boundsWhere (image, [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 50 && c.getAlpha() > 128; }),
               juce::Rectangle<int> (0, 0, 20, 20));
    const auto text = looktest::boundsWhere (image, [] (juce::Colour c) { return c.getRed() > 128 && c.getAlpha() > 64; });
    // The text starts at least 6 pixels to the right of the 20-pixel circle, with some slack for
    // the first letter's blank edge.
    EXPECT_GE (text.getX(), 26);
    EXPECT_LE (text.getX(), 29);

    t.setToggleState (true, juce::dontSendNotification);
    scoped.lf.setColour (ColourIds::iconButtonOn, juce::Colour (0xFF00FF00u));
    image = looktest::paint (t);
    // The dot is 12 pixels wide and centred in the circle: (20 - 12) / 2 = 4 from its left and
    // top.
    EXPECT_EQ (looktest::boundsWhere (image, [] (juce::Colour c) { return c.getGreen() > 128 && c.getRed() < 50; }), juce::Rectangle<int> (4, 4, 12, 12));

    t.getProperties().set ("radioSize", 10);
    image = looktest::paint (t);
    // The smaller circle is centred in the button's height, (20 - 10) / 2 = 5. The green dot lies
    // inside it and so doesn't change the bounds of the blue.
    EXPECT_EQ (looktest::boundsWhere (image, [] (juce::Colour c) { return c.getBlue() > 100 && c.getRed() < 50 && c.getAlpha() > 100; }),
               juce::Rectangle<int> (0, 5, 10, 10));
}

TEST (MainLookAndFeel, PopupMenuItemGeometry)
{
    DefaultLookAndFeel scoped;
    int w = 0, h = 0;
    // The standard height of 99 is passed to show that it has no effect: a separator is 12 high
    // and an item 24.
    scoped.lf.getIdealPopupMenuItemSize ("Item", true, 99, w, h);
    EXPECT_EQ (h, 12);
    scoped.lf.getIdealPopupMenuItemSize ("Item", false, 99, w, h);
    EXPECT_EQ (h, 24);
    // The width is the text's width at font height 16, rounded up, plus 32. An empty text
    // therefore leaves exactly 32.
    EXPECT_EQ (w, (int) (std::ceil (juce::Font (16.0f).getStringWidthFloat ("Item")) + 32.0f));
    scoped.lf.getIdealPopupMenuItemSize ("", true, 99, w, h);
    EXPECT_EQ (w, 32);

    // A separator in an area 12 high is a 1-pixel line at y + 6.
    scoped.lf.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    const auto image = looktest::paintWith (100, 30,
                                            [&] (juce::Graphics& g) {
        scoped.lf.drawPopupMenuItem (g, { 0, 10, 100, 12 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });
    // The line keeps 5 pixels clear at both ends: 100 - 2 * 5 = 90.
    EXPECT_EQ (looktest::anyInkBounds (image), juce::Rectangle<int> (5, 16, 90, 1));
}

TEST (MainLookAndFeel, PopupMenuHighlightAndSubMenuArrow)
{
    DefaultLookAndFeel scoped;
    scoped.lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF0000FFu));
    scoped.lf.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFFFF0000u));
    const auto image = looktest::paintWith (200, 30,
                                            [&] (juce::Graphics& g) {
        scoped.lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, true, false, true, "Item", {}, nullptr, nullptr);
    });
    // The highlight doesn't reach the edge of the item: pixel (2, 2) is filled while (1, 1) stays
    // clear.
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xFF0000FFu);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    // The arrow sits at the right end of the text area, in the text colour.
    const auto arrow = looktest::boundsWhere (image, [] (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 60; });
    // The item's text has the same red, so these bounds span the text and the arrow. Just the
    // right edge belongs to the arrow, and for that reason it alone is checked.
    EXPECT_GT (arrow.getRight(), 170);
    EXPECT_LT (arrow.getRight(), 198);
}

TEST (MainLookAndFeel, CheckboxBoxTickAndText)
{
    DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::checkboxTick, juce::Colour (0x00FF0000u)); // drawn at alpha 1.0
    scoped.lf.setColour (ColourIds::checkboxTicked, juce::Colour (0xFF00FF00u));
    scoped.lf.setColour (ColourIds::checkboxUnticked, juce::Colour (0xFF0000FFu));

    juce::ToggleButton cb;
    cb.setSize (40, 16);
    cb.setToggleState (true, juce::dontSendNotification);

    auto image = looktest::paintWith (40, 16, [&] (juce::Graphics& g) { scoped.lf.drawCheckboxBox (g, cb); });
    // The box is a 16-pixel square at the left end, although the component is 40 wide.
    EXPECT_EQ (looktest::anyInkBounds (image), juce::Rectangle<int> (0, 0, 16, 16));

    // The path has the proportions of the space the tick is fitted into. Other proportions would
    // be scaled to a smaller size in one direction and the exact bounds wouldn't hold.
    image = looktest::paintWith (40, 16, [&] (juce::Graphics& g) { scoped.lf.drawCheckboxTick (g, cb, boxPath (11.0f, 8.0f)); });
    // The 8-pixel tick is centred in the height of 16: (16 - 8) / 2 = 4.
    EXPECT_EQ (looktest::opaqueBounds (image), juce::Rectangle<int> (2, 4, 11, 8));
    EXPECT_EQ (image.getPixelAt (5, 6).getARGB(), 0xFFFF0000u);

    image = looktest::paintWith (40, 16, [&] (juce::Graphics& g) { scoped.lf.drawCheckboxText (g, cb, "HH"); });
    auto text = looktest::anyInkBounds (image);
    // The text begins 6 pixels to the right of the 16-pixel box, again with a little slack for the
    // first letter.
    EXPECT_GE (text.getX(), 22);
    EXPECT_LE (text.getX(), 24);
    // The box is ticked and enabled at this point, so its text takes the green ticked colour.
    EXPECT_FALSE (looktest::boundsWhere (image, [] (juce::Colour c) { return c.getGreen() > 200 && c.getBlue() < 60; }).isEmpty());

    // Disabled: half-alpha tick, text in the unticked colour.
    juce::Component parent;
    parent.addChildComponent (cb);
    // A JUCE component counts as disabled when its parent is, so this checks the inherited state
    // without touching the checkbox's own flag.
    parent.setEnabled (false);
    image = looktest::paintWith (40, 16, [&] (juce::Graphics& g) { scoped.lf.drawCheckboxTick (g, cb, boxPath (11.0f, 8.0f)); });
    // 0x80 is 128, half of the 255 that the enabled tick showed at the same pixel.
    EXPECT_EQ (image.getPixelAt (5, 6).getAlpha(), 0x80);
    image = looktest::paintWith (40, 16, [&] (juce::Graphics& g) { scoped.lf.drawCheckboxText (g, cb, "HH"); });
    EXPECT_TRUE (looktest::boundsWhere (image, [] (juce::Colour c) { return c.getGreen() > 100; }).isEmpty());
    EXPECT_FALSE (looktest::boundsWhere (image, [] (juce::Colour c) { return c.getBlue() > 100; }).isEmpty());
}

TEST (MainLookAndFeel, CheckboxTextHeightFollowsFontSize)
{
    DefaultLookAndFeel scoped;
    juce::ToggleButton cb;
    cb.setSize (200, 30);
    // Measures the ink of a single capital H, whose height grows in step with the font's height.
    const auto inkHeight = [&]
    { return looktest::anyInkBounds (looktest::paintWith (200, 30, [&] (juce::Graphics& g) { scoped.lf.drawCheckboxText (g, cb, "H"); })).getHeight(); };
    const auto defaultHeight = inkHeight(); // font height 31
    cb.getProperties().set ("fontSize", 10.0);
    // Height 10 against 31 is roughly a third, which stays below half even after rounding to whole
    // pixels.
    EXPECT_LT (inkHeight(), defaultHeight / 2);
    // A size of -1 must behave as if the property had never been set.
    cb.getProperties().set ("fontSize", -1.0);
    EXPECT_EQ (inkHeight(), defaultHeight);
}

TEST (MainLookAndFeel, PopoutArrowAndText)
{
    DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::dimText, juce::Colours::white);
    PopoutButton b ("HHHH");
    b.setSize (100, 20);

    auto image = looktest::paintWith (100, 20, [&] (juce::Graphics& g) { scoped.lf.drawPopoutButtonArrow (g, b, boxPath (8.0f, 5.0f)); });
    // The arrow ends at 88 + 8 = 96, 4 pixels before the button's right edge, and is centred in
    // the height with (20 - 5) / 2 rounded down to 7.
    EXPECT_EQ (looktest::opaqueBounds (image), juce::Rectangle<int> (88, 7, 8, 5));

    image = looktest::paintWith (100, 20, [&] (juce::Graphics& g) { scoped.lf.drawPopoutButtonText (g, b); });
    const auto text = looktest::anyInkBounds (image);
    // The text is aligned to the right and stops at 84 or earlier, at least 4 pixels before the
    // arrow at 88.
    EXPECT_LE (text.getRight(), 84);
    EXPECT_GE (text.getRight(), 81);

    // The button itself: arrow from the icon file when enabled, none when disabled.
    image = looktest::paint (b);
    // The strip starts at x = 86, beyond the end of the text, so ink inside it must come from the
    // arrow.
    EXPECT_FALSE (looktest::anyInkBounds (image.getClippedImage ({ 86, 0, 14, 20 })).isEmpty());
    b.setEnabled (false);
    image = looktest::paint (b);
    EXPECT_TRUE (looktest::anyInkBounds (image.getClippedImage ({ 86, 0, 14, 20 })).isEmpty());
    // The text has to remain when the arrow disappears.
    EXPECT_FALSE (looktest::anyInkBounds (image).isEmpty());
}

TEST (MainLookAndFeel, TooltipTitleAndBody)
{
    DefaultLookAndFeel scoped;
    auto layout = MainLookAndFeel::layoutTooltip ("Title|Body text here", juce::Colours::white);
    ASSERT_EQ (layout.getNumLines(), 3);
    const auto& first = layout.getLine (0);
    ASSERT_GT (first.runs.size(), 0);
    EXPECT_FLOAT_EQ (first.runs[0]->font.getHeight(), 15.0f);
    EXPECT_EQ (first.runs[0]->font.getTypefacePtr()->getStyle(), "Bold");
    const auto& last = layout.getLine (2);
    EXPECT_FLOAT_EQ (last.runs[0]->font.getHeight(), 14.0f);
    EXPECT_EQ (last.runs[0]->font.getTypefacePtr()->getStyle(), "Light");
    // The colour passed in is opaque white; 0xA6 is 166, about 65 percent of 255.
    EXPECT_EQ (last.runs[0]->colour.getAlpha(), 0xA6);

    layout = MainLookAndFeel::layoutTooltip ("Word", juce::Colours::white);
    // Without a bar the whole text counts as the title: a single bold line.
    EXPECT_EQ (layout.getNumLines(), 1);
    EXPECT_EQ (layout.getLine (0).runs[0]->font.getTypefacePtr()->getStyle(), "Bold");

    // Bounds: 20 px larger than the layout, right/below or left/above the pointer.
    const juce::Rectangle<int> screen (0, 0, 1000, 800);
    layout = MainLookAndFeel::layoutTooltip ("Word", juce::Colours::black);
    auto r = scoped.lf.getTooltipBounds ("Word", { 100, 100 }, screen);
    // The box starts 24 pixels right of and 6 below the pointer at (100, 100). Its size is the
    // layout's plus 20, cut to whole pixels.
    EXPECT_EQ (r, juce::Rectangle<int> (124, 106, (int) (layout.getWidth() + 20), (int) (layout.getHeight() + 20)));
    r = scoped.lf.getTooltipBounds ("Word", { 900, 700 }, screen);
    // The pointer is now close to the bottom right of the screen, so the box moves to its other
    // side and ends 12 pixels left of it and 6 above it.
    EXPECT_EQ (r.getRight(), 900 - 12);
    EXPECT_EQ (r.getBottom(), 700 - 6);
}

TEST (MainLookAndFeel, ProgressBarFillIsClamped)
{
    DefaultLookAndFeel scoped;
    // A transparent background leaves the filled part as the measurable ink.
    scoped.lf.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::transparentBlack);
    scoped.lf.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::white);
    double progress = 0.0;
    // The bar keeps a reference to the progress variable, which is therefore declared first and
    // outlives it. The value drawn in this test is the argument p instead.
    juce::ProgressBar bar (progress);
    const auto fill = [&] (double p)
    { return looktest::anyInkBounds (looktest::paintWith (100, 10, [&] (juce::Graphics& g) { scoped.lf.drawProgressBar (g, bar, 100, 10, p, "50%"); })); };
    EXPECT_EQ (fill (1.5), juce::Rectangle<int> (0, 0, 100, 10));
    // The label "50%" is passed along too, so an empty image also shows that the label leaves no
    // ink.
    EXPECT_TRUE (fill (-0.5).isEmpty());
    EXPECT_EQ (fill (0.5).getRight(), 50);
}

TEST (MainLookAndFeel, TableHeaderSeparatorAndSortIcon)
{
    DefaultLookAndFeel scoped;
    // White is given to the separator, and the other three colours are made transparent, so ink in
    // the plain header means a separator.
    scoped.lf.setColour (ColourIds::raisedBackground, juce::Colours::white);
    scoped.lf.setColour (ColourIds::inactiveContent, juce::Colours::transparentBlack);
    scoped.lf.setColour (ColourIds::brightText, juce::Colours::transparentBlack);
    scoped.lf.setColour (ColourIds::textB, juce::Colours::transparentBlack);

    juce::TableHeaderComponent header;
    const auto draw = [&] (juce::TableHeaderComponent& h, int id, bool over, int flags)
    { return looktest::paintWith (100, 30, [&] (juce::Graphics& g) { scoped.lf.drawTableHeaderColumn (g, h, "name", id, 100, 30, over, false, flags); }); };

    EXPECT_TRUE (looktest::anyInkBounds (draw (header, 1, false, 0)).isEmpty());
    // The separator is one pixel wide in the last column and centred in the height: (30 - 16) / 2
    // = 7. Column 1, checked before it, has none.
    EXPECT_EQ (looktest::anyInkBounds (draw (header, 2, false, 0)), juce::Rectangle<int> (99, 7, 1, 16));

    header.getProperties().set ("style", "remapper");
    // With this style the same column 2 loses its separator.
    EXPECT_TRUE (looktest::anyInkBounds (draw (header, 2, false, 0)).isEmpty());

    SortHeader sortable;
    sortable.addColumn ("name", 2, 100);
    const auto blue = [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 50; };
    // With the same flags, blue ink depends on the mouse: no hover icon while the pointer is
    // elsewhere, one when it is over the column.
    EXPECT_TRUE (looktest::boundsWhere (draw (sortable, 2, false, 0x10), blue).isEmpty());
    const auto icon = looktest::boundsWhere (draw (sortable, 2, true, 0x10), blue);
    EXPECT_EQ (icon.getWidth(), 10);
    // The 10-pixel icon is centred in the height of 30: (30 - 10) / 2 = 10.
    EXPECT_EQ (icon.getY(), 10);

    // The second argument asks for a backwards sort, so the red descending icon is expected, even
    // without the mouse over the column.
    sortable.setSortColumnId (2, false);
    EXPECT_FALSE (
        looktest::boundsWhere (draw (sortable, 2, false, 0x10 | 0x40), [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 50; }).isEmpty());
    // The plain header never gets an icon.
    header.getProperties().remove ("style");
    EXPECT_TRUE (looktest::boundsWhere (draw (header, 2, true, 0x10), blue).isEmpty());
}

// Follows the marks by their colour: green is used for nothing but the highlight, so its bounds
// are the bounds of the marked text.
TEST (MainLookAndFeel, ResultsCellMarksNonExcludedTermsIgnoringCase)
{
    DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::resultsCellFillA, juce::Colour (0xFFFFFFFFu));
    scoped.lf.setColour (ColourIds::resultsCellFillB, juce::Colour (0xFF00FF00u));

    Terms terms;
    // "dog" has to match "Dog" in spite of its case, "CAT" matches too but is excluded, and the
    // empty term must not mark anything although an empty string can be found at any position.
    terms.terms = { { "dog", SearchTermSource::required }, { "CAT", SearchTermSource::excluded }, { "", SearchTermSource::required } };
    SearchTermSource::setCurrent (&terms);

    const juce::Font font (16.0f);
    const juce::String text ("Dog cat");
    const auto draw = [&] (float width)
    {
        return looktest::paintWith ((int) width, 24,
                                    [&] (juce::Graphics& g)
                                    {
            // The cell is drawn with the same font that measures "Dog" below; with another one the
            // two widths couldn't be compared.
            g.setFont (font);
            scoped.lf.drawResultsCell (g, text, { 0.0f, 0.0f, width, 24.0f }, juce::Colours::red);
        });
    };

    const auto image = draw (300.0f);
    const auto green = looktest::boundsWhere (image, [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; });
    const auto dogWidth = font.getStringWidthFloat ("Dog");
    EXPECT_EQ (green.getX(), 0);
    // The mark ends where the measured word ends. The tolerance covers a text width that isn't a
    // whole number of pixels.
    EXPECT_NEAR (green.getRight(), dogWidth, 1.5);
    // The mark is as high as the font, 16, and centred in the cell: (24 - 16) / 2 = 4.
    EXPECT_EQ (green.getY(), 4);
    EXPECT_EQ (green.getHeight(), 16);

    // Term backgrounds off: no fill; the marks are drawn in B contrasted (black on green).
    Options::setBool (OptionKeys::highlightTermBackground, false);
    const auto plain = draw (300.0f);
    EXPECT_TRUE (looktest::boundsWhere (plain, [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60; }).isEmpty());
    EXPECT_FALSE (looktest::boundsWhere (plain, [] (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() < 40 && c.getGreen() < 40; }).isEmpty());
    // The option would otherwise stay off for later tests. The checks above are EXPECTs, which
    // don't leave the test early, so this line is reached even when one of them fails.
    Options::setBool (OptionKeys::highlightTermBackground, true);

    // A cell that cuts the last mark off shows the "..." square at its right end.
    terms.terms = { { "cat", SearchTermSource::required } };
    // At a width of 40 the cell is too narrow for "Dog cat", so the mark for "cat" can't be shown
    // in full.
    const auto narrow = draw (40.0f);
    const auto square = looktest::boundsWhere (narrow, [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; });
    EXPECT_EQ (square.getRight(), 40);
    // The square is 16 wide and ends at the cell's edge, so it covers x = 24 to 40.
    EXPECT_EQ (square.getWidth(), 16);

    // Unregisters the source before it goes out of scope. Drawing must also work without a source
    // and then marks nothing.
    SearchTermSource::setCurrent (nullptr);
    EXPECT_TRUE (looktest::boundsWhere (draw (300.0f), [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60; }).isEmpty());
}

TEST (MainLookAndFeel, AccessoryPopupFillAndOutline)
{
    DefaultLookAndFeel scoped;
    AccessoryPopupPlacement p;
    p.outline.addRectangle (10.0f, 10.0f, 30.0f, 30.0f);
    p.backgroundColourId = ColourIds::alertText;
    // An id of 0 stands for no colour: here it switches off the outline, in the second half of the
    // test the fill.
    p.outlineColourId = 0;
    auto image = looktest::paintWith (50, 50, [&] (juce::Graphics& g) { scoped.lf.drawAccessoryPopup (g, p); });
    // No colour is set in this test, so the expected values are the look and feel's own defaults.
    EXPECT_EQ (image.getPixelAt (20, 20).getARGB(), 0xFFFB615Du);
    EXPECT_EQ (image.getPixelAt (10, 25).getARGB(), 0xFFFB615Du); // not outlined

    p.backgroundColourId = 0;
    p.outlineColourId = ColourIds::accentGreenLight;
    p.outlineThickness = 2.0f;
    // The left side of the outline runs down x = 10, and 2 pixels of thickness cover x = 9 to 11.
    // The seam rectangle ends at y = 20, so (10, 15) lies inside it and stays clear, while (10,
    // 30) is stroked.
    p.seamBounds = { 0, 0, 50, 20 };
    image = looktest::paintWith (50, 50, [&] (juce::Graphics& g) { scoped.lf.drawAccessoryPopup (g, p); });
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 30).getARGB(), 0xFF6AE9AAu);
    EXPECT_EQ (image.getPixelAt (10, 15).getAlpha(), 0); // the seam is not stroked
}

TEST (MainLookAndFeel, SmallWidgetDrawings)
{
    DefaultLookAndFeel scoped;
    juce::Component c;
    c.setSize (100, 20);

    // Separator and rectangle container.
    c.setColour (ColourIds::separatorLine, juce::Colour (0xFF00FF00u));
    auto image = looktest::paintWith (100, 20, [&] (juce::Graphics& g) { scoped.lf.drawSeparator (g, c, 2, 3, 10, 4); });
    EXPECT_EQ (looktest::anyInkBounds (image), juce::Rectangle<int> (2, 3, 10, 4));

    c.getProperties().set ("backgroundColour", "ffff0000");
    image = looktest::paintWith (100, 20, [&] (juce::Graphics& g) { scoped.lf.drawRectangleContainer (g, c, 0, 0, 10, 10, 0); });
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xFFFF0000u);
    // Both properties are set now, and the colour id must win over the red given as a hex string.
    c.getProperties().set ("backgroundColourId", (int) ColourIds::separatorLine);
    image = looktest::paintWith (100, 20, [&] (juce::Graphics& g) { scoped.lf.drawRectangleContainer (g, c, 0, 0, 10, 10, 0); });
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xFF00FF00u);

    // Loading bar segment inset by one pixel.
    c.setColour (ColourIds::loadingBarProgress, juce::Colours::white);
    image = looktest::paintWith (100, 20, [&] (juce::Graphics& g) { scoped.lf.drawLoadingBarProgress (g, c, 10, 0, 40, 20); });
    // The segment was asked for from 10 to 50, so one pixel less at both ends gives ink from 11 to
    // 49.
    EXPECT_EQ (looktest::anyInkBounds (image).getX(), 11);
    EXPECT_EQ (looktest::anyInkBounds (image).getRight(), 49);

    // The spinner's own colour wins over the look-and-feel's.
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 5.0f, 5.0f);
    c.setColour (ColourIds::spinnerOuter, juce::Colour (0xFF0000FFu));
    image = looktest::paintWith (100, 20, [&] (juce::Graphics& g) { scoped.lf.drawSpinnerOuter (g, c, p, juce::AffineTransform::translation (10, 0)); });
    // The translation moves the 5-pixel square to x = 10 to 15, so this pixel lies inside it.
    EXPECT_EQ (image.getPixelAt (12, 2).getARGB(), 0xFF0000FFu);
    // The component has no colour of its own for the inner ring, so the look and feel's default
    // shows.
    image = looktest::paintWith (100, 20, [&] (juce::Graphics& g) { scoped.lf.drawSpinnerInner (g, c, p, {}); });
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xFF99A5B4u);
}

TEST (MainLookAndFeel, DocumentWindowHasNoTitleButtons)
{
    DefaultLookAndFeel scoped;
    // Asks for all buttons, so a missing one is due to the look and feel. The last argument keeps
    // the window off the desktop.
    juce::DocumentWindow window ("w", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    EXPECT_EQ (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
}
