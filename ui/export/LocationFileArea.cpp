/*
 * Offers the sample rate and bit depth as two combo boxes and translates between their item ids
 * and the stored texts. refresh() turns stored text into an id, and comboBoxChanged() turns the
 * chosen id back into text for the controller. Changes made elsewhere arrive through
 * optionChanged() and refresh both boxes.
 */
#include "ui/export/LocationFileArea.h"

#include "ui/look/ColourIds.h"

namespace
{
// Texts and values are matched by position: entry n of both lists belongs to combo id n + 1. Add
// or move entries in both lists together.
const juce::StringArray rateTexts { "Original", "44.1 kHz", "48 kHz", "88.2 kHz", "96 kHz", "192 kHz" };
const juce::StringArray rateValues { "Original", "44100", "48000", "88200", "96000", "192000" };
const juce::StringArray depthTexts { "Original", "16 Bit", "24 Bit" };
const juce::StringArray depthValues { "Original", "16", "24" };
} // namespace

LocationFileArea::LocationFileArea (ExportController& c)
    : LocationOptionArea (c)
    , sampleRateLabel ("Sample Rate", ColourIds::textA)
    , bitDepthLabel ("Bit Depth", ColourIds::textA)
{
    for (auto* label : { &sampleRateLabel, &bitDepthLabel })
        label->setFont (juce::Font (16.0f));
    sampleRateBox.addItemList (rateTexts, 1);
    bitDepthBox.addItemList (depthTexts, 1);
    for (auto* box : { &sampleRateBox, &bitDepthBox })
        box->addListener (this);
    for (auto* child : std::initializer_list<juce::Component*> { &sampleRateLabel, &bitDepthLabel, &sampleRateBox, &bitDepthBox })
        addAndMakeVisible (child);
    refresh();
}

LocationFileArea::~LocationFileArea()
{
    for (auto* box : { &sampleRateBox, &bitDepthBox })
        box->removeListener (this);
}

int LocationFileArea::sampleRateIdFor (const juce::String& stored)
{
    // "96000" is at index 4 and gives id 5. "22050" is not found, so the result is id 3, the item
    // for 48 kHz; that fallback is a fixed position and must follow any reordering.
    const int index = rateValues.indexOf (stored);
    return index >= 0 ? index + 1 : 3;
}

int LocationFileArea::bitDepthIdFor (const juce::String& stored)
{
    // These ids are written out by hand and must match the order of depthValues.
    if (stored == "Original")
        return 1;
    return stored == "16" ? 2 : 3;
}

// Id 3 reads index 2, "48000". An id outside the list gives an empty string, as StringArray checks
// the index.
juce::String LocationFileArea::sampleRateTextFor (int id) { return rateValues[id - 1]; }

juce::String LocationFileArea::bitDepthTextFor (int id) { return depthValues[id - 1]; }

void LocationFileArea::refresh()
{
    // No notification, so a fallback shown for an unknown stored value is not written over that
    // value.
    sampleRateBox.setSelectedId (sampleRateIdFor (controller.getTransferSampleRate ({})), juce::dontSendNotification);
    bitDepthBox.setSelectedId (bitDepthIdFor (controller.getTransferBitDepth ({})), juce::dontSendNotification);
}

void LocationFileArea::comboBoxChanged (juce::ComboBox* box)
{
    // Id 0 means that nothing is selected and has no text to store.
    if (box == &sampleRateBox && sampleRateBox.getSelectedId() > 0)
        controller.setTransferSampleRate (sampleRateTextFor (sampleRateBox.getSelectedId()));
    else if (box == &bitDepthBox && bitDepthBox.getSelectedId() > 0)
        controller.setTransferBitDepth (bitDepthTextFor (bitDepthBox.getSelectedId()));
}

void LocationFileArea::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (isKeyOf (key, { Options::ExportTable::transferSampleRate, Options::ExportTable::transferBitDepth }))
        refresh();
}

void LocationFileArea::paint (juce::Graphics& g) { paintBottomLine (g); }

void LocationFileArea::resized()
{
    const int w = getWidth();
    sampleRateLabel.setBounds (0, 0, 108, 16);
    bitDepthLabel.setBounds (108, 0, juce::jmax (0, w - 108), 16);
    // The second column starts at 108: 100 for this box and a gap of 8.
    sampleRateBox.setBounds (0, 20, 100, 24);
    bitDepthBox.setBounds (108, 20, juce::jmax (0, w - 108), 24);
}
