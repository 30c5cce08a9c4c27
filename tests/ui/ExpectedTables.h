#pragma once

// The colour tables of the look and feel, as plain data. The skin colour
// names are what skin files on disk hold, so they and their ids are frozen;
// the defaults and the derivations are what every skin starts from.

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

} // namespace expected
