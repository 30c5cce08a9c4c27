/*
 * Builds one table of command rows on first use and answers JUCE's questions about commands from
 * it. getAllCommands lists the whole id range, while getCommandInfo copies the fixed row of an id
 * and then lets applyLiveState set enabled and ticked from the workspace as it is at that moment.
 * Two small maps tie the destination and panel commands to the names the workspace uses. The table
 * does not change once built, so what varies between calls comes from the workspace alone.
 */
#include "app/Commander.h"

#include "app/ShellWorkspace.h"

#include <map>
#include <vector>

namespace
{
// One row of the command table.
struct CommandRow
{
    juce::String name, description;
    juce::String category = "General";
    std::vector<juce::KeyPress> keys;
    // ApplicationCommandInfo flags that hold at all times; enabled and ticked are worked out on
    // each request instead.
    int flags = 0;
};

constexpr int cmd = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// Only key code and modifiers matter here: a text character of 0 matches any other, and
// getCommandInfo passes on just those two.
juce::KeyPress key (int code, int modifiers = 0) { return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0); }

using Table = std::map<juce::CommandID, CommandRow>;

// Writes through operator[], so a second add with the same id replaces the first row without
// notice. Each id should therefore be named once in buildTable.
void add (Table& t, juce::CommandID id, const juce::String& name, const juce::String& description, const juce::String& category = "General",
          std::vector<juce::KeyPress> keys = {}, int flags = 0)
{
    CommandRow row;
    row.name = name;
    row.description = description;
    row.category = category;
    row.keys = std::move (keys);
    row.flags = flags;
    t[id] = std::move (row);
}

// Fills the named commands first and the placeholders last, since the closing loop finds the gaps
// by looking for ids that are not in the table yet.
Table buildTable()
{
    Table t;

    add (t, CommandIds::about, "About", "About Tarnel");
    add (t, CommandIds::preferences, "Preferences", "Shows the preferences window.", "General", { key (',', cmd) });
    add (t, CommandIds::closeWindow, "Close Window", "Closes the current window.");
    add (t, CommandIds::closeScene, "Close Scene", "Closes the current scene");
    add (t, CommandIds::quit, "Quit", "Quits Orvanta");
    add (t, CommandIds::unitTests, "Unit Tests", "Run Unit Tests for Tarnel", "Debugging", {}, juce::ApplicationCommandInfo::hiddenFromKeyEditor);
    add (t, CommandIds::import, "Import...", "Open the file import panel");
    add (t, CommandIds::send, "Send", "Send a file to the specified export destination", "General", { key ('s') });
    add (t, CommandIds::sendToProTools, "Pro Tools", "Change Send destination to Pro Tools");
    add (t, CommandIds::sendToReaper, "Reaper", "Change Send destination to Reaper");
    add (t, CommandIds::sendToPremiere, "Premiere", "Change Send destination to Premiere");
    add (t, CommandIds::sendToDragAndDrop, "Drag & Drop", "Change Send destination to Drag & Drop");
    add (t, CommandIds::sendToFolder, "Folder", "Change Send destination to Folder");
    add (t, CommandIds::debug, "Debug", "Developer debug", "General", { key ('d', cmd | shift) });
    add (t, CommandIds::newScene, "New Scene", "Creates a new scene", "General", { key ('n', cmd) });
    add (t, CommandIds::newSceneFromTemplate, "New Scene from Template", "Creates a new scene from a template", "General", { key ('n', cmd | shift) });
    add (t, CommandIds::openScene, "Open Scene", "Opens a scene");
    add (t, CommandIds::closeSceneAlso, "Close Scene", "Closes the current scene");
    add (t, CommandIds::saveScene, "Save Scene", "Saves the current scene", "General", { key ('s', cmd) });
    add (t, CommandIds::saveSceneAs, "Save Scene As...", "Saves the current scene under a different name");
    add (t, CommandIds::saveSceneCopy, "Save Scene Copy...", "Saves the current scene under a different name");
    add (t, CommandIds::duplicate, "Duplicate...", "Duplicates the current scene, including audio files");
    add (t, CommandIds::deleteFromLibrary, "Delete from Orvanta", "", "General",
         { key (juce::KeyPress::deleteKey, cmd), key (juce::KeyPress::backspaceKey, cmd) });
    add (t, CommandIds::relink, "Relink...", "Relink missing files");
    add (t, CommandIds::remap, "Remap...", "Remap missing files");
    add (t, CommandIds::addImageToSelected, "Add Image to Selected Files...", "Adds an image to use for album art");
    add (t, CommandIds::fadeIn, "Fade In", "Fade In", "General", { key ('d') });
    add (t, CommandIds::fadeOut, "Fade Out", "Fade Out", "General", { key ('g') });
    add (t, CommandIds::clearSelection, "Clear Selection", "Clears the current selection on the audio file, if any", "General",
         { key (juce::KeyPress::escapeKey) });
    add (t, CommandIds::showCollectionsPanel, "Show Collections Panel", "Toggles the Collections Panel", "General", { key ('1', cmd) });
    add (t, CommandIds::showFileInfoPanel, "Show File Info Panel", "Toggles the File Info Panel", "General", { key ('3', cmd) });
    add (t, CommandIds::showImportPanel, "Show Import Panel", "Toggles the Import Panel", "General", { key ('4', cmd) });
    add (t, CommandIds::resetSort, "Reset Sort", "Reset Sort", "General", { key ('r', cmd) });
    add (t, CommandIds::actualSize, "Actual Size", "Returns the Zoom Level to Neutral", "General", { key ('0', cmd) });
    add (t, CommandIds::zoomIn, "Zoom In", "Zooms In Entire UI", "General", { key ('=', cmd) });
    add (t, CommandIds::zoomOut, "Zoom Out", "Zooms Out Entire UI", "General", { key ('-', cmd) });
    // Presets count from 1 while the ids start at recallViewPreset1, hence the minus one: preset 3
    // gets 0x200037 + 2 = 0x200039.
    for (int preset = 1; preset <= 5; ++preset)
        add (t, CommandIds::recallViewPreset1 + preset - 1, "Recall View Preset " + juce::String (preset),
             "Changes the current layout of columns in the results table");
    add (t, CommandIds::search, "Search", "Search database", "General", { key ('/') });
    add (t, CommandIds::clearSearch, "Clear search", "Clear search", "General", { key (juce::KeyPress::returnKey, cmd) });
    add (t, CommandIds::exportAllColumns, "Export All Columns", "Export All to CSV");
    add (t, CommandIds::exportShownColumns, "Export Shown Columns", "Export Shown to CSV");
    add (t, CommandIds::importFromCsv, "Import from CSV...", "Import from CSV");
    add (t, CommandIds::embedMetadata, "Embed metadata for selected...", "");
    add (t, CommandIds::repairDatabase, "Repair Database", "");
    add (t, CommandIds::createCollection, "Create New", "Creates a new collection");
    add (t, CommandIds::addSelectionToTarget, "Add Selection to Target Collection", "Adds the selected sounds to the targeted collection", "General",
         { key ('t') });
    add (t, CommandIds::play, "Play", "", "General", { key (juce::KeyPress::spaceKey) });
    add (t, CommandIds::reverse, "Reverse", "Reverse", "General", { key ('r') });
    add (t, CommandIds::rewind, "Rewind 5 seconds", "Rewind 5 seconds", "General", { key (juce::KeyPress::leftKey) });
    add (t, CommandIds::fastForward, "Fast forward 5 seconds", "Fast forward 5 seconds", "General", { key (juce::KeyPress::rightKey) });
    add (t, CommandIds::seekToStart, "Seek to start", "Seek to start", "General", { key (juce::KeyPress::returnKey) });
    // i is both the offset from speedFirst and the index into speedPercents, so the id range and
    // the array must keep the same length, ten. The key code is an ASCII digit: 0x200052 -
    // 0x200022 = 0x30, which is '0'. So i = 6 gives the key 6 and the name "Speed: 150 %".
    for (int i = 0; i <= CommandIds::speedLast - CommandIds::speedFirst; ++i)
        add (t, CommandIds::speedFirst + i, juce::String::formatted ("Speed: %d %%", CommandIds::speedPercents[i]), "", "General",
             { key (CommandIds::speedFirst + i - 0x200022) });
    // The same pairing with volumeDecibels, but without default keys: i = 0 is named -70 dB and i
    // = 6 is named 0 dB.
    for (int i = 0; i <= CommandIds::volumeLast - CommandIds::volumeFirst; ++i)
        add (t, CommandIds::volumeFirst + i, juce::String::formatted ("Volume: %d dB", CommandIds::volumeDecibels[i]), "");
    add (t, CommandIds::volumeUp, "Increase by 5%", "");
    add (t, CommandIds::volumeDown, "Decrease by 5%", "");
    add (t, CommandIds::onlineUserGuide, "Online User Guide", "Online User Guide (updated regularly).");
    add (t, CommandIds::offlineUserGuide, "Offline User Guide", "Offline User Guide (specific to this version).");
    add (t, CommandIds::openDiagnosticsFolder, "Open Diagnostics Folder", "Open folder containing application diagnostic logs.");
    add (t, CommandIds::openDatabasesFolder, "Open Databases Folder", "Open folder containing database and database backups.");
    add (t, CommandIds::slackCommunity, "Slack Community", "Get help and join discussion on our Slack Community Workspace");
    add (t, CommandIds::discordServer, "Discord Server", "Get help and join discussion on our Discord Server");
    add (t, CommandIds::faq, "FAQ", "FAQ");
    add (t, CommandIds::feedback, "Give us Feedback", "Give us Feedback");
    add (t, CommandIds::checkForUpdates, "Check for new version...", "Check for new version...");
    add (t, CommandIds::toggleMute, "Toggle Mute", "Toggle layer mute", "Layer");
    add (t, CommandIds::toggleSolo, "Toggle Solo", "Toggle layer solo", "Layer");
    add (t, CommandIds::toggleHide, "Toggle Hide", "Toggle layer hide", "Layer");
    add (t, CommandIds::audioSettings, "Audio Settings", "Audio Settings", "Window");
    add (t, CommandIds::describeScene, "Describe Scene", "Describe Scene", "Debug");
    add (t, CommandIds::describeLayer, "Describe Layer", "Describe Layer", "Debug");
    add (t, CommandIds::describeClip, "Describe Clip", "Describe Clip", "Debug");

    // Every other id of the range is a placeholder.
    for (juce::CommandID id = CommandIds::first; id <= CommandIds::last; ++id)
        if (t.find (id) == t.end())
            add (t, id, "FIXME", "NOT SET");

    return t;
}

const std::map<juce::CommandID, CommandRow>& table()
{
    // The static local is built on the first call and then shared, so references and iterators
    // taken from it stay valid between calls.
    static const auto rows = buildTable();
    return rows;
}

// The send destination each destination command ticks.
const std::map<juce::CommandID, const char*>& destinationTicks()
{
    // These strings are compared with getExportTarget(), so they must equal what it returns and
    // not the command names: the command called Premiere looks for "Adobe Premiere", and Folder
    // looks for "Folder on Disk".
    static const std::map<juce::CommandID, const char*> ticks { { CommandIds::sendToProTools, "Pro Tools" },
                                                                { CommandIds::sendToReaper, "Reaper" },
                                                                { CommandIds::sendToPremiere, "Adobe Premiere" },
                                                                { CommandIds::sendToDragAndDrop, "Drag & Drop" },
                                                                { CommandIds::sendToFolder, "Folder on Disk" } };
    return ticks;
}

// The panel each panel command ticks.
const std::map<juce::CommandID, const char*>& panelTicks()
{
    // Passed to isPanelShowing as they stand, so these are the workspace's panel names and not the
    // command names.
    static const std::map<juce::CommandID, const char*> ticks { { CommandIds::showCollectionsPanel, "Collections" },
                                                                { CommandIds::showFileInfoPanel, "File Info" },
                                                                { CommandIds::showImportPanel, "Import" } };
    return ticks;
}

// Picks out the commands that a selection alone enables. send is left out because it also needs
// sending to be enabled, which applyLiveState checks itself.
bool needsSelection (juce::CommandID id)
{
    using namespace CommandIds;
    switch (id)
    {
        case deleteFromLibrary:
        case relink:
        case remap:
        case addImageToSelected:
        case fadeIn:
        case fadeOut:
        case embedMetadata:
            return true;
        default:
            return false;
    }
}
} // namespace

// The workspace pointer is kept and read on later getCommandInfo calls, so the workspace must live
// at least as long as those calls can come.
Commander::Commander (juce::ApplicationCommandManager& manager, ShellWorkspace* workspaceToRead)
    : commandManager (manager)
    , workspace (workspaceToRead)
{
}

const juce::StringArray& Commander::getCategories()
{
    static const juce::StringArray categories { "General", "Editing", "Layer", "View", "Window", "Debug" };
    return categories;
}

void Commander::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Walks the range rather than the table; buildTable fills every id in between, so each one
    // listed here also has a row.
    for (juce::CommandID id = CommandIds::first; id <= CommandIds::last; ++id)
        commands.add (id);
}

void Commander::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto row = table().find (commandID);
    // An id outside the range leaves result as the caller made it.
    if (row == table().end())
        return;

    const auto& r = row->second;
    // setInfo overwrites the flags, so it has to come before applyLiveState, which changes the
    // disabled and ticked bits in them.
    result.setInfo (r.name, r.description, r.category, r.flags);
    // addDefaultKeypress appends, so a result that is filled twice would otherwise gather the same
    // keys again.
    result.defaultKeypresses.clearQuick();
    for (const auto& k : r.keys)
        result.addDefaultKeypress (k.getKeyCode(), k.getModifiers());

    applyLiveState (result);
}

// Decides enabled and ticked in two separate chains; a command matched by neither keeps the flags
// of its row. It relies on info.commandID, which setInfo does not fill, so the caller must have
// built info with the right id.
void Commander::applyLiveState (juce::ApplicationCommandInfo& info) const
{
    const auto id = info.commandID;
    // False without a workspace, so the send branch below may use the workspace after testing this
    // alone.
    const bool selected = workspace != nullptr && workspace->hasSelectedResults();

    if (needsSelection (id))
        info.setActive (selected);
    else if (id == CommandIds::send)
        info.setActive (selected && workspace->isSendEnabled());
    else if (id == CommandIds::addSelectionToTarget)
        info.setActive (workspace != nullptr && workspace->hasTargetedCollection());

    // The three groups share no id, so the order of these tests does not matter. For a view preset
    // the id is turned back into its number: 0x200039 - 0x200037 + 1 = 3, which is ticked when
    // getRecalledViewPreset() returns 3.
    if (const auto d = destinationTicks().find (id); d != destinationTicks().end())
        info.setTicked (workspace != nullptr && workspace->getExportTarget() == d->second);
    else if (const auto p = panelTicks().find (id); p != panelTicks().end())
        info.setTicked (workspace != nullptr && workspace->isPanelShowing (p->second));
    else if (id >= CommandIds::recallViewPreset1 && id <= CommandIds::recallViewPreset5)
        info.setTicked (workspace != nullptr && workspace->getRecalledViewPreset() == id - CommandIds::recallViewPreset1 + 1);
}

// Returning true tells JUCE that the command is dealt with, while false lets the invocation go on
// to another target. No action is run here in either case.
bool Commander::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case CommandIds::toggleMute:
        case CommandIds::describeLayer:
        case CommandIds::describeClip:
            return true;
        default:
            return false;
    }
}
