// SPDX-License-Identifier: MIT
// cpp_support.hpp - what the C++ test programs share: the observable state of a structure (each
// opened index as the ids of its values in index order) and the depth of an index, read by the
// Parent links. Header-only, over trelm.hpp's public members; the values need an int id.
#ifndef TRELM_TESTS_CPP_SUPPORT_HPP
#define TRELM_TESTS_CPP_SUPPORT_HPP

#include "trelm.hpp"

#include <algorithm>
#include <vector>

namespace cpp_support {

// Every index as a list of ids in index order (an empty list for a closed slot).
template <class S> std::vector<std::vector<int>> snapshot(const S &s)
{
    std::vector<std::vector<int>> out;
    for (short i = 0; i < s.index_count(); ++i) {
        std::vector<int> ids;
        if (s.is_open(i))
            for (const auto &v : s.index(i))
                ids.push_back(v.id);
        out.push_back(ids);
    }
    return out;
}

// The levels from the root of index i to its deepest node (0 for an empty index).
template <class S> int max_depth(const S &s, short i)
{
    int deepest = 0;
    for (auto it = s.index(i).begin(); it != s.index(i).end(); ++it) {
        int d = 0;
        for (const TR_Node *x = it.node(); x != nullptr; x = x->Parent)
            ++d;
        deepest = std::max(deepest, d);
    }
    return deepest;
}

} // namespace cpp_support

#endif // TRELM_TESTS_CPP_SUPPORT_HPP
