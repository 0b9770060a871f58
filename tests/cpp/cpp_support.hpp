// SPDX-License-Identifier: MIT
// cpp_support.hpp - what the C++ test programs share: the observable state of a structure (each
// opened index as the ids of its values in index order), the depth of an index, read by the
// Parent links, the deepest an AVL tree of n nodes can be, and a structure's soundness as the
// library sees it (its check, its descriptors' depth figures, the AVL rule of every BALANCED
// tree). Header-only, over trelm.hpp's public members; the values need an int id.
#ifndef TRELM_TESTS_CPP_SUPPORT_HPP
#define TRELM_TESTS_CPP_SUPPORT_HPP

#include "trelm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <utility>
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

// The deepest an AVL tree of n nodes can be: 1.44 log2(n + 2) levels.
inline int avl_bound(std::size_t n)
{
    return static_cast<int>(1.4405 * std::log2(static_cast<double>(n) + 2.0));
}

// The library's check finds nothing to repair in any index and keeps every depth figure; every
// BALANCED tree keeps the AVL rule (sibling heights differ by one at most) and its descriptor
// holds its true height (Max_Depth) and nearest missing link (Min_Depth), measured here from
// the links; Save is NULL, Tail NULL or Head.
template <class S>::testing::AssertionResult library_sound(S &s)
{
    std::vector<std::pair<int, int>> figures;
    for (short i = 0; i < s.index_count(); ++i) {
        const TR_Index &ix = s.c_root()->Index_Tab[i];
        figures.emplace_back(ix.Max_Depth, ix.Min_Depth);
        if (!s.is_open(i) || (ix.Type & TRD_INDEX_TYPE_MASK) != TRD_INDEX_TREE) continue;
        if (ix.Save != nullptr) return ::testing::AssertionFailure() << "Save set, index " << i;
        if (ix.Tail != nullptr && ix.Tail != ix.Head)
            return ::testing::AssertionFailure() << "Tail neither NULL nor Head, index " << i;
        if ((ix.Type & TRD_INDEX_SUBTYPE_MASK) != TRD_INDEX_BALANCED) continue;
        // Post-order over an explicit stack: (node, children done).
        std::map<const TR_Node *, std::pair<int, int>> st; // height, nearest missing link
        auto of = [&](const TR_Node *n) { return n == nullptr ? std::pair{0, 0} : st.at(n); };
        std::vector<std::pair<const TR_Node *, bool>> stack;
        if (ix.Head != nullptr) stack.emplace_back(ix.Head, false);
        while (!stack.empty()) {
            auto [n, done] = stack.back();
            stack.pop_back();
            if (!done) {
                stack.emplace_back(n, true);
                if (n->Left != nullptr) stack.emplace_back(n->Left, false);
                if (n->Right != nullptr) stack.emplace_back(n->Right, false);
                continue;
            }
            auto [hl, ml] = of(n->Left);
            auto [hr, mr] = of(n->Right);
            if (std::abs(hl - hr) > 1)
                return ::testing::AssertionFailure()
                       << "heights " << hl << " and " << hr << " under one node, index " << i;
            st[n] = {1 + std::max(hl, hr), 1 + std::min(ml, mr)};
        }
        auto [h, m] = of(ix.Head);
        if (ix.Max_Depth != h || ix.Min_Depth != m)
            return ::testing::AssertionFailure()
                   << "index " << i << " says depths " << ix.Min_Depth << ".." << ix.Max_Depth
                   << ", the tree has " << m << ".." << h;
    }
    const trelm::check_report report = s.check();
    if (report.detected != 0) return ::testing::AssertionFailure() << report.text;
    for (short i = 0; i < s.index_count(); ++i) {
        const TR_Index &ix = s.c_root()->Index_Tab[i];
        if (!s.is_open(i) || (ix.Type & TRD_INDEX_SUBTYPE_MASK) != TRD_INDEX_BALANCED ||
            (ix.Type & TRD_INDEX_TYPE_MASK) != TRD_INDEX_TREE)
            continue;
        if (figures[static_cast<std::size_t>(i)] != std::pair{ix.Max_Depth, ix.Min_Depth})
            return ::testing::AssertionFailure() << "the check changed the depths of index " << i;
    }
    return ::testing::AssertionSuccess();
}

} // namespace cpp_support

#endif // TRELM_TESTS_CPP_SUPPORT_HPP
