/*
 * Builds and runs the page for sharing one collection with a team and with individuals.
 * setCollection() creates a PermissionsManager for the collection and fetches its share record,
 * and onShareInfoReceived() turns the answer into rows. A click on a row or on the team default
 * button loads its own callbacks into the one shared rolePopup, and the choice made there goes to
 * the manager together with reply(), which leads back to refresh(). The visibility of teamSection
 * and teamMembersBox doubles as layout state: resized() and getPreferredHeight() both read it, so
 * their numbers must be changed together.
 */
#include "collections/ui/SharingInvitePage.h"

#include "cloud/account/VeskAuth.h"
#include "collections/ui/CollectionTreeItem.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "ui/look/Fonts.h"

namespace
{
constexpr int allStates = 6;

// The member info for the row that stands for the whole team. The values are positional, so they
// must follow the order in which MemberInfo declares its fields. Without a VeskAuth instance the
// row is built from a default TeamInfo.
PermissionsMemberInfo::MemberInfo teamMember()
{
    VeskAuth::TeamInfo team;
    if (auto* auth = VeskAuth::getInstance())
        team = auth->getTeam();
    return { team.id, team.name, 3, 0, 0, {}, {}, 0, false };
}
} // namespace

SharingInvitePage::SharingInvitePage (QfnApiClient* client)
    : apiClient (client)
{
    emailEditor.setTextToShowWhenEmpty ("Invite by email", findColour (0x2000006));
    emailEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.1f));
    emailEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha (0.35f));
    emailEditor.setIndents (10, 8);

    inviteButton.setCornerRadius (0, 0);
    inviteButton.setClickingTogglesState (false);
    inviteButton.setToggleState (true, juce::dontSendNotification);
    inviteButton.setButtonType ("MessageDialog");
    inviteButton.addListener (this);

    memberViewport.setScrollBarsShown (true, false, false, false);
    // The false keeps ownership here: memberList is a member of the page, so the viewport must not
    // delete it.
    memberViewport.setViewedComponent (&memberList, false);

    if (auto* fonts = Fonts::getInstance())
        for (auto* l : { &teamTitle, &individualsLabel })
            l->setFont (fonts->getBaseFontWithStyle ("Regular", 0).withHeight (14.0f));
    teamCountLabel.setFont (juce::Font (14.0f));
    inviteMessage.setFont (juce::Font (12.0f));

    teamExpandButton.setIcons ("icons/Small_Arrow_Down_Icon.svg", "icons/Small_Arrow_Right_Icon.svg", {});
    teamExpandButton.setContentColourId (0x2000006, allStates);
    teamExpandButton.setBackgroundColourId (0x2000042, allStates);
    teamExpandButton.setIconHeight (12, allStates);
    teamExpandButton.setClickingTogglesState (true);
    teamExpandButton.addListener (this);

    // Built once, here. A refresh rebuilds the member rows but leaves this one as it is.
    teamRow = std::make_unique<SharingTarget> (teamMember());
    teamDefaultButton.addListener (this);
    // An attached label follows its button and joins the button's parent by itself, which is why
    // it is neither added nor given bounds anywhere else.
    teamDefaultLabel.attachToComponent (&teamDefaultButton, true);
    propagateToggle.setToggleState (Options::getPropagatePermissions(), juce::dontSendNotification);
    propagateToggle.addListener (this);
    teamSeparator.setBackgroundColour (juce::Colours::white.withAlpha (0.1f));

    addAndMakeVisible (emailEditor);
    addAndMakeVisible (inviteButton);
    addChildComponent (inviteMessage);
    addAndMakeVisible (memberViewport);
    addAndMakeVisible (propagateToggle);
    memberList.addAndMakeVisible (teamSection);
    memberList.addAndMakeVisible (teamTitle);
    memberList.addAndMakeVisible (teamSeparator);
    memberList.addAndMakeVisible (individualsLabel);
    teamSection.addAndMakeVisible (teamExpandButton);
    teamSection.addAndMakeVisible (*teamRow);
    teamSection.addChildComponent (teamMembersBox);
    teamMembersBox.addAndMakeVisible (teamCountLabel);
    teamMembersBox.addAndMakeVisible (teamDefaultButton);
}

SharingInvitePage::~SharingInvitePage() { *alive = false; }

void SharingInvitePage::setCollection (CollectionTreeItem& item) { setCollection (item.getCollectionInfo()); }

void SharingInvitePage::setCollection (CollectionInfo c)
{
    collection = c;
    // The manager is tied to one collection, so a new collection needs a new one. Until this first
    // runs, permissions is null, and the click handlers check for that.
    permissions = std::make_unique<PermissionsManager> (collection, apiClient);
    refresh();
}

// Makes the callback passed along with each change. It ignores the data it receives and fetches
// again instead. callAsync moves the work to the message thread and out of the current call stack,
// so the rows are not rebuilt inside the click that caused the change. The page may be closed
// before the message arrives, hence the SafePointer test inside the inner lambda.
PermissionsManager::ShareCallback SharingInvitePage::reply()
{
    juce::Component::SafePointer<SharingInvitePage> safe (this);
    return [safe] (ShareInfo, PermissionsManager::MemberList)
    {
        juce::MessageManager::callAsync (
            [safe]
            {
            if (safe != nullptr)
                safe->refresh();
        });
        };
}

void SharingInvitePage::refresh()
{
    if (permissions == nullptr)
        return;
    juce::Component::SafePointer<SharingInvitePage> safe (this);
    permissions->fetchShareInfo (collection,
                                 [safe] (ShareInfo share, PermissionsManager::MemberList members)
                                 {
        if (safe != nullptr)
            safe->onShareInfoReceived (share, members);
    });
}

// The height at which the member list fits without scrolling: the list height from resized() plus
// 90 for the 60 above the viewport and the 30 below it. With two individuals and three team
// members expanded, the list is 88 + 56 + 247 = 391 high, and this returns 88 + 132 + 261 = 481.
int SharingInvitePage::getPreferredHeight() const
{
    const auto n = individualRows.size(), t = teamMemberRows.size();
    if (! teamSection.isVisible())
        return 44 * n + 146;
    if (! teamMembersBox.isVisible())
        return 44 * n + 229;
    return 44 * n + 44 * t + 261;
}

juce::String SharingInvitePage::inviteAddressProblem (const juce::String& typed)
{
    const auto address = typed.trim();
    if (address.isEmpty())
        return "Enter the e-mail address of the person to invite.";

    const auto at = address.indexOfChar ('@');
    const auto local = address.substring (0, at), domain = address.substring (at + 1);
    const auto wellFormed = at > 0 && ! domain.containsChar ('@') && ! address.containsAnyOf (" \t\r\n,;<>()[]\\\"") && domain.containsChar ('.')
                            && ! domain.startsWithChar ('.') && ! domain.endsWithChar ('.') && ! domain.contains ("..") && local.isNotEmpty();
    return wellFormed ? juce::String() : "\"" + address + "\" is not an e-mail address.";
}

void SharingInvitePage::onShareInfoReceived (const ShareInfo& share, const PermissionsManager::MemberList& members)
{
    // Clearing deletes the row components, which also removes them from their parents. No pointer
    // to a row may be kept across a refresh.
    teamMemberRows.clear();
    individualRows.clear();

    // A record without a collection id is treated as no right to manage: the controls are hidden
    // and no member rows are added.
    if (share.getCollectionId().isEmpty())
    {
        setCanManage (false);
    }
    else
    {
        setCanManage (true);
        setTeamDefaultLevel (share.getTeamAccess());
        for (const auto& member : members)
        {
            member.printUser();
            if (member.type == 2)
                addTeamMemberRow (member);
            else
                addIndividualRow (member);
        }
    }
    resized();
}

// Hiding teamSection also drops the team block from both height calculations, so a resized() must
// follow, as it does in onShareInfoReceived().
void SharingInvitePage::setCanManage (bool can)
{
    individualsLabel.setText (can ? "Individuals with access:" : "User does not have permission to manage this collection.", juce::dontSendNotification);
    for (juce::Component* c : { (juce::Component*) &inviteButton, (juce::Component*) &emailEditor, (juce::Component*) &propagateToggle,
                                (juce::Component*) &teamSection, (juce::Component*) &teamTitle })
        c->setVisible (can);
    if (! can)
        inviteMessage.setVisible (false);
}

// Tells whether an equal entry already has a row. The level compared is the one the member arrived
// with, not the one set on the row, so the same person listed with levels 1 and 2 gets two rows. A
// row whose type is 0 matches any type.
bool SharingInvitePage::hasRow (const juce::OwnedArray<SharingTarget>& rows, const PermissionsMemberInfo::MemberInfo& member)
{
    for (auto* row : rows)
    {
        const auto& m = row->getMember();
        if (m.id == member.id && m.name == member.name && m.email == member.email && m.level == member.level && (m.type == 0 || m.type == member.type))
            return true;
    }
    return false;
}

void SharingInvitePage::addIndividualRow (const PermissionsMemberInfo::MemberInfo& member)
{
    if (hasRow (individualRows, member))
        return;
    auto* row = individualRows.add (new SharingTarget (member));
    row->setLevel (member.level);
    row->onClick = [this, member] { openMemberPopup (member); };
    memberList.addAndMakeVisible (row);
}

void SharingInvitePage::addTeamMemberRow (const PermissionsMemberInfo::MemberInfo& member)
{
    if (hasRow (teamMemberRows, member))
        return;
    auto* row = teamMemberRows.add (new SharingTarget (member));
    // A member with no level of their own shows the access they have through the team: level 0
    // with teamAccess 2 reads "Editor", while level 1 with teamAccess 2 stays "Viewer".
    row->setLevel (member.level == 0 && member.teamAccess > 0 ? member.teamAccess : member.level);
    row->onClick = [this, member] { openMemberPopup (member); };
    teamMembersBox.addAndMakeVisible (row);
    teamCountLabel.setText (juce::String (teamMemberRows.size()) + " People", juce::dontSendNotification);
}

void SharingInvitePage::setTeamDefaultLevel (int level)
{
    teamDefaultLevel = level;
    teamDefaultButton.setButtonText (SharingTarget::levelText (level, "Deny"));
}

// Points the shared popup at one member. The member is taken and captured by value because the row
// it came from can be deleted by a refresh while the popup is still open. The manager is looked up
// when a choice is made, not when the popup opens.
void SharingInvitePage::openMemberPopup (PermissionsMemberInfo::MemberInfo member)
{
    rolePopup.onTransferOwnership = [this, member]
    {
        if (permissions != nullptr)
            permissions->transferOwnership (member.id, reply());
    };
    rolePopup.onRemoveAccess = [this, member]
    {
        if (permissions != nullptr)
            permissions->removeMember (member.id, member.type, reply());
    };
    rolePopup.onAccessChosen = [this, member] (CollectionInfoFields::AccessPermission level)
    {
        if (permissions != nullptr)
            permissions->updateMember (member.id, member.type, (int) level, reply());
    };
    rolePopup.show (member.level, false);
}

void SharingInvitePage::buttonClicked (juce::Button* b)
{
    if (b == &inviteButton)
    {
        const auto typed = emailEditor.getText();
        const auto problem = inviteAddressProblem (typed);
        inviteMessage.setText (problem, juce::dontSendNotification);
        inviteMessage.setVisible (problem.isNotEmpty());
        // The check trims its own copy, so the text has to be trimmed again here for the address
        // sent to be the one that was checked.
        if (problem.isEmpty() && permissions != nullptr)
            permissions->inviteMember (typed.trim(), reply());
        resized();
    }
    else if (b == &teamExpandButton)
    {
        // Must come before the broadcast and the layout, since both heights depend on whether this
        // box is visible.
        teamMembersBox.setVisible (teamExpandButton.getToggleState());
        heightBroadcaster.sendChangeMessage();
        resized();
    }
    else if (b == &teamDefaultButton)
    {
        // All three callbacks are replaced, or a choice made for the team default would still act
        // on the member whose popup was opened last.
        rolePopup.onTransferOwnership = [] {};
        rolePopup.onRemoveAccess = [this]
        {
            if (permissions != nullptr)
            {
                // Unlike a member change, this takes two steps: the level is set in the manager
                // first, then the record is posted. Level 0 is the one the button shows as "Deny".
                permissions->setTeamAccess (0);
                permissions->postShareInfo (reply());
            }
        };
        rolePopup.onAccessChosen = [this] (CollectionInfoFields::AccessPermission level)
        {
            if (permissions != nullptr)
            {
                permissions->setTeamAccess ((int) level);
                permissions->postShareInfo (reply());
            }
        };
        rolePopup.show (permissions != nullptr ? permissions->getShareInfo().getTeamAccess() : 0, true);
    }
    else if (b == &propagateToggle)
    {
        // Stores the choice as a general option, not per collection, and sends no request.
        Options::setBool (OptionKeys::PropagatePermissions, propagateToggle.getToggleState());
    }
}

// The popup is not added as a child of the page, so it does not inherit the page's look and has to
// be given it. The comparison avoids setting the same look again.
void SharingInvitePage::lookAndFeelChanged()
{
    if (&rolePopup.getLookAndFeel() != &getLookAndFeel())
        rolePopup.setLookAndFeel (&getLookAndFeel());
}

void SharingInvitePage::resized()
{
    const auto W = getWidth(), H = getHeight();
    inviteButton.setBounds (juce::jmax (0, W - 60), 12, juce::jmin (W, 60), 32);
    // Runs 4 pixels under the invite button: at width 300 the button starts at 240 and the field
    // ends at 244.
    emailEditor.setBounds (0, 12, juce::jmax (0, W - 60 + 4), 32);
    // Fills the gap between the field, which ends at 44, and the viewport, which starts at 60, so
    // showing a message moves nothing else.
    inviteMessage.setBounds (0, 44, W, 16);
    propagateToggle.setBounds (0, juce::jmax (0, H - 18), W, juce::jmin (H, 18));
    memberViewport.setBounds (0, 60, W, juce::jmax (0, H - 18 - 12 - 60));

    const auto n = individualRows.size(), t = teamMemberRows.size();
    const auto teamShown = teamSection.isVisible();
    const auto expanded = teamMembersBox.isVisible();
    const auto teamHeight = teamShown ? (expanded ? 44 * t + 115 : 83) : 0;
    const auto L = W;
    memberList.setSize (W, 44 * n + 56 + teamHeight);

    auto y = 0;
    if (teamShown)
    {
        teamSection.setBounds (0, 0, L, teamHeight);
        teamTitle.setBounds (0, 0, L, 18);
        teamExpandButton.setBounds (0, 40, 8, 8);
        teamRow->setBounds (16, 30, juce::jmax (0, L - 40), 28);
        if (expanded)
        {
            // The 32 extra pixels come from the row positions: rows start at 48, step by 44 and
            // are 28 high. With two members they start at 48 and 92, and the last ends at 120,
            // which is 44 * 2 + 32.
            teamMembersBox.setBounds (0, 58, L, 44 * t + 32);
            teamDefaultButton.setBounds (juce::jmax (0, L - 54), 18, juce::jmin (L, 54), 12);
            teamCountLabel.setBounds (16, 18, juce::jmax (0, teamDefaultButton.getX() - 16), 12);
            auto rowY = 48;
            for (auto* row : teamMemberRows)
            {
                row->setBounds (16, rowY, juce::jmax (0, L - 16), 28);
                rowY += 44;
            }
        }
        teamSeparator.setBounds (0, teamHeight + 24, L, 1);
        y = teamHeight + 16;
    }
    else
    {
        y = 16;
    }
    individualsLabel.setBounds (0, y, L, 18);
    auto rowY = y + 18 + 12;
    for (auto* row : individualRows)
    {
        row->setBounds (16, rowY, juce::jmax (0, L - 16), 28);
        rowY += 44;
    }
}
