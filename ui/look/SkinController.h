#pragma once

#include "ui/look/SkinChangeListener.h"

#include <map>

// Reads skin files (JSON files of named colours in the resources' Themes
// folder), keeps the colours of the loaded skin by name and writes them into
// look-and-feels under the colour ids the names stand for. Message thread only.
class SkinController : public SkinApplier
{
public:
    // Scans the Themes folder and loads "Dark Mode".
    SkinController();
    ~SkinController() override;

    void scanAvailableSkins();

    // Replaces the colours by those of the named skin and tells the
    // listeners; a skin that cannot be read changes nothing.
    void loadSkin (const juce::String& skinName);

    void applySkin (juce::LookAndFeel& lookAndFeel) override;

    void addListener (SkinChangeListener* listener);
    void removeListener (SkinChangeListener* listener);

    const juce::StringArray& getAvailableSkins() const { return availableSkins; }
    const juce::String& getLastScanError() const { return lastScanError; }
    const std::map<juce::String, juce::Colour>& getColours() const { return colours; }

    // The colours a skin file's text gives, by name, or false when the text
    // is not a skin (not JSON, or no "data" object with "colours").
    static bool parseSkin (const juce::String& text, std::map<juce::String, juce::Colour>& result);

private:
    juce::StringArray availableSkins;
    juce::String lastScanError;
    std::map<juce::String, juce::Colour> colours;
    juce::ListenerList<SkinChangeListener> listeners;

    JUCE_DECLARE_NON_COPYABLE (SkinController)
};
