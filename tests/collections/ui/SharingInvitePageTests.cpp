/*
 * Checks the sharing page and its permissions popup, first alone and then against a test service.
 * The stand-alone tests feed share records straight into the page and read back rows, labels and
 * heights. The service tests open a page on a collection id, wait for the label that marks the end
 * of the load, act on the controls and then inspect the requests that were sent. Loads and clicks
 * complete through the message queue, so a check must follow a pump or a wait.
 */
#include "collections/sync/ServiceSyncFixture.h"

#include "collections/ui/SharingInvitePage.h"
#include "collections/ui/SharingPermissionsPopup.h"
#include "collections/ui/SharingTarget.h"

namespace orvanta::test
{
namespace
{
using Member = PermissionsMemberInfo::MemberInfo;

// A click as the user makes it (buttons deliver clicks asynchronously).
void click (juce::Button& b)
{
    b.triggerClick();
    pumpPostedMessages();
}

ShareInfo shareWithId (const juce::String& id)
{
    ShareInfo share;
    share.setCollectionId (id);
    return share;
}
} // namespace

TEST (SharingInvitePage, InviteAddressesAreChecked)
{
    for (auto bad : { "", "   ", "ada", "ada@", "@example.test", "ada@example", "ada@@example.test", "ada lind@example.test", "ada@example..test" })
        EXPECT_TRUE (SharingInvitePage::inviteAddressProblem (bad).isNotEmpty()) << bad;
    // The second address has spaces around it and is still accepted, whereas a space inside an
    // address is refused above.
    for (auto good : { "ada@example.test", "  bram.oak+sfx@studio.example.org " })
        EXPECT_TRUE (SharingInvitePage::inviteAddressProblem (good).isEmpty()) << good;
}

TEST (SharingInvitePage, RowsAndHeightRule)
{
    // With a null client nothing is fetched; the test plays the part of the service by calling
    // onShareInfoReceived itself.
    SharingInvitePage page (nullptr);
    page.setSize (400, 400);
    // The first number separates individuals (1) from team members (2); the next two are the
    // member's own level and the team level. Four records with u1 repeated therefore give two
    // individual rows and one team row.
    page.onShareInfoReceived (shareWithId ("c"), { Member ("u1", "Una", 1, 2, 0, {}, {}, 0, false), Member ("u1", "Una", 1, 2, 0, {}, {}, 0, false),
                                                   Member ("u2", "Owner", 1, 4, 0, {}, {}, 0, false), Member ("t1", "Teammate", 2, 0, 2, {}, {}, 0, false) });
    ASSERT_EQ (page.getIndividualRows().size(), 2) << "a repeated member appears once";
    EXPECT_EQ (page.getIndividualRows()[0]->getRoleButton().getButtonText(), "Editor");
    EXPECT_FALSE (page.getIndividualRows()[1]->getRoleButton().isEnabled()) << "the owner's role cannot be changed";
    ASSERT_EQ (page.getTeamMemberRows().size(), 1);
    EXPECT_EQ (page.getTeamMemberRows()[0]->getRoleButton().getButtonText(), "Editor") << "level 0 with team level 2";
    EXPECT_EQ (page.getTeamDefaultButton().getButtonText(), "Deny");

    // Each visible row adds 44, so two individuals give 88 + 229 = 317. The collapsed team row
    // adds nothing.
    EXPECT_EQ (page.getPreferredHeight(), 44 * 2 + 229);
    click (page.getTeamExpandButton());
    // Expanding adds the team row and also raises the fixed part by 32: 88 + 44 + 261 = 393.
    EXPECT_EQ (page.getPreferredHeight(), 44 * 2 + 44 * 1 + 261);

    // A share record without a collection id means the user may not manage the collection. An
    // empty member list alone does not, as the next call with an id shows.
    page.onShareInfoReceived (ShareInfo(), {});
    EXPECT_EQ (page.getIndividualsLabel().getText(), "User does not have permission to manage this collection.");
    EXPECT_FALSE (page.getInviteButton().isVisible());
    EXPECT_EQ (page.getPreferredHeight(), 146);
    page.onShareInfoReceived (shareWithId ("c"), {});
    EXPECT_EQ (page.getIndividualsLabel().getText(), "Individuals with access:");
    EXPECT_TRUE (page.getInviteButton().isVisible());
}

TEST (SharingPermissionsPopup, TwoFacesAndTheirCallbacks)
{
    SharingPermissionsPopup popup;
    int chosen = -1, removed = 0, transferred = 0;
    popup.onAccessChosen = [&] (CollectionInfoFields::AccessPermission l) { chosen = (int) l; };
    popup.onRemoveAccess = [&] { ++removed; };
    popup.onTransferOwnership = [&] { ++transferred; };
    popup.setSize (222, 308);
    popup.resized();
    click (popup.getBox (3));
    EXPECT_EQ (chosen, 3);
    click (popup.getTransferButton());
    EXPECT_TRUE (popup.getConfirmPanel().isVisible());
    // The confirm panel adds 101 to the height of 308, and cancelling takes it away again.
    EXPECT_EQ (popup.getHeight(), 409);
    click (popup.getCancelTransferButton());
    EXPECT_EQ (popup.getHeight(), 308);
    click (popup.getTransferButton());
    // Only the confirm button fires the callback. The transfer button has been clicked twice by
    // now, yet the count ends at 1.
    click (popup.getConfirmTransferButton());
    EXPECT_EQ (transferred, 1);
    click (popup.getRemoveButton());
    EXPECT_EQ (removed, 1);
}

class SharingPageWithService : public ServiceSyncTest
{
protected:
    // The load started by setCollection finishes later, so a caller must wait for the label text
    // before it touches rows or the invite button.
    void openPage (const juce::String& collectionId)
    {
        CollectionInfo c;
        c.setUserLibId (collectionId);
        page = std::make_unique<SharingInvitePage> (client.get());
        page->setSize (400, 500);
        page->setCollection (c);
    }
    std::unique_ptr<SharingInvitePage> page;
};

TEST_F (SharingPageWithService, ShowsTheShareRecordAndInvitesAnEditor)
{
    openPage ("col-ada-favourites");
    ASSERT_TRUE (pumpUntil ([&] { return page->getIndividualsLabel().getText() == "Individuals with access:"; }, 10000));
    EXPECT_FALSE (page->getIndividualRows().isEmpty());

    // Marks the current end of the request log. Passing it to requests() leaves out the fetch made
    // while the page was loading.
    const auto start = requestCount();
    page->getEmailEditor().setText ("new.person@example.test");
    page->getInviteButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return requests ("/v1/collection/share", start).size() >= 2; }, 10000)) << "the POST, then the fetch again";
    const auto sent = requests ("/v1/collection/share", start);
    EXPECT_EQ (sent[0]["method"].toString(), "POST");
    // getArray returns null when the value is not an array, so that is tested before the call to
    // contains.
    EXPECT_TRUE (sent[0]["body"]["writers"].getArray() != nullptr && sent[0]["body"]["writers"].getArray()->contains ("new.person@example.test"));
    // An invitation adds to the member lists, so overwrite is false; the role change in a later
    // test sends true.
    EXPECT_FALSE ((bool) sent[0]["body"]["overwrite"]);
    EXPECT_EQ (page->getEmailEditor().getText(), "new.person@example.test") << "the field keeps the address";
}

// The service takes any text as a member id: an empty or malformed address
// must not reach it.
TEST_F (SharingPageWithService, EmptyAndMalformedAddressesAreRefusedWithAMessage)
{
    openPage ("col-ada-favourites");
    ASSERT_TRUE (pumpUntil ([&] { return page->getIndividualsLabel().getText() == "Individuals with access:"; }, 10000));
    const auto start = requestCount();
    for (auto typed : { "", "not an address" })
    {
        page->getEmailEditor().setText (typed);
        click (page->getInviteButton());
        EXPECT_TRUE (page->getInviteMessage().isVisible()) << typed;
        EXPECT_TRUE (page->getInviteMessage().getText().isNotEmpty());
    }
    // Gives anything still queued by the clicks a chance to run before the log is checked for
    // requests.
    pumpPostedMessages();
    EXPECT_TRUE (requests ("/v1/collection/share", start).isEmpty());
}

TEST_F (SharingPageWithService, ARoleChangeOverwritesAndATransferSendsTheNewOwner)
{
    openPage ("col-ada-favourites");
    ASSERT_TRUE (pumpUntil ([&] { return page->getIndividualsLabel().getText() == "Individuals with access:"; }, 10000));
    SharingTarget* other = nullptr;
    // Skips the user's own row and the owner's (level 4), whose role button is disabled. There is
    // no break, so the last matching row is used.
    for (auto* row : page->getIndividualRows())
        if (! row->getMember().isCurrentUser && row->getLevel() != 4)
            other = row;
    if (other == nullptr)
    {
        // Give the collection a member to work on.
        page->getEmailEditor().setText ("member@example.test");
        click (page->getInviteButton());
        // The lambda both waits for the row and stores it. It reads the row list afresh on every
        // poll, because the new member appears only after the page has fetched again.
        ASSERT_TRUE (pumpUntil (
            [&]
            {
            for (auto* row : page->getIndividualRows())
                if (row->getMember().id == "member@example.test")
                    return (other = row) != nullptr;
            return false;
            },
            10000));
    }
    // Copied before the role change, since the fetch that follows can replace the rows; from there
    // on the checks need the id and not the row.
    const auto memberId = other->getMember().id;

    auto start = requestCount();
    // The click ties the popup to this member. The choice is then made by calling the popup's
    // callback directly, without clicking a box.
    click (other->getRoleButton());
    page->getRolePopup().onAccessChosen (CollectionInfoFields::Viewer);
    ASSERT_TRUE (pumpUntil ([&] { return ! requests ("/v1/collection/share", start).isEmpty(); }, 10000));
    const auto change = requests ("/v1/collection/share", start)[0];
    EXPECT_TRUE ((bool) change["body"]["overwrite"]);
    EXPECT_TRUE (change["body"]["readers"].getArray() != nullptr && change["body"]["readers"].getArray()->contains (memberId));

    // Lets the fetch after the role change arrive before the transfer starts. The result is
    // ignored because this is only a settling step.
    pumpUntil ([&] { return requests ("/v1/collection/share", start).size() >= 2; }, 10000);
    start = requestCount();
    // The role button is not clicked again: the popup still refers to the same member, which the
    // Owner field below confirms.
    page->getRolePopup().onTransferOwnership();
    ASSERT_TRUE (pumpUntil ([&] { return ! requests ("/v1/collection/highlander", start).isEmpty(); }, 10000));
    const auto transfer = requests ("/v1/collection/highlander", start)[0];
    EXPECT_EQ (transfer["body"]["CollectionId"].toString(), "col-ada-favourites");
    EXPECT_EQ (transfer["body"]["Owner"].toString(), memberId);
}

TEST_F (SharingPageWithService, ACollectionTheUserMayNotManage)
{
    // An id unknown to the service must end in the same state as an empty share record: the
    // refusal text and no invite button.
    openPage ("col-does-not-exist");
    ASSERT_TRUE (pumpUntil ([&] { return page->getIndividualsLabel().getText() == "User does not have permission to manage this collection."; }, 10000));
    EXPECT_FALSE (page->getInviteButton().isVisible());
}
} // namespace orvanta::test
