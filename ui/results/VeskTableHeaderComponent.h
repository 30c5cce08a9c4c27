#pragma once

#include "ui/look/SettableHelpInfoClient.h"
#include "ui/look/TableHeaderSortIcons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ResultsComponent;

// The column header of the results table. Column 1 (and the header's
// column menu) opens the column view popup instead of sorting; the other
// sortable columns sort as in JUCE. It hands the look-and-feel the sort
// icons and scrolls the list sideways while a column is dragged.
class VeskTableHeaderComponent : public juce::TableHeaderComponent, public SettableHelpInfoClient, public TableHeaderSortIcons
{
public:
    explicit VeskTableHeaderComponent (ResultsComponent& owner);
    ~VeskTableHeaderComponent() override;

    // The neutral icon, or the up (forwards) / down (backwards) icon when
    // the column is the sorted one.
    juce::Drawable* getSortIcon (int columnId) const;

    void setPopupShowing (bool showing);
    bool isPopupShowing() const noexcept { return popupShowing; }

    void columnClicked (int columnId, const juce::ModifierKeys& mods) override;
    void showColumnChooserMenu (int columnIdClicked) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // TableHeaderSortIcons
    juce::Drawable* getSortDescendingIcon() const override { return sortDownIcon.get(); }
    juce::Drawable* getSortAscendingIcon() const override { return sortUpIcon.get(); }
    juce::Drawable* getSortableHoverIcon() const override { return sortNeutralIcon.get(); }

private:
    ResultsComponent* owner;
    std::unique_ptr<juce::Drawable> columnViewIconOpen, columnViewIconClosed, sortDownIcon, sortUpIcon, sortNeutralIcon;
    bool popupShowing = false;

    JUCE_DECLARE_NON_COPYABLE (VeskTableHeaderComponent)
};
