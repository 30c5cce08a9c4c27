#pragma once

#include <string>

namespace service
{

// What a user may do with a collection, in rising order. The numbers are
// the ones the API sends in "access" and takes in "teamAccess".
enum class AccessLevel
{
    none = 0,
    viewer = 1,
    editor = 2,
    admin = 3,
    owner = 4
};

inline int toNumber (AccessLevel level) noexcept { return static_cast<int> (level); }

// A posted "teamAccess" number (0 to 3); anything else is not a level a team may hold.
inline bool teamAccessFromNumber (long long number, AccessLevel& level) noexcept
{
    if (number < 0 || number > 3)
        return false;
    level = static_cast<AccessLevel> (number);
    return true;
}

inline const char* nameOf (AccessLevel level) noexcept
{
    switch (level)
    {
        case AccessLevel::viewer:
            return "Viewer";
        case AccessLevel::editor:
            return "Editor";
        case AccessLevel::admin:
            return "Admin";
        case AccessLevel::owner:
            return "Owner";
        case AccessLevel::none:
            break;
    }
    return "no access";
}

} // namespace service
