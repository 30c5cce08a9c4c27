#pragma once

#include "core/VeskSound.h"

// Fills a sound's broadcast-wave fields and rebuilds its iXML document from
// its other fields, ready for the metadata to be written into its file. Does
// nothing unless a field of the record was changed (VeskSound::changed).
// It lives beside the iXML builder rather than in the record, which knows
// nothing of file formats.
void prepareBroadcastWaveFields (VeskSound& sound);
