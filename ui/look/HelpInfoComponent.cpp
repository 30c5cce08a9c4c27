/*
 * Lays out and fills a panel with a title, a body text and a shortcut line. New content is pulled,
 * not passed: a change broadcast makes changeListenerCallback copy title, text and id from the
 * handler into the labels. A key press travels from keyPressed through openUrl to openLink, which
 * calls the one opener stored for the whole process. Until setLinkOpener has stored one, openLink
 * returns false.
 */
#include "ui/look/HelpInfoComponent.h"

#include <mutex>

#include "core/VeskConstants.h"
#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"
#include "ui/look/HelpInfoHandler.h"

namespace
{
juce::Font regularFont (float height)
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getRegularTypeface().withHeight (height);
    return juce::Font (height);
}
} // namespace

HelpInfoComponent::HelpInfoComponent()
    : defaultTitle()
    , defaultText ("Hover over elements in the UI to learn about their functionality here.")
    , defaultId ("08000")
    , titleLabel ({}, ColourIds::labelText)
    , manualLabel ("Open Orvanta Manual  " + juce::String ("Command + M"), ColourIds::labelText)
{
    // Copied here and not in the initialiser list: title, text and id are declared before the
    // default strings, so an initialiser would read strings not yet constructed.
    title = defaultTitle;
    text = defaultText;
    id = defaultId;

    if (auto* fonts = Fonts::getInstance())
        titleLabel.setFont (fonts->getRegularFont20());
    else
        titleLabel.setFont (regularFont (20.0f));
    titleLabel.setBorderSize (juce::BorderSize<int> (0));
    titleLabel.setMinimumHorizontalScale (1.0f);
    titleLabel.setText (title, juce::dontSendNotification);

    textLabel.setFont (regularFont (16.0f));
    textLabel.setJustification (juce::Justification::topLeft);
    textLabel.setMaxLines (10000);
    textLabel.setOverrideColour (ColourIds::textC);
    textLabel.setText (text);

    manualLabel.setFont (regularFont (16.0f));
    manualLabel.setColour (juce::Label::textColourId, findColour (ColourIds::textC));
    manualLabel.setBorderSize (juce::BorderSize<int> (0));
    manualLabel.setMinimumHorizontalScale (1.0f);
    // Only shows the shortcut; the panel handles the key itself.
    manualLabel.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (textLabel);
    addAndMakeVisible (manualLabel);

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);

    // openLink looks the opener up at each call, so one set after this panel was built still takes
    // effect.
    openUrl = [] (const juce::String& url) { openLink (url); };
}

HelpInfoComponent::~HelpInfoComponent() = default;

namespace
{
std::mutex& linkOpenerLock()
{
    static std::mutex m;
    return m;
}

HelpInfoComponent::LinkOpener& linkOpener()
{
    static HelpInfoComponent::LinkOpener opener;
    return opener;
}
} // namespace

void HelpInfoComponent::setLinkOpener (LinkOpener opener)
{
    const std::lock_guard<std::mutex> guard (linkOpenerLock());
    linkOpener() = std::move (opener);
}

bool HelpInfoComponent::openLink (const juce::String& url)
{
    // The copy lets the opener run after the mutex is released; under the lock, an opener that
    // itself called setLinkOpener would deadlock.
    LinkOpener opener;
    {
        const std::lock_guard<std::mutex> guard (linkOpenerLock());
        opener = linkOpener();
    }
    return opener != nullptr && opener (url);
}

void HelpInfoComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* handler = dynamic_cast<HelpInfoHandler*> (source);
    if (handler == nullptr)
        return;

    title = handler->getCurrentTitle();
    text = handler->getCurrentText();
    id = handler->getCurrentId();

    titleLabel.setText (title, juce::dontSendNotification);
    textLabel.setText (text);
    resized();
    repaint();
}

bool HelpInfoComponent::keyPressed (const juce::KeyPress& key)
{
    // Character 0 makes the comparison ignore the typed character. The key counts as handled even
    // when openUrl is empty.
    if (key == juce::KeyPress ('m', juce::ModifierKeys::commandModifier, 0))
    {
        if (openUrl)
            openUrl (InterfaceNames::userGuideUrl);
        return true;
    }
    return false;
}

void HelpInfoComponent::resized()
{
    // In a 300 by 200 panel the title gets y 20 to 40 and the shortcut 160 to 180; the body is set
    // last because it takes what remains, 56 to 160.
    auto area = getLocalBounds().reduced (20);
    area.setSize (juce::jmax (0, getWidth() - 40), juce::jmax (0, getHeight() - 40));

    titleLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (16);
    manualLabel.setBounds (area.removeFromBottom (20));
    textLabel.setBounds (area);
}
