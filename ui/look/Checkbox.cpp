/*
 * Paints a toggle by handing the box, the tick and the text to the look-and-feel; the tick outline
 * is loaded once, at construction.
 */
#include "ui/look/Checkbox.h"

#include "ui/look/CheckboxLookAndFeelMethods.h"
#include "ui/look/IconImage.h"

Checkbox::Checkbox (const juce::String& labelToShow)
    : juce::Button (juce::String())
    , labelText (labelToShow)
{
    getProperties().set ("fontSize", (double) fontSize);
    setClickingTogglesState (true);

    IconImage checkmark ("icons/Checkmark.svg");
    tick = checkmark.getPath();
}

Checkbox::~Checkbox() = default;

void Checkbox::enablementChanged() { repaint(); }

void Checkbox::paintButton (juce::Graphics& g, bool, bool)
{
    // A look-and-feel without the checkbox drawing methods leaves the button blank.
    auto* methods = dynamic_cast<CheckboxLookAndFeelMethods*> (&getLookAndFeel());
    if (methods == nullptr)
        return;

    methods->drawCheckboxBox (g, *this);
    // The tick comes after the box so that it lies on top of the box's fill.
    if (getToggleState())
        methods->drawCheckboxTick (g, *this, tick);
    methods->drawCheckboxText (g, *this, labelText);
}
