#pragma once

#include "core/OptionListener.h"
#include "ui/look/CallToActionButton.h"
#include "ui/look/Checkbox.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/MultilineLabel.h"
#include "ui/look/PseudoModalPresenter.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The signed-in user as the account panel shows it.
struct AccountPanelUser
{
    juce::String displayName, email;
};

// The connection dot at the upper right of the account icon.
class AccountNotification : public juce::Component
{
public:
    AccountNotification();
    void setConnected (bool isConnected);
    bool isConnected() const { return connected; }
    // The dot's colour id: connected or not.
    int getColourId() const;
    void paint (juce::Graphics& g) override;

private:
    bool connected = false;
};

// The round button with the user's initials.
class AccountIcon : public juce::Component, public SettableHelpInfoClient
{
public:
    AccountIcon();

    std::function<void (const juce::MouseEvent&)> onClick = [] (const juce::MouseEvent&) {};

    void setInitials (const juce::String& newInitials);
    const juce::String& getInitials() const { return initials; }
    AccountNotification& getBadge() { return badge; }

    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::String initials;
    AccountNotification badge;
};

// The popup: name, e-mail, the account page, auto-logout and "Log out".
class AccountPopup : public juce::Component, public juce::Button::Listener, public SettableHelpInfoClient, public OptionListener
{
public:
    AccountPopup();
    ~AccountPopup() override;

    // Opens the user's account page; signs out. The owner fills them.
    std::function<void()> onOpenAccount = [] {};
    std::function<void()> onLogout = [] {};

    void refresh (const AccountPanelUser& user);
    int getPreferredHeight (int width) const;
    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;
    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    ColouredButton closeButton;
    MultilineLabel nameLabel;
    ColouredLabel emailLabel;
    StandardControls::CallToActionButton openAccountButton;
    juce::DrawablePath separator;
    Checkbox autoLogoutCheckbox;
    ColouredButton logoutButton;
    PseudoModalPresenter presenter;

private:
    int nameLines (int width) const;
};

// The account panel of the main window: the icon and its popup.
class AccountPanel : public juce::Component, public SettableHelpInfoClient
{
public:
    AccountPanel();

    // The first letters of the first and last words, upper-cased (a single
    // word gives its first letter twice); empty without a word.
    static juce::String makeInitials (const juce::String& displayName);

    void refreshUserInfo (const AccountPanelUser& user);
    void setConnected (bool isConnected);
    // Where the popup opens, in the parent's coordinates.
    juce::Rectangle<int> getPopupBounds() const;
    void showPopup();

    void resized() override;

    AccountIcon icon;
    AccountPopup popup;

    static constexpr int popupWidth = 260;
};
