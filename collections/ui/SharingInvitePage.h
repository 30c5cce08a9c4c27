#pragma once

#include "collections/sync/PermissionsManager.h"
#include "collections/ui/SharingPermissionsPopup.h"
#include "collections/ui/SharingTarget.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/PopoutButton.h"
#include "ui/look/RectangleContainer.h"

#include <memory>

class CollectionTreeItem;
class QfnApiClient;

// The content of the sharing dialog of one cloud collection: who has access,
// inviting by e-mail, role changes, the team default and whether changes
// reach the child collections. Every change goes through the collection's
// PermissionsManager; after each reply the page fetches the share record
// again and rebuilds its rows from it.
class SharingInvitePage : public juce::Component, public juce::Button::Listener
{
public:
    explicit SharingInvitePage (QfnApiClient* apiClient);
    ~SharingInvitePage() override;

    juce::ChangeBroadcaster heightBroadcaster;

    void setCollection (CollectionTreeItem& item);
    void setCollection (CollectionInfo collection);
    void refresh();
    int getPreferredHeight() const;

    // The rows of a share record (the reply of a fetch).
    void onShareInfoReceived (const ShareInfo& share, const PermissionsManager::MemberList& members);

    // Why an address typed into the invite field cannot be sent, or empty
    // when it can: the service takes any text as a member id.
    static juce::String inviteAddressProblem (const juce::String& address);

    ColouredButton& getInviteButton() { return inviteButton; }
    juce::TextEditor& getEmailEditor() { return emailEditor; }
    juce::Label& getIndividualsLabel() { return individualsLabel; }
    juce::Label& getInviteMessage() { return inviteMessage; }
    ColouredButton& getTeamExpandButton() { return teamExpandButton; }
    PopoutButton& getTeamDefaultButton() { return teamDefaultButton; }
    juce::ToggleButton& getPropagateToggle() { return propagateToggle; }
    SharingPermissionsPopup& getRolePopup() { return rolePopup; }
    const juce::OwnedArray<SharingTarget>& getIndividualRows() const { return individualRows; }
    const juce::OwnedArray<SharingTarget>& getTeamMemberRows() const { return teamMemberRows; }
    juce::Component& getTeamSection() { return teamSection; }
    PermissionsManager* getPermissions() const { return permissions.get(); }

    void buttonClicked (juce::Button*) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void setCanManage (bool can);
    void addIndividualRow (const PermissionsMemberInfo::MemberInfo& member);
    void addTeamMemberRow (const PermissionsMemberInfo::MemberInfo& member);
    static bool hasRow (const juce::OwnedArray<SharingTarget>& rows, const PermissionsMemberInfo::MemberInfo& member);
    void setTeamDefaultLevel (int level);
    void openMemberPopup (PermissionsMemberInfo::MemberInfo member);
    PermissionsManager::ShareCallback reply();

    QfnApiClient* apiClient = nullptr;
    ColouredButton inviteButton { "INVITE" };
    juce::TextEditor emailEditor;
    ColouredLabel inviteMessage { {}, 0x2000006 };
    juce::Viewport memberViewport;
    juce::Component memberList;
    ColouredLabel teamTitle { "Share with Team", 0x2000006 };
    ColouredLabel individualsLabel { "Individuals with access", 0x2000006 };
    juce::Component teamSection;
    ColouredButton teamExpandButton { "teamExpand" };
    std::unique_ptr<SharingTarget> teamRow;
    juce::Component teamMembersBox;
    ColouredLabel teamCountLabel { {}, 0x2000006 };
    PopoutButton teamDefaultButton { "Team Default" };
    ColouredLabel teamDefaultLabel { "Team Default:", 0x2000006 };
    juce::ToggleButton propagateToggle { "Apply (merge) permissions to all child collections." };
    SharingPermissionsPopup rolePopup;
    RectangleContainer teamSeparator;
    juce::OwnedArray<SharingTarget> teamMemberRows, individualRows;
    CollectionInfo collection { juce::ValueTree() };
    int teamDefaultLevel = 0;
    std::unique_ptr<PermissionsManager> permissions;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (SharingInvitePage)
};
