#pragma once

#include "search/SearchQuery.h"

#include <iterator>
#include <string>

namespace orvanta::test
{
// A compact picture of a query's groups for table-driven comparisons:
// per group its flag (+ required, - excluded, ~ alternative), match type
// (C contains, E equals, S starts with, N ends with), its text in angle
// brackets and its alternatives in braces, groups separated by " | ".
// Example: "+C<dog>{+C<dog>} | -E<big cat>{-E<big cat>}".
inline std::string describeTerm (const SearchTerm& t)
{
    static const char flags[] = { '+', '-', '~' };
    static const char types[] = { 'C', 'E', 'S', 'N' };
    std::string s;
    const auto flag = static_cast<size_t> (t.flag), type = static_cast<size_t> (t.matchType);
    s += flag < std::size (flags) ? flags[flag] : '?';
    s += type < std::size (types) ? types[type] : '?';
    s += "<" + t.text.toStdString() + ">";
    return s;
}

inline std::string describe (const SearchQuery& q)
{
    std::string s;
    for (size_t g = 0; g < q.groups.size(); ++g)
    {
        if (g > 0)
            s += " | ";
        s += describeTerm (q.groups[g]) + "{";
        for (size_t a = 0; a < q.groups[g].alternatives.size(); ++a)
        {
            if (a > 0)
                s += ",";
            s += describeTerm (q.groups[g].alternatives[a]);
        }
        s += "}";
    }
    return s;
}
} // namespace orvanta::test
