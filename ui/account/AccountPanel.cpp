/*
 * Shows the signed-in user as a round icon with initials and a connection dot, and opens a popup
 * with the account actions when the icon is clicked. One user record feeds both the icon and the
 * popup through refreshUserInfo. The auto-logout setting runs both ways: the tick box writes it to
 * Options, and a change made elsewhere comes back through optionChanged. The popup's height
 * depends on how many lines the name wraps to, so the row sizes in its resized and the constant in
 * getPreferredHeight have to change together.
 */
#include "ui/account/AccountPanel.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"
#include "ui/look/MessageDialogLookAndFeelMethods.h"

#include <locale>
#include <stdexcept>

namespace
{
// The help entry of the icon and the popup. Named apart from the helpId
// member that the panel inherits, which would hide it inside the class.
constexpr auto accountHelpId = "09000";

// Without a Fonts instance the text still gets a JUCE default font of the same height.
juce::Font regularFont (float height)
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getRegularTypeface().withHeight (height);
    return juce::Font (height);
}

juce::Font lightFont (float height)
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getLightTypeface().withHeight (height);
    return juce::Font (height);
}
} // namespace

//==============================================================================
AccountNotification::AccountNotification() { setInterceptsMouseClicks (false, false); }

// The colour is chosen while painting, so a change of state needs a repaint to show.
void AccountNotification::setConnected (bool isConnected)
{
    connected = isConnected;
    repaint();
}

int AccountNotification::getColourId() const { return connected ? ColourIds::notificationAccent : ColourIds::notificationAlert; }

void AccountNotification::paint (juce::Graphics& g)
{
    g.setColour (findColour (getColourId()));
    // A corner radius of half the width turns the square that AccountIcon assigns into a disc.
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getWidth() / 2.0f);
}

//==============================================================================
AccountIcon::AccountIcon()
{
    badge.setVisible (true);
    addAndMakeVisible (badge);
}

void AccountIcon::setInitials (const juce::String& newInitials)
{
    initials = newInitials;
    repaint();
}

// The badge lets clicks through, so a release on the dot arrives here too. The test allows an
// owner to clear onClick.
void AccountIcon::mouseUp (const juce::MouseEvent& e)
{
    if (onClick)
        onClick (e);
}

void AccountIcon::resized()
{
    // A quarter of the icon's width, rounded down: a 32-pixel icon gets an 8-pixel dot at x 23,
    // one pixel in from the top and right edges.
    const auto s = (int) (getWidth() * 0.25);
    badge.setBounds (getWidth() - s - 1, 1, s, s);
}

void AccountIcon::paint (juce::Graphics& g)
{
    // The cast selects the 0 to 255 overload of withAlpha; 26 is about a tenth opaque.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() / 2.0f);
    if (initials.isNotEmpty())
    {
        g.setColour (findColour (ColourIds::textB));
        g.setFont (regularFont (16.0f));
        g.drawText (initials, getLocalBounds(), juce::Justification::centred, true);
    }
}

//==============================================================================
AccountPopup::AccountPopup()
    : emailLabel ({}, ColourIds::secondaryText)
    , openAccountButton (0, 1, "OPEN MY ACCOUNT", "icons/External_Link_Icon.svg")
    , autoLogoutCheckbox ("Auto-logout on shutdown")
{
    closeButton.setIcon ("icons/Window_Close_Icon.svg", true);
    closeButton.getProperties().set ("iconHeight", 16);

    nameLabel.setFont (regularFont (20.0f));
    nameLabel.setOverrideColour (ColourIds::textA);
    nameLabel.setMaxLines (2);

    emailLabel.setFont (lightFont (13.0f));
    emailLabel.setBorderSize ({});
    emailLabel.setMinimumHorizontalScale (1.0f);

    separator.setFill (juce::Colours::transparentBlack);
    separator.setStrokeFill (juce::Colour (0xff555555));
    separator.setStrokeThickness (1.0f);

    // The colour is looked up once, here, and stored as a fixed value in the tick box.
    autoLogoutCheckbox.setColour (ColourIds::checkboxUnticked, findColour (ColourIds::secondaryText));

    logoutButton.setIcon ("icons/Logout_Icon.svg", false);
    logoutButton.setIconHeight (12, ColouredButton::All);
    logoutButton.setButtonText ("Log out");
    logoutButton.setJustification (juce::Justification::centredLeft);
    logoutButton.setTextJustification (juce::Justification::centredLeft, true);
    logoutButton.setTextXOffset (6);
    logoutButton.setBackgroundColourId (ColourIds::transparentFill, ColouredButton::All);
    logoutButton.setContentColourId (ColourIds::secondaryText, ColouredButton::All);
    logoutButton.setButtonType ("AccountPopupFlatButton");
    // The button stays in its "on" state for good: clicks do not flip it, and it is set on without
    // a notification.
    logoutButton.setClickingTogglesState (false);
    logoutButton.setToggleState (true, juce::dontSendNotification);

    for (auto* c :
         std::initializer_list<juce::Component*> { &closeButton, &nameLabel, &emailLabel, &openAccountButton, &separator, &autoLogoutCheckbox, &logoutButton })
        addAndMakeVisible (c);
    for (auto* b : std::initializer_list<juce::Button*> { &closeButton, &openAccountButton, &autoLogoutCheckbox, &logoutButton })
        b->addListener (this);

    if (auto* options = Options::getInstance())
        options->addListener (this);
    // An empty user lays out the popup and loads the stored option before the first real refresh.
    refresh ({});
}

AccountPopup::~AccountPopup()
{
    // The instance is asked for again, because Options may already be gone when the popup is
    // destroyed.
    if (auto* options = Options::getInstance())
        options->removeListener (this);
}

void AccountPopup::refresh (const AccountPanelUser& user)
{
    nameLabel.setText (user.displayName);
    emailLabel.setText (user.email, juce::dontSendNotification);
    // Setting the box silently keeps buttonClicked from writing the value straight back to
    // Options.
    autoLogoutCheckbox.setToggleState (Options::getAutoLogoutOnShutdown(), juce::dontSendNotification);
    // A new name can change the line count while the bounds stay the same, in which case JUCE
    // would not call resized itself.
    resized();
}

// Divides the wrapped text height by the font height. At popup width 260 the name wraps within 220
// pixels; a text height of 40 in the 20-pixel font gives 2 lines. An empty name takes no line, and
// the font check avoids a division by zero.
int AccountPopup::nameLines (int width) const
{
    const auto fontHeight = nameLabel.getFont().getHeight();
    if (fontHeight <= 0.0f || nameLabel.getText().isEmpty())
        return 0;
    return (int) std::floor ((float) nameLabel.getTextHeight (juce::jmax (0, width - 40)) / fontHeight);
}

// 205 is the sum of 40 for the margins and 165 for the rows and gaps below the name in resized.
// One name line gives 229, two give 253.
int AccountPopup::getPreferredHeight (int width) const { return 205 + 24 * nameLines (width); }

void AccountPopup::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (key == OptionKeys::AutoLogoutOnShutdown)
        autoLogoutCheckbox.setToggleState (Options::getAutoLogoutOnShutdown(), juce::dontSendNotification);
}

void AccountPopup::buttonClicked (juce::Button* button)
{
    if (button == &autoLogoutCheckbox)
    {
        Options::setBool (OptionKeys::AutoLogoutOnShutdown, autoLogoutCheckbox.getToggleState());
        // Ticking the box leaves the popup open; the other three buttons go on to dismiss it.
        return;
    }
    if (button == &openAccountButton && onOpenAccount)
        onOpenAccount();
    else if (button == &logoutButton && onLogout)
        onLogout();
    // The presenter is a member used after the callback, so onOpenAccount and onLogout must not
    // destroy the popup.
    presenter.dismiss();
}

void AccountPopup::paint (juce::Graphics& g)
{
    // The background comes from the look-and-feel if it offers these methods; with another one,
    // nothing is painted behind the controls.
    if (auto* methods = dynamic_cast<MessageDialogLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawMessageDialogBackground (g, getWidth(), getHeight(), findColour (ColourIds::popupBackground), findColour (ColourIds::popupOutline));
}

void AccountPopup::resized()
{
    const auto width = getWidth();
    closeButton.setBounds (width - 28, 10, 16, 16);

    const int w = juce::jmax (width - 40, 0);
    int y = 20;
    // The height still free for rows, taken from the preferred height and not from the actual one.
    // Rows that no longer fit shrink to zero instead of getting a negative height.
    int left = juce::jmax (0, getPreferredHeight (width) - 40);
    // Places one row and moves y down by what it used. A strip taller than the control reserves
    // extra room, and inset centres the control in it: the tick box is 12 high, sits 6 down and
    // uses 24. With a one-line name at width 260, the last row ends at y 209, 20 above the bottom
    // edge at 229.
    auto place = [&] (juce::Component& c, int gap, int height, int inset = 0, int strip = 0)
    {
        y += gap;
        left -= gap;
        const auto h = juce::jmin (height, juce::jmax (0, left));
        c.setBounds (20, y + inset, w, h);
        const auto taken = juce::jmax (h, juce::jmin (strip, juce::jmax (0, left)));
        y += taken;
        left -= taken;
    };
    place (nameLabel, 0, 24 * nameLines (width));
    place (emailLabel, 10, 24);
    place (openAccountButton, 5, 24);
    // The path is in the popup's coordinates: the line across the middle of
    // a 24-pixel strip.
    y += 10;
    left -= 10;
    const auto strip = juce::jmin (24, juce::jmax (0, left));
    juce::Path line;
    line.startNewSubPath (20.0f, (float) y + (float) strip / 2.0f);
    line.lineTo (20.0f + (float) w, (float) y + (float) strip / 2.0f);
    separator.setPath (line);
    y += strip;
    left -= strip;
    place (autoLogoutCheckbox, 10, 12, 6, 24);
    place (logoutButton, 10, 24);
}

//==============================================================================
AccountPanel::AccountPanel()
{
    icon.setHelpEntry (accountHelpId);
    popup.setHelpEntry (accountHelpId);
    icon.onClick = [this] (const juce::MouseEvent&) { showPopup(); };
    addAndMakeVisible (icon);
}

// Splits on white space and drops empty tokens, so repeated blanks do no harm: "first middle last"
// gives "FL" and "solo" gives "SS".
juce::String AccountPanel::makeInitials (const juce::String& displayName)
{
    juce::StringArray words;
    words.addTokens (displayName, " \n\r\t", {});
    words.removeEmptyStrings();
    if (words.isEmpty())
        return {};
    // towupper of the C library knows only ASCII in the "C" locale that a
    // program starts in; the wide-character classes of the current locale
    // would make the initials depend on it. std::towupper under a UTF-8
    // locale does the whole of Unicode.
    auto upper = [] (juce::juce_wchar c)
    {
        // Built once, on first use. A locale name the system lacks makes the constructor throw, so
        // the loop tries the next one and ends with the classic locale.
        static const std::locale utf8 = []
        {
            for (auto* name : { "C.UTF-8", "en_US.UTF-8" })
                try
                {
                    return std::locale (name);
                }
                catch (const std::runtime_error&)
                {
                }
            return std::locale::classic();
        }();
        return (juce::juce_wchar) std::toupper ((wchar_t) c, utf8);
    };
    return juce::String::charToString (upper (words[0][0])) + juce::String::charToString (upper (words[words.size() - 1][0]));
}

void AccountPanel::refreshUserInfo (const AccountPanelUser& user)
{
    icon.setInitials (makeInitials (user.displayName));
    popup.refresh (user);
}

void AccountPanel::setConnected (bool isConnected) { icon.getBadge().setConnected (isConnected); }

juce::Rectangle<int> AccountPanel::getPopupBounds() const
{
    auto area = getBounds();
    // getBounds leaves out the component's own transform, which therefore has to be applied to
    // reach the parent's coordinates.
    if (isTransformed())
        area = area.transformedBy (getTransform());
    // Right edges line up, with a gap of 4 below the panel: a right edge of 1000 and a bottom of
    // 50 put the popup at 740, 54.
    return { area.getRight() - popupWidth, area.getBottom() + 4, popupWidth, popup.getPreferredHeight (popupWidth) };
}

void AccountPanel::showPopup()
{
    // The height is worked out anew at each opening, since the name may have changed since the
    // last one.
    popup.setSize (popupWidth, popup.getPreferredHeight (popupWidth));
    popup.presenter.show (&popup, getPopupBounds(), true);
}

void AccountPanel::resized() { icon.setBounds ((getWidth() - 32) / 2, (getHeight() - 32) / 2, 32, 32); }
