/*
 * Draws one entry of the sharing lists and forwards a click on its role button to onClick. The
 * member data is copied at construction and stays fixed, while setLevel() sets the level shown on
 * the button, so the two may differ. Rows of type 3 never add the role button, and layout and
 * painting notice this through its visibility.
 */
#include "collections/ui/SharingTarget.h"

#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"
#include "ui/look/IconImage.h"

SharingTarget::SharingTarget (const PermissionsMemberInfo::MemberInfo& m)
    : isTeam (m.type == 3)
    , member (m)
{
    if (member.group)
    {
        IconImage image ("icons/Sharing_Team_Icon.svg");
        teamIcon = image.createRecolouredCopy (findColour (::ColourIds::backgroundB));
    }
    // JUCE components start invisible, so for a team row isVisible() stays false and the text may
    // use the whole width.
    if (! isTeam)
    {
        roleButton.addListener (this);
        addAndMakeVisible (roleButton);
    }
}

SharingTarget::~SharingTarget() = default;

// noneText lets the caller name level 0, which reads "(none)" on a row and "Deny" for the team
// default.
juce::String SharingTarget::levelText (int l, const juce::String& noneText)
{
    switch (l)
    {
        case 0:
            return noneText;
        case 1:
            return "Viewer";
        case 2:
            return "Editor";
        case 3:
            return "Admin";
        case 4:
            return "Owner";
        default:
            return "Unknown";
    }
}

void SharingTarget::setLevel (int newLevel)
{
    level = newLevel;
    roleButton.setButtonText (levelText (level, "(none)"));
    // An owner's role cannot be picked from the chooser, so level 4 disables the button and
    // onClick is not reached through it.
    roleButton.setEnabled (level != 4);
}

void SharingTarget::buttonClicked (juce::Button* b)
{
    if (b == &roleButton)
        onClick();
}

void SharingTarget::resized()
{
    const auto W = getWidth(), H = getHeight();
    if (roleButton.isVisible())
        roleButton.setBounds (juce::jmax (0, W - 60), (H - 10) / 2, juce::jmin (W, 60), 10);
}

void SharingTarget::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    const auto side = juce::jmin (W, 28);
    const juce::Rectangle<float> avatar (0.0f, (float) (H - side) / 2.0f, (float) side, (float) side);
    g.setColour (findColour (member.group ? ::ColourIds::selectedItem : ::ColourIds::backgroundC));
    g.fillRoundedRectangle (avatar, (float) side / 2.0f);

    if (member.group)
    {
        if (teamIcon != nullptr)
            teamIcon->drawWithin (g, avatar.withSizeKeepingCentre (16.0f, 16.0f), juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        g.setColour (findColour (::ColourIds::textB));
        if (auto* fonts = Fonts::getInstance())
            g.setFont (fonts->getBaseFontWithStyle ("Regular", 0).withHeight (14.0f));
        g.drawText (member.initials, avatar, juce::Justification::centred, false);
    }

    // In a row 300 wide and 28 high, text starts at 36 and ends at 236, 4 before the button at
    // 240. Without the button it runs to 300.
    const auto textX = side + 8;
    const auto textRight = roleButton.isVisible() ? roleButton.getX() - 4 : W;
    const auto textW = juce::jmax (0, textRight - textX);
    g.setColour (findColour (0x2000003));
    g.setFont (juce::Font (14.0f));
    // Without a second line, the name is centred over the full height.
    if (member.desc.isEmpty())
    {
        g.drawText (member.name, textX, 0, textW, H, juce::Justification::centredLeft, true);
        return;
    }
    g.drawText (member.name + (member.isCurrentUser ? " (you)" : ""), textX, 0, textW, H / 2 - 1, juce::Justification::bottomLeft, true);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
    g.setFont (juce::Font (13.0f));
    g.drawText (member.desc, textX, H / 2 + 1, textW, H - (H / 2 + 1), juce::Justification::topLeft, true);
}
