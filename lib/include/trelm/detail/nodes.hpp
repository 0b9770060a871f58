// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/nodes.hpp
 * @brief Node navigation over the public links of TR_Node: in-order steps, first and last nodes,
 * prefetch (internal to the C++ layer: no stable interface).
 */
#ifndef TRELM_TRELM_DETAIL_NODES_HPP
#define TRELM_TRELM_DETAIL_NODES_HPP

#include "trelm.h"
#include "trelm_nodes.h"

#include <cstddef>
#include <cstdint>

namespace trelm {

namespace detail {

inline int index_kind_bits(const TR_Root *root, short index) noexcept
{
    return root->Index_Tab[index].Type & TRD_INDEX_TYPE_MASK;
}

// The navigation the library's rules define, written once in trelm_nodes.h.
inline TR_Node *leftmost(TR_Node *n) noexcept
{
    return TR_Nav_Leftmost(n);
}
inline TR_Node *rightmost(TR_Node *n) noexcept
{
    return TR_Nav_Rightmost(n);
}
// In-order neighbours of a tree node by the Parent links: no recursion, any depth.
inline TR_Node *tree_next(TR_Node *n) noexcept
{
    return TR_Nav_Tree_Next(n);
}
inline TR_Node *tree_previous(TR_Node *n) noexcept
{
    return TR_Nav_Tree_Previous(n);
}
inline TR_Node *node_next(TR_Node *n) noexcept
{
    return index_kind_bits(n->Root, n->Index) == TRD_INDEX_TREE ? tree_next(n) : n->Right;
}
inline TR_Node *node_previous(TR_Node *n) noexcept
{
    return index_kind_bits(n->Root, n->Index) == TRD_INDEX_TREE ? tree_previous(n) : n->Left;
}
// The same steps for a node known to be linked in ix: the kind is read from the descriptor,
// whose address does not depend on the node, so the test is off the chain of loads.
inline TR_Node *step_next(const TR_Index &ix, TR_Node *n) noexcept
{
    return (ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE ? tree_next(n) : n->Right;
}
inline TR_Node *step_previous(const TR_Index &ix, TR_Node *n) noexcept
{
    return (ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE ? tree_previous(n) : n->Left;
}

// Asks for the cache lines of the fields a search reads (Left, Right, Value: the last 24 of
// the node's 48 bytes). n may be NULL: the addresses only feed a hint, which never faults.
inline void prefetch_node(const TR_Node *n) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    const auto address = reinterpret_cast<std::uintptr_t>(n);
    // NOLINTBEGIN(performance-no-int-to-ptr): hint addresses, never dereferenced
    __builtin_prefetch(reinterpret_cast<const void *>(address + offsetof(TR_Node, Left)));
    __builtin_prefetch(reinterpret_cast<const void *>(address + sizeof(TR_Node) - 1));
    // NOLINTEND(performance-no-int-to-ptr)
#else
    (void)n;
#endif
}
inline TR_Node *index_first(const TR_Root *root, short index) noexcept
{
    const TR_Index &ix = root->Index_Tab[index];
    if (ix.Head == nullptr) return nullptr;
    return (ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE ? leftmost(ix.Head) : ix.Head;
}
inline TR_Node *index_last(const TR_Root *root, short index) noexcept
{
    const TR_Index &ix = root->Index_Tab[index];
    if (ix.Head == nullptr) return nullptr;
    return (ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE ? rightmost(ix.Head) : ix.Tail;
}

template <class T> const T &value_of(const TR_Node *n) noexcept
{
    return *static_cast<const T *>(n->Value);
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_NODES_HPP */
