// SPDX-License-Identifier: MIT
// verify.cpp - the structural verifier (see verify.h). Every walk is a loop whose length is
// bounded by the index's Node_Number, so a cycle or a count that lies ends the walk with a report.
#include "verify.h"

#include "internal.h"

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace trt {

namespace {

// Checks the links, counts and key order of an index by reading it, and reports the first fault as
// text, with an empty string for none. Verify_Structure loops over the index table and passes
// opened indexes to Verify_Index, which picks the list or tree walk by type. Faults tied to one
// index go through Where, which puts the index number in front. Tree_Depths_Get stands apart: it
// measures depths and judges nothing.
std::string Where(short Index, const std::string &What)
{
    return "index " + std::to_string(Index) + ": " + What;
}

// Follows Right from Head and compares each Left with the node just left, so one forward pass
// proves both directions.
std::string Verify_List(TR_Root *Root, short Index, Key_Func Key, Key_Order Order)
{
    const TR_Index &d = Root->Index_Tab[Index];
    if ((d.Head == nullptr) != (d.Tail == nullptr)) return Where(Index, "Head/Tail nullness");
    if (d.Head != nullptr && d.Head->Left != nullptr) return Where(Index, "Head has a Left");
    if (d.Tail != nullptr && d.Tail->Right != nullptr) return Where(Index, "Tail has a Right");
    if (d.Save != nullptr) return Where(Index, "a list with Save set");
    bool sorted = Order != Key_Order::Unchecked && TR_Type_Is_Subtype(d.Type, TRD_INDEX_SORTED);
    long count = 0;
    const TR_Node *prev = nullptr;
    for (const TR_Node *n = d.Head; n != nullptr; prev = n, n = n->Right) {
        // Counting comes before the node's fields are read. With Node_Number 3, a fourth node
        // makes count 4 and ends the walk at once.
        if (++count > d.Node_Number)
            return Where(Index,
                         "forward chain longer than Node_Number " + std::to_string(d.Node_Number));
        if (n->Left != prev) return Where(Index, "Left of node " + std::to_string(count));
        if (n->Root != Root || n->Index != Index)
            return Where(Index, "Root/Index of node " + std::to_string(count));
        if (n->Parent != nullptr) return Where(Index, "list node with a Parent");
        if (n->Value == nullptr) return Where(Index, "list node without a value");
        // Equal neighbours pass, as only a strict descent is a fault. Both values are known to be
        // non-null here: this one from the line above, the previous one from the last turn.
        if (sorted && prev != nullptr && Key(prev->Value) > Key(n->Value))
            return Where(Index, "SORTED list out of order at node " + std::to_string(count));
    }
    // After an empty list prev is still null, so this one comparison covers that case too.
    if (prev != d.Tail) return Where(Index, "forward chain does not end at Tail");
    // A surplus has already returned inside the loop, so only a shortfall can be found here.
    if (count != d.Node_Number)
        return Where(Index, "Node_Number " + std::to_string(d.Node_Number) + " but " +
                                std::to_string(count) + " nodes");
    return "";
}

// Walks the tree with an explicit stack, so a degenerate chain cannot exhaust the call stack. Each
// frame carries the key range inherited from all ancestors, which catches a key that suits its
// parent but not a node higher up.
std::string Verify_Tree(TR_Root *Root, short Index, Key_Func Key, Key_Order Order)
{
    const TR_Index &d = Root->Index_Tab[Index];
    if (d.Save != nullptr) return Where(Index, "Save is set");
    if (d.Tail != nullptr && d.Tail != d.Head) return Where(Index, "Tail is neither NULL nor Head");
    if (d.Head != nullptr && d.Head->Parent != nullptr) return Where(Index, "root has a Parent");
    // The keys of a subtree lie in [Lo, Hi]; Hi_Open excludes Hi itself (a left subtree under
    // Strict order, where keys equal to the node go right).
    struct Frame {
        const TR_Node *Node;
        long Lo;
        long Hi;
        bool Hi_Open;
    };
    const bool ordered = Order != Key_Order::Unchecked;
    const bool ties_left = Order == Key_Order::Ties_Either_Side;
    std::vector<Frame> stack;
    // The root's range is the whole of long with a closed top, so even a key of LONG_MAX is
    // accepted.
    if (d.Head != nullptr) stack.push_back({d.Head, LONG_MIN, LONG_MAX, false});
    long count = 0;
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        const TR_Node *n = f.Node;
        if (++count > d.Node_Number)
            return Where(Index, "more nodes than Node_Number " + std::to_string(d.Node_Number));
        if (n->Root != Root || n->Index != Index) return Where(Index, "Root/Index of a node");
        if (n->Value == nullptr) return Where(Index, "tree node without a value");
        // Key is called even under Unchecked, so it must cope with whatever values the tree holds.
        long k = Key(n->Value);
        if (ordered && (k < f.Lo || k > f.Hi || (f.Hi_Open && k == f.Hi)))
            return Where(Index, "key " + std::to_string(k) + " breaks the search order");
        if (n->Left != nullptr) {
            if (n->Left->Parent != n) return Where(Index, "Parent of a left child");
            // Under Strict, the left child of a node with key 4 gets a range that excludes 4; with
            // ties allowed, 4 is still accepted.
            stack.push_back({n->Left, f.Lo, k, !ties_left});
        }
        if (n->Right != nullptr) {
            if (n->Right->Parent != n) return Where(Index, "Parent of a right child");
            // The upper limit passes down with its openness. Under Strict, with root 4 and left
            // child 2, the right child of 2 may hold 2 or 3 but not 4.
            stack.push_back({n->Right, k, f.Hi, f.Hi_Open});
        }
    }
    if (count != d.Node_Number)
        return Where(Index, "Node_Number " + std::to_string(d.Node_Number) + " but " +
                                std::to_string(count) + " nodes");
    return "";
}

} // namespace

// Index is used directly as a subscript, so it must lie from 0 to Index_Nb - 1.
std::string Verify_Index(TR_Root *Root, short Index, Key_Func Key, Key_Order Order)
{
    const TR_Index &d = Root->Index_Tab[Index];
    if (TR_Type_Is_List(d.Type)) return Verify_List(Root, Index, Key, Order);
    if (TR_Type_Is_Tree(d.Type)) return Verify_Tree(Root, Index, Key, Order);
    // Nothing can be linked into an index of unknown type.
    if (d.Head != nullptr || d.Node_Number != 0) return Where(Index, "untyped index holds nodes");
    return "";
}

// There is no node count to stop this walk, so the links below Top must already form a proper
// tree.
Tree_Depths Tree_Depths_Get(const TR_Node *Top)
{
    Tree_Depths depths{0, 0, 0};
    if (Top == nullptr) return depths;
    // Both minimums start at the top of int so that the first candidate replaces them. For a root
    // with only a right child, Min_Open becomes 1, while Min_Leaf and Height become 2.
    depths.Min_Leaf = INT_MAX;
    depths.Min_Open = INT_MAX;
    std::vector<std::pair<const TR_Node *, int>> stack{{Top, 1}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (depth > depths.Height) depths.Height = depth;
        if ((n->Left == nullptr || n->Right == nullptr) && depth < depths.Min_Open)
            depths.Min_Open = depth;
        if (n->Left == nullptr && n->Right == nullptr && depth < depths.Min_Leaf)
            depths.Min_Leaf = depth;
        if (n->Left != nullptr) stack.push_back({n->Left, depth + 1});
        if (n->Right != nullptr) stack.push_back({n->Right, depth + 1});
    }
    return depths;
}

std::string Verify_Structure(TR_Root *Root, Key_Func Key, Key_Order Order)
{
    int opened = 0;
    for (short i = 0; i < Root->Index_Nb; ++i) {
        const TR_Index &d = Root->Index_Tab[i];
        if (TR_Type_Is_Opened(d.Type)) {
            ++opened;
            std::string e = Verify_Index(Root, i, Key, Order);
            if (!e.empty()) return e;
        } else if (d.Head != nullptr || d.Tail != nullptr || d.Node_Number != 0) {
            return Where(i, "a closed index holds nodes");
        }
    }
    // Compared last, so a fault within an index is reported ahead of a wrong open count.
    if (opened != Root->Index_Open_Count)
        return "Index_Open_Count " + std::to_string(Root->Index_Open_Count) + " but " +
               std::to_string(opened) + " opened indexes";
    return "";
}

} // namespace trt
