// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/plan.hpp
 * @brief The planner of the C++ layer: where a value is linked in an ordered index, found before
 * anything changes (internal to the C++ layer: no stable interface).
 *
 * One walk serves every insertion, the range insertion and the relinking of a modified value.
 * It follows the library's rules (trelm.h, "Rules of the indexes") through the decisions
 * trelm_nodes.h writes for them: a tree is descended from Head, a new value that is LOWER than a
 * node's going left and any other answer right (TR_Nav_Descent_Goes_Right); a SORTED list is
 * scanned from Tail while the new value is LOWER (TR_Nav_Sorted_Scan_Goes_On). A modified value's
 * node is planned on the index as the library's removal of it will leave it, without changing
 * anything (TR_Nav_Removal_Heir, TR_Nav_Child_After_Removal): removals keep the in-order
 * sequence, so the node it will follow is the same whatever removal is then made.
 *
 * The walk is a template over the comparison: the key's own code (trelm/detail/keys.hpp) calls
 * it once per index with its comparison inlined, so a level costs no virtual call. The unique
 * indexes' clash rule rests on what it reports: equal keys go right, so the node a new value
 * follows is the only one that may hold its key.
 */
#ifndef TRELM_TRELM_DETAIL_PLAN_HPP
#define TRELM_TRELM_DETAIL_PLAN_HPP

#include "trelm.h"
#include "trelm_nodes.h"
#include "trelm/detail/nodes.hpp"

#include <compare>
#include <vector>

namespace trelm {

namespace detail {

// Where an insertion links a new node, found by the layer's own descent by the library's rules
// (trelm.h, "Rules of the indexes"): in a tree, the empty link under parent (on its right or
// left; the root when parent is NULL) at depth (the root at 1); in a SORTED list, the node to
// link after (lower). lower is also, in a tree, the node the value will follow in index order
// (NULL: first), and equal tells whether lower's value compared equal to the new one (in a
// unique index, the clash). compared: the comparisons made.
struct insertion_place {
    TR_Node *parent = nullptr;
    TR_Node *lower = nullptr;
    int depth = 1;
    int compared = 0;
    bool right = false;
    bool equal = false;
};

// Trees of at least this many nodes are descended with prefetches: below, they fit in the
// caches and the prefetches would only take issue slots.
inline constexpr int prefetch_from = 1 << 14;

// The library's answer for a new value against a stored one, from c, the stored value's order
// against the new one.
inline int answer_for(std::weak_ordering c) noexcept
{
    return c > 0 ? TRD_COMP_LOWER : c < 0 ? TRD_COMP_GREATER : TRD_COMP_EQUAL;
}

// The place of a value in the ordered index ix (a tree or a SORTED list), written to out.
// cmp(stored value) orders a stored value against the new one. skip, when not NULL, is the node
// being relinked (a modified value's own node): the walk goes over the index as the library's
// removal of skip will leave it. visit(node, answer) is told of each comparison, in order, with
// the library's answer for it.
template <class T, class Cmp, class Visit>
void plan_walk(const TR_Index &ix, const TR_Node *skip, insertion_place &out, Cmp cmp, Visit visit)
{
    insertion_place p;
    if ((ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE) {
        const bool far = ix.Node_Number >= prefetch_from;
        const TR_Node *lowest =
            skip != nullptr && skip->Right != nullptr ? TR_Nav_Leftmost(skip->Right) : nullptr;
        const TR_Node *x = skip != nullptr && ix.Head == skip ? TR_Nav_Removal_Heir(skip) : ix.Head;
        while (x != nullptr) {
            if (far) {
                prefetch_node(x->Left);
                prefetch_node(x->Right);
            }
            const std::weak_ordering c = cmp(value_of<T>(x));
            const int answer = answer_for(c);
            visit(x, answer);
            p.right = TR_Nav_Descent_Goes_Right(answer) != 0;
            if (p.right) {
                p.lower = const_cast<TR_Node *>(x);
                p.equal = c == 0;
            }
            p.parent = const_cast<TR_Node *>(x);
            ++p.depth;
            ++p.compared;
            if (skip != nullptr)
                x = TR_Nav_Child_After_Removal(x, p.right ? 1 : 0, skip, lowest);
            else
                x = p.right ? x->Right : x->Left;
        }
    } else {
        const TR_Node *x = skip != nullptr && ix.Tail == skip ? skip->Left : ix.Tail;
        while (x != nullptr) {
            ++p.compared;
            const std::weak_ordering c = cmp(value_of<T>(x));
            const int answer = answer_for(c);
            visit(x, answer);
            if (TR_Nav_Sorted_Scan_Goes_On(answer) == 0) {
                p.equal = c == 0;
                break;
            }
            x = x->Left;
            if (skip != nullptr && x == skip) x = skip->Left;
        }
        p.lower = const_cast<TR_Node *>(x);
    }
    out = p;
}

// plan_walk() recording the answers (LOWER, or GREATER for any other) when answers is given.
template <class T, class Cmp>
void plan_place(const TR_Index &ix, const TR_Node *skip, insertion_place &out,
                std::vector<int> *answers, Cmp cmp)
{
    if (answers == nullptr) {
        plan_walk<T>(ix, skip, out, cmp, [](const TR_Node *, int) {});
        return;
    }
    plan_walk<T>(ix, skip, out, cmp, [answers](const TR_Node *, int answer) {
        answers->push_back(answer == TRD_COMP_LOWER ? TRD_COMP_LOWER : TRD_COMP_GREATER);
    });
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_PLAN_HPP */
