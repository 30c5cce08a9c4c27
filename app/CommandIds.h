#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The ids of the application's commands: 157 consecutive ids from 0x20000A
// to 0x2000A6. Key mappings and menus refer to commands by these numbers,
// so they never change. Ids inside the range without a name here are
// placeholders ("FIXME") that the command table still registers.
namespace CommandIds
{
enum : juce::CommandID
{
    about = 0x20000A,
    preferences = 0x20000B,
    closeWindow = 0x20000C,
    closeScene = 0x20000D,
    quit = 0x20000E,
    unitTests = 0x200010,
    import = 0x200011,
    send = 0x200012,
    sendToProTools = 0x200013,
    sendToReaper = 0x200014,
    sendToPremiere = 0x200015,
    sendToDragAndDrop = 0x200016,
    sendToFolder = 0x200017,
    debug = 0x200018,
    newScene = 0x200019,
    newSceneFromTemplate = 0x20001A,
    openScene = 0x20001B,
    closeSceneAlso = 0x20001C,
    saveScene = 0x20001D,
    saveSceneAs = 0x20001F,
    saveSceneCopy = 0x200020,
    duplicate = 0x200021,
    deleteFromLibrary = 0x200029,
    relink = 0x20002A,
    remap = 0x20002B,
    addImageToSelected = 0x20002C,
    fadeIn = 0x20002D,
    fadeOut = 0x20002E,
    clearSelection = 0x20002F,
    showCollectionsPanel = 0x200030,
    showFileInfoPanel = 0x200031,
    showImportPanel = 0x200032,
    resetSort = 0x200033,
    actualSize = 0x200034,
    zoomIn = 0x200035,
    zoomOut = 0x200036,
    recallViewPreset1 = 0x200037, // to 0x20003B for presets 1 to 5
    recallViewPreset5 = 0x20003B,
    search = 0x20003C,
    clearSearch = 0x20003D,
    exportAllColumns = 0x20003E,
    exportShownColumns = 0x20003F,
    importFromCsv = 0x200040,
    embedMetadata = 0x200041,
    repairDatabase = 0x200042,
    createCollection = 0x200047,
    addSelectionToTarget = 0x200048,
    play = 0x20004D,
    reverse = 0x20004E,
    rewind = 0x20004F,
    fastForward = 0x200050,
    seekToStart = 0x200051,
    speedFirst = 0x200052, // ten speed commands, keys 0 to 9
    speedLast = 0x20005B,
    volumeFirst = 0x20005C, // ten volume commands
    volumeLast = 0x200065,
    volumeUp = 0x200066,
    volumeDown = 0x200067,
    onlineUserGuide = 0x200068,
    offlineUserGuide = 0x200069,
    openDiagnosticsFolder = 0x20006A,
    openDatabasesFolder = 0x20006B,
    slackCommunity = 0x20006C,
    discordServer = 0x20006D,
    faq = 0x20006E,
    feedback = 0x20006F,
    checkForUpdates = 0x200070,
    toggleMute = 0x20007F,
    toggleSolo = 0x200080,
    toggleHide = 0x200081,
    audioSettings = 0x200086,
    describeScene = 0x2000A4,
    describeLayer = 0x2000A5,
    describeClip = 0x2000A6,

    first = about,
    last = describeClip
};

// The speed (percent) and gain (dB) that the speed and volume commands
// stand for, in id order.
constexpr int speedPercents[] = { 5, 20, 40, 60, 80, 100, 150, 200, 300, 400 };
constexpr int volumeDecibels[] = { -70, -40, -32, -24, -16, -8, 0, 8, 16, 24 };
} // namespace CommandIds
