/*
 * Keeps the interface's virtual destructor out of line, compiled once here.
 */
#include "playback/ReversingPositionableAudioSource.h"

ReversingPositionableAudioSource::~ReversingPositionableAudioSource() = default;
