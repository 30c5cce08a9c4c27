/*
 * Extends the JUCE table header with a button-like first column and custom sort icons. Clicks on
 * column 1 and requests for the column menu go to the owner's popup, while other clicks reach the
 * base class, which handles the sorting. The popup state set through setPopupShowing decides which
 * of two column view icons paint draws.
 */
#include "ui/results/VeskTableHeaderComponent.h"

#include "ui/look/ColourIds.h"
#include "ui/look/IconImage.h"
#include "ui/results/ResultsComponent.h"

VeskTableHeaderComponent::VeskTableHeaderComponent (ResultsComponent& ownerToUse)
    : owner (&ownerToUse)
{
    const juce::String columnViewPath ("icons/Column_View_Icon.svg");
    // The same drawing in two colours, one for the popup showing and one for it hidden.
    columnViewIconOpen = IconImage (columnViewPath).createRecolouredCopy (findColour (::ColourIds::inactiveContent));
    columnViewIconClosed = IconImage (columnViewPath).createRecolouredCopy (findColour (::ColourIds::headerBackground));
    sortDownIcon = IconImage ("icons/Column_Sort_Down_Icon.svg").createCopy();
    sortUpIcon = IconImage ("icons/Column_Sort_Up_Icon.svg").createCopy();
    sortNeutralIcon = IconImage ("icons/Column_Sort_Icon.svg").createCopy();
}

VeskTableHeaderComponent::~VeskTableHeaderComponent() = default;

juce::Drawable* VeskTableHeaderComponent::getSortIcon (int columnId) const
{
    const auto sorted = getSortColumnId();
    // JUCE reports 0 when no column is sorted, so 0 must never count as a match.
    if (sorted == 0 || sorted != columnId)
        return sortNeutralIcon.get();
    return isSortedForwards() ? sortUpIcon.get() : sortDownIcon.get();
}

void VeskTableHeaderComponent::setPopupShowing (bool showing)
{
    popupShowing = showing;
    repaint();
}

void VeskTableHeaderComponent::columnClicked (int columnId, const juce::ModifierKeys& mods)
{
    if (columnId == 1)
    {
        owner->showColumnViewPopup();
        // Returning here keeps the base class from sorting by column 1.
        return;
    }
    juce::TableHeaderComponent::columnClicked (columnId, mods);
}

void VeskTableHeaderComponent::showColumnChooserMenu (int) { owner->showColumnViewPopup(); }

void VeskTableHeaderComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* viewport = owner->getTable().getViewport())
    {
        const auto inViewport = e.getEventRelativeTo (viewport);
        // The fixed y of 32 lies just outside the 30 pixel border at the top, so dragging along
        // the header does not scroll the rows upwards. Each call moves by at most 20 pixels.
        viewport->autoScroll (inViewport.x, 32, 30, 20);
    }
    juce::TableHeaderComponent::mouseDrag (e);
}

void VeskTableHeaderComponent::paint (juce::Graphics& g)
{
    // The base class paints first, so that its background does not cover the icon.
    juce::TableHeaderComponent::paint (g);
    if (auto* icon = popupShowing ? columnViewIconOpen.get() : columnViewIconClosed.get())
        icon->drawWithin (g, juce::Rectangle<float> (6.0f, 0.0f, 14.0f, (float) getHeight()), juce::RectanglePlacement::centred, 1.0f);
}
