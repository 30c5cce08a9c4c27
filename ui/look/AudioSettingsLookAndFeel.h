/*
 * Declares the font, combo box, toggle and tick hooks that this look replaces; JUCE calls them
 * while it lays out and paints the controls that use it.
 */
#pragma once

#include "ui/look/MainLookAndFeel.h"

// The look of the audio-settings page, which hosts JUCE's device selector:
// accent-coloured buttons, switch toggles, icon ticks and arrows.
class AudioSettingsLookAndFeel : public MainLookAndFeel
{
public:
    AudioSettingsLookAndFeel();
    ~AudioSettingsLookAndFeel() override;

    void refreshColours() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // Returns a new label that the combo box takes over and deletes.
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    // Both outlines stay in the icon files' own coordinates, so they must be fitted to an area
    // each time they are filled.
    juce::Path checkmarkPath;
    juce::Path smallArrowPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsLookAndFeel)
};
