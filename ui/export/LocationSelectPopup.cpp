/*
 * Builds the destination rows and the option areas and keeps them in step with the controller's
 * export target. A change message leads to refresh(), which picks the visible areas and the
 * button's text and colour, and then runs resized() to share out the space again. resized() places
 * the destination button first, because the popup's outline is cut around it, and renders the
 * shadow last; paint() then only draws that image and the outline.
 */
#include "ui/export/LocationSelectPopup.h"

#include "core/VeskConstants.h"
#include "ui/export/ExportComponent.h"

namespace
{
struct ItemRow
{
    const juce::String& name;
    const char* icon;
    const char* subtitle;
    int iconSize;
};
} // namespace

LocationSelectPopup::LocationSelectPopup (ExportController& c)
    : controller (c)
    , fileArea (c)
    , lengthArea (c)
    , pathArea (c)
    , binArea (c)
    , qualityArea (c)
    , dragArea (c)
    , focusArea (c)
{
    const ItemRow rows[] = {
        { Destinations::proTools, "icons/Send_Pro_Tools_Icon.svg", "Timeline", 26 },
        { Destinations::adobePremiere, "icons/Send_Premiere_Icon.svg", "Timeline", 24 },
        { Destinations::reaper, "icons/Send_Reaper_Icon.svg", "Timeline", 26 },
        { Destinations::dragAndDrop, "icons/Send_Drag_Drop_Icon.svg", "", 22 },
        { Destinations::folderOnDisk, "icons/Send_File_Icon.svg", "", 24 },
    };
    // Indexes both arrays with one counter, so the table needs a row for each of the five items.
    // The order of the rows is also the order from top to bottom and the index that getItem()
    // takes.
    for (size_t i = 0; i < items.size(); ++i)
    {
        items[i] = std::make_unique<LocationPopupItem> (c, rows[i].name, rows[i].icon, ExportComponent::colourIdFor (rows[i].name), rows[i].subtitle);
        // 26 is the size an item starts with, so only the other sizes need a new layout.
        if (rows[i].iconSize != 26)
            items[i]->setIconSize (rows[i].iconSize);
        addAndMakeVisible (*items[i]);
    }
    separator.setBackgroundColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    for (auto* child : std::initializer_list<juce::Component*> { &fileArea, &lengthArea, &pathArea, &binArea, &qualityArea, &dragArea, &focusArea, &separator,
                                                                 &destinationButton })
        addAndMakeVisible (child);

    // Clicks on the popup's own margins reach the presenter, which closes it.
    setInterceptsMouseClicks (false, true);
    destinationButton.addListener (this);
    controller.addChangeListener (this);
    // This triggers resized(), which dereferences the items, so they must all exist by now.
    setSize (popupWidth, popupHeight);
    refresh();
}

LocationSelectPopup::~LocationSelectPopup()
{
    controller.removeChangeListener (this);
    destinationButton.removeListener (this);
}

void LocationSelectPopup::refresh()
{
    const auto name = controller.getExportTarget ({});
    // A colour id of 0 keeps the previous colour, so the button still has one for a target without
    // its own.
    if (const int colour = ExportComponent::colourIdFor (name))
        destinationColourId = colour;
    destinationButton.setBackgroundColourId (destinationColourId);
    destinationButton.setButtonText (name);

    const bool plainFile = name == Destinations::dragAndDrop || name == Destinations::folderOnDisk;
    // Pro Tools and Reaper show the length area, Premiere shows length and bin, drag and drop only
    // the drag area, and the folder only the focus area. The file, path and quality areas stay
    // visible throughout.
    lengthArea.setVisible (! plainFile);
    binArea.setVisible (name == Destinations::adobePremiere);
    dragArea.setVisible (name == Destinations::dragAndDrop);
    focusArea.setVisible (name == Destinations::folderOnDisk);
    for (auto* area : std::initializer_list<LocationOptionArea*> { &fileArea, &lengthArea, &binArea, &qualityArea, &dragArea, &focusArea })
        area->refresh();
    pathArea.refresh();

    // The popup's size is the same, but hidden areas free space and the button's text alters its
    // width, so the layout and the shadow have to be made again.
    resized();
    repaint();
}

juce::Path LocationSelectPopup::outlineFor (juce::Rectangle<float> area) const
{
    // A rectangle with curved corners, stepped in at the bottom right
    // around the destination button.
    const auto button = destinationButton.getBounds().toFloat().expanded (6.0f);
    const float r = 10.0f;
    juce::Path p;
    p.startNewSubPath (area.getX() + r, area.getY());
    p.lineTo (area.getRight() - r, area.getY());
    p.quadraticTo (area.getRight(), area.getY(), area.getRight(), area.getY() + r);
    p.lineTo (area.getRight(), button.getY());
    p.lineTo (button.getX(), button.getY());
    p.lineTo (button.getX(), area.getBottom());
    p.lineTo (area.getX() + r, area.getBottom());
    p.quadraticTo (area.getX(), area.getBottom(), area.getX(), area.getBottom() - r);
    p.lineTo (area.getX(), area.getY() + r);
    p.quadraticTo (area.getX(), area.getY(), area.getX() + r, area.getY());
    p.closeSubPath();
    return p;
}

void LocationSelectPopup::resized()
{
    const int w = getWidth(), h = getHeight();
    destinationButton.setSize (destinationButton.getWidth(), 20);
    const int buttonWidth = destinationButton.getBestWidth() + 30;
    destinationButton.setBounds (w - 16 - buttonWidth, h - 16 - 20, buttonWidth, 20);

    // At the full width of 485 the column is 216, the items are 200 wide, the separator is at x =
    // 242 and the options run from 259 to 459.
    const int column = juce::jmin (w - 52, 216);
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setBounds (26, 26 + 52 * (int) i, juce::jmax (0, column - 16), 52);

    const int separatorX = 26 + column;
    const int columnHeight = juce::jmax (h - 78, 0);
    separator.setBounds (separatorX, 26, 1, columnHeight);

    juce::Rectangle<int> options (separatorX + 1 + 16, 26, juce::jmax (0, w - 26 - (separatorX + 17)), columnHeight);
    const auto top = [&options] (juce::Component& c, int height)
    {
        if (c.isVisible())
            c.setBounds (options.removeFromTop (juce::jmin (height, options.getHeight())));
    };
    const auto bottom = [&options] (juce::Component& c, int height)
    {
        if (c.isVisible())
            c.setBounds (options.removeFromBottom (juce::jmin (height, options.getHeight())));
    };
    // Fixed heights are taken from both ends, and the order of the calls sets the stacking:
    // quality lies lowest, the other bottom areas above it. Invisible areas take nothing, and once
    // the space runs out the later ones get height 0.
    top (fileArea, 60);
    top (lengthArea, 82);
    bottom (qualityArea, 20);
    bottom (dragArea, 76);
    bottom (binArea, 16);
    bottom (focusArea, 80);
    // The path area gets what is left. With Premiere at full size that is 282 - 60 - 82 - 20 - 16
    // = 104 pixels.
    pathArea.setBounds (options);

    if (w > 0 && h > 0)
    {
        shadowImage = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (shadowImage);
        // This outline is 5 pixels larger on its outer sides than the one paint() fills, so the
        // shadow shows around the edge.
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x60), 8, {}).drawForPath (g, outlineFor (getLocalBounds().toFloat().reduced (5.0f)));
    }
}

void LocationSelectPopup::paint (juce::Graphics& g)
{
    if (shadowImage.isValid())
        g.drawImageAt (shadowImage, 0, 0);
    const auto outline = outlineFor (getLocalBounds().toFloat().reduced (10.0f));
    g.setColour (findColour (0x2000149));
    g.fillPath (outline);
    g.setColour (findColour (0x2000150));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void LocationSelectPopup::buttonClicked (juce::Button* button)
{
    if (button == &destinationButton)
        presenter.dismissNow();
}

void LocationSelectPopup::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &controller)
        refresh();
}
