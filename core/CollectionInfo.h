#pragma once

#include <juce_data_structures/juce_data_structures.h>

// A typed handle on one collection node (a value tree of type
// "collections"). Copies refer to the same node; the handle owns nothing but
// its tree reference. Setters go through the optional undo manager.
class CollectionInfo
{
public:
    // A new parentless node with the default properties.
    CollectionInfo();

    // Wraps an existing node and normalises it: a non-empty "id" is copied
    // into "userLibId" and a node in a hierarchy gets its "uniqueId".
    explicit CollectionInfo (const juce::ValueTree& node);

    // A new node built from the service's JSON for a collection.
    explicit CollectionInfo (const juce::var& json);

    void setDefaults();

    juce::String getId() const;
    void setId (const juce::String& newId);
    juce::String getName() const;
    void setName (const juce::String& newName);
    juce::String getDescription() const;
    void setDescription (const juce::String& text);
    juce::String getUrl() const;
    void setUrl (const juce::String& newUrl);
    juce::String getImageUrl() const;
    void setImageUrl (const juce::String& newUrl);
    juce::String getIconUrl() const;
    void setIconUrl (const juce::String& newUrl);
    juce::String getSource() const;
    void setSource (const juce::String& newSource);
    int getAccess() const;
    void setAccess (int level);
    void setClientId (const juce::String& newClientId);
    void setUserLibId (const juce::String& newId);

    juce::int64 getUniqueId() const;
    void setUniqueId (juce::int64 newUniqueId);
    juce::int64 updateUniqueId (bool force);

    bool isSearched() const;
    void setSearched (bool shouldBeSearched);
    void setExpanded();

    juce::int64 getVersion() const;
    void setVersion (juce::int64 newVersion);
    juce::String getIcon() const;
    void setIcon (const juce::String& newIcon);
    juce::String getIconColor() const;
    void setIconColor (const juce::String& newColour);
    bool isHeading() const;
    void setIsHeading (bool heading);
    int getSyncState() const;
    void setSyncState (int state);
    bool isShared() const;
    void setShared (bool shared);
    int getTeamAccess() const;
    void setTeamAccess (int level);
    juce::String getUserId() const;
    void setUserId (const juce::String& newUserId);
    juce::String getWatchedPath() const;
    bool hasWatchedPath() const;
    void setWatchedPath (const juce::String& path);

    juce::StringArray getChildIds() const;
    void setChildren (const juce::StringArray& childIds);

    // Member type 1 or less: the individual lists; 2 or more: the team lists.
    juce::StringArray getReaders (int memberType) const;
    juce::StringArray getWriters (int memberType) const;
    juce::StringArray getAdmins (int memberType) const;
    void setReaders (const juce::StringArray& ids, int memberType);
    void setWriters (const juce::StringArray& ids, int memberType);
    void setAdmins (const juce::StringArray& ids, int memberType);

    void setMembers (const juce::NamedValueSet& membersById);

    bool isValid() const;
    bool isSystemCollection() const;
    CollectionInfo getParent() const;
    void addChild (CollectionInfo child);
    void updateChildIds();
    void updateChildUniqueIds();
    CollectionInfo findDescendantById (const juce::String& idToFind) const;
    juce::Array<CollectionInfo> getSelfAndDescendants() const;
    void triggerListeners();

    // The ids from this node up to the root, each followed by "|".
    juce::String getCollectionPath() const;
    juce::int64 getUniqueIdForChild (const juce::String& childId) const;

    static juce::String getCollectionPathOf (const juce::ValueTree& node);
    static int hashPath (const juce::String& path);

    juce::ValueTree tree;
    juce::UndoManager* undoManager = nullptr;

private:
    void set (const juce::Identifier& property, const juce::var& value);
};

// One entry of a collection's change history as the service's request body.
juce::var createCollectionOperationJson (const juce::ValueTree& entry);
