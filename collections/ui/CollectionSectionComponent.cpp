/*
 * Shows one section header and keeps it in step with its data. Texts and the searched flag come in
 * through collectionPropertyChanged, the child count through collectionChildrenChanged, and
 * openness and selection through two broadcasters of the item. The layout in resized depends on
 * which children are visible, so handlers that show or hide one call it again afterwards. Clicks
 * on the three buttons are acted on in buttonClicked, other clicks on the row go to the tree's
 * onItemClicked.
 */
#include "collections/ui/CollectionSectionComponent.h"

#include "collections/ui/CollectionTree.h"
#include "core/CollectionInfoFields.h"
#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"

namespace F = CollectionInfoFields;

namespace
{
constexpr int all = 6, off = 1, hover = 2;

int textWidthOf (const juce::Label& label) { return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText())); }
} // namespace

HoverOverlay::HoverOverlay()
    : shadow (ShadowComponent::right, ::ColourIds::raisedBackground, 1.0f, 4)
{
    shadow.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (shadow);
}

void HoverOverlay::resized() { shadow.setBounds (0, 0, juce::jmin (getWidth(), 40), getHeight()); }

void HoverOverlay::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    g.setColour (findColour (::ColourIds::raisedBackground));
    // The rounded body starts at x 36, and the 4 px strip below squares off its left corners,
    // where the 40 px wide shadow overlaps it. At a width of 98 the body is 62 px wide.
    g.fillRoundedRectangle (36.0f, 0.0f, (float) juce::jmax (0, W - 36), (float) H, 4.0f);
    g.fillRect (36, 0, juce::jmax (0, juce::jmin (W - 36, 4)), H);
}

//==============================================================================
CollectionSectionComponent::CollectionSectionComponent (CollectionTreeItem& i)
    : SharedCollectionTreeComponent (i)
{
    setHelpEntry ("00002");

    expandButton.setIconHeight (12, all);
    expandButton.setIcon ("icons/Arrow_Right.svg", true);
    expandButton.setIcons ("icons/Collections_Down_Arrow_Icon.svg", "icons/Collections_Right_Arrow_Icon.svg", {});
    expandButton.setClickingTogglesState (true);
    expandButton.setContentColourId (::ColourIds::iconButtonDisabled, all);
    expandButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    expandButton.addListener (this);
    // Listening on the button passes its mouse events to this row as well, although the pointer is
    // over a child; mouseUp has to sort these out again.
    expandButton.addMouseListener (this, false);
    addAndMakeVisible (expandButton);

    titleLabel.setFont (Fonts::getInstance()->getBaseFontWithStyle ("Medium", 0).withHeight (20.0f));
    descriptionLabel.setFont (juce::Font (13.0f));
    for (auto* l : { &titleLabel, &descriptionLabel })
    {
        l->setBorderSize ({});
        l->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (l);
    }
    nameLabel.setVisible (false);

    addAndMakeVisible (countBadge);
    addChildComponent (selectedIcon);
    addChildComponent (unsearchedIcon);
    addChildComponent (hoverOverlay);
    // The overlay takes the mouse where it covers the row, so its events are passed on from here.
    hoverOverlay.addMouseListener (this, false);

    for (auto* b : { &addButton, &moreButton })
    {
        b->setIcon (b == &addButton ? "icons/Collection_Add_Icon.svg" : "icons/Collection_More_Icon.svg", true);
        b->setContentColourId (::ColourIds::secondaryText, off);
        b->setContentColourId (::ColourIds::brightText, hover);
        b->setIconHeight (16, all);
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->addListener (this);
        b->addMouseListener (this, false);
        hoverOverlay.addAndMakeVisible (b);
    }

    i.opennessBroadcaster.addChangeListener (this);
    i.selectionBroadcaster.addChangeListener (this);

    // The first values are pulled by hand, without waiting for a change; allProperties runs each
    // branch of the handler.
    collectionPropertyChanged (F::allProperties);
    collectionChildrenChanged();
    resized();
}

CollectionSectionComponent::~CollectionSectionComponent()
{
    if (auto* i = item.get())
    {
        for (auto* b : { &i->opennessBroadcaster, &i->selectionBroadcaster })
        {
            // Change messages are queued, so pending ones are delivered now, while this object is
            // still whole, and only then is the listener removed.
            b->dispatchPendingMessages();
            b->removeChangeListener (this);
        }
    }
}

void CollectionSectionComponent::collectionPropertyChanged (const juce::Identifier& property)
{
    const auto everything = property == F::allProperties;
    if (everything || property == F::name)
        titleLabel.setText (node.getProperty (F::name).toString(), juce::dontSendNotification);
    if (everything || property == F::description)
        descriptionLabel.setText (node.getProperty (F::description).toString(), juce::dontSendNotification);
    if (everything || property == F::searched)
    {
        unsearchedIcon.setVisible (item != nullptr && ! item->isSearched());
        resized();
    }
    if (everything)
    {
        // Set without notification, since the arrow only mirrors the item here and must not report
        // a click back.
        expandButton.setToggleState (item != nullptr && item->isExpanded(), juce::dontSendNotification);
        updateControls();
    }
}

void CollectionSectionComponent::collectionChildrenChanged()
{
    const auto n = node.getNumChildren();
    expandButton.setVisible (n > 0);
    countBadge.setVisible (n > 0);
    countBadge.setCount (n);
    resized();
}

void CollectionSectionComponent::updateControls()
{
    // Without an item the button stays visible, but buttonClicked then does nothing for it.
    addButton.setVisible (item == nullptr || item->getAccess() > 1);
    hoverOverlay.setVisible (hovered);
    repaint();
    // The overlay's bounds are set only while it is visible, so showing it needs a new layout.
    resized();
}

void CollectionSectionComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* i = item.get();
    if (i == nullptr)
        return;
    if (source == &i->opennessBroadcaster)
        expandButton.setToggleState (i->isExpanded(), juce::dontSendNotification);
    else if (source == &i->selectionBroadcaster)
    {
        selectedIcon.setVisible (i->isSelected());
        resized();
    }
}

void CollectionSectionComponent::buttonClicked (juce::Button* b)
{
    // The button has already flipped itself by now, so its state is the wanted openness.
    if (b == &expandButton)
        notifyExpandToggled (expandButton.getToggleState());
    else if (b == &addButton)
    {
        if (item != nullptr)
            item->requestAddChild();
    }
    else if (b == &moreButton)
    {
        if (tree != nullptr)
            tree->onShowSettings (this, getScreenBounds());
    }
}

void CollectionSectionComponent::mouseUp (const juce::MouseEvent& e)
{
    // Button clicks also arrive here through the mouse listeners; without this test, pressing the
    // arrow would count as a click on the section too.
    if (isOwnButton (e.eventComponent))
        return;
    if (tree != nullptr)
        tree->onItemClicked (item.get(), e.mods);
}

void CollectionSectionComponent::paint (juce::Graphics& g)
{
    if (hovered)
    {
        g.setColour (findColour (::ColourIds::raisedBackground));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) juce::jmax (0, getWidth() - 3), (float) getHeight(), 4.0f);
    }
    if (item != nullptr && item->hasCollapsedDescendants())
    {
        const auto b = unsearchedIcon.getBounds();
        g.setColour (findColour (::ColourIds::selectedItem));
        g.fillEllipse ((float) (b.getX() + (b.getWidth() - 6) / 2 - 1), (float) (b.getY() + (b.getHeight() - 6) / 2 - 1), 6.0f, 6.0f);
    }
}

void CollectionSectionComponent::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto usable = juce::jmax (0, W - 3);

    if (hoverOverlay.isVisible())
    {
        // With W 300, usable is 297, so the overlay spans 199 to 297 and the more button ends 8 px
        // before its right edge.
        const auto w = juce::jmin (usable, 98);
        hoverOverlay.setBounds (usable - w, 0, w, H);
        moreButton.setBounds (w - 24, (H - 16) / 2, 16, 16);
        addButton.setBounds (w - 48, (H - 16) / 2, 16, 16);
    }

    expandButton.setBounds (6, (H - 12) / 2, 12, 12);

    auto x = 28;
    // Space is dealt out from left to right and this gives what remains, so a narrow row squeezes
    // the badge before the title. With W 103 and a 60 px text, the title takes 66 of 72 px and the
    // badge gets at most 6.
    const auto left = [&] { return juce::jmax (0, usable - x); };
    const auto titleWidth = juce::jmin (textWidthOf (titleLabel) + 6, left());
    titleLabel.setBounds (x, 10, titleWidth, 20);
    x += titleWidth;

    if (countBadge.isVisible())
    {
        const auto w = juce::jmin (countBadge.getPreferredWidth(), left());
        countBadge.setBounds (x, 10, w, 20);
        x += w;
        x += juce::jmin (8, left());
    }

    const juce::Rectangle<int> slot (x, 13, 14, 14);
    if (selectedIcon.isVisible())
        selectedIcon.setBounds (slot);
    else if (unsearchedIcon.isVisible())
        unsearchedIcon.setBounds (slot);

    // 10 px stay free below the text: H 60 gives 17 px from y 33, H 30 only 10 px, and H 20
    // nothing.
    const auto descHeight = juce::jmin (17, juce::jmax (0, H - 20));
    descriptionLabel.setBounds (28, H - 10 - descHeight, juce::jmax (0, usable - 28), descHeight);
}
