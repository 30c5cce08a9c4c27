/*
 * Ties an option area to the options store for its lifetime and offers the key test and bottom
 * line its subclasses share.
 */
#include "ui/export/LocationOptionArea.h"

#include "core/VeskConstants.h"

LocationOptionArea::LocationOptionArea (ExportController& c)
    : controller (c)
{
    // The store may not exist, here or at destruction, so both ends ask for it again.
    if (auto* options = Options::getInstance())
        options->addListener (this);
}

LocationOptionArea::~LocationOptionArea()
{
    if (auto* options = Options::getInstance())
        options->removeListener (this);
}

bool LocationOptionArea::isKeyOf (const juce::Identifier& key, std::initializer_list<Options::ExportTable> tables)
{
    for (const auto table : tables)
        for (const auto destination : Destinations::allExportDestinations)
            if (const auto k = Options::getExportOptionKey (table, destination); k && *k == key)
                return true;
    return false;
}

void LocationOptionArea::paintBottomLine (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}
