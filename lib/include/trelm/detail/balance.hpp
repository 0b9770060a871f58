// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/balance.hpp
 * @brief The balancing rule of the C++ layer's BALANCED indexes: an AVL tree over the library's
 * nodes (internal to the C++ layer: no stable interface).
 *
 * Every node of a BALANCED index carries, outside its TR_Node, the state of its subtree: its
 * height (a leaf 1) and the depth of its nearest missing link (1 for a node that misses a
 * child), the two figures the library's check computes for a whole tree
 * (TR_Tree_Max_Depth_Get, TR_Tree_Min_Depth_Get). The heights of a node's two subtrees differ
 * by at most one; an insertion or a removal that breaks this at some node is mended there by
 * one or two rotations, climbing from the changed link while a subtree's state changes. So the
 * descriptor's Max_Depth is the root's height and its Min_Depth the root's nearest missing link
 * at rest, as the library's check recomputes them (both 0 for an empty tree).
 *
 * Bound: a tree of n nodes is at most 1.44 log2(n + 2) levels deep. Costs: an insertion is a
 * descent (one comparison per level) plus a climb of O(1) amortised nodes and at most two
 * rotations; a removal finds its successor (no comparison) and climbs O(log n) nodes at most,
 * with O(log n) rotations in the worst case; neither rebuilds. Rotations keep the in-order
 * sequence, so equal values stay in the order they were linked in.
 *
 * The state is kept by an accessor St (the structure's value blocks): St::get(node) and
 * St::put(node, state). Heights fit in 7 bits: an AVL tree of height 127 would hold more than
 * 2^80 nodes.
 */
#ifndef TRELM_TRELM_DETAIL_BALANCE_HPP
#define TRELM_TRELM_DETAIL_BALANCE_HPP

#include "trelm.h"
#include "trelm_nodes.h"

#include <algorithm>

namespace trelm {

namespace detail {

// The state of one node's subtree: its height and the depth of its nearest missing link.
struct avl_state {
    unsigned height = 0;
    unsigned missing = 0;
    friend bool operator==(avl_state, avl_state) noexcept = default;
};
// The most a state holds (7 bits each).
inline constexpr unsigned avl_most = 127;

template <class St> avl_state avl_of(const St &st, const TR_Node *n) noexcept
{
    return n == nullptr ? avl_state{} : st.get(n);
}
// The state of n from its children's.
template <class St> avl_state avl_measure(const St &st, const TR_Node *n) noexcept
{
    const avl_state l = avl_of(st, n->Left), r = avl_of(st, n->Right);
    return {1 + std::max(l.height, r.height), 1 + std::min(l.missing, r.missing)};
}

// x's right child takes its place, x becomes its left child.
template <class St> TR_Node *avl_rotate_left(TR_Index &ix, TR_Node *x, St &st) noexcept
{
    TR_Node *y = x->Right;
    x->Right = y->Left;
    if (x->Right != nullptr) x->Right->Parent = x;
    TR_Link_Tree_Replace(&ix, x, y);
    y->Left = x;
    x->Parent = y;
    st.put(x, avl_measure(st, x));
    st.put(y, avl_measure(st, y));
    return y;
}
// x's left child takes its place, x becomes its right child.
template <class St> TR_Node *avl_rotate_right(TR_Index &ix, TR_Node *x, St &st) noexcept
{
    TR_Node *y = x->Left;
    x->Left = y->Right;
    if (x->Left != nullptr) x->Left->Parent = x;
    TR_Link_Tree_Replace(&ix, x, y);
    y->Right = x;
    x->Parent = y;
    st.put(x, avl_measure(st, x));
    st.put(y, avl_measure(st, y));
    return y;
}

// Makes the states true again from n up, after the subtree below n changed (one link added or
// removed), rotating where heights differ by two; stops at the first subtree whose state is
// what it was. Then gives the descriptor the root's figures. from, when not NULL, is the child
// of n the change came through and state its state (known: only its sibling is read).
template <class St>
void avl_climb(TR_Index &ix, TR_Node *n, St &st, const TR_Node *from = nullptr,
               avl_state state = {}) noexcept
{
    while (n != nullptr) {
        TR_Node *up = n->Parent;
        const avl_state was = st.get(n);
        const avl_state l = from != nullptr && from == n->Left ? state : avl_of(st, n->Left);
        const avl_state r = from != nullptr && from == n->Right ? state : avl_of(st, n->Right);
        avl_state now;
        if (l.height > r.height + 1) {
            TR_Node *left = n->Left;
            if (avl_of(st, left->Left).height < avl_of(st, left->Right).height)
                (void)avl_rotate_left(ix, left, st);
            n = avl_rotate_right(ix, n, st);
            now = st.get(n);
        } else if (r.height > l.height + 1) {
            TR_Node *right = n->Right;
            if (avl_of(st, right->Right).height < avl_of(st, right->Left).height)
                (void)avl_rotate_right(ix, right, st);
            n = avl_rotate_left(ix, n, st);
            now = st.get(n);
        } else {
            now = {1 + std::max(l.height, r.height), 1 + std::min(l.missing, r.missing)};
            if (now == was) break;
            st.put(n, now);
        }
        if (now == was) break; // nothing above it changes
        from = n;
        state = now;
        n = up;
    }
    const avl_state root = avl_of(st, ix.Head);
    ix.Max_Depth = static_cast<int>(root.height);
    ix.Min_Depth = static_cast<int>(root.missing);
}

// Links node as a leaf where a descent ended (under parent, on its right or left; the root when
// parent is NULL) at depth, with the library's leaf link, then balances.
template <class St>
void avl_link_leaf(TR_Root *root, short index, TR_Node *node, TR_Node *parent, bool right,
                   int depth, St &st) noexcept
{
    TR_Link_Tree_Leaf(root, index, parent, right ? 1 : 0, node, depth);
    st.put(node, avl_state{1, 1});
    avl_climb(root->Index_Tab[index], parent, st, node, avl_state{1, 1});
}

// Links node right after lower in in-order sequence (first when lower is NULL): the one leaf
// link between lower and its successor that is empty, the place a descent for a value that
// follows lower would reach. No comparison is made.
template <class St>
void avl_link_after(TR_Root *root, short index, TR_Node *node, TR_Node *lower, St &st) noexcept
{
    TR_Index &ix = root->Index_Tab[index];
    TR_Node *parent = nullptr;
    bool right = false;
    if (lower == nullptr) {
        if (ix.Head != nullptr) parent = TR_Nav_Leftmost(ix.Head);
    } else if (lower->Right == nullptr) {
        parent = lower;
        right = true;
    } else {
        parent = TR_Nav_Leftmost(lower->Right);
    }
    // The depth is not measured: the climb writes the tree's true figures after the link.
    avl_link_leaf(root, index, node, parent, right, 1, st);
}

// Unlinks node from its BALANCED tree (its own Root and Index) and blanks it: a node with two
// children gives its place, links and state to its in-order successor, which leaves its own
// place first; then the tree is balanced from the lowest link that changed.
template <class St> void avl_erase(TR_Node *node, St &st) noexcept
{
    TR_Index &ix = node->Root->Index_Tab[node->Index];
    TR_Node *from;
    if (node->Left == nullptr || node->Right == nullptr) {
        from = node->Parent;
        TR_Link_Tree_Replace(&ix, node, node->Left != nullptr ? node->Left : node->Right);
    } else {
        TR_Node *next = TR_Nav_Leftmost(node->Right);
        st.put(next, st.get(node));
        if (next->Parent == node) {
            from = next; // it keeps its right subtree
        } else {
            from = next->Parent;
            from->Left = next->Right;
            if (next->Right != nullptr) next->Right->Parent = from;
            next->Right = node->Right;
            next->Right->Parent = next;
        }
        TR_Link_Tree_Replace(&ix, node, next);
        next->Left = node->Left;
        next->Left->Parent = next;
    }
    --ix.Node_Number;
    TR_Link_Blank(node);
    avl_climb(ix, from, st);
}

// Computes every node's state of the tree ix from its links, after a library call shaped it
// (an iterative post-order walk: O(n), any depth), and gives the descriptor the root's
// figures. Returns whether the tree keeps the rule (no two sibling subtrees' heights differing
// by more than one); when it does not, the caller rebuilds it and measures again.
template <class St> bool avl_measure_all(TR_Index &ix, St &st) noexcept
{
    bool kept = true;
    TR_Node *n = ix.Head;
    const TR_Node *from = nullptr; // the node the walk came from
    while (n != nullptr) {
        if (from == n->Parent && n->Left != nullptr) {
            from = n;
            n = n->Left;
            continue;
        }
        if ((from == n->Parent || from == n->Left) && n->Right != nullptr) {
            from = n;
            n = n->Right;
            continue;
        }
        const avl_state l = avl_of(st, n->Left), r = avl_of(st, n->Right);
        if (l.height > r.height + 1 || r.height > l.height + 1) kept = false;
        avl_state s = avl_measure(st, n);
        if (s.height > avl_most) {
            kept = false;
            s.height = avl_most;
        }
        s.missing = std::min(s.missing, avl_most);
        st.put(n, s);
        from = n;
        n = n == ix.Head ? nullptr : n->Parent;
    }
    const avl_state root = avl_of(st, ix.Head);
    ix.Max_Depth = static_cast<int>(root.height);
    ix.Min_Depth = static_cast<int>(root.missing);
    return kept;
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_BALANCE_HPP */
