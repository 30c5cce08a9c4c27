/*
 * Gives the listener's virtual destructor its one out-of-line definition.
 */
#include "playback/VeskSoundLoaderListener.h"

VeskSoundLoaderListener::~VeskSoundLoaderListener() = default;
