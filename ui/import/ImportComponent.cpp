/*
 * Leads from a drop area to the question where the files should go, and hands the answer to the
 * owner's callbacks. handleFiles() stores the list, sets which choices are offered, fills in the
 * collections and swaps the two child components. The choice made there comes back through the
 * callbacks set in the constructor and is passed on with the stored files. Each change of the
 * panel's visibility returns it to the empty drop area, so files have to be handed over after the
 * panel is shown.
 */
#include "ui/import/ImportComponent.h"

#include "core/CollectionInfoFields.h"
#include "core/VeskLogger.h"
#include "ui/look/ColourIds.h"

namespace
{
void logInfo (const juce::String& prefix, const juce::String& text) { VeskLogger::getInstance().logInfo (prefix, text); }

// The extension from the last "." after the last path separator.
juce::String extensionOf (const juce::String& path)
{
    // Both separators count, so a dot in a folder name is not taken for an extension: "/a.b/file"
    // gives an empty string and "/a/list.csv" gives ".csv". With neither dot nor separator both
    // indexes are -1 and the result is empty too.
    const int slash = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    const int dot = path.lastIndexOfChar ('.');
    return dot > slash ? path.substring (dot) : juce::String();
}
} // namespace

ImportComponent::ImportComponent (ImportCollectionsAccess& access)
    : collections (access)
{
    SettableHelpInfoClient::setHelpId ("07000");
    SettableHelpInfoClient::setHelpTitle ("Import Panel");
    SettableHelpInfoClient::setHelpText (
        "To import your own sounds into Orvanta simply drag and drop files into the app. You can drop files either in the Import Panel, or directly into "
        "custom collections in the Collections Panel on the left. Alternatively, you can use a file browser by clicking the Browse button in the Import "
        "Panel.");

    filesComponent.onExisting = [this] (const CollectionInfo& c) { importToExistingCallback (c); };
    filesComponent.onNew = [this] (const juce::String& name) { importToNewCallback (name); };
    filesComponent.onUpdateOnly = [this] { importToAutoDetectCallback(); };
    filesComponent.onWatchedFolder = [this] { importToWatchedFolderCallback(); };
    filesComponent.onCancel = [this] { onClose(); };
    targetComponent.onFilesSelected = [this] (const juce::StringArray& f) { handleFiles (f); };

    closeButton.setIcon ("icons/Window_Close_Icon.svg", true);
    closeButton.addListener (this);
    // Stays hidden until handleFiles() has something to ask about.
    addChildComponent (filesComponent);
    addAndMakeVisible (targetComponent);
    // Added last so that it lies above the two components, which both fill the whole panel.
    addAndMakeVisible (closeButton);
    setWantsKeyboardFocus (true);
    if (auto* cache = collections.getCollectionCache())
        cache->addChangeListener (this);
}

ImportComponent::~ImportComponent()
{
    // Asks for the cache again, so the access object must outlive the panel and still return the
    // cache that was registered with.
    if (auto* cache = collections.getCollectionCache())
        cache->removeChangeListener (this);
    closeButton.removeListener (this);
}

void ImportComponent::handleFiles (const juce::StringArray& newFiles)
{
    files = newFiles;
    const bool single = files.size() == 1;
    // ".csv" in any letter case, the rule by which the owner reads a single
    // file as CSV: a file imported as CSV is offered the CSV-only choice too.
    filesComponent.setUpdateOnlyVisible (single && extensionOf (files[0]).equalsIgnoreCase (".csv"));

    // juce::File expects an absolute path, so anything else becomes an empty File, which is not a
    // directory and leaves the choice disabled.
    const juce::File folder (single && juce::File::isAbsolutePath (files[0]) ? files[0] : juce::String());
    filesComponent.setWatchedFolderEnabled (single && folder.isDirectory() && ! collections.isWatchedPath (folder));

    targetComponent.setVisible (false);
    const auto preselected = findPreselection();
    refreshCollections();
    // Selects after the refresh, so that the id is applied to the collections just passed in. An
    // id of 0 means that nothing qualified.
    if (preselected != 0)
        filesComponent.selectCollectionByUniqueId (preselected);
    filesComponent.setVisible (true);
}

juce::int64 ImportComponent::findPreselection()
{
    // 1. The targeted collection, unless it is a watched folder.
    const auto targeted = collections.getTargetedItem();
    // An id of 0 is passed over here and below, because the caller reads 0 as no preselection.
    if (targeted && ! targeted->watchedFolder && targeted->uniqueId != 0)
        return targeted->uniqueId;

    // 2. The last qualifying selected collection.
    const auto selected = collections.getSelectedItems();
    // Runs backwards to find the last match. Headings, items with access 1 or less, items at the
    // top level and watched folders are skipped.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (! it->heading && it->access > 1 && it->depth > 0 && ! it->watchedFolder && it->uniqueId != 0)
            return it->uniqueId;

    namespace F = CollectionInfoFields;
    const auto root = collections.getCollectionsTree();

    // 3. The first collection of "syc" that has no watched path at all.
    if (const auto syc = root.findDescendantById ("syc"); syc.isValid())
        for (const auto& child : syc.tree)
        {
            CollectionInfo info (child);
            info.setUserLibId (child.getProperty (F::id).toString());
            // Tests for the property itself, so a child with an empty watched path is passed over
            // as well. Only direct children are looked at.
            if (! child.hasProperty (F::watchedPath))
                return info.getUniqueId();
        }

    // 4. The first writable collection of "myc".
    if (const auto myc = root.findDescendantById ("myc"); myc.isValid())
        for (const auto& child : myc.tree)
        {
            CollectionInfo info (child);
            info.setUserLibId (child.getProperty (F::id).toString());
            // Missing properties count in the child's favour: without a heading flag it is no
            // heading, and without an access value it gets 4, which is above 1.
            if (! (bool) child.getProperty (F::isHeading, false) && (int) child.getProperty (F::access, 4) > 1)
                return info.getUniqueId();
        }
    return 0;
}

void ImportComponent::refreshCollections() { filesComponent.refreshCollections (collections.getCollectionsTree()); }

void ImportComponent::importToExistingCallback (const CollectionInfo& collection)
{
    logInfo ("ImportComponent::importToExistingCallback:", juce::String (files.size()) + " files to existing collection: " + collection.getName());
    // A heading cannot hold files, so that choice is logged but starts nothing. The owner gets the
    // list by reference, and hiding the panel clears it, so a callback that hides the panel must
    // use or copy the list first.
    if (! collection.isHeading())
        onImportToExisting (collection, files);
}

void ImportComponent::importToNewCallback (const juce::String& name)
{
    logInfo ("ImportComponent::importToNewCallback:", juce::String (files.size()) + " files to new collection: " + name);
    onImportToNew (name, files);
}

void ImportComponent::importToAutoDetectCallback()
{
    logInfo ("ImportComponent::importToAutoDetectCallback:", juce::String (files.size()) + " files and auto detect collections");
    onImportAutoDetect (files);
}

void ImportComponent::importToWatchedFolderCallback()
{
    logInfo ("ImportComponent::importToWatchedFolderCallback:", juce::String (files.size()) + " files and watched folder");
    // Reading index 0 of an empty StringArray gives an empty string, so the owner then receives an
    // empty File.
    onImportToWatchedFolder (juce::File (juce::File::isAbsolutePath (files[0]) ? files[0] : juce::String()));
}

bool ImportComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        onClose();
        // Marks Escape as handled; other keys go on to the parent components.
        return true;
    }
    return false;
}

void ImportComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        onClose();
}

void ImportComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == collections.getCollectionCache())
        refreshCollections();
}

void ImportComponent::visibilityChanged()
{
    // Runs on showing as well as on hiding, so calling handleFiles() before the panel is made
    // visible would lose the list.
    files.clear();
    filesComponent.setVisible (false);
    targetComponent.setVisible (true);
    refreshCollections();
}

void ImportComponent::paint (juce::Graphics& g) { g.fillAll (findColour (ColourIds::backgroundC)); }

void ImportComponent::resized()
{
    filesComponent.setBounds (getLocalBounds());
    targetComponent.setBounds (getLocalBounds());
    // Leaves 20 pixels to the right edge: in a panel 600 wide the button spans x = 560 to 580.
    closeButton.setBounds (getWidth() - 40, 20, 20, 20);
}
