#pragma once

// Tables transcribed from the design documents of the look-and-feel kit,
// kept as plain data so the tests check the code against them.

#include <cstdint>

namespace expected
{
struct NamedId
{
    const char* name;
    int id;
};

inline const NamedId skinColourRows[] = {
    { "backgroundA", 0x2000000 },
    { "backgroundB", 0x2000001 },
    { "backgroundC", 0x2000002 },
    { "textA", 0x2000003 },
    { "textB", 0x2000004 },
    { "textC", 0x2000005 },
    { "dimText", 0x2000006 },
    { "selectedText", 0x2000007 },
    { "selectedItem", 0x2000008 },
    { "hintIcons", 0x2000009 },
    { "iconButtonOn", 0x2000010 },
    { "iconButtonOff", 0x2000011 },
    { "iconButtonHover", 0x2000012 },
    { "iconButtonDisabled", 0x2000013 },
    { "mainBackground", 0x2000040 },
    { "waveform", 0x2000017 },
    { "separator", 0x2000018 },
    { "resultsRowHighlight", 0x2000020 },
    { "resultsTextHighlight", 0x2000021 },
    { "resultsSeparator", 0x2000022 },
    { "browserMissingFileText", 0x2000023 },
    { "searchIcon", 0x2000113 },
    { "textEditorText", 0x1000201 },
    { "dragGrip", 0x2000044 },
    { "checkboxBorder", 0x2000137 },
    { "panelBackground", 0x2000046 },
    { "waveformCropHandle", 0x2000047 },
    { "waveformFadeHandle", 0x2000048 },
    { "levelMeterGradientLow", 0x220000E },
    { "levelMeterGradientMid", 0x220000F },
    { "levelMeterGradientMax", 0x2200010 },
};

struct DefaultColour
{
    int id;
    std::uint32_t argb;
};

inline const DefaultColour ownDefaults[] = {
    { 0x2000014, 0xFFFB615DU }, // alertText
    { 0x2000042, 0x00FFFFFFU }, // transparentFill
    { 0x2000043, 0x14FFFFFFU }, // hoverTint
    { 0x2000052, 0xFF162229U }, // paneBackground
    { 0x2000053, 0xFF222D34U }, // raisedBackground
    { 0x2000055, 0xFF3C454AU }, // headerBackground
    { 0x2000056, 0xFF686F74U }, // inactiveContent
    { 0x2000057, 0xFF8A9194U }, // secondaryText
    { 0x2000058, 0xFFDCDEDFU }, // brightText
    { 0x2000059, 0xFFF3F4F4U }, // brightestText
    { 0x2000061, 0xFF275C4BU }, // accentGreenDark
    { 0x2000065, 0xFF6AE9AAU }, // accentGreenLight
    { 0x2000066, 0xFFDE9C1BU }, // warningIcon
    { 0x2000100, 0x33000000U }, // loadingBarBackground
    { 0x2000104, 0xFFFFFFFFU }, // spinnerOuter
    { 0x2000105, 0xFF99A5B4U }, // spinnerInner
    { 0x2000109, 0xEBFFFFFFU }, // multilineLabelText
    { 0x2000116, 0x1AFFFFFFU }, // dragTargetIcon
    { 0x2000117, 0x33FFFFFFU }, // dragTargetIconStrong
    { 0x2000119, 0x12FFFFFFU }, // importTreeItemHighlight
    { 0x2000121, 0x59FFFFFFU }, // collectionCountText
    { 0x2000123, 0xFFFC625DU }, // notificationAlert
    { 0x2000124, 0x66000000U }, // modalDim
    { 0x2000130, 0xFF00005BU }, // premiereDestination
    { 0x2000131, 0xFF6E37DFU }, // proToolsDestination
    { 0x2000132, 0xFFAD6B56U }, // reaperDestination
    { 0x2000133, 0xFF3A7EA5U }, // folderDestination
    { 0x2000134, 0xFF3AA59FU }, // dragAndDropDestination
    { 0x2000135, 0x08FFFFFFU }, // customizerHover
    { 0x2000143, 0xFF222D34U }, // customizerBackground
    { 0x2000144, 0x14FFFFFFU }, // customizerButtonHover
    { 0x2000145, 0xFF676F74U }, // customizerButtonContent
    { 0x2000146, 0xFFEAEBECU }, // checkboxTicked
    { 0x2000147, 0xFF7A8083U }, // checkboxUnticked
    { 0x2000150, 0x33FFFFFFU }, // popupOutline
    { 0x2000151, 0x1AFFFFFFU }, // dialogButtonBackground
    { 0x2000154, 0xFF636363U }, // thumbnailPlaceholder
    { 0x2000156, 0xFF50E59BU }, // dragOverlayAccent
    { 0x2000157, 0xFF0E1B22U }, // loadingScreenA
    { 0x2000158, 0xFF1C2930U }, // loadingScreenB
    { 0x2000159, 0xFF8E9AA2U }, // loadingScreenC
    { 0x2000169, 0x33FFFFFFU }, // colourPickerOutline
    { 0x2000170, 0x10000001U }, // collectionColourNone
    { 0x2000171, 0xFFF44336U }, // collectionColour1
    { 0x2000172, 0xFFE91E63U }, // collectionColour2
    { 0x2000173, 0xFF9C27B0U }, // collectionColour3
    { 0x2000174, 0xFF673AB7U }, // collectionColour4
    { 0x2000175, 0xFF3F51B5U }, // collectionColour5
    { 0x2000176, 0xFF2196F3U }, // collectionColour6
    { 0x2000177, 0xFF03A9F4U }, // collectionColour7
    { 0x2000178, 0xFF00BCD4U }, // collectionColour8
    { 0x2000179, 0xFF009688U }, // collectionColour9
    { 0x200017A, 0xFF4CAF50U }, // collectionColour10
    { 0x200017B, 0xFF8BC34AU }, // collectionColour11
    { 0x200017C, 0xFFC0CA33U }, // collectionColour12
    { 0x200017D, 0xFFFDD835U }, // collectionColour13
    { 0x200017E, 0xFFFFC107U }, // collectionColour14
    { 0x200017F, 0xFFFF9800U }, // collectionColour15
    { 0x2000180, 0xFFFF5722U }, // collectionColour16
    { 0x2000181, 0xFF555555U }, // collectionColour17
    { 0x2000200, 0xFF50E59BU }, // toggleOnA
    { 0x2000201, 0xFF464E53U }, // toggleOffA
    { 0x2000202, 0xFF09B66AU }, // toggleOnB
    { 0x2000203, 0xFF535B60U }, // toggleOffB
    { 0x2000217, 0xFF50E59BU }, // callToActionPrimaryBackground
    { 0x2000218, 0xFF162229U }, // callToActionPrimaryContent
    { 0x2000219, 0x1AFFFFFFU }, // callToActionSecondaryBackground
    { 0x2000220, 0xBFFFFFFFU }, // callToActionSecondaryContent
    { 0x2000221, 0x1AFFFFFFU }, // callToActionTertiaryBackground
    { 0x2000222, 0xFFA2A7A9U }, // callToActionTertiaryContent
};

inline const DefaultColour juceDefaults[] = {
    { 0x1000281, 0xEBFFFFFFU }, // juce::Label::textColourId
    { 0x1002800, 0x00000000U }, // juce::ListBox::backgroundColourId
    { 0x1002810, 0x00000000U }, // juce::ListBox::outlineColourId
    { 0x1000400, 0x4C8CA8B4U }, // juce::ScrollBar::thumbColourId
    { 0x1001500, 0x00000000U }, // juce::Slider::textBoxBackgroundColourId
    { 0x1001700, 0x00000000U }, // juce::Slider::textBoxOutlineColourId
    { 0x1001200, 0x00000000U }, // juce::Slider::backgroundColourId
    { 0x1003830, 0xFF1896E2U }, // juce::TableHeaderComponent::highlightColourId
    { 0x1003810, 0x00000000U }, // juce::TableHeaderComponent::backgroundColourId
    { 0x1000203, 0x66FFFFFFU }, // juce::TextEditor::highlightedTextColourId
    { 0x1000205, 0x00000000U }, // juce::TextEditor::outlineColourId
    { 0x1000206, 0x00000000U }, // juce::TextEditor::focusedOutlineColourId
    { 0x1000B00, 0x33000000U }, // juce::ComboBox::backgroundColourId
    { 0x1001B00, 0xFF454E54U }, // juce::TooltipWindow::backgroundColourId
};

// kind: 0 copied, 1 constant (value), 2 alpha byte (value), 3 saturation 0.4 then alpha 0x80
struct Derivation
{
    int target;
    int source;
    int kind;
    std::uint32_t value;
};

inline const Derivation derivations[] = {
    { 0x2000210, 0x2000058, 0, 0U }, // resultsCellText <- brightText
    { 0x2000211, 0x2000058, 0, 0U }, // resultsCellTextAlt <- brightText
    { 0x2000212, 0x2000057, 0, 0U }, // resultsCellTextFlagged <- secondaryText
    { 0x2000214, 0x2000059, 0, 0U }, // resultsCellFillA <- brightestText
    { 0x2000215, 0x2000061, 0, 0U }, // resultsCellFillB <- accentGreenDark
    { 0x2000213, 0x2000023, 0, 0U }, // resultsCellMissingFileText <- browserMissingFileText
    { 0x2000024, 0x2000021, 0, 0U }, // resultsCellMarkOn <- resultsTextHighlight
    { 0x2000025, 0, 1, 0xB2FFFFFFU }, // resultsCellMarkOff
    { 0x2000026, 0x2000042, 0, 0U }, // resultsCellMarkNone <- transparentFill
    { 0x1001C00, 0x2000003, 0, 0U }, // juce::TooltipWindow::textColourId <- textA
    { 0x1001C10, 0x2000007, 0, 0U }, // juce::TooltipWindow::outlineColourId <- selectedText
    { 0x2000051, 0x2000002, 0, 0U }, // fadeOverlayBackground <- backgroundC
    { 0x2000054, 0x2000000, 0, 0U }, // disabledContent <- backgroundA
    { 0x2000064, 0x2000007, 0, 0U }, // activeControl <- selectedText
    { 0x1000A00, 0x2000004, 0, 0U }, // juce::ComboBox::textColourId <- textB
    { 0x1000C00, 0x2000008, 0, 0U }, // juce::ComboBox::outlineColourId <- selectedItem
    { 0x1000D00, 0x2000002, 0, 0U }, // juce::ComboBox::buttonColourId <- backgroundC
    { 0x1000E00, 0x1000A00, 0, 0U }, // juce::ComboBox::arrowColourId <- juce::ComboBox::textColourId
    { 0x2000149, 0x2000000, 0, 0U }, // popupBackground <- backgroundA
    { 0x2000152, 0x2000008, 0, 0U }, // dialogPrimaryButton <- selectedItem
    { 0x2000101, 0x2000007, 0, 0U }, // loadingBarProgress <- selectedText
    { 0x1001900, 0x2000100, 0, 0U }, // juce::ProgressBar::backgroundColourId <- loadingBarBackground
    { 0x1001A00, 0x2000007, 0, 0U }, // juce::ProgressBar::foregroundColourId <- selectedText
    { 0x1000700, 0x2000002, 2, 0xFCU }, // juce::PopupMenu::backgroundColourId <- backgroundC
    { 0x1000600, 0x2000004, 0, 0U }, // juce::PopupMenu::textColourId <- textB
    { 0x1000900, 0, 1, 0x1AFFFFFFU }, // juce::PopupMenu::highlightedBackgroundColourId
    { 0x1000800, 0x2000007, 0, 0U }, // juce::PopupMenu::highlightedTextColourId <- selectedText
    { 0x1000601, 0x2000006, 0, 0U }, // juce::PopupMenu::headerTextColourId <- dimText
    { 0x1005700, 0x2000002, 0, 0U }, // juce::ResizableWindow::backgroundColourId <- backgroundC
    { 0x2000108, 0x2000051, 0, 0U }, // separatorLine <- fadeOverlayBackground
    { 0x1001400, 0x2000057, 0, 0U }, // juce::Slider::textBoxTextColourId <- secondaryText
    { 0x1001600, 0x2000008, 3, 0x80U }, // juce::Slider::textBoxHighlightColourId <- selectedItem
    { 0x1001310, 0x2000054, 0, 0U }, // juce::Slider::trackColourId <- disabledContent
    { 0x1001300, 0x2000064, 0, 0U }, // juce::Slider::thumbColourId <- activeControl
    { 0x1000103, 0x2000010, 0, 0U }, // juce::TextButton::textColourOnId <- iconButtonOn
    { 0x1000102, 0x2000011, 0, 0U }, // juce::TextButton::textColourOffId <- iconButtonOff
    { 0x1000202, 0x2000007, 2, 0x33U }, // juce::TextEditor::highlightColourId <- selectedText
    { 0x1000200, 0x2000002, 0, 0U }, // juce::TextEditor::backgroundColourId <- backgroundC
    { 0x1000203, 0x2000007, 0, 0U }, // juce::TextEditor::highlightedTextColourId <- selectedText
    { 0x1000204, 0x2000008, 0, 0U }, // juce::CaretComponent::caretColourId <- selectedItem
    { 0x2000153, 0x2000002, 0, 0U }, // thumbnailBackground <- backgroundC
    { 0x2000155, 0x2000017, 0, 0U }, // thumbnailMessageText <- waveform
    { 0x2000111, 0x2000004, 0, 0U }, // waveformMessageText <- textB
    { 0x2000112, 0x2000006, 0, 0U }, // waveformMessageDimText <- dimText
    { 0x2000110, 0x2000008, 0, 0U }, // notificationAccent <- selectedItem
    { 0x2000118, 0x2000046, 0, 0U }, // importTreeItemBackground <- panelBackground
    { 0x2000127, 0x2000008, 0, 0U }, // dropTargetHighlight <- selectedItem
    { 0x2000128, 0x2000000, 0, 0U }, // dropTargetHighlightAlt <- backgroundA
    { 0x2000126, 0x2000003, 0, 0U }, // labelText <- textA
    { 0x2000138, 0x2000008, 2, 0x80U }, // filterTagLabelText <- selectedItem
    { 0x2000139, 0x2000008, 2, 0x80U }, // filterTagButtonContent <- selectedItem
    { 0x2000140, 0x2000008, 2, 0x99U }, // filterTagCloseIcon <- selectedItem
    { 0x2000141, 0x2000006, 2, 0x4CU }, // collectionFilterCloseIcon <- dimText
    { 0x1000640, 0x2000002, 0, 0U }, // juce::FileBrowserComponent::currentPathBoxBackgroundColourId <- backgroundC
    { 0x1000641, 0x2000003, 0, 0U }, // juce::FileBrowserComponent::currentPathBoxTextColourId <- textA
    { 0x1000642, 0x2000000, 0, 0U }, // juce::FileBrowserComponent::currentPathBoxArrowColourId <- backgroundA
    { 0x1000643, 0x2000002, 0, 0U }, // juce::FileBrowserComponent::filenameBoxBackgroundColourId <- backgroundC
    { 0x1000644, 0x2000003, 0, 0U }, // juce::FileBrowserComponent::filenameBoxTextColourId <- textA
    { 0x1001800, 0x2000000, 0, 0U }, // juce::AlertWindow::backgroundColourId <- backgroundA
    { 0x1000503, 0x2000042, 0, 0U }, // juce::TreeView::selectedItemBackgroundColourId <- transparentFill
    { 0x1000502, 0x2000042, 0, 0U }, // juce::TreeView::dragAndDropIndicatorColourId <- transparentFill
    { 0x2000148, 0x2000000, 0, 0U }, // checkboxTick <- backgroundA
};

struct HelpRow
{
    const char* id;
    const char* title;
    const char* text;
}; // text null: wording of our own

inline const HelpRow helpRows[] = {
    { "00000", "Collections Panel",
      "The Collections panel allows you to organize your sounds to best suit your workflow needs and also allows you to choose which sounds are included in a search. You can select whether to search through your entire library of sounds and music, or any other combination of collections." },
    { "00001", "Collection",
      "A single collection contains any number of sounds. For example, it could be used for small playlists of sounds you are putting together into a single scene, or it could be an entire database of thousands of sounds. Collections are very flexible and can be reordered and nested within each other however you like." },
    { "00002", "Collection Section", nullptr },
    { "00003", "Collection Search State",
      "The magnifying glass indicates whether or not sounds from that Collection will be included in the search results. A crossed-out magnifying glass means those sounds will not be included in search results. Click the magnifying glasses, or Collection names, to toggle selections. Alternatively, clicking directly on a collection's name area will quickly solo only that collection, meaning the other collections' magnifying glass icons will now show as disabled." },
    { "00004", "Search All Button",
      "The Search All Button is used to quickly enable all collections for searching. Press the dropdown arrow in order to select which of the various sections you want to be included when the All Button is pressed." },
    { "00005", "Target Collection",
      "Clicking this button, which shows up only when hovering over the collections, will target this collection. That means when browsing through sounds in the results list, you can now use the 'T' keyboard shortcut to quickly add the selected sounds to the targeted collection." },
    { "00006", "Add Collection", "Creates a new collection as a child of the current collection or section header." },
    { "00007", "Customize Collection", "Opens a popup menu with additional collection properties and actions. See below for more details." },
    { "01000", "Results List",
      "The Results List shows the sounds and metadata matching your current search. Click on the results list header to sort by different fields. Press the Column View Options button in the upper left to select which fields you want displayed in the results list. For some cloud collections, sorting is not possible for some fields. This is a limitation of the various cloud APIs we use." },
    { "01001", "Column View Options", "Use the checkmark boxes to select which columns to view in the results list and which ones to hide." },
    { "01002", "Location Indicator",
      "A computer icon represents a local file, that is stored on your device. A cloud icon represents a cloud sound, which is streamed only when clicked on." },
    { "01003", "Filter Bubbles",
      "Filter bubbles show all active search terms and search filters. Press the X button to remove that term or filter from your search. If you have lots of filter bubbles, you can scroll them left and right" },
    { "02000", "File Info Panel",
      "The File Info Panel shows the complete metadata and artwork of a selected sound. When multiple sounds are selected in the results list, only the metadata shared by all selected sounds is shown. To edit, double click on a field's value. Right click a value to copy." },
    { "02001", "File Artwork",
      "This displays any artwork embedded in the audio file. Add your own images to a sound by dragging and dropping an image file to the artwork area." },
    { "03000", "Waveform View",
      "Displays the selected sound as a waveform. Here you can also see the playhead state, click around to move the playback position, and set any loop markers by clicking and dragging across the waveform left or right. Use the mousewheel to zoom in and out of the waveform." },
    { "03001", "Waveform Drag and Drop",
      "Clicking and dragging from the lower area of the waveform allows you to quickly export the audio with a drag and drop action. Once the file is shown as ready to drop you can drop it directly into any other softeware that supports drag and drop." },
    { "03002", "Waveform Timeline",
      "Shows the time in seconds of the waveform from left to right. Tick markers show further divisions between each time stamp." },
    { "03003", "Level Meters", "Shows the output level in decibels of the audio file as it plays. There is one meter per audio channel." },
    { "03004", "Channel Selectors",
      "Allows you to select which audio channels to play or mute. You can make multiple selections by holding Command and clicking. When only one channel is selected, the output will play as dual mono in left and right outputs, but when actually exporting, it will export only a single mono channel." },
    { "03005", "Sum to Mono", "Sums all audio channels to mono." },
    { "03006", "Play/Stop", "Toggles the audio playback." },
    { "03007", "Reverse", "Reverses the audio playback." },
    { "03008", "Loop",
      "Loops the audio playback. This will cause the playback to automatically loop back to the beginning (or loop start marker) when it reaches the end of the sound (or a loop end marker)." },
    { "03009", "Gain Slider",
      "Adjusts the gain of the output playback for monitoring purposes only. This will not be reflected in the output level meter, nor will changes in gain get added to exported audio. Double click to immediately reset to zero additional gain." },
    { "03010", "Speed Slider",
      "Adjusts the speed and pitch of the audio playback. Any changes to speed will be included when exporting the audio. Slide right to increase speed and left to decrease. Double click to immediately reset it to zero." },
    { "03011", "Waveform Zoom Slider",
      "Adjusts the vertical zoom of the waveform. This will remain set even when selecting other sounds. Double click to reset immediately back to no zoom." },
    { "04000", "Send To Menu",
      "Use this menu to set the export preferences. You can select a destination software, audio properties, and various other settings. When ready to export use the green arrow Send Button in order to export your file." },
    { "05000", "Search Bar",
      "Type in search terms here and press enter. Press the magnifying glass icon to access your search history.\nBy default, Orvanta will search for sounds with metadata containing all search terms that are separated by spaces.  Use the following syntax for more advanced searching:\n\nSEARCH OPERATORS:\ndog == CONTAINS the string 'dog' (dog, dogs, bulldog, etc.) [default]\n\"dog\" == EQUALS the string 'dog' (only _exact_ match 'dog')\ndog* == STARTSWITH the string 'dog' (dog, dogs, but not bulldog) \n*dog == ENDSWITH the string 'dog' (dog, bulldog, but not dogs)\n\nLOGIC OPERATORS:\n-dog == NOT: NOT CONTAINS the string 'dog' (excludes any matches that contain 'dog')\ndog cat == AND: CONTAINS 'dog' AND CONTAINS 'cat' (must contain both terms) [default]\n(dog, cat) == OR: CONTAINS 'dog' OR CONTAINS 'cat' (matches either term)\n\nCOMBINING TERMS and OPERATORS:\nAll terms (operands) and operators can be combined, and used in a single query, e.g.:\n\"antique\" car (horn, honk*) -cartoon == EQUALS 'antique' AND CONTAINS 'car' AND (CONTAINS 'horn' OR STARTSWITH 'honk') AND NOT CONTAINS 'cartoon'\n...where each term, separated by space, appends the term to the search query with an (implied) AND operator.\n\n" },
    { "06000", "Status Bar",
      "Shows the current state of cloud syncing within Orvanta. If any errors occur during syncing, you will see an error message and a retry button here." },
    { "06001", "Selected Items Count", "Shows the number of files that are currently selected." },
    { "06002", "File Properties", "Shows some basic properties of the selected audio file. Bit depth, sample rate, and file length in seconds." },
    { "07000", "Import Panel",
      "To import your own sounds into Orvanta simply drag and drop files into the app. You can drop files either in the Import Panel, or directly into custom collections in the Collections Panel on the left. Alternatively, you can use a file browser by clicking the Browse button in the Import Panel." },
    { "08000", "", "Hover over elements in the UI to learn about their functionality here." },
    { "09000", "Account Panel", nullptr },
};

inline const char* const shortcutKeys[] = {
    "home",
    "end",
    "ctrl + shift + cursor left",
    "ctrl + shift + cursor right",
    "ctrl + home",
    "ctrl + end",
    "shift + cursor left",
    "shift + cursor right",
    "shift + cursor up",
    "shift + cursor down",
    "shift + home",
    "shift + end",
    "ctrl + shift + home",
    "ctrl + shift + end",
    "ctrl + A",
    "ctrl + C",
    "ctrl + X",
    "ctrl + V",
    "ctrl + backspace",
    "ctrl + delete",
};

} // namespace expected
