/*
 * Builds check boxes from a table header's columns and flows them downwards, then into further
 * columns to the right. setHeader creates the boxes, and each one writes its state straight back
 * to the header, so there is no apply step. The header is also told whenever the popup is shown or
 * hidden.
 */
#include "ui/results/ColumnViewPopup.h"

#include "ui/look/ColourIds.h"
#include "ui/look/MessageDialogLookAndFeelMethods.h"
#include "ui/results/VeskTableHeaderComponent.h"

ColumnViewPopup::ColumnViewPopup()
{
    title.setText ("Column View Options", juce::dontSendNotification);
    title.setFont (juce::Font (16.0f));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setBorderSize (juce::BorderSize<int> (0));
    addAndMakeVisible (title);
}

ColumnViewPopup::~ColumnViewPopup() = default;

void ColumnViewPopup::setHeader (VeskTableHeaderComponent* newHeader)
{
    header = newHeader;
    // The old boxes go before the null test, so passing null leaves an empty popup.
    items.clear();
    if (header == nullptr)
        return;

    for (int i = 0; i < header->getNumColumns (false); ++i)
    {
        // The false argument counts hidden columns too; without it a column switched off could not
        // be switched on again here.
        const auto id = header->getColumnIdOfIndex (i, false);
        const auto name = header->getColumnName (id);
        if (name.isEmpty())
            continue;

        auto* item = items.add (new ColumnViewItem (name, id, header->isColumnVisible (id)));
        // The callback holds a safe pointer, so a tick after the header has been deleted does
        // nothing.
        juce::Component::SafePointer<VeskTableHeaderComponent> safeHeader (header);
        item->onToggle = [safeHeader, id] (bool ticked)
        {
            if (auto* h = safeHeader.getComponent())
                h->setColumnVisible (id, ticked);
        };
        addAndMakeVisible (item);
    }
}

void ColumnViewPopup::visibilityChanged()
{
    if (header != nullptr)
        header->setPopupShowing (isVisible());
}

void ColumnViewPopup::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto left = juce::jmin (16, W), top = juce::jmin (16, H);
    // The right and bottom edges are kept from falling before the left and top ones, so a tiny
    // popup gives an empty area, not a negative one.
    auto area = juce::Rectangle<int>::leftTopRightBottom (left, top, juce::jmax (left, W - 16), juce::jmax (top, H - 4));

    title.setBounds (area.removeFromTop (juce::jmin (16, area.getHeight())));
    if (items.isEmpty())
        return;

    area.removeFromTop (juce::jmin (6, area.getHeight()));

    const auto itemsTop = area.getY();
    const auto itemsHeight = area.getHeight();
    auto x = area.getX();
    auto widthLeft = area.getWidth();
    const auto nextColumn = [&]
    {
        // Columns are 164 px wide until the width runs out: an area of 368 px gives 164, 164 and
        // 40.
        const auto w = juce::jmin (164, widthLeft);
        const juce::Rectangle<int> c (x, itemsTop, w, itemsHeight);
        x += w;
        widthLeft -= w;
        return c;
    };

    auto column = nextColumn();
    for (auto* item : items)
    {
        // A box needs 25 px, so a shorter remainder starts the next column. With 158 px of height,
        // six boxes use 150 and the seventh moves on.
        if (column.getHeight() <= 24)
            column = nextColumn();
        item->setBounds (column.removeFromTop (juce::jmin (25, column.getHeight())));
    }
}

void ColumnViewPopup::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<MessageDialogLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawMessageDialogBackground (g, getWidth(), getHeight(), findColour (::ColourIds::popupBackground), findColour (::ColourIds::popupOutline));
}
