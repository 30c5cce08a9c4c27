/*
 * Declares a popup that owns its rows, option areas, button and presenter, while the export
 * settings stay in the controller it refers to. refresh() derives visibility, text and colour from
 * the controller's target, so the popup holds little state of its own: the last button colour and
 * the rendered shadow. Change messages call it, and the constructor calls it once at the end.
 */
#pragma once

#include "export/ExportController.h"
#include "ui/export/LocationAutoHideDragArea.h"
#include "ui/export/LocationBinArea.h"
#include "ui/export/LocationExportQualityArea.h"
#include "ui/export/LocationFileArea.h"
#include "ui/export/LocationFocusTargetAfterExport.h"
#include "ui/export/LocationLengthArea.h"
#include "ui/export/LocationPathArea.h"
#include "ui/export/LocationPopupItem.h"
#include "ui/look/ExportButton.h"
#include "ui/look/PseudoModalPresenter.h"
#include "ui/look/RectangleContainer.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <array>
#include <memory>

// The destination options popup of the send panel: the five destinations
// on the left, the option areas of the current one on the right. Every
// control writes at once and follows changes made elsewhere; the popup is
// closed by a click outside, Escape or its own destination button.
class LocationSelectPopup : public juce::Component, public juce::Button::Listener, public juce::ChangeListener, public SettableHelpInfoClient
{
public:
    explicit LocationSelectPopup (ExportController& controller);
    ~LocationSelectPopup() override;

    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    static constexpr int popupWidth = 485;
    static constexpr int popupHeight = 360;

    PseudoModalPresenter& getPresenter() { return presenter; }
    ExportButton& getDestinationButton() { return destinationButton; }
    int getDestinationColourId() const { return destinationColourId; }
    // The index must be 0 to 4; it is not checked. The order is Pro Tools, Premiere, Reaper, drag
    // and drop, folder.
    LocationPopupItem& getItem (int index) { return *items[(size_t) index]; }
    LocationFileArea& getFileArea() { return fileArea; }
    LocationLengthArea& getLengthArea() { return lengthArea; }
    LocationPathArea& getPathArea() { return pathArea; }
    LocationBinArea& getBinArea() { return binArea; }
    LocationExportQualityArea& getQualityArea() { return qualityArea; }
    LocationAutoHideDragArea& getDragArea() { return dragArea; }
    LocationFocusTargetAfterExport& getFocusArea() { return focusArea; }

private:
    // Depends on the destination button's bounds as well as on the area.
    juce::Path outlineFor (juce::Rectangle<float> area) const;

    // Must outlive the popup, whose destructor removes itself as a listener.
    ExportController& controller;
    // The size must match the table of rows in the constructor, which fills every slot before the
    // first layout.
    std::array<std::unique_ptr<LocationPopupItem>, 5> items;
    LocationFileArea fileArea;
    LocationLengthArea lengthArea;
    LocationPathArea pathArea;
    LocationBinArea binArea;
    LocationExportQualityArea qualityArea;
    LocationAutoHideDragArea dragArea;
    LocationFocusTargetAfterExport focusArea;
    RectangleContainer separator;
    ExportButton destinationButton { true };
    juce::Image shadowImage;
    // Start value, used until a target with a nonzero colour id has been seen.
    int destinationColourId = 0x2000131;
    // Declared last and therefore destroyed first, while the button, the areas and the items still
    // exist.
    PseudoModalPresenter presenter;
};
