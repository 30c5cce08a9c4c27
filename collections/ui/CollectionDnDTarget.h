#pragma once

#include "ui/look/CollectionDropTargetView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SharedCollectionTreeComponent;

// The transparent overlay laid over the collection tree during a drag. It
// works out which row the drag points at and where (into it, before or
// after it), whether the drop would copy or move and whether the tree
// accepts it, and asks the look-and-feel to draw that.
class CollectionDnDTarget : public CollectionDropTargetView
{
public:
    enum Flags : juce::int64
    {
        active = 1,
        copy = 2,
        hasPosition = 8,
        accepted = 0x10,
        cancelled = 0x40
    };

    struct TargetDetails
    {
        int position = -1; // -1 into the row, 0 before it, 1 after it
        juce::WeakReference<juce::Component> rowComponent;
        juce::int64 flags = 0;
        bool beyondEnd = false;
        bool beforeStart = false;

        bool has (juce::int64 flag) const noexcept { return (flags & flag) != 0; }
        void set (juce::int64 flag, bool on) noexcept { flags = on ? (flags | flag) : (flags & ~flag); }
    };

    // Follows the keyboard and mouse of the component a drag started from.
    class OperationModifiers : public juce::KeyListener, public juce::MouseListener, public juce::Timer
    {
    public:
        explicit OperationModifiers (CollectionDnDTarget& owner);
        ~OperationModifiers() override;

        bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
        bool keyStateChanged (bool isKeyDown, juce::Component*) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void timerCallback() override;

        void attachTo (juce::Component* sourceComponent, bool nested);
        void detach();
        void updateOperation();
        void updateCursor();
        void endDrag();

        const juce::MouseCursor& getInvalidCursor() const { return invalidCursor; }
        // Overrides the modifier keys read from the desktop (tests).
        std::function<juce::ModifierKeys()> getModifiers = [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); };

    private:
        CollectionDnDTarget& target;
        juce::WeakReference<juce::Component> attached;
        juce::MouseCursor invalidCursor;
    };

    explicit CollectionDnDTarget (juce::TreeView* tree);
    ~CollectionDnDTarget() override;

    std::function<bool (const juce::DragAndDropTarget::SourceDetails&, const TargetDetails&)> isDropAccepted = [] (const auto&, const auto&) { return true; };
    std::function<void (const juce::DragAndDropTarget::SourceDetails&, const TargetDetails&)> onDragEnded = [] (const auto&, const auto&) {};

    void update (juce::DragAndDropTarget::SourceDetails& source);
    // Stops following the keys and mouse of the drag source.
    void stopModifierTracking();
    bool isDragInProgress() const { return details.has (active); }

    const TargetDetails& getDetails() const noexcept { return details; }
    TargetDetails& getDetailsForEdit() noexcept { return details; }
    const juce::DragAndDropTarget::SourceDetails& getSource() const noexcept { return source; }
    OperationModifiers& getModifiers() { return *modifiers; }
    SharedCollectionTreeComponent* getRow() const;

    // Where the pointer lies relative to a row of this height: -1, 0 or 1.
    static int positionInRow (int y, int rowHeight, bool rowExpanded);

    int getRootItemTotalVisibleHeight() const override;
    int getTreeHeight() const override;
    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }

private:
    friend class OperationModifiers;
    SharedCollectionTreeComponent* findRowAt (juce::Point<int> screenPoint) const;
    SharedCollectionTreeComponent* findRowForItem (juce::TreeViewItem*) const;

    juce::TreeView* tree = nullptr;
    juce::Component* parentRowComponent = nullptr;
    std::unique_ptr<OperationModifiers> modifiers;
    TargetDetails details;
    juce::DragAndDropTarget::SourceDetails source { {}, nullptr, {} };

    JUCE_DECLARE_NON_COPYABLE (CollectionDnDTarget)
};
