#pragma once

#include "core/Options.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"
#include "ui/look/LookAndFeelCache.h"

#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>

namespace orvanta::test
{
// The options as the file holds them: the text stored under an element
// name, or nothing when the file has no such element.
inline std::optional<juce::String> storedOption (const juce::String& elementName)
{
    if (auto xml = juce::parseXML (Options::getOptionsFile()))
        if (auto* e = xml->getChildByName (elementName))
            return e->getStringAttribute ("value");
    return std::nullopt;
}

// A user's click: the button toggles (when it toggles on clicks) and tells
// its listeners, through the message loop as a real click does.
inline void click (juce::Button& button)
{
    button.triggerClick();
    pumpPostedMessages();
}

// Every test starts from no options file (the pages then show the
// defaults) and with the program's main look as the default look.
class PreferencesTest : public DisplayTest
{
protected:
    PreferencesTest()
    {
        pumpPostedMessages();
        Options::getOptionsFile().deleteFile();
        Options::releaseTree();
        juce::LookAndFeel::setDefaultLookAndFeel (cache.getLookAndFeel (LookAndFeelType::Main));
    }

    ~PreferencesTest() override
    {
        pumpPostedMessages();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    LookAndFeelCache cache;
    juce::AudioDeviceManager deviceManager;
};
} // namespace orvanta::test
