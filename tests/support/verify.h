/* SPDX-License-Identifier: MIT */
// verify.h - the structural verifier every test program shares, and the depth measures of a tree:
// the unit and reliability suites (through fixtures.h, over the tests' value record) and the fuzz
// targets (over their own value records and trbench's). It needs no test framework and never calls
// the library: it only reads the structure, so a fault it reports is the state the last operation
// left.
#ifndef TRELM_TESTS_VERIFY_H
#define TRELM_TESTS_VERIFY_H

#include "trelm.h"

#include <string>

namespace trt {

// The key a value is ordered by, for the order checks.
using Key_Func = long (*)(const void *Value);

// How the order of keys is checked. Strict: SORTED lists ascending, and in a tree the keys
// equal to a node lie in its right subtree, as insertion puts them. Ties_Either_Side: the same,
// but keys equal to a node may also lie in its left subtree, which a rebuild of equal values
// legitimately produces (the in-order sequence stays ascending). Unchecked: no order check, for
// a manager that once answered a comparison with an error and so left nodes out of order by
// design, while links and counts must still hold.
enum class Key_Order { Strict, Ties_Either_Side, Unchecked };

// Checks one index: list links both ways, Head/Tail, Save NULL, Node_Number, every node's Root,
// Index and value, no Parent in lists; tree Parent links, Head without parent, Tail NULL or
// Head, Save NULL, node count; and the order of keys as Order says. Walks are loops bounded by
// Node_Number, so a cycle is reported instead of followed for ever. "" when sound, else the first
// thing found wrong.
std::string Verify_Index(TR_Root *Root, short Index, Key_Func Key, Key_Order Order);

// The depths of a tree (its root at depth 1), measured from its links alone, without recursion;
// all 0 for an empty tree.
struct Tree_Depths {
    int Height;   // the deepest node, always a leaf
    int Min_Leaf; // the shallowest leaf
    int Min_Open; // the shallowest node with a child missing (what the library keeps as Min_Depth)
};
Tree_Depths Tree_Depths_Get(const TR_Node *Top);

// Verify_Index on every OPENED index, plus: Index_Open_Count counts the OPENED indexes, and every
// other index is empty (Head and Tail NULL, Node_Number 0).
std::string Verify_Structure(TR_Root *Root, Key_Func Key, Key_Order Order);

} // namespace trt

#endif
