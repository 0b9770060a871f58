// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/load.hpp
 * @brief The bulk loader: the values of a range linked in every opened index, the tree indexes
 * whose key order the input follows taken through a merge along a list (internal to the C++
 * layer: no stable interface).
 *
 * The constructors from a range, assign() and the range insertions load through it. Every value
 * is made first (a throw then destroys only the values made). A tree index whose key order the
 * input follows, and whose size is at most eight times the input's, is merged: the tree is
 * turned into its ordered list (a FIFO), its nodes are taken out, the stored nodes and the new
 * values are appended in merged order (one comparison per step of the merge, none to link), and
 * one conversion builds the tree again. The other indexes take each value by the structure's
 * add (the planner's descent, trelm/detail/plan.hpp). Values linked before a throw stay linked;
 * the others are destroyed, and every index is left in order in its kind.
 *
 * The loader calls down only: into the index table (trelm/detail/indexes.hpp), the value blocks
 * (trelm/detail/blocks.hpp), the callback state and the library's conversion entry, and into
 * the add and the AVL measure it is given.
 */
#ifndef TRELM_TRELM_DETAIL_LOAD_HPP
#define TRELM_TRELM_DETAIL_LOAD_HPP

#include "trelm.h"
#include "trelm_nodes.h"
#include "trelm/detail/callbacks.hpp"
#include "trelm/detail/indexes.hpp"
#include "trelm/detail/nodes.hpp"
#include "trelm/index_def.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace trelm {

namespace detail {

template <class T, class Blocks> class bulk_loader {
  public:
    bulk_loader(index_table<T> &tab, Blocks &blocks, callback_state &cb) noexcept
        : tab_(tab), blocks_(blocks), cb_(cb)
    {
    }
    // Loads values (see above). add(v, as_list) links the fresh value v in every opened index,
    // the indexes in as_list being loaded as FIFO lists in key order; measure() makes the AVL
    // state of the BALANCED indexes true again.
    template <class R, class Add, class Measure> void load(R &&values, Add add, Measure measure);

  private:
    // A tree index that a load merges through a FIFO list: its stored nodes in order, taken
    // out of the list, and how many of them have been appended back.
    struct merge_route {
        short index;
        std::vector<TR_Node *> stored;
        std::size_t taken = 0;
        bool restored = false;
    };
    template <class R> void make_all(R &&values);
    void choose_routes();
    void open_routes();
    // Appends the stored nodes of route not above v (all of them when v is NULL).
    void append_stored(merge_route &route, const T *v);
    template <class Measure> void close_routes(Measure &measure);
    void undo() noexcept;

    index_table<T> &tab_;
    Blocks &blocks_;
    callback_state &cb_;
    std::vector<void *> fresh_;
    std::size_t next_ = 0; // fresh_[next_, end) are not linked yet
    std::vector<merge_route> routes_;
    std::vector<short> as_list_; // the routes' indexes now FIFO lists
};

template <class T, class Blocks>
template <class R, class Add, class Measure>
void bulk_loader<T, Blocks>::load(R &&values, Add add, Measure measure)
{
    make_all(std::forward<R>(values));
    try {
        choose_routes();
        open_routes();
        while (next_ < fresh_.size()) {
            for (merge_route &route : routes_)
                append_stored(route, static_cast<const T *>(fresh_[next_]));
            add(fresh_[next_++], &as_list_);
        }
        close_routes(measure);
    } catch (...) {
        undo();
        measure();
        throw;
    }
}

template <class T, class Blocks>
template <class R>
void bulk_loader<T, Blocks>::make_all(R &&values)
{
    try {
        for (auto &&x : values)
            fresh_.push_back(blocks_.make_value(std::forward<decltype(x)>(x)));
    } catch (...) {
        for (void *v : fresh_)
            blocks_.destroy_value(v);
        throw;
    }
}

// The tree indexes worth merging: the input in their key order, and at least an eighth of
// their size (there a merge beats a descent per value).
template <class T, class Blocks> void bulk_loader<T, Blocks>::choose_routes()
{
    for (short i = 0; i < tab_.root->Index_Nb; ++i) {
        const auto &r = tab_.rec(i);
        if (!r.is_open || !is_tree(r.k) || fresh_.size() < 2) continue;
        const auto stored = static_cast<std::size_t>(tab_.root->Index_Tab[i].Node_Number);
        if (fresh_.size() * 8 < stored) continue;
        bool in_order = true;
        for (std::size_t j = 1; j < fresh_.size() && in_order; ++j)
            in_order =
                r.key->compare(*static_cast<T *>(fresh_[j - 1]), *static_cast<T *>(fresh_[j])) <= 0;
        if (in_order) routes_.push_back({i, {}});
    }
}

// Turns each route's tree into its ordered list and takes its nodes out.
template <class T, class Blocks> void bulk_loader<T, Blocks>::open_routes()
{
    for (merge_route &route : routes_) {
        const short i = route.index;
        cb_.run("TR_Index_Convert_I",
                [&] { return TR_Index_Convert_I(tab_.root, i, type_word(kind::fifo)); });
        as_list_.push_back(i);
        for (TR_Node *x = tab_.root->Index_Tab[i].Head; x != nullptr; x = x->Right)
            route.stored.push_back(x);
        for (TR_Node *x : route.stored)
            TR_Link_List_Unlink(x);
    }
}

template <class T, class Blocks>
void bulk_loader<T, Blocks>::append_stored(merge_route &route, const T *v)
{
    const auto &key = *tab_.rec(route.index).key;
    while (route.taken < route.stored.size() &&
           (v == nullptr || key.compare(value_of<T>(route.stored[route.taken]), *v) <= 0))
        TR_Link_List_Append(tab_.root, route.index, route.stored[route.taken++]);
}

// The rest of each route's stored nodes appended, and its tree built again.
template <class T, class Blocks>
template <class Measure>
void bulk_loader<T, Blocks>::close_routes(Measure &measure)
{
    for (merge_route &route : routes_) {
        append_stored(route, nullptr);
        const int status =
            TR_Index_Convert_I(tab_.root, route.index, type_word(tab_.rec(route.index).k));
        route.restored = true;
        measure();
        cb_.conclude(status, {}, "TR_Index_Convert_I");
    }
}

// After a throw: the values not linked are destroyed. Every node appended so far is in order
// and not above the stored nodes still out: appending those keeps the list in order, and the
// tree is built from it with every comparison answered EQUAL (no user code).
template <class T, class Blocks> void bulk_loader<T, Blocks>::undo() noexcept
{
    for (; next_ < fresh_.size(); ++next_)
        blocks_.destroy_value(fresh_[next_]);
    for (merge_route &route : routes_) {
        if (route.restored ||
            std::find(as_list_.begin(), as_list_.end(), route.index) == as_list_.end())
            continue;
        append_stored(route, nullptr);
        const silenced quiet(cb_);
        (void)TR_Index_Convert_I(tab_.root, route.index, type_word(tab_.rec(route.index).k));
    }
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_LOAD_HPP */
