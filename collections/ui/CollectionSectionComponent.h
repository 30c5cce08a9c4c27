#pragma once

#include "collections/ui/CollectionCount.h"
#include "collections/ui/SharedCollectionTreeComponent.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/Icon.h"
#include "ui/look/ShadowComponent.h"

// The overlay of a section header under the mouse: a fade from the left
// and the add and more buttons on the right.
class HoverOverlay : public juce::Component
{
public:
    HoverOverlay();
    void paint (juce::Graphics&) override;
    void resized() override;

    ShadowComponent shadow;
};

// The header of one section of the collection tree (a node whose
// "isHeading" is true): expand arrow, name and description, the number of
// collections directly under it, a status icon, and the hover overlay.
class CollectionSectionComponent : public SharedCollectionTreeComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    explicit CollectionSectionComponent (CollectionTreeItem& item);
    ~CollectionSectionComponent() override;

    juce::Component* getPopupAnchor() override { return &moreButton; }
    void collectionPropertyChanged (const juce::Identifier& property) override;
    void collectionChildrenChanged() override;
    void updateControls() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    ColouredButton& getExpandButton() { return expandButton; }
    juce::Label& getTitleLabel() { return titleLabel; }
    juce::Label& getDescriptionLabel() { return descriptionLabel; }
    CollectionCount& getCountBadge() { return countBadge; }
    Icon& getSelectedIcon() { return selectedIcon; }
    Icon& getUnsearchedIcon() { return unsearchedIcon; }
    HoverOverlay& getHoverOverlay() { return hoverOverlay; }
    ColouredButton& getAddButton() { return addButton; }
    ColouredButton& getMoreButton() { return moreButton; }

protected:
    bool isOwnButton (juce::Component* c) const override { return c == &expandButton || c == &addButton || c == &moreButton; }

private:
    ColouredButton expandButton { "expand" };
    ColouredLabel titleLabel { {}, 0x2000126 };
    ColouredLabel descriptionLabel { {}, 0x2000006 };
    CollectionCount countBadge;
    Icon selectedIcon { "icons/Collection_Section_Selected_Icon.svg", -1 };
    Icon unsearchedIcon { "icons/Collection_Section_Unsearched_Icon.svg", -1 };
    HoverOverlay hoverOverlay;
    ColouredButton addButton { "add" };
    ColouredButton moreButton { "more" };

    JUCE_DECLARE_NON_COPYABLE (CollectionSectionComponent)
};
