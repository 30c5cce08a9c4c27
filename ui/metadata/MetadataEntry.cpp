/*
 * Lays out and draws a field name with its wrapped value underneath, and turns mouse actions into
 * callbacks or a file reveal. setup fills the row first; measuring, painting, the copy menu and
 * double-clicks all read the text and flags it stored. The owner asks getPreferredHeight for a
 * width before placing the row. Measuring and painting wrap with the same font and insets, so a
 * change to one must be made in the other.
 */
#include "ui/metadata/MetadataEntry.h"

#include "platform/desktop/Launcher.h"
#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"

namespace
{
// Falls back to the default typeface at the same height when there is no Fonts instance, so a row
// can still be measured and drawn.
juce::Font lightFont (float height)
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getBaseFontWithStyle ("Light", 0).withHeight (height);
    return juce::Font (height);
}
} // namespace

MetadataEntry::MetadataEntry (MetaDataComponent* ownerToUse)
    : owner (ownerToUse)
{
}

MetadataEntry::~MetadataEntry() = default;

juce::Font MetadataEntry::nameFont() { return lightFont (nameFontHeight); }
juce::Font MetadataEntry::valueFont() { return lightFont (valueFontHeight); }

void MetadataEntry::setup (int newIndex, int newColumnId, const juce::String& newDisplayName, const juce::String& newValueText, bool chunkField, bool textual,
                           bool filePath)
{
    index = newIndex;
    columnId = newColumnId;
    displayName = newDisplayName;
    valueText = newValueText;
    isChunkField = chunkField;
    isTextual = textual;
    isFilePath = filePath;
    setDescription (displayName + ". " + valueText);
    repaint();
}

int MetadataEntry::getValueHeight (int width) const
{
    // The insets take 4 px of the width, so 5 px is the narrowest row that leaves any room for
    // text.
    if (width < 5)
        return 0;

    juce::GlyphArrangement glyphs;
    const auto font = valueFont();
    glyphs.addJustifiedText (font, valueText.isEmpty() ? juce::String (" ") : valueText, 0.0f, font.getHeight(), (float) (width - 2 * textInset),
                             juce::Justification::left, 0.0f);
    return (int) (glyphs.getBoundingBox (0, -1, true).getHeight() + 3.0f);
}

int MetadataEntry::getPreferredHeight (int width) const { return getValueHeight (width) + nameHeight + nameGap; }

juce::Colour MetadataEntry::getNameColour() const
{
    // Each darker call divides the channels by 1.4, so two of them bring a chunk field's name to
    // about half brightness.
    auto colour = findColour (::ColourIds::inactiveContent);
    if (isChunkField)
        colour = colour.darker (0.4f).darker (0.4f);
    return colour;
}

juce::Rectangle<int> MetadataEntry::getValueArea() const
{
    // Both parts are clamped to the row's height so the area never gets a negative size: a row 10
    // px high gives a top of 10 and a height of 0.
    const int nameLine = juce::jmin (nameHeight, getHeight());
    const int top = nameLine + juce::jmin (nameGap, getHeight() - nameLine);
    return { 0, top, getWidth(), getHeight() - top };
}

void MetadataEntry::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour (getNameColour());
    g.setFont (nameFont());
    g.drawText (displayName, juce::Rectangle<int> (textInset, 0, w - 2 * textInset, juce::jmin (nameHeight, getHeight())), juce::Justification::left, true);

    g.setColour (findColour (::ColourIds::textC));
    const auto font = valueFont();
    juce::GlyphArrangement glyphs;
    // The y given here is the first line's baseline, not its top edge, hence the extra font height
    // below the name block.
    glyphs.addJustifiedText (font, valueText, (float) textInset, (float) (nameHeight + nameGap) + font.getHeight(), (float) (w - 2 * textInset),
                             juce::Justification::left, 0.0f);
    glyphs.draw (g);
}

void MetadataEntry::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Copy Value");
    // The menu answers asynchronously and the row may be deleted while it is open, so the callback
    // checks a safe pointer instead of using this.
    juce::Component::SafePointer<MetadataEntry> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [self] (int choice)
                        {
        if (choice == 1 && self != nullptr)
            juce::SystemClipboard::copyTextToClipboard (self->valueText);
    });
}

void MetadataEntry::mouseUp (const juce::MouseEvent& e)
{
    // The second release of a double-click reports two clicks and is skipped; otherwise it would
    // call onClicked again just before the double-click is handled.
    if (e.getNumberOfClicks() == 1 && onClicked)
        onClicked (this);
}

void MetadataEntry::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isTextual && getValueArea().contains (e.getPosition()))
    {
        if (onEditRequested)
            onEditRequested (this);
        return;
    }

    // The value may be text that is no path, such as a summary for several files, so it is tested
    // as an absolute path before a File is built from it.
    if (isFilePath && juce::File::isAbsolutePath (valueText) && juce::File (valueText).existsAsFile())
        desktop::Launcher::getInstance().revealFile (juce::File (valueText));
}
