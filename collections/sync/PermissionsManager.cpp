/*
 * Keeps an editable copy of a collection's share record, exchanges it with the service and turns
 * it into member rows. An edit changes only the record. A post or a hand-over sends the whole
 * record, and a successful reply goes through takeChangedRecord, which replaces the record before
 * writing it into the collection's tree and telling the caller. A fetch replaces the record but
 * leaves the tree alone. Rows are computed afresh on each call from the record and the signed-in
 * user and team.
 */
#include "collections/sync/PermissionsManager.h"

#include "cloud/account/VeskAuth.h"
#include "collections/sync/SyncTreeEdits.h"
#include "core/CollectionInfoFields.h"
#include "core/ValueTreeJson.h"
#include "core/Options.h"
#include "core/VeskLogger.h"

namespace F = CollectionInfoFields;
using Status = QFN::APIClient::ResponseStatus;
using PermissionsMemberInfo::MemberInfo;

namespace
{
// Without a VeskAuth instance this gives an empty user, so callers carry on with empty ids and
// names instead of checking for null.
VeskAuth::UserInfo currentUser()
{
    if (auto* auth = VeskAuth::getInstance())
        return auth->getUser();
    return {};
}

VeskAuth::TeamInfo currentTeam()
{
    if (auto* auth = VeskAuth::getInstance())
        return auth->getTeam();
    return {};
}

// Falls back to the e-mail address when the user has no id, so the result is empty only when both
// are.
juce::String ownId()
{
    const auto user = currentUser();
    return user.id.isNotEmpty() ? user.id : user.email;
}

juce::var toVar (const juce::StringArray& ids)
{
    juce::Array<juce::var> values;
    for (const auto& id : ids)
        values.add (id);
    return values;
}

// The lists, team access and shared flag of from, into to.
void copyPermissions (const juce::ValueTree& from, juce::ValueTree to, juce::ValueTree::Listener* excluded)
{
    // These writes reach every listener, the excluded one too; only the shared flag below is kept
    // from it.
    for (const auto* key : { &F::readers, &F::writers, &F::admins, &F::teamReaders, &F::teamWriters, &F::teamAdmins, &F::teamAccess })
        to.setProperty (*key, from.getProperty (*key), nullptr);

    const auto shared = (bool) from.getProperty (F::isShared, false);
    if (excluded != nullptr)
        to.setPropertyExcludingListener (excluded, F::isShared, shared, nullptr);
    else
    {
        // setProperty tells listeners only when the value changes, so the explicit message makes
        // them look again when only the lists above are different.
        to.setProperty (F::isShared, shared, nullptr);
        to.sendPropertyChangeMessage (F::isShared);
    }
}

// Works from the top down: a child is overwritten before its own children copy from it, so the
// whole subtree ends up with the values of the first parent.
void propagate (juce::ValueTree parent, juce::ValueTree::Listener* excluded)
{
    for (auto child : parent)
    {
        copyPermissions (parent, child, excluded);
        CollectionInfo (child).setUserLibId (child.getProperty (F::id).toString());
        propagate (child, excluded);
    }
}
} // namespace

PermissionsManager::PermissionsManager (CollectionInfo forCollection, QfnApiClient* client)
    : apiClient (client)
{
    // Gives the collection a valid, empty node to work on when the constructor was handed an
    // invalid one.
    collection.tree = juce::ValueTree (F::collections);
    if (forCollection.isValid())
        fetchShareInfo (forCollection, nullptr);
}

//==============================================================================
void PermissionsManager::fetchShareInfo (CollectionInfo forCollection, ShareCallback callback)
{
    // Set before the client check, so the collection is remembered even when nothing can be
    // fetched.
    collection = forCollection;
    if (apiClient == nullptr)
        return;

    // The reply captures a bare this, so it must test the token before touching any member. The
    // token expires with the manager, which holds the only strong reference.
    std::weak_ptr<int> token = alive;
    apiClient->getShareInfo (collection,
                             [this, token, callback] (ShareInfo returned, Status status)
                             {
        if (token.expired())
            return;
        if (status == Status::success)
            shareInfo = returned;
        // Runs after a failed fetch too: the callback then gets the record the reply carried,
        // while the member rows still come from the record held before.
        if (callback)
            callback (returned, getMembers());
    });
}

void PermissionsManager::postShareInfo (ShareCallback callback)
{
    if (apiClient == nullptr)
        return;

    std::weak_ptr<int> token = alive;
    apiClient->shareCollection (shareInfo,
                                [this, token, callback] (CollectionInfo, ShareInfo returned, Status status)
                                {
        if (! token.expired())
            takeChangedRecord (returned, status, callback);
    });
}

void PermissionsManager::takeChangedRecord (const ShareInfo& returned, QFN::APIClient::ResponseStatus status, const ShareCallback& callback)
{
    if (status != Status::success)
        return;
    shareInfo = returned;
    // No listener is excluded, so all that watch the collection hear of the new sharing state. The
    // callback comes last and sees both record and tree updated.
    applyShareInfo (collection, shareInfo, nullptr);
    if (callback)
        callback (shareInfo, getMembers());
}

//==============================================================================
void PermissionsManager::setPermission (const juce::String& id, int level, int memberType, bool overwrite)
{
    // A record that is not shared yet, or names no owner, first gets the signed-in user at their
    // present level, so the first change to someone else does not leave them out. This has to
    // precede the edit, which may itself make the record shared.
    if (! shareInfo.isShared() || shareInfo.getOwnerId().isEmpty())
    {
        const auto self = getSelfMemberInfo();
        shareInfo.setPermission (self.id, self.level, 0);
    }

    shareInfo.setOverwrite (overwrite);
    shareInfo.setPermission (id, level, memberType);
    dumpPermissions ("|| SETPERMISSION: for: " + id + " type: " + juce::String (memberType) + " level: " + juce::String (level));
}

void PermissionsManager::updateMember (const juce::String& id, int memberType, int level, ShareCallback callback)
{
    setPermission (id, level, memberType, true);
    postShareInfo (std::move (callback));
}

void PermissionsManager::removeMember (const juce::String& id, int memberType, ShareCallback callback)
{
    // Removal is an ordinary level change to 0, posted with overwrite on.
    setPermission (id, 0, memberType, true);
    postShareInfo (std::move (callback));
}

void PermissionsManager::inviteMember (const juce::String& id, ShareCallback callback)
{
    // Type 1 puts the address in the individual lists. Overwrite is off here, unlike in
    // updateMember and removeMember.
    setPermission (id, F::Editor, 1, false);
    postShareInfo (std::move (callback));
}

void PermissionsManager::setTeamAccess (int level)
{
    const auto self = ownId();
    // The signed-in user is entered in the team lists first if they have no level there. An owner
    // never gets here, as getAccessLevel returns Owner for them whatever the member type.
    if (getAccessLevel (self, 2) == 0)
        setPermission (self, F::Owner, 2, false);
    shareInfo.setTeamAccess (level);
}

bool PermissionsManager::canTransferOwnership() const
{
    const auto self = ownId();
    // The empty check matters: with nobody signed in and no owner in the record, two empty ids
    // would compare equal.
    return self.isNotEmpty() && shareInfo.getOwnerId() == self;
}

void PermissionsManager::transferOwnership (const juce::String& newOwnerId, ShareCallback callback)
{
    if (! canTransferOwnership())
    {
        VeskLogger::getInstance().logWarning ("PermissionsManager::transferOwnership:", "only the owner can hand a collection over");
        return;
    }

    const auto self = ownId();
    // The order counts: the old owner is set to 0 in both kinds of list, then made Admin in the
    // individual ones, and only then is the new owner entered. The record is edited directly
    // because the manager's own setPermission could add the signed-in user again and would log
    // every step.
    shareInfo.setPermission (self, 0, 4);
    shareInfo.setPermission (self, F::Admin, 0);
    shareInfo.setPermission (newOwnerId, F::Owner, 4);
    shareInfo.setOverwrite (true);
    dumpPermissions ("|| TRANSFEROWNERSHIP: to: " + newOwnerId + " type: 4");

    if (apiClient == nullptr)
        return;

    std::weak_ptr<int> token = alive;
    apiClient->setCollectionOwner (shareInfo,
                                   [this, token, callback] (ShareInfo returned, Status status)
                                   {
        if (! token.expired())
            takeChangedRecord (returned, status, callback);
    });
}

//==============================================================================
int PermissionsManager::getAccessLevel (const juce::String& id, int memberType) const
{
    // Checked from the highest level down, so an id in several lists gets its strongest one: in
    // both admins and readers it yields 3, not 1. The owner check ignores the member type.
    if (id == shareInfo.getOwnerId())
        return F::Owner;
    if (shareInfo.getAdmins (memberType).contains (id))
        return F::Admin;
    if (shareInfo.getWriters (memberType).contains (id))
        return F::Editor;
    if (shareInfo.getReaders (memberType).contains (id))
        return F::Viewer;
    return F::Deny;
}

bool PermissionsManager::isMember (const juce::String& id) const { return getStringArrayProperty (shareInfo.tree, F::memberIds).contains (id); }

MemberInfo PermissionsManager::getSelfMemberInfo() const
{
    const auto user = currentUser();
    const auto team = currentTeam();
    const auto id = ownId();
    const auto desc = team.id.isNotEmpty() && team.name.isNotEmpty() ? team.name : user.displayName;
    // Someone the record does not list has no level in it, so the record's own "access" value is
    // used, or 0 when that is absent.
    const auto level = isMember (id) ? getAccessLevel (id, 1) : (int) shareInfo.tree.getProperty (F::access, 0);
    return MemberInfo (id, user.displayName, 0, level, shareInfo.getTeamAccess(), user.email, desc, 0, true);
}

PermissionsManager::MemberList PermissionsManager::getIndividualMembers() const
{
    const auto user = currentUser();
    const auto team = currentTeam();
    MemberList rows;

    for (const auto& member : shareInfo.getMemberNames())
    {
        const auto id = member.name.toString();
        // Only the user's own row carries an e-mail address; the other rows leave it empty.
        const bool self = id == user.id;
        juce::String desc;
        if (team.members.contains (member.name))
            desc = team.name;
        else if (self)
            desc = user.displayName;
        rows.add (MemberInfo (id, member.value.toString(), 1, getAccessLevel (id, 1), 0, self ? user.email : juce::String(), desc, 0, self));
    }
    return rows;
}

PermissionsManager::MemberList PermissionsManager::getTeamMembers() const
{
    const auto user = currentUser();
    const auto team = currentTeam();
    MemberList rows;

    for (const auto& member : team.members)
    {
        const auto id = member.name.toString();
        const bool self = id == user.id;
        // A teammate who is not among the record's member ids is still listed, at level 0, so the
        // page can offer to give them access.
        const auto level = isMember (id) ? getAccessLevel (id, 2) : 0;
        rows.add (MemberInfo (id, member.value.toString(), 2, level, shareInfo.getTeamAccess(), self ? user.email : juce::String(), team.name, 0, self));
    }
    return rows;
}

// The lists are joined without removing duplicates: a teammate who is also named in the record has
// a type 1 row and a type 2 row, each with the level from its own lists. The type 0 row appears
// only while the record is not shared.
PermissionsManager::MemberList PermissionsManager::getMembers() const
{
    MemberList rows;
    if (! shareInfo.isShared())
        rows.add (getSelfMemberInfo());
    rows.addArray (getIndividualMembers());
    rows.addArray (getTeamMembers());
    return rows;
}

//==============================================================================
void PermissionsManager::applyShareInfo (CollectionInfo node, const ShareInfo& share, juce::ValueTree::Listener* excluded)
{
    auto tree = node.tree;
    if (! tree.isValid())
        return;

    // The lists go in before the shared flag, so a listener that reacts to "isShared" already
    // reads the new members.
    tree.setProperty (F::readers, toVar (share.getReaders (1)), nullptr);
    tree.setProperty (F::writers, toVar (share.getWriters (1)), nullptr);
    tree.setProperty (F::admins, toVar (share.getAdmins (1)), nullptr);
    tree.setProperty (F::teamReaders, toVar (share.getReaders (2)), nullptr);
    tree.setProperty (F::teamWriters, toVar (share.getWriters (2)), nullptr);
    tree.setProperty (F::teamAdmins, toVar (share.getAdmins (2)), nullptr);
    tree.setProperty (F::teamAccess, share.getTeamAccess(), nullptr);

    const auto shared = share.isShared();
    // Must be worked out before the write below. A missing flag counts as changed, since set then
    // adds it and notifies by itself; otherwise false on a node without the flag would be
    // announced twice.
    const bool unchanged = tree.hasProperty (F::isShared) && (bool) tree.getProperty (F::isShared) == shared;
    SyncTreeEdits::set (tree, F::isShared, shared, excluded);
    // With the flag unchanged set stays silent, so the message is sent by hand to announce changes
    // in the lists alone, for example a reader added to a collection already shared.
    if (unchanged && excluded == nullptr)
        tree.sendPropertyChangeMessage (F::isShared);

    // Runs last, because the descendants copy what was just written into this node.
    if (Options::getPropagatePermissions())
        propagate (tree, excluded);
}

void PermissionsManager::dumpPermissions (const juce::String& text) const
{
    juce::String entry;
    entry << "// ========== PERMISSIONS ==========\n";
    if (text.isNotEmpty())
        entry << text << "\n";
    entry << "|| COLLECTION: " << collection.getName() << " access: " << juce::String (collection.getAccess()) << " id: " << collection.getId() << "\n";
    entry << juce::JSON::toString (shareInfo.toJson (true), true) << "\n";
    entry << "\\\\ ========== SNOISSIMREP ==========";
    VeskLogger::getInstance().logInfo ("PermissionsManager::dumpPermissions:", entry);
}
