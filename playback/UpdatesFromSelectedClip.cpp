/*
 * Stores the given loader pointer for derived classes, without owning it.
 */
#include "playback/UpdatesFromSelectedClip.h"

UpdatesFromSelectedClip::UpdatesFromSelectedClip (VeskSoundLoader* loader)
    : soundLoader (loader)
{
}

UpdatesFromSelectedClip::~UpdatesFromSelectedClip() = default;
