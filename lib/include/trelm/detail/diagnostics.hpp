// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/diagnostics.hpp
 * @brief What structure::verify() checks beyond the library's check, and the lines of
 * structure::print_info(std::ostream &) (internal to the C++ layer: no stable interface).
 *
 * The library's check looks at the shape of each index; the layer adds what only it knows:
 * every ordered index in key order (strictly for a unique one), every opened index holding each
 * value once, and each value's node in each index pointing back at it (the value blocks'
 * node_of, trelm/detail/blocks.hpp). A walk longer than the size is a cycle and stops at once.
 */
#ifndef TRELM_TRELM_DETAIL_DIAGNOSTICS_HPP
#define TRELM_TRELM_DETAIL_DIAGNOSTICS_HPP

#include "trelm.h"
#include "trelm/detail/indexes.hpp"
#include "trelm/detail/nodes.hpp"
#include "trelm/index_def.hpp"

#include <cstddef>
#include <ostream>

namespace trelm {

namespace detail {

// Whether every opened index of tab holds the size values in its order, each node its value's.
template <class Blocks, class T> bool indexes_sound(const index_table<T> &tab, std::size_t size)
{
    bool ok = true;
    for (short i = 0; i < tab.root->Index_Nb; ++i) {
        const auto &r = tab.rec(i);
        if (!r.is_open) continue;
        std::size_t n = 0;
        TR_Node *prev = nullptr;
        for (TR_Node *x = index_first(tab.root, i); x != nullptr; x = node_next(x)) {
            ++n;
            if (x->Root != tab.root || x->Index != i ||
                Blocks::node_of(x->Value, static_cast<std::size_t>(i)) != x)
                ok = false;
            if (prev != nullptr && is_ordered(r.k)) {
                const int c = r.key->compare(value_of<T>(prev), value_of<T>(x));
                if (c > 0 || (r.is_unique && c == 0)) ok = false;
            }
            prev = x;
            if (n > size + 1) return false; // a cycle
        }
        if (n != size || n != static_cast<std::size_t>(tab.root->Index_Tab[i].Node_Number))
            ok = false;
    }
    return ok;
}

// One line for the structure, then one per index slot: number, kind, unique, values, tree
// depths and rebuild count, from the library's descriptors.
template <class T> void print_indexes(std::ostream &os, const index_table<T> &tab, std::size_t size)
{
    os << "structure: " << size << " values, " << tab.root->Index_Nb << " index slots, "
       << tab.root->Index_Open_Count << " opened\n";
    for (short i = 0; i < tab.root->Index_Nb; ++i) {
        const TR_Index &ix = tab.root->Index_Tab[i];
        const auto &r = tab.rec(i);
        os << "  index " << i << ": ";
        if (!r.is_open) {
            os << "closed\n";
            continue;
        }
        os << kind_name(r.k) << (r.is_unique ? " unique" : "") << ", " << ix.Node_Number
           << " values";
        if (is_tree(r.k))
            os << ", depth " << (ix.Head == nullptr ? 0 : ix.Min_Depth) << ".." << ix.Max_Depth
               << ", " << ix.Nb_Equ << " rebuilds";
        os << "\n";
    }
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_DIAGNOSTICS_HPP */
