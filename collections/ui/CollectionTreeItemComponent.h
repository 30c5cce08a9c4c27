#pragma once

#include "collections/ui/CollectionCount.h"
#include "collections/ui/CollectionSearchButton.h"
#include "collections/ui/CustomCollectionIcon.h"
#include "collections/ui/SharedCollectionTreeComponent.h"
#include "collections/ui/SyncIcon.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/Icon.h"

#include <memory>

// The row of one collection: search toggle, expand arrow, icon, name (with
// an optional description line), sync-state icon, shared icon, child count,
// target button, and the add and more buttons at the right edge. It hosts
// the in-place rename editor.
class CollectionTreeItemComponent : public SharedCollectionTreeComponent, public juce::Button::Listener, public juce::ActionListener, public juce::ChangeListener
{
public:
    // Lets an image that arrives after the row is gone be dropped.
    struct ImageCallbackData
    {
        CollectionTreeItemComponent* row = nullptr;
    };

    explicit CollectionTreeItemComponent (CollectionTreeItem& item);
    ~CollectionTreeItemComponent() override;

    juce::Component* getPopupAnchor() override { return &moreButton; }
    void collectionPropertyChanged (const juce::Identifier& property) override;
    void collectionChildrenChanged() override;
    void updateControls() override;

    void startRename();
    void hideControls();
    bool isUnavailable() const noexcept { return unavailable; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;
    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The parts, for the layout's and the tests' eyes.
    CollectionSearchButton& getSearchToggle() { return searchToggle; }
    ColouredButton& getExpandArrow() { return expandArrow; }
    CustomCollectionIcon& getIcon() { return icon; }
    juce::Label& getNameLabel() { return nameLabel; }
    juce::Label& getDescriptionLabel() { return descriptionLabel; }
    SyncIcon& getSyncIcon() { return syncIcon; }
    Icon& getSharedIcon() { return sharedIcon; }
    CollectionCount& getChildCount() { return childCount; }
    ColouredButton& getTargetButton() { return targetButton; }
    ColouredButton* getAddButton() { return addButton.get(); }
    ColouredButton& getMoreButton() { return moreButton; }

    // The path shown for a collection's "icon" value, by the naming rule of
    // the icon files (not checked against the images folder).
    static juce::String iconPathFor (const juce::String& iconName);

protected:
    bool isRenaming() const override { return nameLabel.isBeingEdited(); }

private:
    void commitRename();
    void updateIconFromNode();
    void updateImageFromNode();
    bool isMainTree() const;
    int getTextWidth (const juce::Label&) const;

    bool unavailable = false;
    CollectionSearchButton searchToggle;
    ColouredButton expandArrow { "expand" };
    CustomCollectionIcon icon;
    ColouredLabel descriptionLabel { {}, 0x2000121 };
    SyncIcon syncIcon;
    Icon sharedIcon { "icons/Collection_Shared_Icon.svg", -1 };
    CollectionCount childCount;
    ColouredButton targetButton { "target" };
    std::unique_ptr<ColouredButton> addButton;
    ColouredButton moreButton { "more" };
    std::shared_ptr<ImageCallbackData> imageToken;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CollectionTreeItemComponent)
    JUCE_DECLARE_NON_COPYABLE (CollectionTreeItemComponent)
};
