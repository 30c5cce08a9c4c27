/*
 * Checks that CloudShellServices reflects the sign-in state held in the VeskAuth singleton. One
 * test sets a user and several statuses there and reads them back through the database account and
 * the shell services. The other records which statuses reach sign-in listeners that remove
 * themselves during a call. VeskAuth is shared by the whole process, so both tests save its state
 * first and put it back at the end.
 */
#include "support/TestSupport.h"

#include "app/CloudShellServices.h"
#include "cloud/account/VeskAuth.h"

#include <gtest/gtest.h>

TEST (CloudShellServices, TheSignInStateIsTheDatabasesAccount)
{
    auto* auth = VeskAuth::getInstance();
    const auto status = auth->getStatus();
    const auto user = auth->getUser();

    CloudShellServices services;
    const auto account = services.getDatabaseAccount();
    ASSERT_NE (account, nullptr);

    VeskAuth::UserInfo signedInUser;
    signedInUser.id = "user-42";
    auth->setUser (signedInUser);
    struct Case
    {
        int status;
        bool signedIn;
    };
    // Signed in offline still counts as signed in; an attempt under way does not.
    for (const auto c : { Case { VeskAuth::signedIn, true }, Case { VeskAuth::signedInOffline, true }, Case { VeskAuth::inProgress, false },
                          Case { VeskAuth::failed, false } })
    {
        auth->setStatus (c.status);
        // The account was fetched before the loop, so it has to read each status live.
        EXPECT_EQ (account->getAuthStatus(), c.status);
        EXPECT_EQ (account->isSignedIn(), c.signedIn) << c.status;
        EXPECT_EQ (services.getSignInStatus(), c.status);
    }
    EXPECT_EQ (account->getUserId(), "user-42");

    auth->setUser (user);
    auth->setStatus (status);
}

TEST (CloudShellServices, SignInListenersHearEveryStatusAndMayLeaveWhenTold)
{
    auto* auth = VeskAuth::getInstance();
    const auto status = auth->getStatus();
    CloudShellServices services;

    struct Leaving : ShellServices::SignInListener
    {
        explicit Leaving (ShellServices& s)
            : owner (s)
        {
        }
        void signInStatusChanged (int newStatus) override
        {
            seen.add (newStatus);
            // Leaving here changes the listener list in the middle of a notification; second must
            // still hear the same status.
            if (newStatus == ShellServices::signedIn)
                owner.removeSignInListener (this);
        }
        ShellServices& owner;
        juce::Array<int> seen;
    } first (services), second (services);
    services.addSignInListener (&first);
    services.addSignInListener (&second);

    for (auto s : { (int) VeskAuth::inProgress, (int) VeskAuth::signedIn, (int) VeskAuth::failed })
    {
        auth->setStatus (s);
        auth->notifyListeners (false);
    }
    // Both left on signedIn (4), so the failed status sent afterwards is missing.
    EXPECT_EQ (first.seen, juce::Array<int> ({ 2, 4 }));
    EXPECT_EQ (second.seen, juce::Array<int> ({ 2, 4 }));
    auth->setStatus (status);
}
