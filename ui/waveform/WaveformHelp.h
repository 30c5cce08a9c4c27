#pragma once

#include "ui/look/SettableHelpInfoClient.h"

// Gives a widget of the waveform area its help entry.
inline void setWaveformHelp (SettableHelpInfoClient& client, const char* id, const char* title, const char* text)
{
    client.setHelpId (id);
    client.setHelpTitle (title);
    client.setHelpText (text);
}
