#pragma once

// Whether two sets (std::unordered_set, std::set, ...) have an element in
// common: the smaller one is walked and looked up in the larger.
template <typename Set>
bool setsMeet (const Set& a, const Set& b)
{
    const auto& smaller = a.size() <= b.size() ? a : b;
    const auto& larger = a.size() <= b.size() ? b : a;
    for (const auto& element : smaller)
        if (larger.count (element) != 0)
            return true;
    return false;
}
