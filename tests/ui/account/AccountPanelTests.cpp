/*
 * Checks the account icon, the popup it opens and the link opener shared by the look classes. User
 * data enters through refreshUserInfo, which sets the initials and the popup's texts and so
 * decides the popup's height and position. Button presses are simulated by calling buttonClicked
 * directly. Options and the link opener are global state, so the tests set them first or reset
 * them at the end. Tests that really open the popup need a display and a main window.
 */
#include "support/DisplayTest.h"
#include "support/TestSupport.h"
#include "ui/LookTestHelpers.h"
#include "ui/TestMainWindow.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "ui/account/AccountPanel.h"
#include "ui/look/ColourIds.h"
#include "ui/look/HelpInfoComponent.h"

#include <gtest/gtest.h>

TEST (AccountPanel, InitialsAreTheFirstLettersOfTheFirstAndLastWords)
{
    struct Case
    {
        const char* name;
        const char* initials;
    };
    // With a single word the first and last word are the same, so its letter appears twice. Middle
    // words are ignored, tabs and line breaks separate words like spaces, and a blank name gives
    // no initials.
    const Case cases[] = {
        { "mara kline", "MK" },
        { "Mara Beth Kline", "MK" },
        { "mara", "MM" },
        { "   ", "" },
        { "", "" },
        { "\tmara\n\r kline  ", "MK" },
        { "\xc3\xa9mile \xc3\xb6zil", "\xc3\x89\xc3\x96" }, // whole characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ (AccountPanel::makeInitials (juce::String::fromUTF8 (c.name)), juce::String::fromUTF8 (c.initials)) << c.name;
}

TEST (AccountPanel, TheIconIsCentredWithItsBadgeAtTheUpperRight)
{
    looktest::DefaultLookAndFeel scoped;
    AccountPanel panel;
    panel.setBounds (100, 10, 41, 40);
    // The spare width is odd, 41 - 32 = 9, and the half pixel is dropped: x = 4. The bounds are
    // relative to the panel, so its own position of 100,10 does not matter.
    EXPECT_EQ (panel.icon.getBounds(), juce::Rectangle<int> (4, 4, 32, 32));
    EXPECT_EQ (panel.icon.getBadge().getBounds(), juce::Rectangle<int> (32 - 8 - 1, 1, 8, 8));
    bool clicks = true, childClicks = true;
    panel.icon.getBadge().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    panel.setConnected (true);
    EXPECT_EQ (panel.icon.getBadge().getColourId(), (int) ColourIds::notificationAccent);
    panel.setConnected (false);
    EXPECT_EQ (panel.icon.getBadge().getColourId(), (int) ColourIds::notificationAlert);
}

TEST (AccountPanel, ThePopupOpensBelowThePanelAlignedRightAndGrowsWithTheName)
{
    looktest::DefaultLookAndFeel scoped;
    AccountPanel panel;
    panel.setBounds (700, 10, 40, 40);

    panel.refreshUserInfo ({ "Ada", "ada@example.org" });
    const auto oneLine = panel.popup.getPreferredHeight (260);
    // A fixed 205 pixels plus 24 for each line of the name, so 229 here and 253 with two lines.
    EXPECT_EQ (oneLine, 205 + 24);
    // The popup's right edge meets the panel's at 700 + 40 = 740, and its top lies 4 pixels below
    // the panel: 10 + 40 + 4 = 54.
    EXPECT_EQ (panel.getPopupBounds(), juce::Rectangle<int> (740 - 260, 54, 260, oneLine));
    EXPECT_EQ (panel.icon.getInitials(), "AA");

    panel.refreshUserInfo ({ "Augusta Ada King Countess of Lovelace and of the Royal Society", "ada@example.org" });
    EXPECT_EQ (panel.popup.getPreferredHeight (260), oneLine + 24);
    // Never more than two lines.
    panel.refreshUserInfo ({ juce::String::repeatedString ("Lovelace ", 40), "ada@example.org" });
    EXPECT_EQ (panel.popup.getPreferredHeight (260), oneLine + 24);

    // The rows, top to bottom, 20 pixels in.
    auto& p = panel.popup;
    panel.refreshUserInfo ({ "Ada", "ada@example.org" });
    // The rows are placed for the popup's current size, so it needs its preferred height before
    // the bounds are read.
    p.setSize (260, p.getPreferredHeight (260));
    EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (232, 10, 16, 16));
    EXPECT_EQ (p.nameLabel.getBounds(), juce::Rectangle<int> (20, 20, 220, 24));
    EXPECT_EQ (p.emailLabel.getBounds(), juce::Rectangle<int> (20, 54, 220, 24));
    EXPECT_EQ (p.openAccountButton.getBounds(), juce::Rectangle<int> (20, 83, 220, 24));
    EXPECT_FLOAT_EQ (p.separator.getDrawableBounds().getCentreY(), 129.0f);
    EXPECT_FLOAT_EQ (p.separator.getDrawableBounds().getX(), 20.0f);
    EXPECT_FLOAT_EQ (p.separator.getDrawableBounds().getRight(), 240.0f);
    EXPECT_EQ (p.autoLogoutCheckbox.getBounds(), juce::Rectangle<int> (20, 157, 220, 12));
    EXPECT_EQ (p.logoutButton.getBounds(), juce::Rectangle<int> (20, 185, 220, 24));
    // Just fits: 185 + 24 = 209, and 229 - 20 = 209.
    EXPECT_LE (p.logoutButton.getBottom(), p.getHeight() - 20);
}

TEST (AccountPanel, TheAutoLogoutTickFollowsTheOptionBothWays)
{
    looktest::DefaultLookAndFeel scoped;
    // Set before the popup is made, so the initial tick state does not depend on what an earlier
    // test stored.
    Options::setBool (OptionKeys::AutoLogoutOnShutdown, false);
    AccountPopup popup;
    EXPECT_FALSE (popup.autoLogoutCheckbox.getToggleState());

    // Changes the tick silently, so the handler runs once, through the explicit call that follows.
    popup.autoLogoutCheckbox.setToggleState (true, juce::dontSendNotification);
    popup.buttonClicked (&popup.autoLogoutCheckbox);
    EXPECT_TRUE (Options::getAutoLogoutOnShutdown());

    Options::setBool (OptionKeys::AutoLogoutOnShutdown, false);
    // The tick may follow the option only after messages have been handled, so the test pumps them
    // for up to 3 seconds.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return ! popup.autoLogoutCheckbox.getToggleState(); }, 3000));
}

namespace
{
struct PopupOnWindow : orvanta::test::DisplayTest
{
    // Declared before the window, so it is still alive while the window is being destroyed.
    looktest::DefaultLookAndFeel scoped;
    looktest::TestMainWindow window;
};
} // namespace

TEST_F (PopupOnWindow, LogOutAndTheAccountPageCloseThePopupAfterTheirAction)
{
    AccountPanel panel;
    // The panel needs a parent in the window before showPopup is called.
    window.addAndMakeVisible (panel);
    panel.setBounds (600, 10, 40, 40);
    int logouts = 0, pages = 0;
    panel.popup.onLogout = [&] { ++logouts; };
    panel.popup.onOpenAccount = [&] { ++pages; };

    // The casts give the list one element type; the two buttons are handled through their common
    // base.
    for (auto* button : { (juce::Button*) &panel.popup.logoutButton, (juce::Button*) &panel.popup.openAccountButton })
    {
        // Opened again in each round, because the previous button closed it.
        panel.showPopup();
        ASSERT_FALSE (panel.popup.presenter.isDismissed());
        panel.popup.buttonClicked (button);
        EXPECT_TRUE (panel.popup.presenter.isDismissed());
    }
    EXPECT_EQ (logouts, 1);
    EXPECT_EQ (pages, 1);
}

TEST (LinkOpener, TheLookKitHandsAddressesToTheSharedLauncher)
{
    // Relies on no opener being set at this point, so a test that installs one has to remove it
    // again.
    EXPECT_FALSE (HelpInfoComponent::openLink ("https://example.org/guide")); // none set: nothing opens
    juce::StringArray opened;
    HelpInfoComponent::setLinkOpener (
        [&] (const juce::String& url)
        {
        opened.add (url);
        return true;
    });
    EXPECT_TRUE (HelpInfoComponent::openLink ("https://example.org/guide"));
    // The opener outlives this test, but its lambda refers to the local list, so it must be
    // cleared before the list goes away.
    HelpInfoComponent::setLinkOpener (nullptr);
    EXPECT_EQ (opened, juce::StringArray ("https://example.org/guide"));
}

// The icon and the popup carry the account panel's help entry; the panel's
// own help info stays empty.
TEST (AccountPanel, TheIconAndThePopupCarryTheAccountPanelHelpEntry)
{
    looktest::DefaultLookAndFeel scoped;
    AccountPanel panel;
    // Icon and popup are different classes, so the list names the shared base type to hold both.
    for (SettableHelpInfoClient* client : std::initializer_list<SettableHelpInfoClient*> { &panel.icon, &panel.popup })
    {
        EXPECT_EQ (client->helpId, "09000");
        EXPECT_EQ (client->helpTitle, "Account Panel");
        EXPECT_EQ (client->helpText, "View your account information here, or log out of your account.");
    }
    EXPECT_TRUE (panel.helpId.isEmpty());
    EXPECT_TRUE (panel.helpTitle.isEmpty());
}
