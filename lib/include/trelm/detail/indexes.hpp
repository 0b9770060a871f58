// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/indexes.hpp
 * @brief The index table of a structure: its C root, the record of each index slot, and the
 * links of a node by its index's kind (internal to the C++ layer: no stable interface).
 *
 * index_table is what an index view reaches the structure through: the root of a structure that
 * was not moved from, the record of a slot, and the scope of a call that runs user code (a
 * modifying call made inside it, from one of the structure's callbacks, is refused). It also
 * holds what every operation does to an index by its kind, written once: linking a node at the
 * place the planner found (trelm/detail/plan.hpp), unlinking it, the one way a slot's record is
 * closed, and the one loop over the BALANCED indexes that makes their AVL state true again after
 * a library call shaped them (trelm/detail/balance.hpp). The node operations are trelm_nodes.h's;
 * none of them calls the manager.
 */
#ifndef TRELM_TRELM_DETAIL_INDEXES_HPP
#define TRELM_TRELM_DETAIL_INDEXES_HPP

#include "trelm.h"
#include "trelm_nodes.h"
#include "trelm/detail/balance.hpp"
#include "trelm/detail/callbacks.hpp"
#include "trelm/detail/error_capture.hpp"
#include "trelm/detail/plan.hpp"
#include "trelm/detail/record.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trelm {

namespace detail {

inline bool is_balanced_tree(int type) noexcept
{
    return (type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE &&
           (type & TRD_INDEX_SUBTYPE_MASK) == TRD_INDEX_BALANCED;
}

template <class T> class index_table {
  public:
    // The scope of a call that runs user code (see above).
    class call_scope {
      public:
        explicit call_scope(const index_table &t) noexcept : t_(t) { ++t_.depth_; }
        call_scope(const call_scope &) = delete;
        call_scope &operator=(const call_scope &) = delete;
        ~call_scope() { --t_.depth_; }

      private:
        const index_table &t_;
    };

    index_table() = default;
    index_table(const index_table &) = delete;
    index_table &operator=(const index_table &) = delete;
    // Takes other's root and records; other is left without a root (moved from).
    index_table(index_table &&other) noexcept
        : root(std::exchange(other.root, nullptr)), records(std::move(other.records)),
          uniques(other.uniques)
    {
    }
    index_table &operator=(index_table &&other) noexcept
    {
        root = std::exchange(other.root, nullptr);
        records = std::move(other.records);
        uniques = other.uniques;
        return *this;
    }
    ~index_table() = default;

    TR_Root *root = nullptr;
    std::vector<index_record<T>> records;
    bool uniques = false; // an opened index is unique

    [[nodiscard]] const index_record<T> &rec(short i) const noexcept
    {
        return records[static_cast<std::size_t>(i)];
    }
    [[nodiscard]] const std::uint32_t *generation_of(short i) const noexcept
    {
        return &rec(i).generation;
    }
    // The root of a structure that was not moved from.
    [[nodiscard]] TR_Root *live_root() const
    {
        if (root == nullptr) [[unlikely]]
            moved_from();
        return root;
    }
    [[nodiscard]] call_scope reading() const
    {
        (void)live_root();
        return call_scope(*this);
    }
    // The scope of a modifying call, refused from inside a callback of the same structure.
    [[nodiscard]] call_scope entering(const char *what) const
    {
        (void)live_root();
        if (depth_ != 0)
            misuse(std::string(what) + ": called from inside a callback of the same structure");
        return call_scope(*this);
    }
    void check_open(short i) const
    {
        if (i < 0 || i >= root->Index_Nb || !rec(i).is_open)
            misuse("index " + std::to_string(i) + " is not an opened index");
    }
    // Appends the record of the next slot, defined by def (slot 0, the primary, is never closed).
    template <class Def> void add_record(Def &&def)
    {
        index_record<T> r = make_record<T>(std::forward<Def>(def));
        if (records.empty() && !r.is_open) misuse("the primary index cannot be closed()");
        records.push_back(std::move(r));
    }
    // Takes note of whether an opened index is unique, after a slot was opened or closed.
    void note_uniques() noexcept
    {
        uniques = std::any_of(records.begin(), records.end(),
                              [](const auto &r) { return r.is_open && r.is_unique; });
    }
    // The record of slot i once the library has closed it: no key, and its iterators stale.
    void close_record(short i)
    {
        auto &r = records[static_cast<std::size_t>(i)];
        const std::uint32_t generation = r.generation + 1;
        r = index_record<T>{kind::fifo, false, false, make_key<T>(no_key{})};
        r.generation = generation;
        note_uniques();
    }

    // Links node in the opened index i by its kind: an unordered list's link at its end (its
    // head for LIFO); in an ordered index, at the place p the planner found: a tree's leaf link
    // (in a BALANCED tree the AVL link, after p.lower when moved is set: a relinked node was
    // planned on the library's removal shape, and the AVL removal may have left another), a
    // SORTED list's link after p.lower.
    template <class St>
    void link(short i, TR_Node *node, const insertion_place &p, const St &st, bool moved) noexcept
    {
        const int type = root->Index_Tab[i].Type;
        const bool tree = (type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE;
        const int subtype = type & TRD_INDEX_SUBTYPE_MASK;
        if (!tree && subtype == TRD_INDEX_SORTED)
            TR_Link_List_After(root, i, node, p.lower);
        else if (!tree && subtype == TRD_INDEX_LIFO)
            TR_Link_List_Push(root, i, node);
        else if (!tree)
            TR_Link_List_Append(root, i, node);
        else if (is_balanced_tree(type) && moved)
            avl_link_after(root, i, node, p.lower, st);
        else if (is_balanced_tree(type))
            avl_link_leaf(root, i, node, p.parent, p.right, p.depth, st);
        else
            TR_Link_Tree_Leaf(root, i, p.parent, p.right ? 1 : 0, node, p.depth);
    }
    // Unlinks the node n from index i by the index's rule (the list unlink, the tree removal,
    // the AVL removal in a BALANCED tree), n left blank.
    template <class St> void unlink(short i, TR_Node *n, const St &st) noexcept
    {
        const int type = root->Index_Tab[i].Type;
        if ((type & TRD_INDEX_TYPE_MASK) != TRD_INDEX_TREE)
            TR_Link_List_Unlink(n);
        else if (is_balanced_tree(type))
            avl_erase(n, st);
        else
            TR_Link_Tree_Remove(n);
    }
    // Makes the AVL state of every opened BALANCED index true again after a library call that
    // shaped it (opening, conversion, reorganisation, a repair, a flush): one O(n) pass each.
    // A tree the library left outside the rule (an index opened over stored values grows by the
    // library's own insertions) is rebuilt, its comparisons answered EQUAL (it is in order: no
    // user code, no sort, nothing from the structure's allocator), and measured again.
    // state_of(i) is the accessor of index i's AVL state.
    template <class StateOf> void measure_balanced(StateOf state_of, callback_state &cb) noexcept
    {
        for (short i = 0; i < root->Index_Nb; ++i) {
            TR_Index &ix = root->Index_Tab[i];
            if ((ix.Type & TRD_INDEX_STATUS_MASK) != TRD_INDEX_OPENED || !is_balanced_tree(ix.Type))
                continue;
            const auto st = state_of(i);
            if (avl_measure_all(ix, st)) continue;
            {
                const silenced quiet(cb);
                (void)TR_Index_Reorg_I(root, i);
            }
            (void)avl_measure_all(ix, st);
        }
    }

  private:
    [[noreturn, gnu::cold, gnu::noinline]] static void moved_from()
    {
        misuse("the structure was moved from");
    }
    mutable int depth_ = 0; // call_scope nesting: user code of this structure is running
};

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_INDEXES_HPP */
