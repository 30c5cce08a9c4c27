#pragma once

#include "cloud/api/QfnApiClient.h"
#include "core/CollectionInfo.h"
#include "core/PermissionsMemberInfo.h"
#include "core/ShareInfo.h"

#include <functional>
#include <memory>

// The model behind the sharing page of one collection: the collection and its
// share record, fetched from and posted to the service; the member rows with
// each member's level; level changes, removals, the team's default access
// and the ownership hand-over.
//
// Levels: 0 none, 1 Viewer, 2 Editor, 3 Admin, 4 Owner. Member types: below
// 2 the individual lists, 2 and 3 the team lists, 4 both. In member rows the
// signed-in user's own row has type 0, members of the record type 1 and
// members of the user's team type 2.
//
// Edits stay in the share record until a post or a hand-over succeeds; a
// failed one calls no callback and keeps them. Replies that arrive after the
// manager has gone are ignored.
//
// Threads: message thread only.
class PermissionsManager
{
public:
    using MemberList = juce::Array<PermissionsMemberInfo::MemberInfo>;
    using ShareCallback = std::function<void (ShareInfo, MemberList)>;

    // Fetches the share record at once when the collection has an id.
    PermissionsManager (CollectionInfo collection, QfnApiClient* apiClient);

    void fetchShareInfo (CollectionInfo collection, ShareCallback callback);
    void postShareInfo (ShareCallback callback);

    // Edits the share record only (no request).
    void setPermission (const juce::String& id, int level, int memberType, bool overwrite);
    void updateMember (const juce::String& id, int memberType, int level, ShareCallback callback);
    void removeMember (const juce::String& id, int memberType, ShareCallback callback);
    // Invites an e-mail address as an Editor.
    void inviteMember (const juce::String& id, ShareCallback callback);
    // Edits the record only; the caller posts.
    void setTeamAccess (int level);

    // Only the owner may hand the collection over; for anyone else nothing
    // is changed or sent.
    bool canTransferOwnership() const;
    void transferOwnership (const juce::String& newOwnerId, ShareCallback callback);

    int getAccessLevel (const juce::String& id, int memberType) const;
    bool isMember (const juce::String& id) const;
    MemberList getMembers() const;
    PermissionsMemberInfo::MemberInfo getSelfMemberInfo() const;

    const ShareInfo& getShareInfo() const noexcept { return shareInfo; }
    // Replaces the record, as a successful fetch does.
    void setShareInfo (const ShareInfo& share) { shareInfo = share; }
    CollectionInfo getCollection() const { return collection; }

    // Writes the record's lists, team access and shared flag into the node
    // and, with the option "PropagatePermissions" on, into its descendants.
    // The excluded listener (may be null) hears nothing of "isShared".
    static void applyShareInfo (CollectionInfo node, const ShareInfo& share, juce::ValueTree::Listener* excluded);

    void dumpPermissions (const juce::String& text) const;

private:
    // The reply of a post or a hand-over: on success the record is replaced,
    // written into the collection and handed to the callback.
    void takeChangedRecord (const ShareInfo& returned, QFN::APIClient::ResponseStatus status, const ShareCallback& callback);
    MemberList getIndividualMembers() const;
    MemberList getTeamMembers() const;

    CollectionInfo collection;
    ShareInfo shareInfo;
    QfnApiClient* apiClient;
    std::shared_ptr<int> alive = std::make_shared<int> (0);
};
