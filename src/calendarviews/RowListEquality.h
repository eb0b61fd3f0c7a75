// Header-only: element-by-element equality of row lists, as row headers and row trees compare them.
#pragma once

#include <optional>

// Same length and each pair at one index equal by `equal`.
template <typename List, typename Equal>
bool rowListsEqual(const List &a, const List &b, Equal equal)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!equal(a[i], b[i]))
            return false;
    return true;
}

// Both missing, or both present and equal as above.
template <typename List, typename Equal>
bool rowListsEqual(const std::optional<List> &a, const std::optional<List> &b, Equal equal)
{
    if (!a || !b)
        return !a && !b;
    return rowListsEqual(*a, *b, equal);
}
