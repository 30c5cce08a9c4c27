#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The sharing state of one cloud collection: owner, member lists per access
// level for individual members and for teams, team access and member names.
// A value tree record of type "share"; copies share the node.
//
// Member types: below 2 the individual lists, 2 and 3 the team lists, 4 both
// (reading gives the individual list followed by the team list).
class ShareInfo
{
public:
    ShareInfo();
    explicit ShareInfo (const juce::var& json);

    juce::String getCollectionId() const;
    void setCollectionId (const juce::String& id);
    juce::String getOwnerId() const;
    int getTeamAccess() const;
    void setTeamAccess (int level);
    bool isShared() const;
    void setOverwrite (bool overwrite);

    juce::StringArray getReaders (int memberType) const;
    juce::StringArray getWriters (int memberType) const;
    juce::StringArray getAdmins (int memberType) const;
    void setReaders (const juce::StringArray& ids, int memberType);
    void setWriters (const juce::StringArray& ids, int memberType);
    void setAdmins (const juce::StringArray& ids, int memberType);

    void setMembers (const juce::NamedValueSet& namesById);
    juce::NamedValueSet getMemberNames() const;

    // Gives the member exactly the level (0 removes it from the lists, 4
    // makes it the owner) within the lists of the member type.
    void setPermission (const juce::String& id, int level, int memberType);

    juce::var toJson (bool withMembers) const;

    juce::ValueTree tree;
    juce::UndoManager* undoManager = nullptr;

private:
    juce::StringArray getList (const juce::Identifier& individual, const juce::Identifier& team, int memberType) const;
    void setList (const juce::Identifier& individual, const juce::Identifier& team, const juce::StringArray& ids, int memberType);
    void applyLevel (const juce::String& id, int level, int memberType);
};
