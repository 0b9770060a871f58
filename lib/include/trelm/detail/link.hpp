// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/link.hpp
 * @brief The links of one value: adding a fresh value to every opened index, relinking a
 * modified one, unlinking and destroying one (internal to the C++ layer: no stable interface).
 *
 * An insertion plans first, then links: every unique index is searched by the planner's descent
 * (trelm/detail/plan.hpp), which follows the library's rules, so a refused value is never
 * linked anywhere; then the value's own slots (trelm/detail/blocks.hpp) are linked index by
 * index in ascending order, as the library's structure-level add does, by the index table's
 * links (trelm/detail/indexes.hpp): no manager call, no allocation. A modified value is relinked
 * at the place its plan found; a value is unlinked from every index before it is destroyed.
 *
 * value_links is a view over the structure's parts, made for each call: it owns nothing, so a
 * structure may move between two calls.
 */
#ifndef TRELM_TRELM_DETAIL_LINK_HPP
#define TRELM_TRELM_DETAIL_LINK_HPP

#include "trelm.h"
#include "trelm_nodes.h"
#include "trelm/detail/callbacks.hpp"
#include "trelm/detail/indexes.hpp"
#include "trelm/detail/nodes.hpp"
#include "trelm/detail/plan.hpp"
#include "trelm/detail/relink.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace trelm {

namespace detail {

template <class T, class Blocks> class value_links {
  public:
    // places: one per index slot, where the unique indexes' plans wait for their links.
    value_links(index_table<T> &tab, Blocks &blocks, callback_state &cb,
                std::vector<insertion_place> &places) noexcept
        : tab_(tab), blocks_(blocks), cb_(cb), places_(places)
    {
    }

    // Unlinks the value's nodes, gives them back, destroys the value.
    void destroy(void *v) noexcept
    {
        for (std::size_t i = 0; i < blocks_.slots(); ++i) {
            TR_Node *n = blocks_.node_of(v, i);
            if (n == nullptr) continue;
            tab_.unlink(static_cast<short>(i), n, blocks_.state_of(static_cast<short>(i)));
            if (n != blocks_.slot_of(v, i)) blocks_.free_node(n);
        }
        blocks_.destroy_value(v);
    }
    // Whether the stored value v (at self) has the key of another value in the unique index i,
    // whose kind is now an unordered list: scanned whole.
    bool scan_clash(short i, const T &v, const void *self) const
    {
        const auto &r = tab_.rec(i);
        for (TR_Node *n =
                 r.key->scan(tab_.root->Index_Tab[i].Head, std::addressof(v), true, nullptr);
             n != nullptr; n = r.key->scan(n->Right, std::addressof(v), true, nullptr))
            if (n->Value != self) return true;
        return false;
    }

    // The plans of relinking the value v, whose keys fn has just changed, written to plans[0,
    // planned): each ordered index either keeps the value in place (its neighbours still bound
    // it) or gets a plan of the relinking. Returns whether a unique index clashes: when the
    // value's lower neighbour in its new place has its key (its former neighbours in place, the
    // last node the planned descent passed on its right otherwise: equal keys go right, so that
    // node is the greatest key not above the new one). Nothing is changed here.
    bool plan_moves(void *v, std::vector<relink_plan> &plans, std::size_t &planned)
    {
        const T &value = *static_cast<const T *>(v);
        bool clash = false;
        for (short i = 0; i < tab_.root->Index_Nb && !clash; ++i) {
            const auto &r = tab_.rec(i);
            if (!r.is_open) continue;
            TR_Node *n = blocks_.node_of(v, static_cast<std::size_t>(i));
            if (!is_ordered(r.k)) {
                if (r.is_unique) clash = scan_clash(i, value, v);
                continue;
            }
            TR_Node *p = node_previous(n), *q = node_next(n);
            const int below = p == nullptr ? -1 : r.key->compare(value_of<T>(p), value);
            const int above = q == nullptr ? 1 : r.key->compare(value_of<T>(q), value);
            if (below <= 0 && above >= 0) {
                clash = r.is_unique && (below == 0 || above == 0);
                continue;
            }
            if (planned == plans.size()) plans.emplace_back();
            relink_plan &plan = plans[planned++];
            plan.index = i;
            r.key->place(tab_.root->Index_Tab[i], n, value, plan.place, nullptr);
            clash = r.is_unique && plan.place.equal;
        }
        return clash;
    }

  private:
    static bool is_ordered_type(int type) noexcept
    {
        return (type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE ||
               (type & TRD_INDEX_SUBTYPE_MASK) == TRD_INDEX_SORTED;
    }
    static bool listed(const std::vector<short> *tail_only, short i) noexcept
    {
        return tail_only != nullptr &&
               std::find(tail_only->begin(), tail_only->end(), i) != tail_only->end();
    }
    // The plan of an insertion in the unique indexes, made before anything is linked: the stored
    // node the value v's key clashes with, or NULL. An ordered unique index is descended (or
    // scanned, a SORTED list) by the library's rules, and the value the new one would follow is
    // the only one that can hold its key (equal keys go right, and no two are equal): its place
    // is kept in places_ for the link. A unique index in tail_only is being loaded in key order
    // as a FIFO list (only its tail can clash); one whose kind is now an unordered list is
    // scanned whole.
    TR_Node *plan_unique(const T &v, const std::vector<short> *tail_only)
    {
        for (short i = 0; i < tab_.root->Index_Nb; ++i) {
            const auto &r = tab_.rec(i);
            if (!r.is_open || !r.is_unique) continue;
            const TR_Index &ix = tab_.root->Index_Tab[i];
            if (listed(tail_only, i)) {
                if (ix.Tail != nullptr && r.key->compare(v, value_of<T>(ix.Tail)) == 0)
                    return ix.Tail;
            } else if (!is_ordered_type(ix.Type)) {
                if (TR_Node *n = r.key->scan(ix.Head, std::addressof(v), true, nullptr)) return n;
            } else {
                insertion_place &p = places_[static_cast<std::size_t>(i)];
                r.key->place(ix, nullptr, v, p, nullptr);
                if (p.equal) return p.lower;
            }
        }
        return nullptr;
    }
    // Links node (the value v's slot) in the opened index i by its kind, at the place planned
    // for it: a tree's leaf link (balanced after, in a BALANCED tree), a list's link at its end
    // or after the planned node. An ordered index that no unique plan covered is planned here,
    // right before its link, so that user code sees the structure as it saw it during the
    // library's own descent (the indexes before i hold the value already).
    void link_slot(short i, TR_Node *node, const T &v, const std::vector<short> *tail_only)
    {
        TR_Index &ix = tab_.root->Index_Tab[i];
        insertion_place &p = places_[static_cast<std::size_t>(i)];
        if (is_ordered_type(ix.Type)) {
            if (!tab_.rec(i).is_unique || listed(tail_only, i))
                tab_.rec(i).key->place(ix, nullptr, v, p, nullptr);
            cb_.sink.comparisons += static_cast<std::size_t>(p.compared);
        }
        tab_.link(i, node, p, blocks_.state_of(i), false);
    }

  public:
    // Links the fresh value v in every opened index: plan the unique indexes, then link index
    // after index in ascending order, as the library's structure-level add does, each at the
    // place its plan found (trelm_nodes.h's links, no manager call, no allocation: the nodes are
    // the value's slots). Returns NULL when it is linked, or the stored value it duplicates in a
    // unique index (v is then destroyed, never linked). Throws after unlinking and destroying v
    // when user code threw.
    void *add(void *v, const std::vector<short> *tail_only)
    {
        const T &value = *static_cast<T *>(v);
        TR_Node *seen = nullptr;
        try {
            if (tab_.uniques) seen = plan_unique(value, tail_only);
        } catch (...) {
            blocks_.destroy_value(v);
            throw;
        }
        if (seen != nullptr) {
            blocks_.destroy_value(v);
            return seen->Value;
        }
        try {
            for (short i = 0; i < tab_.root->Index_Nb; ++i) {
                if ((tab_.root->Index_Tab[i].Type & TRD_INDEX_STATUS_MASK) != TRD_INDEX_OPENED)
                    continue;
                link_slot(i, blocks_.slot_of(v, static_cast<std::size_t>(i)), value, tail_only);
            }
        } catch (...) {
            destroy(v); // the indexes before the one being planned hold it
            throw;
        }
        return nullptr;
    }
    // Unlinks the value v's node in the index of plan and links it again where the plan found
    // its place (trelm_nodes.h's links; in a BALANCED tree the AVL removal, then the link right
    // after the planned lower neighbour): no user code, no manager call.
    void relink(const relink_plan &plan, void *v) noexcept
    {
        const short i = plan.index;
        TR_Node *n = blocks_.node_of(v, static_cast<std::size_t>(i));
        tab_.unlink(i, n, blocks_.state_of(i));
        n->Value = v;
        tab_.link(i, n, plan.place, blocks_.state_of(i), true);
    }

  private:
    index_table<T> &tab_;
    Blocks &blocks_;
    callback_state &cb_;
    std::vector<insertion_place> &places_;
};

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_LINK_HPP */
