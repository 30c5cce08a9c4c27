/*
 * Hosts the output level meter over its whole area: the meter borrows its look from the cache, and
 * the panel, as the meter's listener, passes clip-light clicks on to the meter's source.
 */
#include "ui/look/LevelMeterPanel.h"

#include "ui/look/LookAndFeelCache.h"
#include "ui/look/VeskLevelMeterLookAndFeel.h"

LevelMeterPanel::LevelMeterPanel (LookAndFeelCache& cache)
    : meter (std::make_unique<levelmeter::LevelMeter>())
{
    meter->setLookAndFeel (cache.getLookAndFeel (LookAndFeelType::LevelMeter));
    addAndMakeVisible (*meter);
    meter->addListener (this);
}

LevelMeterPanel::~LevelMeterPanel()
{
    meter->removeListener (this);
    meter.reset();
}

void LevelMeterPanel::setChannelCount (int numChannels)
{
    // The channel count is kept in the cached look, so the panel holds no copy. Under another kind
    // of look the call does nothing.
    auto* lnf = dynamic_cast<VeskLevelMeterLookAndFeel*> (&meter->getLookAndFeel());
    if (lnf == nullptr || lnf->getNumChannels() == numChannels)
        return;

    lnf->setNumChannels (numChannels);
    meter->repaint();
}

void LevelMeterPanel::clipLightClicked (levelmeter::LevelMeter* clicked, int, juce::ModifierKeys)
{
    if (clicked == nullptr)
        return;
    if (auto* source = clicked->getMeterSource())
        source->clearAllClipFlags();
}

void LevelMeterPanel::resized() { meter->setBounds (0, 0, getWidth(), getHeight()); }
