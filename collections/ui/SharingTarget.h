#pragma once

#include "core/PermissionsMemberInfo.h"
#include "ui/look/PopoutButton.h"

#include <functional>
#include <memory>

// One row of the sharing page's member list: the avatar, the name with a
// second line, and the role button that opens the role chooser.
class SharingTarget : public juce::Component, public juce::Button::Listener
{
public:
    explicit SharingTarget (const PermissionsMemberInfo::MemberInfo& member);
    ~SharingTarget() override;

    std::function<void()> onClick = [] {};

    void setLevel (int newLevel);
    int getLevel() const noexcept { return level; }
    const PermissionsMemberInfo::MemberInfo& getMember() const noexcept { return member; }
    PopoutButton& getRoleButton() { return roleButton; }
    bool isTeamRow() const noexcept { return isTeam; }

    static juce::String levelText (int level, const juce::String& noneText);

    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    bool isTeam = false;
    PermissionsMemberInfo::MemberInfo member;
    int level = 0;
    std::unique_ptr<juce::Drawable> teamIcon;
    PopoutButton roleButton { "Viewer" };

    JUCE_DECLARE_NON_COPYABLE (SharingTarget)
};
