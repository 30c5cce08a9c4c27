#pragma once

#include "ui/look/MessageDialog.h"

#include <functional>

// The notices the main component shows when a batch or an update check ends,
// and the rules behind their texts.
namespace ChangeNotices
{
// "Successfully relinked 3 files. Couldn't relink 1 file."
juce::String relinkMessage (int relinked, int failed);
void showRelinked (MessageDialog& dialog, int relinked, int failed);
void showUpdateAvailable (MessageDialog& dialog, std::function<void()> update);
void showNoUpdate (MessageDialog& dialog, const juce::String& versionText);

// The spot target of a send destination: 1 Pro Tools, 2 Reaper, 3 Premiere;
// 0 for a destination that keeps the current target.
int spotTargetFor (const juce::String& destinationName);
} // namespace ChangeNotices
