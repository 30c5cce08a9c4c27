/*
 * Declares the shared names by which options are saved, read and announced. Code that stores an
 * option, code that reads it and listeners told of a change all meet on the same object, so a
 * misspelt name fails to compile instead of silently missing its value. The objects get their
 * values during static initialisation of the defining file, so static initialisers in other files
 * must not rely on them. A new key needs a declaration, a definition, an entry in allKeys and a
 * higher numKeys; the compiler does not check that these agree.
 */
#pragma once

#include <juce_core/juce_core.h>

// Every option key of the options store, created once at start-up.
// Listeners compare the key they are notified with against these.
namespace OptionKeys
{
// Declared extern because a const object at namespace scope would otherwise be private to each
// file that includes this header.
extern const juce::Identifier IsFirstLaunch;
extern const juce::Identifier DefaultRenderer;
extern const juce::Identifier optionUIScaleFactor;
extern const juce::Identifier LeftDockWidth;
extern const juce::Identifier RightDockWidth;
extern const juce::Identifier WaveformHeight;
extern const juce::Identifier CurrentViewPreset;
extern const juce::Identifier CheckForUpdatesEnabled;
extern const juce::Identifier SendTipSeen;
extern const juce::Identifier ExportCSVFolder;
extern const juce::Identifier ImageFolder;
extern const juce::Identifier optionRelinkFolder;
extern const juce::Identifier AutoHideTargetColumn;
extern const juce::Identifier OfflineModeEnabled;
extern const juce::Identifier UseStreamsForExternalDrives;
extern const juce::Identifier DefaultLogLevel;
// Not used as a complete name: a category number is appended, and a further suffix may follow
// that.
extern const juce::Identifier VeskLogCategory_;
extern const juce::Identifier InternalApiHostUrl;
extern const juce::Identifier enableTreeParityCheck;
extern const juce::Identifier enableTreeNodeDebugInfo;
extern const juce::Identifier AutoplayEnabled;
extern const juce::Identifier StopPlaybackOnSearch;
extern const juce::Identifier FollowSystemOutputDevice;
// Holds a whole XML state rather than one value, so it is read with Options::getAudioSetup and not
// with the plain value getters.
extern const juce::Identifier audioSetup;
extern const juce::Identifier ThesaurusEnabled;
extern const juce::Identifier ScoreTextSearchResults;
extern const juce::Identifier useRegexLookAhead;
extern const juce::Identifier useRegexWordBoundaries;
extern const juce::Identifier highlightTermText;
extern const juce::Identifier highlightTermBackground;
extern const juce::Identifier TranslateEnabled;
extern const juce::Identifier TranslationSourceLanguage;
extern const juce::Identifier AutocompleteEnabled;
extern const juce::Identifier ResultsRowHeight;
extern const juce::Identifier OptionLogScanFailures;
extern const juce::Identifier importFolderStructure;
extern const juce::Identifier importFolderStructureSkipEmpty;
extern const juce::Identifier RemapperMap;
extern const juce::Identifier mapsConverted;
extern const juce::Identifier RemapperRemapMissingFilesOnly;
extern const juce::Identifier ExportTarget;
extern const juce::Identifier TransferFormat;
extern const juce::Identifier focusFolderAfterExport;
extern const juce::Identifier focusDAWAfterExport;
extern const juce::Identifier AutoHideDuringDragDrop;
extern const juce::Identifier DragActivationSize;
extern const juce::Identifier PropagatePermissions;
extern const juce::Identifier ExpandedItemIds;
extern const juce::Identifier SelectedItemIds;
extern const juce::Identifier UnsearchedItemIds;
extern const juce::Identifier CollectionsViewPosition;
extern const juce::Identifier AutoLogoutOnShutdown;
extern const juce::Identifier CurrentDatabase;
// Each export key is an option name followed by a destination name. Options::getExportOptionKey
// maps such a pair to its key through a table written by hand, so a new destination needs its own
// key for each option here and a new column there.
extern const juce::Identifier WholeFileEnabledProTools;
extern const juce::Identifier AutoFindProToolsPath;
extern const juce::Identifier SendToBinOnlyProTools;
extern const juce::Identifier ExportHighQualityProTools;
extern const juce::Identifier TransferSampleRateProTools;
extern const juce::Identifier TransferBitDepthProTools;
extern const juce::Identifier ExportPathProTools;
extern const juce::Identifier WholeFileEnabledReaper;
extern const juce::Identifier AutoFindReaperPath;
extern const juce::Identifier SendToBinOnlyReaper;
extern const juce::Identifier ExportHighQualityReaper;
extern const juce::Identifier TransferSampleRateReaper;
extern const juce::Identifier TransferBitDepthReaper;
extern const juce::Identifier ExportPathReaper;
extern const juce::Identifier WholeFileEnabledPremiere;
extern const juce::Identifier AutoFindPremierePath;
extern const juce::Identifier SendToBinOnlyPremiere;
extern const juce::Identifier ExportHighQualityPremiere;
extern const juce::Identifier TransferSampleRatePremiere;
extern const juce::Identifier TransferBitDepthPremiere;
extern const juce::Identifier ExportPathPremiere;
extern const juce::Identifier WholeFileEnabledDragDrop;
extern const juce::Identifier AutoFindDragDropPath;
extern const juce::Identifier SendToBinOnlyDragDrop;
extern const juce::Identifier ExportHighQualityDragDrop;
extern const juce::Identifier TransferSampleRateDragDrop;
extern const juce::Identifier TransferBitDepthDragDrop;
extern const juce::Identifier ExportPathDragDrop;
extern const juce::Identifier WholeFileEnabledFolder;
extern const juce::Identifier AutoFindFolderPath;
extern const juce::Identifier SendToBinOnlyFolder;
extern const juce::Identifier ExportHighQualityFolder;
extern const juce::Identifier TransferSampleRateFolder;
extern const juce::Identifier TransferBitDepthFolder;
extern const juce::Identifier ExportPathFolder;
// The handle sizes have no counterpart for drag and drop or for folders, so code that goes through
// the table must be ready to get no key.
extern const juce::Identifier HandleSizeProTools;
extern const juce::Identifier HandleSizeReaper;
extern const juce::Identifier HandleSizePremiere;

// Number of keys above (checked by the tests against the key tables).
constexpr int numKeys = 91;

// The panel options: the panel name without spaces, then "Showing" or
// "WindowState".
juce::Identifier panelShowingKey (const juce::String& panelName);
// Both functions build the identifier anew on each call. The result can be compared with a key
// received in a notification as usual, since identifiers of equal text are equal.
juce::Identifier panelWindowStateKey (const juce::String& panelName);

// All keys above, in table order.
const juce::Array<juce::Identifier>& allKeys();
} // namespace OptionKeys
