/*
 * A plain source delivers no blocks and has nothing to cancel.
 */
#include "search/VeskSearchSource.h"

VeskSearchSource::~VeskSearchSource() = default;

void VeskSearchSource::getNextBlock (int count, BlockCallback callback) { juce::ignoreUnused (count, callback); }

void VeskSearchSource::cancelSearch() {}
