#pragma once

#include "ui/look/IconImage.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <map>

// The program's general push and toggle button. Its look lives in named
// component properties (per-state colours as colour ids or hexadecimal
// ARGB text, the button type that picks the font, corner radii, text and
// icon placement), which MainLookAndFeel reads when drawing it. An optional
// vector icon is recoloured for each of the five visual states and shown as
// a child component.
class ColouredButton : public juce::TextButton, public SettableHelpInfoClient
{
public:
    enum ColourState
    {
        On = 0,
        Off = 1,
        Hover = 2,
        OnHover = 3,
        OffHover = 4,
        Disabled = 5,
        All = 6
    };

    // state name -> (icon part id -> colour id)
    using PartColourMap = std::map<juce::String, std::map<juce::String, int>>;

    ColouredButton();
    explicit ColouredButton (const juce::String& buttonName);
    ~ColouredButton() override;

    void setButtonType (const juce::String& type);
    void setBackgroundColourId (int colourId, int state);
    void setContentColourId (int colourId, int state);
    void setBackgroundColour (juce::Colour colour, int state);
    void clearBackgroundColours();
    void setCornerRadius (int side, int radius);
    void setTextJustification (int justificationFlags, bool pinToIcon);
    void setIconJustification (int justificationFlags);
    void setJustification (int justificationFlags);
    void setTextXOffset (int pixels);
    void setIconXOffset (int pixels);
    void setIconHeight (int pixels, int state);
    void disableHoverIcons();
    void useOffIconWhenDisabled();

    void setIcon (const juce::String& iconPath, bool iconOnlyButton);
    void setIcons (const juce::String& onPath, const juce::String& offPath, const juce::String& disabledPath);
    void setIconPartColours (const PartColourMap& partColours);
    void updateIcons();

    // An empty state name means the current state; unknown names count as "off".
    juce::String getStateName() const;
    juce::Colour getBackgroundColour (const juce::String& stateName = {}) const;
    juce::Colour getContentColour (const juce::String& stateName = {}) const;
    juce::Colour getIconColour (const juce::String& stateName = {}) const;
    int getIconHeight() const;
    juce::Rectangle<float> getIconBounds() const;
    int getTextWidth() const;

    // The state drawable now shown as a child, or null.
    juce::Drawable* getCurrentIcon() const { return currentIcon; }

    // The same colour rules for any button (the look-and-feel draws the
    // background of every text button through them).
    static juce::String getStateNameOf (const juce::Button& button);
    static juce::Colour getBackgroundColourOf (const juce::Button& button, const juce::String& stateName);
    static juce::Colour getContentColourOf (const juce::Button& button, const juce::String& stateName);

    bool textPinnedToIcon = true;
    bool iconOnly = false;
    bool hoverIconsEnabled = true;
    bool disabledIconEnabled = true;
    int iconXOffset = 0;

    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void resized() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;

private:
    enum StateIndex
    {
        offIndex = 0,
        onIndex,
        onHoverIndex,
        offHoverIndex,
        disabledIndex,
        numStates
    };

    std::unique_ptr<juce::Drawable> stateDrawables[numStates];
    juce::Drawable* currentIcon = nullptr;
    std::unique_ptr<IconImage> defaultIcon, onIcon, offIcon, disabledIcon;
    PartColourMap iconPartColours;

    std::unique_ptr<juce::Drawable> createStateDrawable (const juce::String& stateName);
    bool isOverOrDown() const;
    juce::Rectangle<float> getIconContentArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColouredButton)
};
