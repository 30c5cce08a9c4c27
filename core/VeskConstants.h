#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Constants shared by many parts of the program that belong to no more
// specific vocabulary. Each is one value for the whole program.

namespace AppIdentity
{
inline const juce::String applicationName { "Orvanta" };
inline const juce::String applicationVersion { JUCE_APPLICATION_VERSION_STRING }; // set by the build from the project version
inline const juce::String makerFolderName { "Quillfen" };
} // namespace AppIdentity

namespace ApiConstants
{
inline const juce::String userAgentProduct { "ov" };

// "Content-Type: application/json", CR LF, "User-Agent: ov/<version>".
juce::String getRequestHeader();

// The service origins: production, staging, beta, preview (in this order).
juce::StringArray getApiBaseUrls();
juce::String getDefaultApiBaseUrl();

// The application-data folder's full path followed by the separator.
juce::String getAppDataPathText();

inline const juce::String librariesPath { "/v2/orvanta/libraries" };
inline const juce::String collectionSoundsPath { "/v1/orvanta/collection" };
inline const juce::String userCollectionsPath { "/v3/collection/user" };
inline const juce::String manageCollectionPath { "/v1/collection/manage" };
inline const juce::String deleteCollectionPath { "/v1/collection/delete" };
inline const juce::String unsubscribeCollectionPath { "/v1/collection/unsubscribe" };
inline const juce::String collectionHistoryPath { "/v1/collection/history" };
inline const juce::String collectionMembersPath { "/v1/collection/members" };
inline const juce::String shareCollectionPath { "/v1/collection/share" };
inline const juce::String collectionTreePath { "/v1/collection/tree" };
inline const juce::String collectionOwnerPath { "/v1/collection/highlander" };
inline const juce::String refreshApiKeyPath { "/v1/authorize/refresh-api-key" };
inline const juce::String authenticateUrlPath { "/v2/authorize/authenticate-url" };
inline const juce::String identifyPath { "/v2/authorize/identify" };
inline const juce::String analyticsPath { "/v2/analytics" };

// Keys of the service's replies read by the response-status handling.
inline const juce::String statusKey { "status" };
inline const juce::String messageKey { "message" };
inline const juce::String codeKey { "code" };
inline const juce::String typeKey { "type" };
inline const juce::String parameterKey { "parameter" };
inline const juce::String responseKey { "response" };
} // namespace ApiConstants

namespace ids
{
namespace fade
{
inline const juce::Identifier Fades { "Fades" };
inline const juce::Identifier Fade { "Fade" };

inline const juce::Identifier fadeType { "fadeType" };
inline const juce::Identifier fadeDuration { "fadeDuration" };
inline const juce::Identifier fadeDecibelsMin { "fadeDecibelsMin" };
inline const juce::Identifier fadeDecibelsTransition { "fadeDecibelsTransition" };
inline const juce::Identifier fadeCurveAmount { "fadeCurveAmount" };
inline const juce::Identifier fadeSCurveLeft { "fadeSCurveLeft" };
inline const juce::Identifier fadeSCurveRight { "fadeSCurveRight" };
inline const juce::Identifier fadeSCurveX { "fadeSCurveX" };
inline const juce::Identifier fadeSCurveY { "fadeSCurveY" };
inline const juce::Identifier curveShape { "curveShape" };

enum fadeTypes : int
{
    fadeIn = 0,
    fadeOut = 1,
    xFade = 2,
    unknownFade = 3
};

enum curves : int
{
    curve = 0,
    decibel = 1,
    sCurve = 2,
    equalPower = 3,
    cosine = 4
};

inline const juce::StringArray fadeTypeNames { "Fade In", "Fade Out", "X Fade" };
inline const juce::StringArray curveNames { "Curve", "Decibel", "S Curve", "Equal Power", "Cosine" };

// A stored fade kind: its name (a number is accepted too); anything else
// reads as unknownFade, which is stored as nothing (a void value).
fadeTypes fadeTypeFromVar (const juce::var& stored);
juce::var fadeTypeToVar (fadeTypes type);
} // namespace fade

namespace clip
{
inline const juce::Identifier groupId { "groupId" };
inline const juce::Identifier clipReady { "clipReady" };
inline const juce::Identifier view_start { "view_start" };
inline const juce::Identifier view_end { "view_end" };
inline const juce::Identifier selection_valid { "selection_valid" };
inline const juce::Identifier selection_start { "selection_start" };
inline const juce::Identifier selection_end { "selection_end" };
inline const juce::Identifier base_gain { "base_gain" };
inline const juce::Identifier base_transposition { "base_transposition" };
inline const juce::Identifier fade_in { "fade_in" };
inline const juce::Identifier fade_out { "fade_out" };
inline const juce::Identifier reverse { "reverse" };
} // namespace clip
} // namespace ids

namespace DownloadTypes
{
inline const juce::String networkContentType { "Network" }; // before a reply is known
inline const juce::String unknownContentType { "unknown" }; // a reply without Content-Type

// The extension of a downloaded file for the reply's Content-Type, or an
// empty text when the reply is an error document ("application/xml") or of
// a type that is not audio. A reply without Content-Type is taken as WAV,
// or MP3 when the requested name ends in ".mp3".
juce::String extensionForContentType (const juce::String& contentType, const juce::String& requestedName);
} // namespace DownloadTypes

// The audio file extensions, in the order the path remapper joins them.
inline const juce::StringArray audioFileExtensions { ".wav", ".flac", ".aiff", ".ogg", ".mp3" };

// The destinations a sound is sent to, in the order of the per-destination
// export options.
enum class ExportDestination
{
    proTools,
    reaper,
    adobePremiere,
    dragAndDrop,
    folderOnDisk
};

namespace Destinations
{
inline const juce::String proTools { "Pro Tools" };
inline const juce::String reaper { "Reaper" };
inline const juce::String folderOnDisk { "Folder on Disk" };
inline const juce::String dragAndDrop { "Drag & Drop" };
inline const juce::String adobePremiere { "Adobe Premiere" };
inline const juce::String waveform { "Waveform" };

inline constexpr ExportDestination allExportDestinations[] = { ExportDestination::proTools, ExportDestination::reaper, ExportDestination::adobePremiere,
                                                               ExportDestination::dragAndDrop, ExportDestination::folderOnDisk };

// A destination's name, as the send code shows and passes it around and the
// option "ExportTarget" stores it.
const juce::String& getName (ExportDestination destination);

// The destination of a name (exact and case-sensitive), or none.
std::optional<ExportDestination> exportDestinationFromName (const juce::String& name);

// Spot targets by number: 0 "session", 1 "Pro Tools", 2 "Reaper", 3 "Adobe Premiere".
inline const juce::StringArray spotTargetNames { "session", proTools, reaper, adobePremiere };

inline const juce::String proToolsWindowClass { "DigiAppWndClass" };
inline const juce::String proToolsWindowTitle { "Pro Tools" };
inline const juce::String reaperWindowClass { "REAPERwnd" };
inline const juce::String reaperWindowTitle { "REAPER" };
inline const juce::String premiereWindowClass { "Premiere Pro" };
inline const juce::String premiereWindowTitle { "Premiere Pro" };

// The "DragActivationSize" option: "small" 1, "normal" 2 (the default), "large" 3.
int dragActivationSizeFor (const juce::String& optionValue);
} // namespace Destinations

namespace InterfaceNames
{
inline const juce::String collectionsPanel { "Collections" };
inline const juce::String fileInfoPanel { "File Info" };
inline const juce::String helpPanel { "Help" };
inline const juce::String preferencesTitle { "Preferences" };
inline const juce::Identifier filePathProperty { "FilePath" };
inline const juce::Identifier maxPopularityProperty { "maxPopularity" };
inline const juce::String editTitleTextMessage { "edit title text" };
inline const juce::Identifier remapperColumnProperty { "colId" };
inline const juce::Identifier remapperRowProperty { "rowId" };
inline const juce::String dragDownloadInProgress { "Download in progress.\n Wait to drop" };
inline const juce::String dragDownloadFailed { "Download failed.\n Dropped before download was completed." };
inline const juce::String dragDownloadSucceeded { "Download successful!" };
inline const juce::String userGuideUrl { "https://help.quillfen.example/orvanta/user-guide" };
inline const juce::String feedbackFormUrl { "https://help.quillfen.example/orvanta/feedback" };
} // namespace InterfaceNames

namespace IconPaths
{
inline const juce::String externalLink { "icons/External_Link_Icon.svg" };
inline const juce::String logout { "icons/Logout_Icon.svg" };
inline const juce::String collectionStack { "icons/Collection_Stack.svg" };
inline const juce::String remapperBrowse { "icons/Remapper_Browse_Button.svg" };
inline const juce::String remapperAddNew { "icons/Remapper_Add_New_Icon.svg" };
inline const juce::String remapperArrow { "icons/Remapper_Arrow_Icon.svg" };
inline const juce::String remapperDelete { "icons/Remapper_Delete_Icon.svg" };
inline const juce::String remapperConfirm { "icons/Remapper_Confirm_Icon.svg" };
} // namespace IconPaths

// Keys and values of the documents of the persisted database operations.
namespace DatabaseQueueKeys
{
inline const juce::String uuid { "uuid" };
inline const juce::String mongoCollectionName { "mongoCollectionName" };
inline const juce::String type { "type" };
inline const juce::String filter { "filter" };
inline const juce::String batchSize { "batchSize" };
inline const juce::String upsert { "upsert" };
inline const juce::String deleteType { "delete" };
inline const juce::String updateType { "update" };
} // namespace DatabaseQueueKeys
