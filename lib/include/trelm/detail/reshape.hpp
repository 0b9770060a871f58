// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/reshape.hpp
 * @brief The library calls that reshape a whole index (conversion, reorganisation) with their
 * undo, and the duplicate test of an index opened unique (internal to the C++ layer: no stable
 * interface).
 *
 * A conversion or a reorganisation sorts with the key's comparator, which may throw. The index's
 * order is taken before the call; when user code threw inside it (or the library refused after
 * changing the type), the index is given its former type and order back with every comparison
 * answered EQUAL, so no user code runs during the undo, and the exception is rethrown. A refusal
 * that changed nothing is thrown as it is.
 */
#ifndef TRELM_TRELM_DETAIL_RESHAPE_HPP
#define TRELM_TRELM_DETAIL_RESHAPE_HPP

#include "trelm.h"
#include "trelm/detail/callbacks.hpp"
#include "trelm/detail/error_capture.hpp"
#include "trelm/detail/indexes.hpp"
#include "trelm/detail/nodes.hpp"
#include "trelm/error.hpp"
#include "trelm/index_def.hpp"

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace trelm {

namespace detail {

// Whether two neighbours of the opened index i hold equal keys.
template <class T> bool has_duplicates(const index_table<T> &tab, short i)
{
    const auto &r = tab.rec(i);
    TR_Node *prev = nullptr;
    for (TR_Node *x = index_first(tab.root, i); x != nullptr; x = node_next(x)) {
        if (prev != nullptr && r.key->compare(value_of<T>(prev), value_of<T>(x)) == 0) return true;
        prev = x;
    }
    return false;
}

// Gives the index i the type old_type and the order back, every comparison answered EQUAL (an
// exception is pending), then measure() makes the AVL state true.
template <class T, class Measure>
void restore_index(index_table<T> &tab, short i, const std::vector<TR_Node *> &order, int old_type,
                   Measure &measure) noexcept
{
    TR_Index &ix = tab.root->Index_Tab[i];
    if ((ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE)
        (void)TR_Index_Convert_I(tab.root, i, type_word(kind::fifo));
    ix.Type = type_word(kind::fifo);
    for (TR_Node *x : order)
        (void)TR_Index_Node_Remove_I(x);
    for (TR_Node *x : order)
        (void)TR_Index_Node_Add_I(tab.root, i, x);
    if ((old_type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE)
        (void)TR_Index_Convert_I(tab.root, i, old_type);
    ix.Type = old_type;
    measure();
}

// Runs call (a conversion or reorganisation of the opened index i, named what), undone as
// above when it fails.
template <class T, class Call, class Measure>
void reshape(index_table<T> &tab, callback_state &cb, short i, const char *what, Call call,
             Measure measure)
{
    std::vector<TR_Node *> order;
    order.reserve(static_cast<std::size_t>(tab.root->Index_Tab[i].Node_Number));
    for (TR_Node *x = index_first(tab.root, i); x != nullptr; x = node_next(x))
        order.push_back(x);
    const int old_type = tab.root->Index_Tab[i].Type;
    std::string text;
    const int status = captured_call(call, text);
    if (status > 0 && !cb.pending) return;
    if (!cb.pending && tab.root->Index_Tab[i].Type == old_type)
        cb.conclude(status, text, what); // refused, nothing changed
    if (!cb.pending)
        cb.set_pending(std::make_exception_ptr(
            error(status, text.empty() ? status_text(what, status) : text)));
    restore_index(tab, i, order, old_type, measure);
    cb.rethrow();
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_RESHAPE_HPP */
