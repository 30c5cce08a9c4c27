/*
 * Repaints on a timer, leaves the drawing and the hit tests to the look-and-feel, and turns clicks
 * into resets of the source. The source is passed along at each paint, so the meter keeps no copy
 * of the levels. Setters for the display store a value and request a repaint. mouseDown first
 * clears the flag or number in the source and then tells the listeners.
 */
#include "ui/levelmeter/LevelMeter.h"

#include "ui/levelmeter/LevelMeterLookAndFeel.h"

#include <algorithm>

namespace levelmeter
{
void LevelMeter::Listener::clipLightClicked (LevelMeter*, int, juce::ModifierKeys) {}
void LevelMeter::Listener::maxLevelClicked (LevelMeter*, int, juce::ModifierKeys) {}

LevelMeter::LevelMeter (int meterType)
    : type (meterType)
{
    startTimerHz (defaultRefreshRateHz);
}

LevelMeter::~LevelMeter() { stopTimer(); }

void LevelMeter::setMeterSource (LevelMeterSource* newSource)
{
    source = newSource;
    repaint();
}

void LevelMeter::setMeterFlags (int meterType)
{
    type = meterType;
    repaint();
}

// Zero or a negative rate stops the regular repaints; the setters still request their own.
void LevelMeter::setRefreshRateHz (int hz)
{
    if (hz > 0)
        startTimerHz (hz);
    else
        stopTimer();
}

void LevelMeter::setFixedNumChannels (int numChannels)
{
    fixedNumChannels = numChannels;
    repaint();
}

void LevelMeter::setSelectedChannel (int channel)
{
    selectedChannel = channel;
    repaint();
}

void LevelMeter::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void LevelMeter::removeListener (Listener* listener) { listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end()); }

LevelMeter::LookAndFeelMethods& LevelMeter::getMeterLookAndFeel()
{
    // LookAndFeelMethods does not derive from juce::LookAndFeel, so a runtime cast has to tell
    // whether the current one implements it. The fallback is made on first need and kept.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *methods;

    if (fallbackLookAndFeel == nullptr)
        fallbackLookAndFeel = std::make_unique<LevelMeterLookAndFeel>();
    return *fallbackLookAndFeel;
}

void LevelMeter::lookAndFeelChanged()
{
    // Colours may have changed, and a cached gradient would still hold the old ones.
    getMeterLookAndFeel().updateMeterGradients();
    repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    auto& lnf = getMeterLookAndFeel();
    const auto bounds = getLocalBounds().toFloat();

    auto area = lnf.drawBackground (g, type, bounds);
    if (area.isEmpty())
        area = bounds;

    lnf.drawMeterBars (g, type, area, source, fixedNumChannels, selectedChannel);
}

template <typename Call>
void LevelMeter::notifyListeners (Call&& call)
{
    // A listener may remove itself, or delete the meter, while being told.
    juce::Component::SafePointer<LevelMeter> self (this);
    // The loop runs over a copy, so changes to the list cannot invalidate it. self is checked
    // before the member list is read, and a listener removed by an earlier one is skipped.
    const auto snapshot = listeners;
    for (auto* l : snapshot)
    {
        if (self == nullptr)
            return;
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            call (*l);
    }
}

void LevelMeter::mouseDown (const juce::MouseEvent& e)
{
    if (source == nullptr)
        return;

    auto& lnf = getMeterLookAndFeel();
    const auto bounds = getLocalBounds().toFloat();
    const auto position = e.getPosition();

    const auto clipChannel = lnf.hitTestClipIndicator (position, type, bounds, source);
    if (clipChannel >= 0)
    {
        source->clearClipFlag (clipChannel);
        repaint();
        // Nothing may use the meter after this call, since a listener may have deleted it.
        notifyListeners ([&] (Listener& l) { l.clipLightClicked (this, clipChannel, e.mods); });
        return;
    }

    const auto maxChannel = lnf.hitTestMaxNumber (position, type, bounds, source);
    if (maxChannel >= 0)
    {
        source->clearMaxNum (maxChannel);
        repaint();
        notifyListeners ([&] (Listener& l) { l.maxLevelClicked (this, maxChannel, e.mods); });
    }
}

void LevelMeter::timerCallback()
{
    // A hidden meter skips the repaint, though its timer goes on running.
    if (source != nullptr && isShowing())
        repaint();
}
} // namespace levelmeter
