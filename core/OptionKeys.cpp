/*
 * Defines the identifiers under which options are kept, two helpers that derive further keys from
 * panel names, and one list of all the fixed keys. The text in each definition is persistent data:
 * the options store uses it as the element name in the options file, or as the start of that name
 * when a suffix follows. Changing a spelling therefore leaves values that are already stored
 * unread. The constants are set up during static initialisation, in the order written here,
 * whereas the list is built later by copying them, on the first call of allKeys.
 */
#include "core/OptionKeys.h"

namespace OptionKeys
{
// The extern declarations in the header give these const objects external linkage; without that
// include each would be local to this file and its users would not link. Identifier pools its
// text, so a key built at run time from the same spelling compares equal to the constant.
const juce::Identifier IsFirstLaunch ("IsFirstLaunch");
const juce::Identifier DefaultRenderer ("DefaultRenderer");
// Some names begin with a lower-case letter and others with a capital. Stored names are matched
// exactly, case included, so the mixture has to stay as it is.
const juce::Identifier optionUIScaleFactor ("optionUIScaleFactor");
const juce::Identifier LeftDockWidth ("LeftDockWidth");
const juce::Identifier RightDockWidth ("RightDockWidth");
const juce::Identifier WaveformHeight ("WaveformHeight");
// Read as an integer, with -1 standing in when nothing is stored. The number also becomes the
// suffix under which AutoHideTargetColumn is kept.
const juce::Identifier CurrentViewPreset ("CurrentViewPreset");
const juce::Identifier CheckForUpdatesEnabled ("CheckForUpdatesEnabled");
const juce::Identifier SendTipSeen ("SendTipSeen");
const juce::Identifier ExportCSVFolder ("ExportCSVFolder");
const juce::Identifier ImageFolder ("ImageFolder");
const juce::Identifier optionRelinkFolder ("optionRelinkFolder");
// Kept once per view preset: with preset 2 the stored element is AutoHideTargetColumn_2, while
// listeners are still told of the plain key.
const juce::Identifier AutoHideTargetColumn ("AutoHideTargetColumn");
const juce::Identifier OfflineModeEnabled ("OfflineModeEnabled");
const juce::Identifier UseStreamsForExternalDrives ("UseStreamsForExternalDrives");
// Reads as 1 when nothing is stored.
const juce::Identifier DefaultLogLevel ("DefaultLogLevel");
// Acts as a stem: category 3 is stored as VeskLogCategory_3. Options.cpp spells the stem out as a
// literal when it builds such a key, so the two texts have to change together.
const juce::Identifier VeskLogCategory_ ("VeskLogCategory_");
const juce::Identifier InternalApiHostUrl ("InternalApiHostUrl");
const juce::Identifier enableTreeParityCheck ("enableTreeParityCheck");
const juce::Identifier enableTreeNodeDebugInfo ("enableTreeNodeDebugInfo");
const juce::Identifier AutoplayEnabled ("AutoplayEnabled");
const juce::Identifier StopPlaybackOnSearch ("StopPlaybackOnSearch");
const juce::Identifier FollowSystemOutputDevice ("FollowSystemOutputDevice");
// Unlike the plain options, this element has no value property. The device state hangs below it as
// a child element, and it is saved without notifying listeners.
const juce::Identifier audioSetup ("audioSetup");
const juce::Identifier ThesaurusEnabled ("ThesaurusEnabled");
const juce::Identifier ScoreTextSearchResults ("ScoreTextSearchResults");
const juce::Identifier useRegexLookAhead ("useRegexLookAhead");
const juce::Identifier useRegexWordBoundaries ("useRegexWordBoundaries");
const juce::Identifier highlightTermText ("highlightTermText");
const juce::Identifier highlightTermBackground ("highlightTermBackground");
const juce::Identifier TranslateEnabled ("TranslateEnabled");
const juce::Identifier TranslationSourceLanguage ("TranslationSourceLanguage");
const juce::Identifier AutocompleteEnabled ("AutocompleteEnabled");
const juce::Identifier ResultsRowHeight ("ResultsRowHeight");
const juce::Identifier OptionLogScanFailures ("OptionLogScanFailures");
const juce::Identifier importFolderStructure ("importFolderStructure");
const juce::Identifier importFolderStructureSkipEmpty ("importFolderStructureSkipEmpty");
// The map is stored as two lists under the derived names RemapperMap_keys and RemapperMap_vals,
// and saving it announces those names.
const juce::Identifier RemapperMap ("RemapperMap");
const juce::Identifier mapsConverted ("mapsConverted");
const juce::Identifier RemapperRemapMissingFilesOnly ("RemapperRemapMissingFilesOnly");
const juce::Identifier ExportTarget ("ExportTarget");
const juce::Identifier TransferFormat ("TransferFormat");
const juce::Identifier focusFolderAfterExport ("focusFolderAfterExport");
const juce::Identifier focusDAWAfterExport ("focusDAWAfterExport");
const juce::Identifier AutoHideDuringDragDrop ("AutoHideDuringDragDrop");
const juce::Identifier DragActivationSize ("DragActivationSize");
const juce::Identifier PropagatePermissions ("PropagatePermissions");
const juce::Identifier ExpandedItemIds ("ExpandedItemIds");
const juce::Identifier SelectedItemIds ("SelectedItemIds");
const juce::Identifier UnsearchedItemIds ("UnsearchedItemIds");
const juce::Identifier CollectionsViewPosition ("CollectionsViewPosition");
const juce::Identifier AutoLogoutOnShutdown ("AutoLogoutOnShutdown");
const juce::Identifier CurrentDatabase ("CurrentDatabase");
// From here come seven options for each of five destinations, which is 35 keys, and then three
// handle sizes. With the 53 keys before them that makes 91. Options::getExportOptionKey picks
// among them from a fixed table, so none of these names is assembled at run time.
const juce::Identifier WholeFileEnabledProTools ("WholeFileEnabledProTools");
const juce::Identifier AutoFindProToolsPath ("AutoFindProToolsPath");
const juce::Identifier SendToBinOnlyProTools ("SendToBinOnlyProTools");
const juce::Identifier ExportHighQualityProTools ("ExportHighQualityProTools");
// Read as text rather than as a number, because the value may be a rate such as 48000 or the word
// Original. When nothing is stored, this destination reads as 48000 and the other four as
// Original.
const juce::Identifier TransferSampleRateProTools ("TransferSampleRateProTools");
const juce::Identifier TransferBitDepthProTools ("TransferBitDepthProTools");
// Used only if it holds an absolute path; an empty or relative text reads as the default export
// folder.
const juce::Identifier ExportPathProTools ("ExportPathProTools");
const juce::Identifier WholeFileEnabledReaper ("WholeFileEnabledReaper");
const juce::Identifier AutoFindReaperPath ("AutoFindReaperPath");
const juce::Identifier SendToBinOnlyReaper ("SendToBinOnlyReaper");
const juce::Identifier ExportHighQualityReaper ("ExportHighQualityReaper");
const juce::Identifier TransferSampleRateReaper ("TransferSampleRateReaper");
const juce::Identifier TransferBitDepthReaper ("TransferBitDepthReaper");
const juce::Identifier ExportPathReaper ("ExportPathReaper");
const juce::Identifier WholeFileEnabledPremiere ("WholeFileEnabledPremiere");
const juce::Identifier AutoFindPremierePath ("AutoFindPremierePath");
const juce::Identifier SendToBinOnlyPremiere ("SendToBinOnlyPremiere");
const juce::Identifier ExportHighQualityPremiere ("ExportHighQualityPremiere");
const juce::Identifier TransferSampleRatePremiere ("TransferSampleRatePremiere");
const juce::Identifier TransferBitDepthPremiere ("TransferBitDepthPremiere");
const juce::Identifier ExportPathPremiere ("ExportPathPremiere");
const juce::Identifier WholeFileEnabledDragDrop ("WholeFileEnabledDragDrop");
const juce::Identifier AutoFindDragDropPath ("AutoFindDragDropPath");
const juce::Identifier SendToBinOnlyDragDrop ("SendToBinOnlyDragDrop");
// Reads as false when nothing is stored, whereas the same option reads as true for the other four
// destinations.
const juce::Identifier ExportHighQualityDragDrop ("ExportHighQualityDragDrop");
const juce::Identifier TransferSampleRateDragDrop ("TransferSampleRateDragDrop");
const juce::Identifier TransferBitDepthDragDrop ("TransferBitDepthDragDrop");
const juce::Identifier ExportPathDragDrop ("ExportPathDragDrop");
const juce::Identifier WholeFileEnabledFolder ("WholeFileEnabledFolder");
const juce::Identifier AutoFindFolderPath ("AutoFindFolderPath");
const juce::Identifier SendToBinOnlyFolder ("SendToBinOnlyFolder");
const juce::Identifier ExportHighQualityFolder ("ExportHighQualityFolder");
const juce::Identifier TransferSampleRateFolder ("TransferSampleRateFolder");
const juce::Identifier TransferBitDepthFolder ("TransferBitDepthFolder");
const juce::Identifier ExportPathFolder ("ExportPathFolder");
// Handle sizes have keys for three destinations only. For drag and drop and for folders
// Options::getExportOptionKey returns no key, and the reader falls back to a fixed size.
const juce::Identifier HandleSizeProTools ("HandleSizeProTools");
const juce::Identifier HandleSizeReaper ("HandleSizeReaper");
const juce::Identifier HandleSizePremiere ("HandleSizePremiere");

// Spaces are dropped because an XML element name cannot contain them: "Search Filters" gives
// SearchFiltersShowing. Two panel names that differ only in spaces therefore share one key. Other
// characters pass through unchanged, so the panel name has to be made of characters that an
// element name allows.
juce::Identifier panelShowingKey (const juce::String& panelName) { return juce::Identifier (panelName.removeCharacters (" ") + "Showing"); }

// Follows the same rule with another ending, so "Search Filters" gives SearchFiltersWindowState.
// Keys made here and by panelShowingKey depend on the caller's panel names and are not part of
// allKeys.
juce::Identifier panelWindowStateKey (const juce::String& panelName) { return juce::Identifier (panelName.removeCharacters (" ") + "WindowState"); }

// Gives code that has to walk over every fixed key a single place to get them. The entries are
// listed by hand in the order of the definitions, so a key that is defined but not entered here
// compiles without complaint and is simply absent from the list.
const juce::Array<juce::Identifier>& allKeys()
{
    // Built on the first call, and the language makes that thread-safe. The entries are copies
    // taken at that moment, so the first call must come after the constants of this file are
    // initialised; a call from another file's static initialiser could copy identifiers that are
    // still null.
    static const juce::Array<juce::Identifier> keys { IsFirstLaunch,
                                                      DefaultRenderer,
                                                      optionUIScaleFactor,
                                                      LeftDockWidth,
                                                      RightDockWidth,
                                                      WaveformHeight,
                                                      CurrentViewPreset,
                                                      CheckForUpdatesEnabled,
                                                      SendTipSeen,
                                                      ExportCSVFolder,
                                                      ImageFolder,
                                                      optionRelinkFolder,
                                                      AutoHideTargetColumn,
                                                      OfflineModeEnabled,
                                                      UseStreamsForExternalDrives,
                                                      DefaultLogLevel,
                                                      VeskLogCategory_,
                                                      InternalApiHostUrl,
                                                      enableTreeParityCheck,
                                                      enableTreeNodeDebugInfo,
                                                      AutoplayEnabled,
                                                      StopPlaybackOnSearch,
                                                      FollowSystemOutputDevice,
                                                      audioSetup,
                                                      ThesaurusEnabled,
                                                      ScoreTextSearchResults,
                                                      useRegexLookAhead,
                                                      useRegexWordBoundaries,
                                                      highlightTermText,
                                                      highlightTermBackground,
                                                      TranslateEnabled,
                                                      TranslationSourceLanguage,
                                                      AutocompleteEnabled,
                                                      ResultsRowHeight,
                                                      OptionLogScanFailures,
                                                      importFolderStructure,
                                                      importFolderStructureSkipEmpty,
                                                      RemapperMap,
                                                      mapsConverted,
                                                      RemapperRemapMissingFilesOnly,
                                                      ExportTarget,
                                                      TransferFormat,
                                                      focusFolderAfterExport,
                                                      focusDAWAfterExport,
                                                      AutoHideDuringDragDrop,
                                                      DragActivationSize,
                                                      PropagatePermissions,
                                                      ExpandedItemIds,
                                                      SelectedItemIds,
                                                      UnsearchedItemIds,
                                                      CollectionsViewPosition,
                                                      AutoLogoutOnShutdown,
                                                      CurrentDatabase,
                                                      WholeFileEnabledProTools,
                                                      AutoFindProToolsPath,
                                                      SendToBinOnlyProTools,
                                                      ExportHighQualityProTools,
                                                      TransferSampleRateProTools,
                                                      TransferBitDepthProTools,
                                                      ExportPathProTools,
                                                      WholeFileEnabledReaper,
                                                      AutoFindReaperPath,
                                                      SendToBinOnlyReaper,
                                                      ExportHighQualityReaper,
                                                      TransferSampleRateReaper,
                                                      TransferBitDepthReaper,
                                                      ExportPathReaper,
                                                      WholeFileEnabledPremiere,
                                                      AutoFindPremierePath,
                                                      SendToBinOnlyPremiere,
                                                      ExportHighQualityPremiere,
                                                      TransferSampleRatePremiere,
                                                      TransferBitDepthPremiere,
                                                      ExportPathPremiere,
                                                      WholeFileEnabledDragDrop,
                                                      AutoFindDragDropPath,
                                                      SendToBinOnlyDragDrop,
                                                      ExportHighQualityDragDrop,
                                                      TransferSampleRateDragDrop,
                                                      TransferBitDepthDragDrop,
                                                      ExportPathDragDrop,
                                                      WholeFileEnabledFolder,
                                                      AutoFindFolderPath,
                                                      SendToBinOnlyFolder,
                                                      ExportHighQualityFolder,
                                                      TransferSampleRateFolder,
                                                      TransferBitDepthFolder,
                                                      ExportPathFolder,
                                                      HandleSizeProTools,
                                                      HandleSizeReaper,
                                                      HandleSizePremiere };
    // Every caller gets a reference to the same list, so nothing is copied and the reference stays
    // usable until static objects are destroyed at exit.
    return keys;
}
} // namespace OptionKeys
