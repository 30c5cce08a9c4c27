#pragma once

#include <functional>

// The commands that work on the selected sounds or on the database and are
// carried out by operations outside the command handler. The main
// component's command handler calls a slot when it is set and logs the
// command otherwise; either way the command counts as handled.
struct SelectedSoundCommands
{
    std::function<void()> relinkSelectedFiles;
    std::function<void (bool shownColumnsOnly)> exportLocalResultsToCsv;
    std::function<void()> confirmWriteMetadata;
    std::function<void()> showDatabaseRepair;
};
