#pragma once

#include "core/OptionBroadcaster.h"
#include "core/OptionKeys.h"
#include "core/VeskConstants.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <optional>

namespace juce
{
class AudioDeviceManager;
}

// The one process-wide store of the user's settings: every option is a text
// value under a key, kept in one value tree and in "Settings/options.xml"
// below the application-data folder. Every change is written at once and
// announced to the OptionListeners on the message thread.
//
// The accessors are static: the tree is one per process. They may be called
// from any thread; all tree and file access is serialised by one mutex.
// Once the store has been deleted at shutdown, reads return their defaults
// and writes do nothing.
class Options : public OptionBroadcaster, public juce::DeletedAtShutdown
{
public:
    ~Options() override;

    // The store, created on first use; null after it was deleted at shutdown.
    static Options* getInstance();
    static juce::File getOptionsFile();

    // Generic reads.
    static juce::String getValue (const juce::Identifier& key, const juce::String& defaultValue = {}, const juce::String& suffix = {});
    static bool getBool (const juce::Identifier& key, bool defaultValue, const juce::String& suffix = {});
    static int getInt (const juce::Identifier& key, int defaultValue, const juce::String& suffix = {});
    static double getDouble (const juce::Identifier& key, double defaultValue, const juce::String& suffix = {});
    static juce::StringArray getStringList (const juce::Identifier& key, const juce::String& suffix, const juce::String& separator);
    static juce::ValueTree loadOptionsTree (const juce::Identifier& name);

    // Generic writes.
    static void setValue (const juce::Identifier& key, const juce::String& value, const juce::String& suffix = {});
    static void setBool (const juce::Identifier& key, bool value, const juce::String& suffix = {});
    static void setInt (const juce::Identifier& key, int value, const juce::String& suffix = {});
    static void setDouble (const juce::Identifier& key, double value, const juce::String& suffix = {});
    static void setStringList (const juce::Identifier& key, const juce::StringArray& list, const juce::String& suffix, const juce::String& separator);
    static void removeOption (const juce::Identifier& key, const juce::String& suffix = {});
    static void saveOption (juce::ValueTree node, const juce::Identifier& key);

    // Drops the in-memory tree (shutdown); a later read loads the file again.
    static void releaseTree();

    // The options file never nests elements deeper than a few levels (the
    // audio set-up is the deepest). A file nested deeper than this is taken
    // for malformed without being parsed, so that no file can exhaust the
    // parser's stack.
    static constexpr int maxNestingDepth = 64;

    // The file's document, or null when it is missing, nested deeper than
    // maxNestingDepth or not well-formed; parseOptionsText() does the same
    // for the file's text.
    static std::unique_ptr<juce::XmlElement> parseOptionsFile (const juce::File& file);
    static std::unique_ptr<juce::XmlElement> parseOptionsText (const juce::String& text);

    // The element name of an option: the key, or key "_" suffix. The suffix
    // (a user id, a preset number, ...) is encoded so that the name is always
    // a legal XML name: letters, digits, "_" and "-" stay, every other byte
    // becomes "." and two hex digits.
    static juce::String getFullName (const juce::Identifier& key, const juce::String& suffix);
    static juce::String encodeNameSuffix (const juce::String& suffix);
    static juce::String decodeNameSuffix (const juce::String& encoded);

    // Special values.
    static void saveAudioSetup (juce::AudioDeviceManager& deviceManager);
    static void saveAudioSetupState (const juce::XmlElement& state);
    static std::unique_ptr<juce::XmlElement> getAudioSetup();
    static void setRemapperMap (const juce::StringPairArray& map, const juce::String& suffix, const juce::String& separator);
    static juce::StringPairArray getRemapperMap (const juce::String& suffix, const juce::String& separator);

    // Named accessors.
    static juce::String getDefaultRenderer();
    static double getUIScaleFactor();
    static int getDefaultLogLevel();
    static bool isLogCategoryEnabled (int category, const juce::String& suffix = {});
    static void setLogCategoryEnabled (int category, bool enabled, const juce::String& suffix = {});
    static bool getAutoHideTargetColumn();
    static void setAutoHideTargetColumn (bool hide);
    static juce::File getRelinkFolder();
    static juce::File getExportCSVFolder();
    static juce::File getImageFolder();
    static int getTransferFormat();
    static juce::String getTranslationSourceLanguage();
    static juce::String getInternalApiHostUrl();
    static bool getAutoplayEnabled();
    static bool getStopPlaybackOnSearch();
    static bool getFollowSystemOutputDevice();
    static bool getThesaurusEnabled();
    static bool getScoreTextSearchResults();
    static bool getHighlightTermText();
    static bool getHighlightTermBackground();
    static bool getTranslateEnabled();
    static bool getAutocompleteEnabled();
    static bool getCheckForUpdatesEnabled();
    static bool getOfflineModeEnabled();
    static bool getLogScanFailures();
    static bool getImportFolderStructure();
    static bool getRemapMissingFilesOnly();
    static bool getFocusFolderAfterExport();
    static bool getFocusDAWAfterExport();
    static bool getAutoHideDuringDragDrop();
    static bool getPropagatePermissions();
    static bool getAutoLogoutOnShutdown();

    // The default window state of a dockable panel (empty when it has none).
    static juce::String getDefaultWindowState (const juce::String& panelName);

    // The default of "InternalApiHostUrl": the service base URL of this
    // deployment.
    static const char* const defaultApiHostUrl;

    // Per-destination export options.
    enum class ExportTable
    {
        wholeFile,
        autoFindPath,
        sendToBinOnly,
        exportHighQuality,
        transferSampleRate,
        transferBitDepth,
        exportPath,
        handleSize
    };

    static const juce::StringArray& getExportDestinationNames();
    static std::optional<juce::Identifier> getExportOptionKey (ExportTable table, ExportDestination destination);
    static bool isWholeFileEnabled (ExportDestination destination);
    static bool getAutoFindPath (ExportDestination destination);
    static bool getSendToBinOnly (ExportDestination destination);
    static bool getExportHighQuality (ExportDestination destination);
    static juce::String getTransferSampleRate (ExportDestination destination);
    static juce::String getTransferBitDepth (ExportDestination destination);
    static juce::File getExportPath (ExportDestination destination);
    static double getHandleSize (ExportDestination destination);

    // The same by destination name, as the send code passes it around. A
    // name that is no destination (another letter case included) reads as
    // no stored option: whole file, automatic path and high quality on,
    // bin only off, the original sample rate and bit depth, the default
    // export folder and the default handle size.
    static std::optional<juce::Identifier> getExportOptionKey (ExportTable table, const juce::String& destination);
    static bool isWholeFileEnabled (const juce::String& destination);
    static bool getAutoFindPath (const juce::String& destination);
    static bool getSendToBinOnly (const juce::String& destination);
    static bool getExportHighQuality (const juce::String& destination);
    static juce::String getTransferSampleRate (const juce::String& destination);
    static juce::String getTransferBitDepth (const juce::String& destination);
    static juce::File getExportPath (const juce::String& destination);
    static double getHandleSize (const juce::String& destination);

    // The sample rate and bit depth that keep the source's own.
    static const char* const originalFormat;
    static constexpr double defaultHandleSize = 10.0;
    static juce::File getDefaultExportFolder();

private:
    Options() = default;

    JUCE_DECLARE_NON_COPYABLE (Options)
};
