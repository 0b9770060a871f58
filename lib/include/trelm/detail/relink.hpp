// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/relink.hpp
 * @brief The relinking of a modified value: its plan, computed before anything changes
 * (internal to the C++ layer: no stable interface).
 */
#ifndef TRELM_TRELM_DETAIL_RELINK_HPP
#define TRELM_TRELM_DETAIL_RELINK_HPP

#include "trelm.h"
#include "trelm_nodes.h"
#include "trelm/detail/keys.hpp"
#include "trelm/detail/nodes.hpp"

#include <vector>

namespace trelm {

namespace detail {

// The relinking of one value's node in one ordered index: the answers the library's insertion
// of that node would ask for, in order, and the place it links at (trelm/detail/nodes.hpp).
struct relink_plan {
    short index;
    std::vector<int> answers;
    insertion_place place;
};

// The plan of relinking n (holding value, whose key changed) in the ordered index ix, computed
// on the index as it will be once n is unlinked by the library's removal (nothing is changed
// here), written over plan (whose answers keep their capacity: a structure reuses its plans
// from one modify to the next). lower is set to the node n will follow in index order (NULL
// when it will come first): the same node whatever shape a removal leaves, since removals keep
// the in-order sequence. In a tree, place is the empty link the descent ends at and its depth.
template <class T>
void plan_relink_into(relink_plan &plan, const key_base<T> &key, short index, const TR_Index &ix,
                      TR_Node *n, const T &value, TR_Node *&lower)
{
    plan.index = index;
    plan.answers.clear();
    plan.place = insertion_place{};
    auto answer = [&](TR_Node *x) {
        int a = key.compare(value, value_of<T>(x)) < 0 ? TRD_COMP_LOWER : TRD_COMP_GREATER;
        plan.answers.push_back(a);
        return a;
    };
    lower = nullptr;
    if ((ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE) {
        // The descent on the tree as the library's removal will leave it (trelm_nodes.h).
        const TR_Node *lowest = n->Right != nullptr ? leftmost(n->Right) : nullptr;
        TR_Node *x = ix.Head == n ? TR_Nav_Removal_Heir(n) : ix.Head;
        while (x != nullptr) {
            const bool to_right = answer(x) != TRD_COMP_LOWER;
            if (to_right) lower = x;
            plan.place.parent = x;
            plan.place.right = to_right;
            ++plan.place.depth;
            x = TR_Nav_Child_After_Removal(x, to_right ? 1 : 0, n, lowest);
        }
    } else {
        // A SORTED list scans from the tail while the value is lower.
        TR_Node *c = ix.Tail == n ? n->Left : ix.Tail;
        while (c != nullptr && answer(c) == TRD_COMP_LOWER) {
            c = c->Left;
            if (c == n) c = n->Left;
        }
        lower = c;
    }
    plan.place.lower = lower;
}
// The same, in a fresh plan.
template <class T>
relink_plan plan_relink(const key_base<T> &key, short index, const TR_Index &ix, TR_Node *n,
                        const T &value, TR_Node *&lower)
{
    relink_plan plan{index, {}, {}};
    plan_relink_into(plan, key, index, ix, n, value, lower);
    return plan;
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_RELINK_HPP */
