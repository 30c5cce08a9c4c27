#pragma once

#include "core/CollectionInfo.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/Icon.h"
#include "ui/look/PseudoModalPresenter.h"

#include <functional>

// A closed-combo-box look that opens a tree of the collections to choose
// the import's target collection from.
class ImportDropDown : public juce::Component
{
public:
    // The popup: a rounded panel around the tree, shown by a presenter.
    class Popup : public juce::Component
    {
    public:
        Popup();
        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::TreeView tree;
        PseudoModalPresenter presenter;
    };

    ImportDropDown();
    ~ImportDropDown() override;

    // The tree offered: the collection tree's root (not shown itself).
    // The first item the tree offers is chosen when nothing is.
    void setRootCollection (const CollectionInfo& root);
    int getNumRowsInTree() const { return popup.tree.getNumRowsInTree(); }

    // Chooses the item of that unique id (none when not found); returns
    // whether it was found.
    bool selectCollectionByUniqueId (juce::int64 uniqueId);
    // Chooses a collection as a click in the popup does.
    void choose (const CollectionInfo& collection);

    const CollectionInfo& getSelectedCollection() const { return selected; }
    ColouredLabel& getLabel() { return label; }
    Popup& getPopup() { return popup; }

    std::function<void (const CollectionInfo&)> onCollectionSelected = [] (const CollectionInfo&) {};

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    Icon arrow;
    ColouredLabel label;
    Popup popup;
    CollectionInfo selected;
    std::unique_ptr<juce::TreeViewItem> rootItem;
};
