/*
 * Asks where the files to be imported should go and passes the answer to one callback. Four
 * toggles in one radio group hold the choice; clicks in the name editor or the chooser switch the
 * matching toggle on, and the callbacks wait for Import, Cancel or Return in the editor. A change
 * of visibility resets the question to a new, unnamed collection. Optional rows alter the height,
 * so code that shows or hides one has to call resized() afterwards.
 */
#include "ui/import/ImportFilesComponent.h"

#include "ui/look/ColourIds.h"

const juce::String ImportFilesComponent::defaultCollectionName { "My Sound Effects" };
const juce::String ImportFilesComponent::watchedFolderTooltip {
    "You must select a single folder that is not already\ncontained within an existing Watched Folder"
};

ImportFilesComponent::ImportFilesComponent()
    : title ("Where would you like to import these files?", ColourIds::textA)
{
    title.setFont (juce::Font (28.0f));
    // The shared radio group id makes the toggles exclusive, so buttonClicked can test them one
    // after another.
    for (auto* toggle : { &existingToggle, &newToggle, &updateOnlyToggle, &watchedToggle })
    {
        toggle->setRadioGroupId (1);
        toggle->setClickingTogglesState (true);
        addAndMakeVisible (toggle);
    }
    newToggle.setToggleState (true, juce::dontSendNotification);
    nameEditor.setFont (juce::Font (20.0f));
    nameEditor.setTextToShowWhenEmpty (defaultCollectionName, juce::Colours::grey);
    nameEditor.addListener (this);
    nameEditor.addMouseListener (this, false);
    // Passing true also delivers clicks on the chooser's nested children; for the editor its own
    // clicks are enough.
    collectionChooser.addMouseListener (this, true);
    for (auto* button : { &importButton, &cancelButton })
        button->addListener (this);
    for (auto* child : std::initializer_list<juce::Component*> { &title, &collectionChooser, &nameEditor, &separator, &importButton, &cancelButton })
        addAndMakeVisible (child);
}

// The listeners are detached while the child members still exist; those are destroyed after this
// body.
ImportFilesComponent::~ImportFilesComponent()
{
    nameEditor.removeMouseListener (this);
    collectionChooser.removeMouseListener (this);
    nameEditor.removeListener (this);
    for (auto* button : { &importButton, &cancelButton })
        button->removeListener (this);
}

void ImportFilesComponent::setUpdateOnlyVisible (bool visible)
{
    updateOnlyToggle.setVisible (visible);
    resized();
}

void ImportFilesComponent::setWatchedFolderEnabled (bool enabled)
{
    watchedToggle.setEnabled (enabled);
    watchedToggle.setTooltip (enabled ? juce::String() : watchedFolderTooltip);
}

void ImportFilesComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        onCancel();
        return;
    }
    if (button != &importButton)
        return;

    if (existingToggle.getToggleState())
        onExisting (collectionChooser.getSelectedCollection());
    else if (newToggle.getToggleState())
        onNew (nameEditor.isEmpty() ? defaultCollectionName : nameEditor.getText());
    else if (updateOnlyToggle.getToggleState())
        onUpdateOnly();
    else if (watchedToggle.getToggleState())
        onWatchedFolder();
}

// Return calls onNew directly, without reading the toggles.
void ImportFilesComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // The text as it stands, empty or not.
    onNew (editor.getText());
}

void ImportFilesComponent::mouseDown (const juce::MouseEvent& e)
{
    // dontSendNotification suppresses the callbacks, but the radio group still turns the other
    // toggles off.
    if (e.eventComponent == &nameEditor)
        newToggle.setToggleState (true, juce::dontSendNotification);
    else if (e.eventComponent == &collectionChooser || collectionChooser.isParentOf (e.eventComponent))
        existingToggle.setToggleState (true, juce::dontSendNotification);
}

// Runs on hiding as well as showing, and refreshCollections calls it too, so a typed name is
// dropped each time. The row for an existing collection appears only if the chooser's tree has
// rows.
void ImportFilesComponent::visibilityChanged()
{
    nameEditor.clear();
    newToggle.setToggleState (true, juce::dontSendNotification);
    const bool offer = collectionChooser.getNumRowsInTree() > 0;
    existingToggle.setVisible (offer);
    collectionChooser.setVisible (offer);
    resized();
}

void ImportFilesComponent::refreshCollections (const CollectionInfo& collectionTree)
{
    const auto syc = collectionTree.findDescendantById ("syc");
    const auto myc = collectionTree.findDescendantById ("myc");

    // Only direct children of myc count. A child with no access property reads as 4 and so passes
    // the >= 2 test.
    bool writableChild = false;
    if (myc.isValid())
        for (const auto& child : myc.tree)
            if (CollectionInfo (child).tree.getProperty ("access", 4).operator int() >= 2)
                writableChild = true;

    if ((syc.isValid() && ! syc.getChildIds().isEmpty()) || writableChild)
    {
        // The tree has to be set first, since visibilityChanged() counts its rows. When there is
        // nothing to offer, the chooser keeps the tree it had.
        collectionChooser.setRootCollection (collectionTree);
        visibilityChanged();
        resized();
    }
}

void ImportFilesComponent::selectCollectionByUniqueId (juce::int64 uniqueId) { collectionChooser.selectCollectionByUniqueId (uniqueId); }

void ImportFilesComponent::resized()
{
    const bool existingRow = existingToggle.isVisible();
    const bool updateRow = updateOnlyToggle.isVisible();
    const bool watchedRow = watchedToggle.isVisible();
    // Each optional row adds 66: a gap of 34 and a row of 32. With all three shown the block is
    // 335 + 198 = 533 high. The fixed parts use only 184 of the 335, so the content sits above the
    // centre.
    const int contentHeight = 335 + 66 * ((existingRow ? 1 : 0) + (updateRow ? 1 : 0) + (watchedRow ? 1 : 0));
    auto area = juce::Rectangle<int> (455, contentHeight).withCentre (getLocalBounds().getCentre());
    const int x = area.getX();

    const auto gap = [&area] (int height) { area.removeFromTop (juce::jmin (height, area.getHeight())); };
    const auto row = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };
    const auto toggleIn = [x] (juce::ToggleButton& t, juce::Rectangle<int> r, int width) { t.setBounds (x + 2, r.getCentreY() - 12, width, 24); };

    title.setBounds (row (22));
    gap (28);
    auto newRow = row (32);
    toggleIn (newToggle, newRow, 204);
    nameEditor.setBounds (x + 206, newRow.getY(), 247, newRow.getHeight());
    if (existingRow)
    {
        gap (34);
        auto r = row (32);
        toggleIn (existingToggle, r, 204);
        collectionChooser.setBounds (x + 206, r.getY(), 247, r.getHeight());
    }
    if (updateRow)
    {
        gap (34);
        toggleIn (updateOnlyToggle, row (32), 234);
    }
    if (watchedRow)
    {
        gap (34);
        toggleIn (watchedToggle, row (32), 234);
    }
    gap (28);
    separator.setBounds (x + 2, area.getY(), 451, 1);
    gap (34);
    auto buttons = row (40);
    // The two buttons and the 7 between them leave 100 free on either side of the 455 width.
    cancelButton.setBounds (x + 100, buttons.getY(), 124, buttons.getHeight());
    importButton.setBounds (x + 231, buttons.getY(), 124, buttons.getHeight());
}
