/*
 * Lays out a title and a column of check boxes, and shows itself through a presenter that fades it
 * out over 300 ms. Sections should be added before showAt, which reads the preferred height once.
 * Escape, or a mouse click that moves the focus outside, dismisses it.
 */
#include "collections/ui/SearchAllDropDown.h"

#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"

SearchAllDropDown::SearchAllDropDown()
    : title ("SECTIONS TO BE ENABLED", ::ColourIds::labelText)
{
    if (auto* fonts = Fonts::getInstance())
        title.setFont (fonts->getBaseFontWithStyle ("Regular", 0).withHeight (13.0f));
    title.setBorderSize ({});
    addAndMakeVisible (title);
    presenter.setFadeInMs (0);
    presenter.setFadeOutMs (300);
    setWantsKeyboardFocus (true);
}

SearchAllDropDown::~SearchAllDropDown() { presenter.dismissNow(); }

void SearchAllDropDown::addSection (const juce::String& name)
{
    auto* box = checkboxes.add (new Checkbox (name));
    box->setClickingTogglesState (true);
    // A section starts ticked, so clearing and adding sections again loses the user's earlier
    // choices.
    box->setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (box);
    resized();
}

void SearchAllDropDown::clearSections()
{
    checkboxes.clear();
    resized();
}

juce::StringArray SearchAllDropDown::getEnabledSections() const
{
    juce::StringArray names;
    for (auto* box : checkboxes)
        if (box->getToggleState())
            names.add (box->getLabelText());
    return names;
}

void SearchAllDropDown::showAt (int x, int y) { presenter.show (this, { x, y, 216, getPreferredHeight() }, true); }

void SearchAllDropDown::dismiss() { presenter.dismiss(); }

bool SearchAllDropDown::keyStateChanged (bool isKeyDown)
{
    // The callback does not say which key changed, so Escape is polled. Returning isKeyDown
    // consumes presses while it lets releases go on to the parent.
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    if (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::escapeKey) && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
        dismiss();
    return isKeyDown;
}

void SearchAllDropDown::focusOfChildComponentChanged (FocusChangeType cause)
{
    // Focus moving between the check boxes stays inside and keeps the drop-down open.
    if (cause == focusChangedByMouseClick && ! hasKeyboardFocus (true))
        dismiss();
}

void SearchAllDropDown::resized()
{
    const auto w = juce::jmax (0, getWidth() - 36);
    title.setBounds (18, 25, w, 18);
    // Boxes start at 59 and step by 40. With two, the last ends at 117 of a preferred height of
    // 136, so these numbers and getPreferredHeight must change together.
    auto y = 25 + 18 + 16;
    for (auto* box : checkboxes)
    {
        box->setBounds (18, y, w, 18);
        y += 18 + 22;
    }
}

void SearchAllDropDown::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (findColour (::ColourIds::raisedBackground));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (findColour (0x2000054));
    g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 1.0f);
}
