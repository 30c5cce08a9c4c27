/*
 * Builds a title bar whose buttons depend on the mode, and turns a click into a message to the
 * registered listeners. The message carries the bar's title as the panel name and the button's
 * name as the action, so both texts act as keys and not just as labels. Setting an icon or
 * resizing the bar lays out its parts again.
 */
#include "app/dock/DockableTitleBar.h"

#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"

namespace
{
// The name is the key in the button map and also the action sent to the listeners, so changing it
// means changing the code that compares it.
struct ButtonSpec
{
    const char* name;
    const char* icon;
    const char* description;
};

constexpr ButtonSpec dockAreaButtons[] = { { "float", "icons/Window_Popout_Icon.svg", "Float" } };
constexpr ButtonSpec windowButtons[] = { { "dockLeft", "icons/Window_Dock_Left_Icon.svg", "Dock Left" },
                                         { "dockRight", "icons/Window_Dock_Right_Icon.svg", "Dock Right" } };

// A child of the given size centred on a slice (a slice narrower than the
// child centres the child on it).
juce::Rectangle<int> centredIn (juce::Rectangle<int> slice, int width, int height)
{
    return juce::Rectangle<int> (width, height).withCentre (slice.getCentre());
}
} // namespace

DockableTitleBar::DockableTitleBar (int mode)
    : label ({}, ::ColourIds::selectedItem)
{
    // The bar ignores clicks while its children still receive them. The label turns them off as
    // well, which leaves only the buttons clickable.
    setInterceptsMouseClicks (false, true);

    if (auto* fonts = Fonts::getInstance())
        label.setFont (fonts->getRegularFont20());
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    auto addButtons = [this] (const auto& specs)
    {
        for (const auto& spec : specs)
        {
            auto button = std::make_unique<ColouredButton> (spec.name);
            button->setIcon (spec.icon, true);
            button->setDescription (spec.description);
            button->addListener (this);
            addAndMakeVisible (*button);
            buttons[spec.name] = std::move (button);
        }
    };

    if (mode == inFloatingWindow)
        addButtons (windowButtons);
    else
        addButtons (dockAreaButtons);
}

DockableTitleBar::~DockableTitleBar()
{
    for (auto& [name, button] : buttons)
        button->removeListener (this);
}

void DockableTitleBar::setTitle (const juce::String& name)
{
    label.setText (name, juce::dontSendNotification);
    label.setDescription (name + " panel");
}

void DockableTitleBar::setIcon (const juce::String& path)
{
    // The old icon is destroyed first, which also takes it out of the bar.
    icon = nullptr;
    if (path.isNotEmpty())
    {
        icon = std::make_unique<Icon> (path, ::ColourIds::selectedItem);
        addAndMakeVisible (*icon);
    }
    resized();
}

void DockableTitleBar::setButtonAvailable (const juce::String& buttonName, bool available)
{
    // A name that this bar's mode did not create is ignored.
    if (auto* button = getButton (buttonName))
    {
        button->setVisible (available);
        button->setEnabled (available);
    }
}

ColouredButton* DockableTitleBar::getButton (const juce::String& buttonName) const
{
    const auto found = buttons.find (buttonName);
    return found != buttons.end() ? found->second.get() : nullptr;
}

void DockableTitleBar::addDockMessageListener (DockMessageListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void DockableTitleBar::removeDockMessageListener (DockMessageListener* listener) { listeners.removeAllInstancesOf (listener); }

void DockableTitleBar::resized()
{
    // Works inwards from both ends. In a floating window 300 wide, the margins leave 17 to 276;
    // dockRight takes 262 to 276 and, after a gap of 20, dockLeft takes 228 to 242. The icon takes
    // 17 to 33, and the label gets the rest, 41 to 228. Hidden buttons keep their space.
    auto area = getLocalBounds();
    area.removeFromTop (17);
    area.removeFromBottom (10);
    area.removeFromLeft (17);
    area.removeFromRight (24);

    if (auto* b = getButton ("dockRight"))
    {
        b->setBounds (centredIn (area.removeFromRight (14), 14, 12));
        area.removeFromRight (20);
    }
    if (auto* b = getButton ("dockLeft"))
        b->setBounds (centredIn (area.removeFromRight (14), 14, 12));
    if (auto* b = getButton ("float"))
        b->setBounds (centredIn (area.removeFromRight (16), 16, 16));

    if (icon != nullptr)
        icon->setBounds (centredIn (area.removeFromLeft (16), 16, 16));

    area.removeFromLeft (8);
    label.setBounds (area);
}

void DockableTitleBar::buttonClicked (juce::Button* button)
{
    juce::String action;
    for (auto& [name, b] : buttons)
        if (b.get() == button)
            action = name;
    if (action.isEmpty())
        return;

    // Both are copies, because a listener may empty this bar's title or remove itself during the
    // call. The check against the live list skips a listener that an earlier one has removed.
    const auto title = label.getText();
    const auto toTell = listeners;
    for (int i = toTell.size(); --i >= 0;)
        if (listeners.contains (toTell[i]))
            toTell[i]->handleDockMessage (title, action);
}
