#pragma once

#include "ui/export/LocationOptionArea.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/VeskComboBox.h"

// Output sample rate and bit depth of the current destination.
class LocationFileArea : public LocationOptionArea, public juce::ComboBox::Listener
{
public:
    explicit LocationFileArea (ExportController& controller);
    ~LocationFileArea() override;

    void refresh() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void optionChanged (OptionBroadcaster*, const juce::Identifier& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Stored text <-> combo id: unknown rates select 48 kHz, unknown depths 24 bit.
    static int sampleRateIdFor (const juce::String& stored);
    static int bitDepthIdFor (const juce::String& stored);
    static juce::String sampleRateTextFor (int id);
    static juce::String bitDepthTextFor (int id);

    VeskComboBox& getSampleRateBox() { return sampleRateBox; }
    VeskComboBox& getBitDepthBox() { return bitDepthBox; }

private:
    ColouredLabel sampleRateLabel, bitDepthLabel;
    VeskComboBox sampleRateBox, bitDepthBox;
};
