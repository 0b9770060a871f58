// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/relink.hpp
 * @brief The relinking of a modified value: its plan, computed before anything changes, and
 * its replay by the library (internal to the C++ layer: no stable interface).
 */
#ifndef TRELM_TRELM_DETAIL_RELINK_HPP
#define TRELM_TRELM_DETAIL_RELINK_HPP

#include "trelm.h"
#include "trelm_nodes.h"
#include "trelm/detail/callbacks.hpp"
#include "trelm/detail/keys.hpp"
#include "trelm/detail/nodes.hpp"

#include <span>
#include <vector>

namespace trelm {

namespace detail {

// The relinking of one value's node in one ordered index: the answers the library's insertion
// of that node will ask for, in order.
struct relink_plan {
    short index;
    std::vector<int> answers;
    TR_Node *node = nullptr; // the value's node in that index
};

// The plan of relinking n (holding value, whose key changed) in the ordered index ix, computed
// on the index as it will be once n is unlinked (nothing is changed here), written over plan
// (whose answers keep their capacity: a structure reuses its plans from one modify to the
// next). lower is set to the node n will follow in index order (NULL when it will come first).
template <class T>
void plan_relink_into(relink_plan &plan, const key_base<T> &key, short index, const TR_Index &ix,
                      TR_Node *n, const T &value, TR_Node *&lower)
{
    plan.index = index;
    plan.node = n;
    plan.answers.clear();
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
}
// The same, in a fresh plan.
template <class T>
relink_plan plan_relink(const key_base<T> &key, short index, const TR_Index &ix, TR_Node *n,
                        const T &value, TR_Node *&lower)
{
    relink_plan plan{index, {}, n};
    plan_relink_into(plan, key, index, ix, n, value, lower);
    return plan;
}

// Unlinks and relinks the nodes of the value v by their plans, the library's comparisons
// answered from each plan: no user code runs.
inline void relink(TR_Root *root, callback_state &cb, std::span<relink_plan> plans,
                   const void *v) noexcept
{
    for (relink_plan &plan : plans) {
        TR_Node *n = plan.node;
        (void)TR_Index_Node_Remove_I(n);
        cb.replay = &plan.answers;
        cb.replay_pos = 0;
        cb.replay_index = plan.index;
        cb.replay_value = v;
        cb.refresh();
        (void)TR_Index_Node_Add_I(root, plan.index, n);
        cb.replay = nullptr;
        cb.refresh();
    }
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_RELINK_HPP */
