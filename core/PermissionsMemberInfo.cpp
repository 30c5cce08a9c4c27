/*
 * Builds one member row from the values it is given and derives two more: the group flag, from
 * type 3, and the initials, from the name. Both are worked out once, in the constructor, so
 * assigning another type or name later leaves them as they were. A row with an id is also logged
 * as it is built.
 */
#include "core/PermissionsMemberInfo.h"

#include "core/VeskLogger.h"

namespace PermissionsMemberInfo
{
MemberInfo::MemberInfo (const juce::String& idToUse, const juce::String& nameToUse, int typeToUse, int levelToUse, int teamAccessToUse,
                        const juce::String& emailToUse, const juce::String& descToUse, int tierToUse, bool currentUser)
    : group (typeToUse == 3)
    , isCurrentUser (currentUser)
    , id (idToUse)
    , name (nameToUse)
    , email (emailToUse)
    , desc (descToUse)
    , level (levelToUse)
    , teamAccess (teamAccessToUse)
    , type (typeToUse)
    , tier (tierToUse)
{
    // Reads name, so it must follow the initialiser list, and comes before printUser(), which logs
    // the result.
    initials = computeInitials();

    if (id.isNotEmpty())
        printUser();
}

juce::String MemberInfo::computeInitials() const
{
    if (name.isEmpty())
        return {};

    // Every separator ends a word, so a trailing separator leaves an empty
    // last word (and only the first letter).
    juce::StringArray words;
    juce::String current;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        {
            words.add (current);
            current.clear();
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }
    words.add (current);

    // "Ada Lovelace" gives "AL". A single word is both first and last, so "ada" gives "AA". The
    // add after the loop guarantees at least one word for the index.
    return (words[0].substring (0, 1) + words[words.size() - 1].substring (0, 1)).toUpperCase();
}

void MemberInfo::printUser() const
{
    VeskLogger::getInstance().logInfo ("MemberInfo:printUser: id: " + id + " name: " + name + " email: " + email + " desc: " + desc + " initials: " + initials
                                           + " level " + juce::String (level) + " type: " + juce::String (type) + " group: " + juce::String (group ? 1 : 0)
                                           + " tier: " + juce::String (tier),
                                       {});
}
} // namespace PermissionsMemberInfo
