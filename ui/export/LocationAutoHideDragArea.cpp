/*
 * Edits two drag settings and keeps the controls in step with the options store. The size goes
 * through the controller, while the hide switch is written straight to the store. A change of
 * either key leads through optionChanged() to refresh(), which reads both values again.
 */
#include "ui/export/LocationAutoHideDragArea.h"

#include "core/OptionKeys.h"
#include "ui/look/ColourIds.h"

LocationAutoHideDragArea::LocationAutoHideDragArea (ExportController& c)
    : LocationOptionArea (c)
    , title ("Waveform drag activation size", ColourIds::textA)
    , hideBox ("Hide main window during drag & drop")
{
    // The cast picks the 0 to 255 overload of withAlpha(); 0x33 is 51 of 255, or 20% opaque.
    separator.setBackgroundColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    title.setFont (juce::Font (16.0f));
    // Ids run from 1: Small is 1, Normal 2, Large 3. The id itself is what the controller stores
    // and returns, so reordering the list changes the meaning of stored values.
    sizeBox.addItemList ({ "Small", "Normal", "Large" }, 1);
    sizeBox.addListener (this);
    hideBox.setClickingTogglesState (true);
    hideBox.setDescription (hideBox.getLabelText());
    hideBox.addListener (this);
    for (auto* child : std::initializer_list<juce::Component*> { &separator, &title, &sizeBox, &hideBox })
        addAndMakeVisible (child);
    refresh();
}

LocationAutoHideDragArea::~LocationAutoHideDragArea()
{
    sizeBox.removeListener (this);
    hideBox.removeListener (this);
}

void LocationAutoHideDragArea::refresh()
{
    // Only a real change notifies (asynchronously), and writes the value back once.
    sizeBox.setSelectedId (controller.getDragActivationSize(), juce::sendNotificationAsync);
    // Silent, so that showing the stored value does not come back as a click.
    hideBox.setToggleState (Options::getAutoHideDuringDragDrop(), juce::dontSendNotification);
}

void LocationAutoHideDragArea::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (key == OptionKeys::AutoHideDuringDragDrop || key == OptionKeys::DragActivationSize)
        refresh();
}

void LocationAutoHideDragArea::buttonClicked (juce::Button* button)
{
    if (button == &hideBox)
        Options::setBool (OptionKeys::AutoHideDuringDragDrop, hideBox.getToggleState());
}

void LocationAutoHideDragArea::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &sizeBox)
        controller.setDragActivationSize (sizeBox.getSelectedId());
}

void LocationAutoHideDragArea::resized()
{
    separator.setBounds (0, 0, getWidth(), 1);
    title.setBounds (0, 9, getWidth(), 16);
    sizeBox.setBounds (0, 29, juce::jmin (100, getWidth()), 24);
    // Pinned to the bottom edge. The size box ends at 53, so the area needs a height of 65 to keep
    // the two apart.
    hideBox.setBounds (0, juce::jmax (0, getHeight() - 12), getWidth(), 12);
}
