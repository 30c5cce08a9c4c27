/*
 * Chooses icon and line edge by side, so the line faces the selection.
 */
#include "ui/waveform/CropHandle.h"

#include "ui/look/ColourIds.h"

CropHandle::CropHandle (int handleSide)
    : EdgeHandle (handleSide == 0 ? "icons/Crop_Handle_In.svg" : "icons/Crop_Handle_Out.svg", 9, ::ColourIds::waveformCropHandle, handleSide == 0, false)
    , side (handleSide)
{
}
