#pragma once

#include <juce_core/juce_core.h>

namespace PermissionsMemberInfo
{
// One row of the member list of the sharing views.
struct MemberInfo
{
    MemberInfo (const juce::String& id, const juce::String& name, int type, int level, int teamAccess, const juce::String& email, const juce::String& desc,
                int tier, bool isCurrentUser);

    // First letter of the first and of the last word of the name, upper case.
    juce::String computeInitials() const;
    void printUser() const;

    bool group = false;
    bool isCurrentUser = false;
    juce::String id;
    juce::String name;
    juce::String email;
    juce::String desc;
    juce::String initials;
    int level = 0;
    int teamAccess = 0;
    int type = 0;
    int tier = 0;
};
} // namespace PermissionsMemberInfo
