/*
 * Paints the standard JUCE widgets and the program's own components in one style. Colours are
 * filled in two stages: the constructor stores fixed values, and refreshColours, run after a skin
 * has been applied, copies others from ids set by then. The drawing methods read those ids, some
 * from this look directly and some through the component, where a colour set on the component
 * wins. Named component properties such as drawBorder, buttonType or radius vary the drawing for
 * single widgets. Styled fonts come from the Fonts instance where there is one, with a plain
 * juce::Font as fallback.
 */
#include "ui/look/MainLookAndFeel.h"

#include "core/LowerCaseByCodePoint.h"
#include "core/Options.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/Fonts.h"
#include "ui/look/MultilineLabel.h"
#include "ui/look/PopoutButton.h"
#include "ui/look/SearchTermSource.h"
#include "ui/look/TableHeaderSortIcons.h"

#include <cmath>

// Sets the colours that do not depend on a skin. The numbers are ARGB, so 0x33000000 is black at
// alpha 0x33, 51 of 255 or 20 percent. Ids that are derived from others wait for refreshColours,
// with multilineLabelText as the exception.
MainLookAndFeel::MainLookAndFeel()
{
    // JUCE ids
    setColour (juce::Label::textColourId, juce::Colour (0xEBFFFFFFU));
    // Alpha 0 keeps JUCE's stock painting with this id invisible.
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000U));
    setColour (juce::ListBox::outlineColourId, juce::Colour (0x00000000U));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x4C8CA8B4U));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000U));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000U));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000U));
    setColour (juce::TableHeaderComponent::highlightColourId, juce::Colour (0xFF1896E2U));
    setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0x00000000U));
    // Holds until the first refreshColours, which replaces it with selectedText.
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0x66FFFFFFU));
    // JUCE's own editor outline stays invisible with or without focus; fillTextEditorBackground
    // draws a border when the editor's drawBorder property asks for one.
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000U));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000U));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x33000000U));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFF454E54U));
    // own ids
    setColour (::ColourIds::alertText, juce::Colour (0xFFFB615DU));
    // White at alpha 0, so painting with it leaves no trace. refreshColours copies it to several
    // other ids.
    setColour (::ColourIds::transparentFill, juce::Colour (0x00FFFFFFU));
    setColour (::ColourIds::hoverTint, juce::Colour (0x14FFFFFFU));
    setColour (::ColourIds::paneBackground, juce::Colour (0xFF162229U));
    setColour (::ColourIds::raisedBackground, juce::Colour (0xFF222D34U));
    setColour (::ColourIds::headerBackground, juce::Colour (0xFF3C454AU));
    setColour (::ColourIds::inactiveContent, juce::Colour (0xFF686F74U));
    setColour (::ColourIds::secondaryText, juce::Colour (0xFF8A9194U));
    setColour (::ColourIds::brightText, juce::Colour (0xFFDCDEDFU));
    setColour (::ColourIds::brightestText, juce::Colour (0xFFF3F4F4U));
    setColour (::ColourIds::accentGreenDark, juce::Colour (0xFF275C4BU));
    setColour (::ColourIds::accentGreenLight, juce::Colour (0xFF6AE9AAU));
    setColour (::ColourIds::warningIcon, juce::Colour (0xFFDE9C1BU));
    setColour (::ColourIds::loadingBarBackground, juce::Colour (0x33000000U));
    setColour (::ColourIds::spinnerOuter, juce::Colour (0xFFFFFFFFU));
    setColour (::ColourIds::spinnerInner, juce::Colour (0xFF99A5B4U));
    // Needs Label::textColourId, set at the top. It copies the value of that moment, so a later
    // change of the label colour does not reach this id by itself.
    setColour (::ColourIds::multilineLabelText, findColour (juce::Label::textColourId));
    setColour (::ColourIds::dragTargetIcon, juce::Colour (0x1AFFFFFFU));
    setColour (::ColourIds::dragTargetIconStrong, juce::Colour (0x33FFFFFFU));
    setColour (::ColourIds::importTreeItemHighlight, juce::Colour (0x12FFFFFFU));
    setColour (::ColourIds::collectionCountText, juce::Colour (0x59FFFFFFU));
    setColour (::ColourIds::notificationAlert, juce::Colour (0xFFFC625DU));
    setColour (::ColourIds::modalDim, juce::Colour (0x66000000U));
    setColour (::ColourIds::premiereDestination, juce::Colour (0xFF00005BU));
    setColour (::ColourIds::proToolsDestination, juce::Colour (0xFF6E37DFU));
    setColour (::ColourIds::reaperDestination, juce::Colour (0xFFAD6B56U));
    setColour (::ColourIds::folderDestination, juce::Colour (0xFF3A7EA5U));
    setColour (::ColourIds::dragAndDropDestination, juce::Colour (0xFF3AA59FU));
    setColour (::ColourIds::customizerHover, juce::Colour (0x08FFFFFFU));
    setColour (::ColourIds::customizerBackground, juce::Colour (0xFF222D34U));
    setColour (::ColourIds::customizerButtonHover, juce::Colour (0x14FFFFFFU));
    setColour (::ColourIds::customizerButtonContent, juce::Colour (0xFF676F74U));
    setColour (::ColourIds::checkboxTicked, juce::Colour (0xFFEAEBECU));
    setColour (::ColourIds::checkboxUnticked, juce::Colour (0xFF7A8083U));
    setColour (::ColourIds::popupOutline, juce::Colour (0x33FFFFFFU));
    setColour (::ColourIds::dialogButtonBackground, juce::Colour (0x1AFFFFFFU));
    setColour (::ColourIds::thumbnailPlaceholder, juce::Colour (0xFF636363U));
    setColour (::ColourIds::dragOverlayAccent, juce::Colour (0xFF50E59BU));
    setColour (::ColourIds::loadingScreenA, juce::Colour (0xFF0E1B22U));
    setColour (::ColourIds::loadingScreenB, juce::Colour (0xFF1C2930U));
    setColour (::ColourIds::loadingScreenC, juce::Colour (0xFF8E9AA2U));
    setColour (::ColourIds::colourPickerOutline, juce::Colour (0x33FFFFFFU));
    setColour (::ColourIds::collectionColourNone, juce::Colour (0x10000001U));
    setColour (::ColourIds::collectionColour1, juce::Colour (0xFFF44336U));
    setColour (::ColourIds::collectionColour2, juce::Colour (0xFFE91E63U));
    setColour (::ColourIds::collectionColour3, juce::Colour (0xFF9C27B0U));
    setColour (::ColourIds::collectionColour4, juce::Colour (0xFF673AB7U));
    setColour (::ColourIds::collectionColour5, juce::Colour (0xFF3F51B5U));
    setColour (::ColourIds::collectionColour6, juce::Colour (0xFF2196F3U));
    setColour (::ColourIds::collectionColour7, juce::Colour (0xFF03A9F4U));
    setColour (::ColourIds::collectionColour8, juce::Colour (0xFF00BCD4U));
    setColour (::ColourIds::collectionColour9, juce::Colour (0xFF009688U));
    setColour (::ColourIds::collectionColour10, juce::Colour (0xFF4CAF50U));
    setColour (::ColourIds::collectionColour11, juce::Colour (0xFF8BC34AU));
    setColour (::ColourIds::collectionColour12, juce::Colour (0xFFC0CA33U));
    setColour (::ColourIds::collectionColour13, juce::Colour (0xFFFDD835U));
    setColour (::ColourIds::collectionColour14, juce::Colour (0xFFFFC107U));
    setColour (::ColourIds::collectionColour15, juce::Colour (0xFFFF9800U));
    setColour (::ColourIds::collectionColour16, juce::Colour (0xFFFF5722U));
    setColour (::ColourIds::collectionColour17, juce::Colour (0xFF555555U));
    setColour (::ColourIds::toggleOnA, juce::Colour (0xFF50E59BU));
    setColour (::ColourIds::toggleOffA, juce::Colour (0xFF464E53U));
    setColour (::ColourIds::toggleOnB, juce::Colour (0xFF09B66AU));
    setColour (::ColourIds::toggleOffB, juce::Colour (0xFF535B60U));
    setColour (::ColourIds::callToActionPrimaryBackground, juce::Colour (0xFF50E59BU));
    setColour (::ColourIds::callToActionPrimaryContent, juce::Colour (0xFF162229U));
    setColour (::ColourIds::callToActionSecondaryBackground, juce::Colour (0x1AFFFFFFU));
    setColour (::ColourIds::callToActionSecondaryContent, juce::Colour (0xBFFFFFFFU));
    setColour (::ColourIds::callToActionTertiaryBackground, juce::Colour (0x1AFFFFFFU));
    setColour (::ColourIds::callToActionTertiaryContent, juce::Colour (0xFFA2A7A9U));
}

MainLookAndFeel::~MainLookAndFeel() = default;

// setColour stores a value, not a link to the source id, so this has to run again after a source
// changes; the cache does so after each skin. No line derives a colour from its own id, so running
// the pass twice gives the same result and the alphas do not add up.
void MainLookAndFeel::refreshColours()
{
    // Each source is read at the moment its target is stored, so a source
    // refreshed earlier in this pass is already the new value.
    setColour (::ColourIds::resultsCellText, findColour (::ColourIds::brightText));
    setColour (::ColourIds::resultsCellTextAlt, findColour (::ColourIds::brightText));
    setColour (::ColourIds::resultsCellTextFlagged, findColour (::ColourIds::secondaryText));
    setColour (::ColourIds::resultsCellFillA, findColour (::ColourIds::brightestText));
    setColour (::ColourIds::resultsCellFillB, findColour (::ColourIds::accentGreenDark));
    setColour (::ColourIds::resultsCellMissingFileText, findColour (::ColourIds::browserMissingFileText));
    setColour (::ColourIds::resultsCellMarkOn, findColour (::ColourIds::resultsTextHighlight));
    setColour (::ColourIds::resultsCellMarkOff, juce::Colour (0xB2FFFFFFU));
    setColour (::ColourIds::resultsCellMarkNone, findColour (::ColourIds::transparentFill));
    setColour (juce::TooltipWindow::textColourId, findColour (::ColourIds::textA));
    setColour (juce::TooltipWindow::outlineColourId, findColour (::ColourIds::selectedText));
    setColour (::ColourIds::fadeOverlayBackground, findColour (::ColourIds::backgroundC));
    setColour (::ColourIds::disabledContent, findColour (::ColourIds::backgroundA));
    setColour (::ColourIds::activeControl, findColour (::ColourIds::selectedText));
    setColour (juce::ComboBox::textColourId, findColour (::ColourIds::textB));
    setColour (juce::ComboBox::outlineColourId, findColour (::ColourIds::selectedItem));
    setColour (juce::ComboBox::buttonColourId, findColour (::ColourIds::backgroundC));
    // Has to follow the ComboBox::textColourId line, as the arrow takes textB through it.
    setColour (juce::ComboBox::arrowColourId, findColour (juce::ComboBox::textColourId));
    setColour (::ColourIds::popupBackground, findColour (::ColourIds::backgroundA));
    setColour (::ColourIds::dialogPrimaryButton, findColour (::ColourIds::selectedItem));
    setColour (::ColourIds::loadingBarProgress, findColour (::ColourIds::selectedText));
    setColour (juce::ProgressBar::backgroundColourId, findColour (::ColourIds::loadingBarBackground));
    setColour (juce::ProgressBar::foregroundColourId, findColour (::ColourIds::selectedText));
    // The cast picks the withAlpha overload that takes 0 to 255; the float one takes 0 to 1. 0xFC
    // is 252 of 255, so the menu is about 99 percent opaque.
    setColour (juce::PopupMenu::backgroundColourId, findColour (::ColourIds::backgroundC).withAlpha ((juce::uint8) 0xFC));
    setColour (juce::PopupMenu::textColourId, findColour (::ColourIds::textB));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x1AFFFFFFU));
    setColour (juce::PopupMenu::highlightedTextColourId, findColour (::ColourIds::selectedText));
    setColour (juce::PopupMenu::headerTextColourId, findColour (::ColourIds::dimText));
    setColour (juce::ResizableWindow::backgroundColourId, findColour (::ColourIds::backgroundC));
    // Becomes backgroundC by way of fadeOverlayBackground, stored above in this pass. Moved ahead
    // of that line it would pick up the colour of the previous skin.
    setColour (::ColourIds::separatorLine, findColour (::ColourIds::fadeOverlayBackground));
    setColour (juce::Slider::textBoxTextColourId, findColour (::ColourIds::secondaryText));
    // withSaturation sets the saturation to 0.4 rather than scaling it, and alpha 0x80 is about
    // half.
    setColour (juce::Slider::textBoxHighlightColourId, findColour (::ColourIds::selectedItem).withSaturation (0.4f).withAlpha ((juce::uint8) 0x80));
    // This and the thumb below depend on disabledContent and activeControl having been stored
    // earlier in the pass, which makes them backgroundA and selectedText.
    setColour (juce::Slider::trackColourId, findColour (::ColourIds::disabledContent));
    setColour (juce::Slider::thumbColourId, findColour (::ColourIds::activeControl));
    setColour (juce::TextButton::textColourOnId, findColour (::ColourIds::iconButtonOn));
    setColour (juce::TextButton::textColourOffId, findColour (::ColourIds::iconButtonOff));
    setColour (juce::TextEditor::highlightColourId, findColour (::ColourIds::selectedText).withAlpha ((juce::uint8) 0x33));
    setColour (juce::TextEditor::backgroundColourId, findColour (::ColourIds::backgroundC));
    setColour (juce::TextEditor::highlightedTextColourId, findColour (::ColourIds::selectedText));
    setColour (juce::CaretComponent::caretColourId, findColour (::ColourIds::selectedItem));
    setColour (::ColourIds::thumbnailBackground, findColour (::ColourIds::backgroundC));
    setColour (::ColourIds::thumbnailMessageText, findColour (::ColourIds::waveform));
    setColour (::ColourIds::waveformMessageText, findColour (::ColourIds::textB));
    setColour (::ColourIds::waveformMessageDimText, findColour (::ColourIds::dimText));
    setColour (::ColourIds::notificationAccent, findColour (::ColourIds::selectedItem));
    setColour (::ColourIds::importTreeItemBackground, findColour (::ColourIds::panelBackground));
    setColour (::ColourIds::dropTargetHighlight, findColour (::ColourIds::selectedItem));
    setColour (::ColourIds::dropTargetHighlightAlt, findColour (::ColourIds::backgroundA));
    setColour (::ColourIds::labelText, findColour (::ColourIds::textA));
    setColour (::ColourIds::filterTagLabelText, findColour (::ColourIds::selectedItem).withAlpha ((juce::uint8) 0x80));
    setColour (::ColourIds::filterTagButtonContent, findColour (::ColourIds::selectedItem).withAlpha ((juce::uint8) 0x80));
    setColour (::ColourIds::filterTagCloseIcon, findColour (::ColourIds::selectedItem).withAlpha ((juce::uint8) 0x99));
    setColour (::ColourIds::collectionFilterCloseIcon, findColour (::ColourIds::dimText).withAlpha ((juce::uint8) 0x4C));
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, findColour (::ColourIds::backgroundC));
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, findColour (::ColourIds::textA));
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, findColour (::ColourIds::backgroundA));
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, findColour (::ColourIds::backgroundC));
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, findColour (::ColourIds::textA));
    setColour (juce::AlertWindow::backgroundColourId, findColour (::ColourIds::backgroundA));
    // With transparentFill at its alpha of 0, the tree view's stock selection and drop marks
    // vanish; drawTreeItemBackground and drawDropTargetOverlay paint these states instead.
    setColour (juce::TreeView::selectedItemBackgroundColourId, findColour (::ColourIds::transparentFill));
    setColour (juce::TreeView::dragAndDropIndicatorColourId, findColour (::ColourIds::transparentFill));
    setColour (::ColourIds::checkboxTick, findColour (::ColourIds::backgroundA));
}

//==============================================================================
namespace
{
// Halves with rounding towards minus infinity, where integer division rounds towards zero: -3
// gives -2, not -1. It serves for centring, where the difference is negative once the content is
// larger than its space.
int floorDiv2 (int v) { return (int) std::floor ((double) v / 2.0); }

bool isBoolPropertySet (const juce::Component& c, const char* name, bool defaultValue) { return (bool) c.getProperties().getWithDefault (name, defaultValue); }

// Corner mask bits: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
juce::Path maskedRoundedRectangle (juce::Rectangle<float> r, float cornerSize, int mask)
{
    juce::Path p;
    // A clear bit leaves its corner square: mask 3 rounds the two top corners, mask 5 the two left
    // ones, and 0 gives a plain rectangle.
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), cornerSize, cornerSize, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0,
                           (mask & 8) != 0);
    return p;
}

// The whole of c in target's coordinates, also when c is nested several components deep.
juce::Rectangle<float> boundsInside (const juce::Component& target, const juce::Component& c) { return target.getLocalArea (&c, c.getLocalBounds()).toFloat(); }
} // namespace

// Without a Fonts instance the style name is dropped and just height and flags remain, so text
// still appears, but "Light" and "Medium" look the same.
juce::Font MainLookAndFeel::getStyledFont (const juce::String& style, float height, int styleFlags)
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getBaseFontWithStyle (style, styleFlags).withHeight (height);
    return juce::Font (height, styleFlags);
}

// Runs clockwise from the left edge, so the bottom-right corner comes before the bottom-left
// although the parameters name them the other way round. An empty rectangle gives an empty path,
// which drawButtonBackground tests for.
juce::Path MainLookAndFeel::createRoundedRectangle (juce::Rectangle<float> r, float topLeft, float topRight, float bottomLeft, float bottomRight)
{
    // Corner curves as juce::Path::addRoundedRectangle builds them.
    const auto x = r.getX(), y = r.getY(), x2 = r.getRight(), y2 = r.getBottom();
    // Half the shorter side is the largest radius at which two neighbouring corners cannot
    // overlap. In a 100 by 20 rectangle a radius of 40 becomes 10; a negative one becomes 0.
    const auto limit = juce::jmin (r.getWidth(), r.getHeight()) * 0.5f;
    const auto tl = juce::jlimit (0.0f, limit, topLeft), tr = juce::jlimit (0.0f, limit, topRight);
    const auto bl = juce::jlimit (0.0f, limit, bottomLeft), br = juce::jlimit (0.0f, limit, bottomRight);

    juce::Path p;
    if (r.isEmpty())
        return p;

    if (tl > 0.0f)
    {
        p.startNewSubPath (x, y + tl);
        // The control points lie 0.45 of the radius from the corner, close to a quarter circle.
        // With x and y 0 and a radius of 10 the curve goes from (0, 10) by (0, 4.5) and (4.5, 0)
        // to (10, 0).
        p.cubicTo (x, y + tl * 0.45f, x + tl * 0.45f, y, x + tl, y);
    }
    else
    {
        // A radius of 0 starts at the corner itself and adds no curve of zero length.
        p.startNewSubPath (x, y);
    }

    if (tr > 0.0f)
    {
        p.lineTo (x2 - tr, y);
        p.cubicTo (x2 - tr * 0.45f, y, x2, y + tr * 0.45f, x2, y + tr);
    }
    else
    {
        p.lineTo (x2, y);
    }

    if (br > 0.0f)
    {
        p.lineTo (x2, y2 - br);
        p.cubicTo (x2, y2 - br * 0.45f, x2 - br * 0.45f, y2, x2 - br, y2);
    }
    else
    {
        p.lineTo (x2, y2);
    }

    if (bl > 0.0f)
    {
        p.lineTo (x + bl, y2);
        p.cubicTo (x + bl * 0.45f, y2, x, y2 - bl * 0.45f, x, y2 - bl);
    }
    else
    {
        p.lineTo (x, y2);
    }

    p.closeSubPath();
    return p;
}

// Lays out a tooltip as a bold title with a lighter body below it. Both getTooltipBounds and
// drawTooltip go through here, so the size of the window and the painted text agree.
juce::TextLayout MainLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour)
{
    // Splits at the first bar: "Play|Starts | stops" has the title "Play" and keeps the second bar
    // in the body. Text without a bar is all title.
    const auto title = text.containsChar ('|') ? text.upToFirstOccurrenceOf ("|", false, false) : text;
    const auto body = text.containsChar ('|') ? text.fromFirstOccurrenceOf ("|", false, false) : juce::String();

    juce::AttributedString s;
    const auto titleFont = getStyledFont ("Bold", 15.0f);
    const auto bodyFont = getStyledFont ("Light", 14.0f);
    // Replaces the alpha of the colour with 0xA6, about 65 percent, so the body is paler than an
    // opaque title.
    const auto bodyColour = colour.withAlpha ((juce::uint8) 0xA6);

    if (title.isNotEmpty())
        s.append (title, titleFont, colour);
    // The blank line goes in just when both parts exist, so "|body" has no gap above it.
    if (title.isNotEmpty() && body.isNotEmpty())
        s.append ("\n\n", bodyFont, bodyColour);
    if (body.isNotEmpty())
        s.append (body, bodyFont, bodyColour);

    juce::TextLayout layout;
    // Lines longer than 600 wrap.
    layout.createLayout (s, 600.0f);
    return layout;
}

//==============================================================================
int MainLookAndFeel::getDefaultScrollbarWidth() { return 10; }

// Reduces a requested font to two weights: bold gives "Bold", anything else "Medium", with italic
// kept. The requested typeface name is not consulted, so a plain juce::Font (16.0f) comes out in
// Medium when JUCE resolves it through this look.
juce::Typeface::Ptr MainLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    auto* fonts = Fonts::getInstance();
    if (fonts == nullptr)
        return juce::LookAndFeel_V3::getTypefaceForFont (font);

    const auto flags = font.isItalic() ? (int) juce::Font::italic : 0;
    const auto chosen = fonts->getBaseFontWithStyle (font.isBold() ? "Bold" : "Medium", flags);
    return chosen.getTypefacePtr();
}

//==============================================================================
void MainLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto& props = button.getProperties();
    const auto bounds = button.getLocalBounds().toFloat();
    // One radius serves both corners of a side, so a button joined to a neighbour can be square
    // there: a right radius of 0 with the default 4 on the left rounds the left side alone.
    const auto rL = (float) (double) props.getWithDefault ("overrideLeftRadius", 4);
    const auto rR = (float) (double) props.getWithDefault ("overrideRightRadius", 4);

    const auto path = createRoundedRectangle (bounds, rL, rR, rL, rR);
    if (path.isEmpty() || g.isClipEmpty())
        return;

    // The colour JUCE passes in and its mouse flags are ignored; ColouredButton works the
    // background out from the button.
    g.setColour (ColouredButton::getBackgroundColourOf (button, {}));
    g.fillPath (path);
}

// Picks the font by the exact, case-sensitive buttonType property; the height JUCE offers is
// ignored. A button without the property, or with a name not listed, falls through to the 16 high
// font at the end.
juce::Font MainLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    const auto type = button.getProperties()["buttonType"].toString();

    if (type == "export" || type == "IconTextButton")
        return juce::Font().withHeight (14.0f);
    if (type == "only")
        return getStyledFont ("Regular", 12.0f);
    if (type == "collectionCustomizer")
        return juce::Font().withHeight (18.0f);
    if (type == "collectionHeader")
        return getStyledFont ("Regular", 14.0f);
    if (type == "collectionPopup")
        return getStyledFont ("Regular", 16.0f);
    if (type == "MessageDialog" || type == "StandardButton")
        return getStyledFont ("Medium", 13.0f);
    if (type == "LoginButton")
        return getStyledFont ("Medium", 18.0f);
    if (type == "TrySyncAgainButton")
        return juce::Font().withHeight (12.0f);
    if (type == "CallToAction_Small" || type == "CallToAction_Medium" || type == "CallToAction_Large")
        return getStyledFont ("Medium", 12.0f);
    if (type == "AccountPopupFlatButton")
        return getStyledFont ("Regular", 13.0f);

    if (auto* fonts = Fonts::getInstance())
        return fonts->getRegularFont16();
    return juce::Font (16.0f);
}

void MainLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // A ColouredButton answers for its own content colour; the toggle and disabled handling below
    // covers the other text buttons.
    if (auto* cb = dynamic_cast<ColouredButton*> (&button))
    {
        g.setColour (cb->getContentColour());
    }
    else
    {
        auto c = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
        // Scales the alpha the colour already has, so 0x80 becomes 0x40 rather than a fixed value.
        if (! button.isEnabled())
            c = c.withMultipliedAlpha (0.5f);
        g.setColour (c);
    }

    const auto& props = button.getProperties();
    const auto W = button.getWidth(), H = button.getHeight();
    // The property is a rectangle written as a string. Without it the rectangle is zero and the
    // last branch applies.
    const auto pin = juce::Rectangle<float>::fromString (props["pinTextToIcon"].toString());
    const auto o = (float) (int) props.getWithDefault ("textXOffset", 0);

    float left = 0.0f, width = (float) W;
    if (pin.getRight() > 0.0f)
    {
        // Text starts behind the icon. With W 100, a pin of "8 4 16 16" and an offset of 6,
        // getRight is 24, so left is 30 and width 70. jmin keeps the width from going negative
        // when the icon reaches past the button.
        left = juce::jmin ((float) W, pin.getRight() + o);
        width = (float) W - left;
    }
    else if (pin.getWidth() > 0.0f && pin.getX() < (float) W)
    {
        width = (float) W - juce::jmin ((float) W, (float) W + o - pin.getX());
    }
    else
    {
        // No icon: the text uses the button from the offset on, and an offset beyond W leaves
        // width 0.
        left = juce::jmin ((float) W, o);
        width = (float) W - left;
    }

    // 36 is juce::Justification::centred, made of horizontallyCentred (4) and verticallyCentred
    // (32).
    const int justification = props.getWithDefault ("textJustification", 36);
    g.drawFittedText (button.getButtonText(), juce::Rectangle<float> (left, 0.0f, width, (float) H).toNearestInt(), juce::Justification (justification), 1,
                      0.0f);
}

void MainLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto W = button.getWidth(), H = button.getHeight();
    // The circle's diameter is the smaller side of the button unless radioSize sets another.
    const int d = button.getProperties().getWithDefault ("radioSize", juce::jmin (W, H));
    // 0 while the circle fits the width, which puts it at the left edge. With W 10 and d 16 it is
    // -3, so the circle is cut equally on both sides.
    const auto x = floorDiv2 (juce::jmin (W, d) - d);
    const auto y = floorDiv2 (H - d);

    g.setColour (findColour (::ColourIds::backgroundC));
    g.fillEllipse ((float) x, (float) y, (float) d, (float) d);

    if (isBoolPropertySet (button, "drawBorder", false))
    {
        // The ring lies one pixel inside the circle: diameter 20 gives 18. Below 3 it collapses to
        // 0 instead of going negative.
        const auto s = d < 3 ? 0 : d - 2;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.drawEllipse ((float) (x + 1), (float) (y + 1), (float) s, (float) s, 1.0f);
    }

    if (button.getToggleState())
    {
        // At least 3 pixels stay free around the dot: d 20 gives inset 4 and a dot of 12, while d
        // 10 would give 2 but is raised to 3, with a dot of 4. From d 6 down the dot has size 0.
        const auto inset = juce::jmax (3, (int) (0.2 * d));
        const auto size = (float) juce::jmax (0, d - 2 * inset);
        g.setColour (findColour (::ColourIds::iconButtonOn));
        g.fillEllipse ((float) (x + inset), (float) (y + inset), size, size);
    }

    // The text starts after the circle plus 30 percent of its diameter. With d 20 the gap is 6, so
    // in a button 120 wide the text begins at 26 and gets 92, with 2 pixels left free at the
    // right.
    const auto gap = (int) (0.3 * d);
    auto colour = findColour (::ColourIds::textA);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    // The font is as tall as the button; longer texts depend on drawFittedText to squeeze or wrap
    // them.
    g.setFont (juce::Font ((float) H));
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), d + gap, 0, juce::jmax (0, W - d - gap - 2), H, juce::Justification::centredLeft, 10, 0.0f);
}

//==============================================================================
void MainLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (r, 3.0f);

    // Focus shows as a second layer of 5 percent white (0x0D of 255) over the background. The true
    // argument counts focus held by a child of the editor as well.
    if (editor.hasKeyboardFocus (true))
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0D));
        g.fillRoundedRectangle (r, 3.0f);
    }

    if (isBoolPropertySet (editor, "drawBorder", false))
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
    }
}

bool MainLookAndFeel::areLinesDrawnForTreeView (juce::TreeView&) { return false; }
int MainLookAndFeel::getTreeViewIndentSize (juce::TreeView&) { return 12; }

//==============================================================================
void MainLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Half a pixel in from the edge; jmax keeps a menu of size 0 from giving a negative size.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (findColour (::ColourIds::backgroundA));
    g.drawRoundedRectangle (r, 6.0f, 2.0f);
}

// Draws one menu row. No tick mark is drawn: a ticked item is shown by the same highlight as a
// hovered one. The icon and the text colour that JUCE passes are ignored, and inactive items keep
// the normal text colour without a highlight.
void MainLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                                         bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable*,
                                         const juce::Colour*)
{
    if (isSeparator)
    {
        const auto H = juce::jmax (0, area.getHeight());
        // Offset of a one-pixel line in the middle of the row: height 11 gives 5, with five pixels
        // above and five below. With height 0 the line's height becomes 0 too.
        const auto m = juce::jmin (H, juce::roundToInt (H / 2.0 - 0.5));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4C));
        g.fillRect (area.getX() + 5, area.getY() + m, juce::jmax (0, area.getWidth() - 10), juce::jmin (1, H - m));
        return;
    }

    const auto r = area.reduced (2);

    if (isActive && (isHighlighted || isTicked))
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (findColour (juce::PopupMenu::textColourId));
    }

    auto font = getPopupMenuFont();
    // Keeps the text inside the row: a row of 24 is 20 after the reduction, so the limit is 15.38
    // and the 16 high menu font shrinks to that.
    const auto maxHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxHeight)
        font.setHeight (maxHeight);
    g.setFont (font);

    // The padding shrinks in narrow menus: width 60 gives 3, and from 100 up it stays at 5.
    const auto p = juce::jmin (5, area.getWidth() / 20);
    auto textArea = juce::Rectangle<int> (r.getX() + p, r.getY(), juce::jmax (0, r.getWidth() - 2 * p), r.getHeight());
    textArea.removeFromLeft (juce::jmin (textArea.getWidth(), 12));

    if (hasSubMenu)
    {
        const auto a = 0.9f * font.getAscent();
        // The strip for the arrow is cut off first, so R is both the new right edge of the text
        // and the base of the arrow, whose tip points 0.85 of a into the strip.
        textArea.removeFromRight (juce::jmin (textArea.getWidth(), (int) a));

        const auto R = (float) textArea.getRight();
        const auto c = (float) (r.getY() + r.getHeight() / 2);
        juce::Path arrow;
        arrow.addTriangle (R, c - a / 2.0f, R, c + a / 2.0f, R + 0.85f * a, c);
        g.fillPath (arrow);

        // Tops the strip up to about 12, the width that rows without a submenu leave free, so
        // texts end at nearly the same place. It comes after the arrow, whose position was taken
        // from the old edge.
        if (a < 12.0f)
            textArea.removeFromRight (juce::jmin (textArea.getWidth(), (int) (12.0f - a)));
    }
    else
    {
        textArea.removeFromRight (juce::jmin (textArea.getWidth(), 12));
    }

    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut takes three quarters of the item's font height and is set flush right in
        // the same area, so it ends left of a submenu arrow.
        auto f2 = font;
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void MainLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().withHeight (14.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The box starts 4 above the row and has 80 percent of its height, which lifts the title: a
    // row of 24 at y 0 gives a box from -4 to 15.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY() - 4, area.getWidth() - 16, (int) (0.8 * area.getHeight()), juce::Justification::centredLeft,
                      1);
}

juce::Font MainLookAndFeel::getPopupMenuFont() { return juce::Font (16.0f); }

void MainLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth, int& idealHeight)
{
    auto font = getPopupMenuFont();
    const auto standardHeight = (int) (font.getHeight() + 8.0f);

    // Has no effect at height 16, as 24 / 1.3 is 18.46; it would cut in for a menu font of about
    // 27 and up.
    if (font.getHeight() > (float) standardHeight / 1.3f)
        font.setHeight ((float) standardHeight / 1.3f);

    // A separator is half as high as a text row at the current font, but its width still comes
    // from the text.
    idealHeight = isSeparator ? 12 : standardHeight;
    idealWidth = (int) (std::ceil (font.getStringWidthFloat (text)) + 2.0f * font.getHeight());
}

// Equal to the corner radius in drawPopupMenuBackground, which keeps the items clear of the
// rounded corners.
int MainLookAndFeel::getPopupMenuBorderSize() { return 6; }

//==============================================================================
void MainLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Without the radius, drawBorder and drawArrow properties a box has corners of 3, no border
    // and an arrow.
    const auto radius = (float) (int) box.getProperties().getWithDefault ("radius", 3);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, radius);

    if (isBoolPropertySet (box, "drawBorder", false))
    {
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), radius, 1.0f);
    }

    if (isBoolPropertySet (box, "drawArrow", true))
    {
        const auto w = (float) width, hh = (float) height / 2.0f;
        juce::Path chevron;
        // A chevron 14 wide and 5 high with its tip 20 from the right edge. positionComboBoxText
        // ends the label at width - 38, 11 pixels short of the chevron's left end.
        chevron.startNewSubPath (w - 27.0f, hh - 2.0f);
        chevron.lineTo (w - 20.0f, hh + 3.0f);
        chevron.lineTo (w - 13.0f, hh - 2.0f);

        const auto enabled = box.isEnabled();
        // withAlpha replaces the alpha: 90 percent when enabled and 20 when disabled, whatever the
        // arrow colour itself carries.
        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (enabled ? 0xE6 : 0x33)));
        g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

juce::Font MainLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getMediumFont13();
    return juce::Font (13.0f);
}

juce::Label* MainLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The combo box takes ownership of the returned label.
    auto* label = new juce::Label (juce::String(), juce::String());
    label->setFont (getComboBoxFont (box));
    // A scale of 1 forbids squeezing, so a long entry is shortened rather than narrowed.
    label->setMinimumHorizontalScale (1.0f);
    return label;
}

void MainLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts 8 from the left and keeps 38 free on the right for the arrow, also when
    // drawArrow is off.
    label.setBounds (8, 1, box.getWidth() - 46, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void MainLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                  const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Other slider styles get no track and no marks.
    if (style == juce::Slider::LinearHorizontal)
    {
        g.setColour (findColour (juce::Slider::trackColourId));
        g.fillRoundedRectangle ((float) x, (float) (height / 2 - 1), (float) width, 2.0f, 1.0f);

        const auto c = (float) (height / 2);
        // Centre of two small dots that mark the position of value 0, or the middle of the track
        // for a slider with drawFromCenter.
        const auto z = isBoolPropertySet (slider, "drawFromCenter", false) ? (float) x + (float) width / 2.0f : (float) slider.getPositionOfValue (0.0);

        g.setColour (findColour (::ColourIds::inactiveContent));
        // The dots occupy c - 9 to c - 7 and c + 7 to c + 9, so the thumb of radius 6 from
        // drawLinearSliderThumb does not cover them.
        g.fillEllipse (z - 1.0f, c - 9.0f, 2.0f, 2.0f);
        g.fillEllipse (z - 1.0f, c + 7.0f, 2.0f, 2.0f);
    }
    else if (style == juce::Slider::LinearVertical)
    {
        g.setColour (findColour (::ColourIds::disabledContent));
        // Two pixels wide around the middle: with x 0 and width 20 it covers 9 to 11.
        g.fillRoundedRectangle ((float) ((x + width - 2) / 2), (float) y, 2.0f, (float) height, 2.0f);
    }
}

void MainLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int, int width, int height, float sliderPos, float, float,
                                             const juce::Slider::SliderStyle style, juce::Slider&)
{
    // sliderPos is the thumb's centre along the track, an x for a horizontal slider and a y for a
    // vertical one. The vertical thumb is smaller, 8 across instead of 12, and takes another
    // colour id.
    if (style == juce::Slider::LinearHorizontal)
    {
        g.setColour (findColour (juce::Slider::thumbColourId));
        g.fillEllipse (sliderPos - 6.0f, (float) (height / 2 - 6), 12.0f, 12.0f);
    }
    else if (style == juce::Slider::LinearVertical)
    {
        g.setColour (findColour (::ColourIds::secondaryText));
        g.fillEllipse ((float) x + (float) width / 2.0f - 4.0f, sliderPos - 4.0f, 8.0f, 8.0f);
    }
}

//==============================================================================
void MainLookAndFeel::drawCornerResizer (juce::Graphics&, int, int, bool, bool) {}
// The empty bodies replace JUCE's own drawing, so no frame and no title bar is painted.
void MainLookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}
void MainLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int, const juce::Image*, bool) {}
// Null means that a JUCE title bar gets no buttons.
juce::Button* MainLookAndFeel::createDocumentWindowButton (int) { return nullptr; }

//==============================================================================
juce::Rectangle<int> MainLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    // This layout just measures, so its colour does not matter; the text and fonts have to match
    // what drawTooltip lays out later.
    const auto layout = layoutTooltip (tipText, juce::Colours::black);
    // Ten pixels of margin on each side, the same inset that drawTooltip uses.
    const auto w = (int) (layout.getWidth() + 20.0f);
    const auto h = (int) (layout.getHeight() + 20.0f);

    // In the right half of the parent the tip goes to the left of the pointer, else to the right;
    // the vertical choice works alike. In a parent from 0 to 1000 a tip 200 wide is placed at 588
    // for a pointer at 800, and at 324 for one at 300.
    const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - h - 6 : screenPos.y + 6;

    // Moves a tip that would still cross the parent's edge back inside.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void MainLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 5.0f, 1.0f);

    // Lays the text out again instead of keeping the layout from getTooltipBounds, this time in
    // the real colour.
    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId)).draw (g, { 10.0f, 10.0f, (float) width - 20.0f, (float) height - 20.0f });
}

//==============================================================================
int MainLookAndFeel::getTabButtonBestWidth (juce::TabBarButton&, int) { return 32; }

void MainLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto W = button.getWidth(), H = button.getHeight();

    if (button.getToggleState())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 4.0f);
        g.setColour (findColour (::ColourIds::selectedItem));
    }
    else
    {
        g.setColour (findColour (::ColourIds::textA));
    }

    // The text inset is 16, limited to the tab's width so that W - left does not go negative.
    const auto left = juce::jmin (W, 16);
    g.setFont (juce::Font (18.0f));
    g.drawText (button.getButtonText(), left, 0, W - left, H, juce::Justification::centredLeft, true);
}

void MainLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) {}
// No background is painted here or in drawTableHeaderColumn, so what lies behind the header stays
// visible.
void MainLookAndFeel::drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) {}

// Draws one header cell: divider, title and, on a header that supplies icons, the sort icon. A
// header whose style property is "remapper" gets a larger title in its original case, in textB,
// and no divider.
void MainLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName, int columnId, int width,
                                             int height, bool isMouseOver, bool isMouseDown, int columnFlags)
{
    const auto remapper = header.getProperties()["style"].toString() == "remapper";
    // The last pixel of the cell is kept for the divider, drawn at x = W.
    const auto W = width - juce::jmin (width, 1);
    const auto isSortColumn = header.getSortColumnId() == columnId;
    // 0x14 joins JUCE's draggable (4) and sortable (16) column flags; a column with either one
    // lights up under the mouse.
    const auto sortableOrDraggable = (columnFlags & 0x14) != 0;

    if (! remapper && columnId != 1)
    {
        g.setColour (header.findColour (::ColourIds::raisedBackground));
        // The divider is 16 high and centred, so a header of 24 has it from 4 to 20.
        g.fillRect (W, floorDiv2 (height - 16), 1, 16);
    }

    // Six pixels of margin left and right: width 101 gives W 100, Q 6 and A 88. The jmin calls
    // bring a very narrow column down to 0 instead of below it.
    const auto Q = juce::jmin (W, 6);
    auto A = W - Q - juce::jmin (W - Q, 6);

    if (remapper)
        g.setColour (header.findColour (::ColourIds::textB));
    else if (sortableOrDraggable && (isMouseOver || isMouseDown || isSortColumn))
        g.setColour (header.findColour (::ColourIds::brightText));
    else
        g.setColour (header.findColour (::ColourIds::inactiveContent));

    const auto font = getStyledFont ("Regular", remapper ? 17.0f : 14.0f);
    g.setFont (font);
    const auto text = remapper ? columnName : columnName.toUpperCase();

    if (auto* icons = dynamic_cast<TableHeaderSortIcons*> (&header))
    {
        if (isSortColumn || (sortableOrDraggable && isMouseOver))
        {
            juce::Drawable* icon = nullptr;
            // An unsorted column under the mouse shows the hover icon; the sort column shows its
            // direction, from JUCE's flags 0x40 (sorted backwards) and 0x20 (sorted forwards).
            if (! isSortColumn)
                icon = icons->getSortableHoverIcon();
            else if ((columnFlags & 0x40) != 0)
                icon = icons->getSortDescendingIcon();
            else if ((columnFlags & 0x20) != 0)
                icon = icons->getSortAscendingIcon();

            const auto t = (int) std::ceil (font.getStringWidthFloat (text));
            // s is the strip for the icon. The title may use at most A - 16, which leaves 6 for
            // the gap and 10 for the icon. With A 88 and a title of 40, s is 42, A becomes 46 and
            // the icon starts at 52, 6 behind the title. A title of 80 is held to 72: s is 10, A
            // is 78 and the icon runs from 84 to 94, inside W.
            const auto s = juce::jmin (A, A - juce::jmin (A - 16, t) - Q);
            A -= s;

            // The strip has been taken from the title even if the header has no icon for this
            // state.
            if (icon != nullptr)
            {
                // In a column too narrow for the icon the floor term shifts it left by half the
                // shortfall: with A 6, s is 6 and the icon starts at 4.
                const auto ix = Q + A + (int) std::floor (juce::jmin (0, s - 10) / 2.0);
                icon->drawWithin (g, juce::Rectangle<float> ((float) ix, (float) floorDiv2 (height - 10), 10.0f, 10.0f), juce::RectanglePlacement::centred,
                                  1.0f);
            }
        }
    }

    g.drawFittedText (text, Q, 0, A, height, juce::Justification::centredLeft, 1);
}

void MainLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height, double progress, const juce::String&)
{
    const auto corner = (float) height / 2.0f;
    g.setColour (findColour (juce::ProgressBar::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);

    // Values outside 0 to 1 are clamped: a negative progress leaves the bare background and one
    // above 1 fills the bar. At width 200 a progress of 0.25 fills 50.
    const auto filled = juce::jlimit (0.0, (double) width, (double) width * progress);
    if (filled > 0.0)
    {
        g.setColour (findColour (juce::ProgressBar::foregroundColourId));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) filled, (float) height, corner);
    }
}

//==============================================================================
void MainLookAndFeel::drawAccessoryPopup (juce::Graphics& g, const AccessoryPopupPlacement& placement)
{
    // A colour id of 0 switches the fill off, and further down the outline in the same way.
    if (placement.backgroundColourId != 0)
    {
        g.setColour (findColour (placement.backgroundColourId));
        g.fillPath (placement.outline);
    }

    if (placement.outlineColourId != 0 && placement.outlineThickness > 0.0f)
    {
        // A seam with a positive size is cut out of the clip region, so the outline stays open
        // there; the fill above is not affected. The clip change lasts until the state is
        // restored, hence the save and the restore under the same flag.
        const auto excludeSeam = placement.seamBounds.getWidth() > 0 && placement.seamBounds.getHeight() > 0;
        if (excludeSeam)
        {
            g.saveState();
            g.excludeClipRegion (placement.seamBounds);
        }

        g.setColour (findColour (placement.outlineColourId));
        g.strokePath (placement.outline, juce::PathStrokeType (placement.outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        if (excludeSeam)
            g.restoreState();
    }
}

void MainLookAndFeel::drawCheckboxBox (juce::Graphics& g, juce::Button& checkbox)
{
    const auto W = checkbox.getWidth(), H = checkbox.getHeight();
    // The box is as tall as the button and as wide as the smaller side, which makes a square when
    // the button is at least as wide as it is high.
    const auto s = juce::jmin (W, H);

    if (checkbox.getToggleState())
    {
        g.setColour (findColour (::ColourIds::checkboxTicked));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) s, (float) H, 2.0f);
    }

    // The outline keeps the unticked colour in both states; the half-pixel inset puts the
    // one-pixel line on whole pixels.
    g.setColour (findColour (::ColourIds::checkboxUnticked));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, s - 1), (float) juce::jmax (0, H - 1), 2.0f, 1.0f);
}

void MainLookAndFeel::drawCheckboxTick (juce::Graphics& g, juce::Button& checkbox, const juce::Path& tick)
{
    const auto W = checkbox.getWidth(), H = checkbox.getHeight();
    // The tick's box is 70 percent of the height wide, and 80 percent of that high. With H 20 and
    // a button at least as wide, b is 14, d is 11 and the box lies at (3, 4), inside the square
    // from drawCheckboxBox.
    const auto b = (int) (0.7 * H);
    const auto d = (int) (0.8 * b);
    const auto box = juce::Rectangle<float> ((float) floorDiv2 (juce::jmin (W, H) - b), (float) floorDiv2 (H - d), (float) b, (float) d);

    if (tick.isEmpty() || box.isEmpty())
        return;

    const auto colour = findColour (::ColourIds::checkboxTick);
    // An enabled tick is forced to full opacity whatever the colour id holds, a disabled one to
    // half. The float and the uint8 argument pick different overloads of withAlpha.
    g.setColour (checkbox.isEnabled() ? colour.withAlpha (1.0f) : colour.withAlpha ((juce::uint8) 0x80));
    g.fillPath (tick, tick.getTransformToScaleToFit (box, true, juce::Justification::centred));
}

void MainLookAndFeel::drawCheckboxText (juce::Graphics& g, juce::Button& checkbox, const juce::String& text)
{
    const auto W = checkbox.getWidth(), H = checkbox.getHeight();
    // The text starts at H + 6, six pixels after the box: W 120 and H 20 leave it 94.
    const auto t = juce::jmin (W, W - H - 6);

    // The font height is H + 1 unless the fontSize property holds 0 or more; a negative value
    // counts as not set.
    auto height = (float) (H + 1);
    if (const auto* size = checkbox.getProperties().getVarPointer ("fontSize"))
        if ((double) *size >= 0.0)
            height = (float) (double) *size;

    // A disabled checkbox uses the unticked colour even when it is ticked.
    if (! checkbox.isEnabled())
        g.setColour (findColour (::ColourIds::checkboxUnticked));
    else
        g.setColour (findColour (checkbox.getToggleState() ? ::ColourIds::checkboxTicked : ::ColourIds::checkboxUnticked));

    g.setFont (juce::Font (height));
    g.drawFittedText (text, W - t, 0, t, H, juce::Justification::centredLeft, 1, 1.0f);
}

// Draws the feedback of a drag over the tree: a frame around the row or group concerned, and a dot
// with a line at the insertion height. A targetRowIndex of -1 frames the row under the pointer;
// other values frame targetRow with its visible descendants, from rowDepth 3 on.
void MainLookAndFeel::drawDropTargetOverlay (juce::Graphics& g, CollectionDropTargetView& overlay, CollectionTreeRowView* targetRow,
                                             const CollectionDropState& state, int rowHeight, int rowDepth)
{
    auto colour = findColour (state.useHighlightColour ? ::ColourIds::dropTargetHighlight : ::ColourIds::dropTargetHighlightAlt);
    // The fill is 10 percent (0x1A) for the single row and about 1 percent (0x03) for the group,
    // where it lies over the rows it encloses.
    const auto fill = colour.withAlpha ((juce::uint8) (state.targetRowIndex == -1 ? 0x1A : 0x03));

    // Stays empty without a row under the pointer; T and Wo are then 0.
    juce::Rectangle<float> under;
    if (state.rowUnderPointer != nullptr)
        under = boundsInside (overlay, *state.rowUnderPointer);

    const auto T = under.getY(), Wo = under.getWidth();

    juce::Path shape;
    if (state.targetRowIndex == -1)
    {
        // The frame starts one pixel in and ends short of the row's right edge, which leaves room
        // for the stroke of 3: a row 200 wide gives a frame from 1 to 197.
        if (state.rowUnderPointer != nullptr)
            shape = maskedRoundedRectangle ({ 1.0f, T + 1.0f, juce::jmax (0.0f, Wo - 4.0f), (float) juce::jmax (0, rowHeight - 1) }, 4.0f,
                                            state.rowUnderPointer->getRoundedCorners (false));
    }
    else if (targetRow != nullptr && rowDepth >= 3)
    {
        const auto target = boundsInside (overlay, *targetRow);
        // Height of the row together with its visible descendants: 66 gives a frame 64 high that
        // starts 2 below the row's top.
        const auto V = targetRow->getItemTotalVisibleHeight();
        shape = maskedRoundedRectangle ({ 1.0f, target.getY() + 2.0f, juce::jmax (0.0f, target.getWidth() - 4.0f), (float) juce::jmax (0, V - 2) }, 4.0f,
                                        targetRow->getRoundedCorners (true));
    }

    if (! shape.isEmpty())
    {
        g.setColour (fill);
        g.fillPath (shape);
        g.setColour (colour);
        g.strokePath (shape, juce::PathStrokeType (3.0f));
    }

    // Height of the insertion line. After the last item it is the end of the content, or the
    // tree's lower edge if that comes sooner; before the first it is 1; else it is an edge of the
    // row under the pointer. With T 44 and rowHeight 22, index 0 gives 44 and other values give
    // 66.
    float y;
    if (state.dropAfterLast)
        y = (float) juce::jmin (overlay.getRootItemTotalVisibleHeight(), overlay.getTreeHeight());
    else if (state.dropBeforeFirst)
        y = 1.0f;
    else
        y = state.targetRowIndex != 0 ? T + (float) rowHeight : T;

    // The dot is indented by 22 per depth level: depth 2 gives 62, so the dot covers 58 to 66 and
    // the line starts where it ends.
    const auto x0 = (float) (rowDepth * 22 + 18);
    g.setColour (colour);
    g.fillEllipse (x0 - 4.0f, y - 4.0f, 8.0f, 8.0f);
    g.drawLine (x0 + 4.0f, y, juce::jmax (0.0f, Wo - 4.0f) + 1.0f, y, 3.0f);
}

void MainLookAndFeel::drawTreeItemBackground (juce::Graphics& g, CollectionTreeRowView& row, int cornerSize)
{
    // Rows of depth 0 or 1 and rows without an item get neither a background nor the dot.
    if (! row.hasTreeItem() || row.getItemDepth() < 2)
        return;

    const auto W = row.getWidth(), H = row.getHeight();
    // The pixel left free at the top separates the backgrounds of neighbouring rows.
    const auto shape = maskedRoundedRectangle ({ 0.0f, 1.0f, (float) (W - 3), (float) (H - 1) }, (float) cornerSize, row.getRoundedCorners (false));

    // Selection wins over the mouse. A row in neither state gets no background, but may still get
    // the dot.
    if (row.isItemSelected())
    {
        g.setColour (findColour (::ColourIds::headerBackground));
        g.fillPath (shape);
    }
    else if (row.isRowMouseOver())
    {
        g.setColour (findColour (::ColourIds::raisedBackground));
        g.fillPath (shape);
    }

    // A dot 6 across marks a row with collapsed descendants; with an item height of 22 it lies
    // from 8 to 14.
    if (row.itemHasCollapsedDescendants())
    {
        g.setColour (findColour (::ColourIds::selectedItem));
        g.fillEllipse (8.0f, (float) (row.getItemHeight() / 2 - 3), 6.0f, 6.0f);
    }
}

void MainLookAndFeel::drawLoadingBarBackground (juce::Graphics& g, juce::Component& bar, int x, int y, int w, int h)
{
    g.setColour (bar.findColour (::ColourIds::loadingBarBackground));
    // The corner radius is half the height, rounded down, which gives the bar round ends.
    g.fillRoundedRectangle ((float) x, (float) y, (float) w, (float) h, (float) (h / 2));
}

void MainLookAndFeel::drawLoadingBarProgress (juce::Graphics& g, juce::Component& bar, int x, int y, int w, int h)
{
    g.setColour (bar.findColour (::ColourIds::loadingBarProgress));
    // One pixel smaller all round than the area given, so the background shows as a rim.
    // LoadingBar passes width 0 at the end of its sweep, where jmax stops the width at 0 instead
    // of -2.
    g.fillRoundedRectangle ((float) (x + 1), (float) (y + 1), (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2), (float) (h / 2));
}

void MainLookAndFeel::drawMessageDialogBackground (juce::Graphics& g, int w, int h, juce::Colour fill, juce::Colour outline)
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 10.0f);
    g.setColour (fill);
    g.fillPath (p);
    g.setColour (outline);
    g.strokePath (p, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void MainLookAndFeel::drawMultilineLabel (juce::Graphics& g, MultilineLabel& label)
{
    // overrideColour holds a colour id, not a colour, and is looked up on the label.
    const int colourId = label.getProperties().getWithDefault ("overrideColour", (int) ::ColourIds::multilineLabelText);
    g.setColour (label.findColour (colourId));
    g.setFont (label.getFont());
    // The scale of 1 keeps long text from being squeezed; it can wrap up to getMaxLines.
    g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), juce::Justification (label.getJustification()), label.getMaxLines(), 1.0f);
}

void MainLookAndFeel::drawPopoutButtonArrow (juce::Graphics& g, PopoutButton& button, const juce::Path& arrow)
{
    const auto W = button.getWidth(), H = button.getHeight();
    // The arrow's box of 8 by 5 ends 4 before the right edge. With W 100, a is 96, m is 8 and the
    // box starts at 88. At W 6 just 2 pixels are left and the box is centred on them, from -3 to
    // 5.
    const auto a = W - juce::jmin (W, 4);
    const auto m = juce::jmin (a, 8);
    const auto box = juce::Rectangle<float> ((float) (floorDiv2 (m - 8) + a - m), (float) floorDiv2 (H - 5), 8.0f, 5.0f);

    if (arrow.isEmpty())
        return;

    g.setColour (findColour (::ColourIds::dimText));
    g.fillPath (arrow, arrow.getTransformToScaleToFit (box, true, juce::Justification::centred));
}

void MainLookAndFeel::drawPopoutButtonText (juce::Graphics& g, PopoutButton& button)
{
    const auto W = button.getWidth();
    g.setFont (getStyledFont ("Regular", 14.0f));
    g.setColour (findColour (::ColourIds::dimText));
    // The text stops 16 before the right edge, so 4 pixels lie between it and the arrow of
    // drawPopoutButtonArrow.
    g.drawFittedText (button.getButtonText(), 0, 0, W - juce::jmin (W, 16), button.getHeight(), juce::Justification::centredRight, 1, 1.0f);
}

void MainLookAndFeel::drawRectangleContainer (juce::Graphics& g, juce::Component& container, int x, int y, int w, int h, int cornerSize)
{
    const auto& props = container.getProperties();
    // A colour id wins over a hex ARGB string such as ff162229. With neither property the
    // rectangle is filled in whatever colour the graphics context already holds.
    if (const auto* id = props.getVarPointer ("backgroundColourId"))
        g.setColour (container.findColour ((int) *id));
    else if (const auto* hex = props.getVarPointer ("backgroundColour"))
        g.setColour (juce::Colour ((juce::uint32) hex->toString().getHexValue32()));

    g.fillRoundedRectangle ((float) x, (float) y, (float) w, (float) h, (float) cornerSize);
}

void MainLookAndFeel::drawSeparator (juce::Graphics& g, juce::Component& separator, int x, int y, int w, int h)
{
    g.setColour (separator.findColour (::ColourIds::separatorLine));
    g.fillRect (x, y, w, h);
}

void MainLookAndFeel::drawSpinnerOuter (juce::Graphics& g, juce::Component& spinner, const juce::Path& path, const juce::AffineTransform& transform)
{
    // Skips the fill when there is no path or nothing needs repainting. The transform is applied
    // during the fill, so one path can be drawn in varying positions.
    if (path.isEmpty() || g.isClipEmpty())
        return;
    g.setColour (spinner.findColour (::ColourIds::spinnerOuter));
    g.fillPath (path, transform);
}

void MainLookAndFeel::drawSpinnerInner (juce::Graphics& g, juce::Component& spinner, const juce::Path& path, const juce::AffineTransform& transform)
{
    if (path.isEmpty() || g.isClipEmpty())
        return;
    g.setColour (spinner.findColour (::ColourIds::spinnerInner));
    g.fillPath (path, transform);
}

void MainLookAndFeel::fillThumbnailBackground (juce::Graphics& g)
{
    g.setColour (findColour (::ColourIds::thumbnailBackground));
    // Covers the region being repainted, so the clip set by the caller decides how far the
    // background reaches.
    g.fillRect (g.getClipBounds());
}

void MainLookAndFeel::drawNoFileMessage (juce::Graphics& g, juce::Component& thumbnail, int x, int y, int w, int h)
{
    g.setColour (thumbnail.findColour (::ColourIds::thumbnailMessageText));
    g.setFont (juce::Font (14.0f));
    g.drawFittedText ("(No audio file selected)", x, y, w, h, juce::Justification::centred, 2);
}

void MainLookAndFeel::drawWaveformMessage (juce::Graphics& g, WaveformMessageView& waveform)
{
    const auto W = waveform.getWidth();
    // The two lines are stacked around the middle: in a height of 100 the title takes 28 to 50 and
    // the text 50 to 70.
    const auto c = waveform.getHeight() / 2;

    g.setColour (waveform.findColour (::ColourIds::waveformMessageText));
    g.setFont (getStyledFont ("Regular", 16.0f));
    g.drawFittedText (waveform.getMessageTitle(), 0, c - 22, W, 22, juce::Justification::centred, 1);

    g.setColour (waveform.findColour (::ColourIds::waveformMessageDimText));
    g.setFont (juce::Font());
    g.drawFittedText (waveform.getMessageText(), 0, c, W, 20, juce::Justification::centred, 1);
}

// Draws one results cell and highlights the search terms in it. The marks are measured first, then
// painted in layers: mark backgrounds, the whole text, the matched parts again in their own
// colour, and last a "..." square. Options switches the background and the text highlighting
// separately; with both off the cell is plain text.
void MainLookAndFeel::drawResultsCell (juce::Graphics& g, const juce::String& text, const juce::Rectangle<float>& area, const juce::Colour& textColour)
{
    // The caller has to have set the font: it decides the offsets, the height of the marks and the
    // drawing below.
    const auto font = g.getCurrentFont();
    const auto fontHeight = font.getHeight();
    // Centres the marks on the line: height 24 and font height 14 put them 5 below the top.
    const auto markY = area.getY() + (area.getHeight() - fontHeight) / 2.0f;

    // marks and matched are filled in pairs, so an index means the same match in both.
    juce::Array<juce::Rectangle<float>> marks;
    juce::StringArray matched;

    if (auto* source = SearchTermSource::getCurrent())
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (text, glyphs, offsets);

        // One glyph per character is what the offsets are indexed by; text
        // whose glyphs do not map one to one gets no marks.
        if (offsets.size() == text.length() + 1)
        {
            // Compared lower-cased by code point (one code point for one, so
            // positions in the folded text are positions in the text).
            const auto foldedText = lowerCaseByCodePoint (text);
            for (const auto& term : source->getSearchTerms())
            {
                if (term.flag == SearchTermSource::excluded || term.text.isEmpty())
                    continue;

                const auto foldedTerm = lowerCaseByCodePoint (term.text);
                // The search goes on behind the whole match, so a term does not overlap itself:
                // "aa" in "aaaa" is found at 0 and 2. Marks of different terms can overlap.
                for (int start = foldedText.indexOf (foldedTerm); start >= 0; start = foldedText.indexOf (start + foldedTerm.length(), foldedTerm))
                {
                    // Folding keeps the number of characters, so the length of the unfolded term
                    // gives the right end in both texts.
                    const auto end = start + term.text.length();
                    // offsets has the left edge of a character at its index and the end of the
                    // text as its last entry, so offsets[end] exists for a match at the very end.
                    // With steps of 7, a match on characters 1 and 2 starts at 7 and is 14 wide.
                    marks.add ({ area.getX() + offsets[start], markY, offsets[end] - offsets[start], fontHeight });
                    // Taken from the original text, so "Kick" keeps its capital when the term is
                    // "kick".
                    matched.add (text.substring (start, end));
                }
            }
        }
    }

    const auto fillA = findColour (::ColourIds::resultsCellFillA);
    const auto fillB = findColour (::ColourIds::resultsCellFillB);
    const auto termBackground = Options::getHighlightTermBackground();
    // On a filled mark the text takes fillA; without the fill it takes a colour that contrasts
    // with fillB.
    const auto markTextColour = termBackground ? fillA : fillB.contrasting (1.0f);

    if (termBackground)
    {
        // Has to come before the text, or the fills would cover it.
        g.setColour (fillB);
        for (const auto& r : marks)
            g.fillRect (r);
    }

    g.setColour (textColour);
    g.drawText (text, area, juce::Justification::left, true);

    if (Options::getHighlightTermText() && matched.size() == marks.size())
    {
        // Paints the matched parts over the text drawn above, at their measured positions.
        g.setColour (markTextColour);
        for (int i = 0; i < marks.size(); ++i)
            g.drawText (matched[i], marks.getReference (i), juce::Justification::left, true);
    }

    // The last mark ends beyond the cell, where drawText has shortened the text. A square as wide
    // as the font is high takes the end of the cell: a right edge of 200 and a height of 14 give
    // 186 to 200.
    if (termBackground && ! marks.isEmpty() && marks.getLast().getRight() > area.getRight())
    {
        const auto square = juce::Rectangle<float> (area.getRight() - fontHeight, area.getY() + (area.getHeight() - fontHeight) / 2.0f, fontHeight, fontHeight);
        g.setColour (fillB);
        g.fillRect (square);
        g.setColour (fillA);
        g.drawText ("...", square, juce::Justification::centred, false);
    }
}
