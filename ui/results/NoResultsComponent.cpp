/*
 * Lays out an icon, a title, a line of text and a button as a centred column whose wording depends
 * on the source. setSourceId swaps the texts and then calls resized itself, because the widths
 * used for centring are measured from the current texts. A click on the button is passed on
 * through onButtonClicked.
 */
#include "ui/results/NoResultsComponent.h"

#include "cloud/account/ConnectionTracker.h"
#include "core/SoundFields.h"
#include "ui/look/ColourIds.h"

#include <cmath>

NoResultsComponent::NoResultsComponent()
    : icon ("icons/No_Results_Icon.svg", -1)
    , titleLabel ("No Search Results found", ::ColourIds::textA)
    , textLabel ("Please try different keywords or remove search filters.", ::ColourIds::dimText)
    , button ("icons/Restart_Icon.svg", "Remove All Filters")
{
    icon.setInterceptsMouseClicks (false, false);
    titleLabel.setFont (juce::Font (18.0f));
    textLabel.setFont (juce::Font (14.0f));
    button.getIcon().setColourId (::ColourIds::textC);
    button.getIcon().setInterceptsMouseClicks (false, false);
    button.getProperties().set ("buttonType", "IconTextButton");
    button.addListener (this);

    for (auto* c : std::initializer_list<juce::Component*> { &icon, &titleLabel, &textLabel, &button })
        addAndMakeVisible (c);
}

NoResultsComponent::~NoResultsComponent() { button.removeListener (this); }

void NoResultsComponent::setSourceId (const juce::String& sourceId)
{
    if (sourceId == SourceIds::localDatabaseSource)
    {
        titleLabel.setText ("No Sounds in this Collection yet!", juce::dontSendNotification);
        textLabel.setText ("You can drag & drop or import sounds to add them to this Collection.", juce::dontSendNotification);
        button.setButtonText ("Back to all Collections");
    }
    else
    {
        // The offline state is read at this moment, so a later change shows only after another
        // call of setSourceId.
        const auto offline = OfflineMode::isOffline();
        titleLabel.setText (offline ? "(Offline Mode)" : "No Search Results found", juce::dontSendNotification);
        textLabel.setText (offline ? "Please reconnect to search cloud libraries." : "Please try different keywords or remove search filters.",
                           juce::dontSendNotification);
        button.setButtonText ("Remove All Filters");
    }
    resized();
}

void NoResultsComponent::buttonClicked (juce::Button* clicked)
{
    // The callback is public and can be set to an empty function, which would throw when called.
    if (clicked == &button && onButtonClicked)
        onButtonClicked();
}

void NoResultsComponent::resized()
{
    const auto W = getWidth();
    // The column is 197 pixels high, since the button starts at 173 and is 24 high. A height of
    // 400 gives a top of 101; a height below 197 gives a negative top, so the column is cut off
    // equally at both ends.
    const auto top = (int) std::floor ((getHeight() - 197) / 2.0);
    const auto centred = [W] (int width) { return (int) std::floor ((W - width) / 2.0); };
    // Rounded up, so that a fraction of a pixel is not lost from the text's width.
    const auto textWidth = [] (const juce::Font& font, const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); };

    icon.setBounds (centred (87), top, 87, 87);

    const auto titleWidth = textWidth (titleLabel.getFont(), titleLabel.getText());
    titleLabel.setBounds (centred (titleWidth), top + 105, titleWidth, 20);

    const auto lineWidth = textWidth (textLabel.getFont(), textLabel.getText());
    textLabel.setBounds (centred (lineWidth), top + 133, lineWidth, 16);

    // The look and feel chooses the button's font by height, so the 24 here must match the height
    // set below. The 40 is added to the text's width.
    const auto buttonWidth = textWidth (getLookAndFeel().getTextButtonFont (button, 24), button.getButtonText()) + 40;
    button.setBounds (centred (buttonWidth), top + 173, buttonWidth, 24);
}
