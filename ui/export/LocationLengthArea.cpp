/*
 * Lets the user choose between the entire file and a handle length in seconds. The two boxes are a
 * radio pair over one stored flag, and the editor is usable only when the flag is off. Typed text
 * is not stored key by key: it is committed when the editor loses focus. refresh() rebuilds all
 * controls from the controller and so replaces text not yet committed.
 */
#include "ui/export/LocationLengthArea.h"

#include "ui/look/ColourIds.h"

#include <sstream>

LocationLengthArea::LocationLengthArea (ExportController& c)
    : LocationOptionArea (c)
    , title ("Length", ColourIds::textA)
    , wholeFileBox ("Transfer entire file")
    , handleBox ("Handle length: ")
    , secondsLabel ("Seconds", ColourIds::dimText)
{
    title.setFont (juce::Font (16.0f));
    secondsLabel.setFont (juce::Font (13.0f));
    editor.setFont (juce::Font (13.0f));
    for (auto* box : { &wholeFileBox, &handleBox })
    {
        // Radio groups work among siblings, so these two boxes exclude each other.
        box->setRadioGroupId (2);
        box->setClickingTogglesState (true);
        box->addListener (this);
    }
    editor.addListener (this);
    for (auto* child : std::initializer_list<juce::Component*> { &title, &wholeFileBox, &handleBox, &editor, &secondsLabel })
        addAndMakeVisible (child);
    refresh();
}

LocationLengthArea::~LocationLengthArea()
{
    for (auto* box : { &wholeFileBox, &handleBox })
        box->removeListener (this);
    editor.removeListener (this);
}

juce::String LocationLengthArea::formatHandleSize (double seconds)
{
    std::ostringstream out;
    // Keeps the decimal sign a point whatever the global locale. With a comma, 2.5 would show as
    // "2,5" and be read back as 2.
    out.imbue (std::locale::classic());
    out << seconds;
    return out.str();
}

void LocationLengthArea::refresh()
{
    const bool whole = controller.isWholeFileEnabled ({});
    wholeFileBox.setToggleState (whole, juce::dontSendNotification);
    handleBox.setToggleState (! whole, juce::dontSendNotification);
    // The false suppresses the text change message.
    editor.setText (formatHandleSize (controller.getHandleSize ({})), false);
    editor.setEnabled (! whole);
    editor.setAlpha (whole ? 0.5f : 1.0f);
}

void LocationLengthArea::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (isKeyOf (key, { Options::ExportTable::wholeFile, Options::ExportTable::handleSize }))
        refresh();
}

void LocationLengthArea::buttonClicked (juce::Button* button)
{
    if (button == &wholeFileBox)
        controller.setWholeFileEnabled (true);
    else if (button == &handleBox)
        controller.setWholeFileEnabled (false);
    // Enables or dims the editor right after the click, without waiting for an option
    // notification.
    refresh();
}

void LocationLengthArea::textEditorFocusLost (juce::TextEditor&)
{
    // Destinations without handles have no key to store in: nothing is stored.
    if (Options::getExportOptionKey (Options::ExportTable::handleSize, controller.getExportTarget ({})))
        controller.setHandleSize (editor.getText().getDoubleValue());
}

// Return does not store by itself; giving up the focus leads to textEditorFocusLost(), which does.
void LocationLengthArea::textEditorReturnKeyPressed (juce::TextEditor&) { editor.giveAwayKeyboardFocus(); }

// Drops the typed text by showing the stored length again.
void LocationLengthArea::textEditorEscapeKeyPressed (juce::TextEditor&) { refresh(); }

void LocationLengthArea::paint (juce::Graphics& g) { paintBottomLine (g); }

void LocationLengthArea::resized()
{
    int y = 8;
    title.setBounds (0, y, getWidth(), 16);
    y += 16 + 8;
    wholeFileBox.setBounds (0, y, getWidth(), 12);
    y += 12 + 2;
    // The row starts at 46 and takes what is left, up to 24. At height 70 it is 24 high and the 12
    // high box is centred at 52; at height 60 it is 14 high and the box moves to 47.
    const int rowHeight = juce::jmin (24, juce::jmax (0, getHeight() - y));
    handleBox.setBounds (0, y + (rowHeight - 12) / 2, 100, 12);
    editor.setBounds (100, y, juce::jmin (40, juce::jmax (0, getWidth() - 100)), rowHeight);
    secondsLabel.setBounds (editor.getRight() + 4, y + (rowHeight - 16) / 2, juce::jmax (0, getWidth() - editor.getRight() - 4), 16);
}
