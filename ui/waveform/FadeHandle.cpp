/*
 * Chooses the flag by side, with its line on the left or right.
 */
#include "ui/waveform/FadeHandle.h"

#include "ui/look/ColourIds.h"

FadeHandle::FadeHandle (int handleSide)
    : EdgeHandle (handleSide == 0 ? "icons/Fade_In_Flag.svg" : "icons/Fade_Out_Flag.svg", 17, ::ColourIds::waveformFadeHandle, handleSide == 1, true)
    , side (handleSide)
{
}
