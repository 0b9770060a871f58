// SPDX-License-Identifier: MIT
// nodes.cpp - value and node operations: adding and removing values at index and structure
// level, linking and unlinking nodes the caller holds, and first/last/next/previous.
//
// Each index-level operation dispatches once on the type bits (LIST or TREE) to list.cpp or
// tree.cpp; structure-level operations fan out over the OPENED indexes in ascending order and
// stop at the first status that is not positive, undoing nothing. A value added to a structure
// with k opened indexes is carried by k distinct nodes, one allocator call and one
// TRD_CMD_VALUE_ADD per index (sent once the node is linked); a removal sends
// TRD_CMD_VALUE_REMOVE before the node is unlinked and gives the node back, never the value.
//
// The value paths are kept short: an add links its fresh node with the list link written out
// (TR_List_Node_Link) and a removal calls the search itself (TR_Index_Search) rather than the
// find entry, so that no layer repeats a dispatch or a descriptor lookup.
//
// Which node a removal takes. The search yields the first node that compares equal; when equal
// values are stored more than once that node need not hold the very pointer the caller passed,
// and removing it would leave the caller's value linked after the caller frees it. So the
// removal looks for the holder among the nodes that compare equal: in a SORTED list they follow
// the found node, in a tree they surround it in in-order sequence (a rebuild may put equal values
// on both sides), and each side costs one comparison per duplicate plus one at its end; a FIFO or
// LIFO list keeps no order, so the rest of the list is scanned comparing pointers only, without
// a manager call. When no node holds the pointer, the found node is removed.
//
// Node operations only link or unlink: no allocation, no manager call beyond the comparisons of
// a SORTED or tree linking. Navigation is constant time in lists and follows Parent links in
// trees (at most the tree height per step, O(1) amortised over a whole walk).
#include "internal.h"

#include <cstdarg>

namespace {

// Whether the node names one of its root's descriptors (its Root set, its Index in range); a
// blank node, fresh from the allocator or unlinked, has a null Root.
bool Names_A_Descriptor(const TR_Node *Node)
{
    return Node->Root != nullptr && Node->Index >= 0 && Node->Index < Node->Root->Index_Nb;
}

// The checked-entry test of a node a node-level entry reads its index through: true when it
// names a descriptor; otherwise reports Message (a fixed text).
bool TR_Check_Linked(const TR_Node *Node, const char *Message)
{
    if (Names_A_Descriptor(Node)) return true;
    TR_Report(TRD_STATUS_ERR_API, "%s", Message);
    return false;
}

// Whether Node is reachable in the index it names (its Root and Index): a list node is the head
// or a neighbour points back at it; a tree node's Parent chain climbs, each parent holding the
// child as Left or Right, to the index's Head. A blank node, a node naming no descriptor of its
// root, an index that is not opened or an empty one has nothing linked. A node whose top hangs
// below a removed node (a subtree parked in Save) climbs to that node, which its parent no
// longer holds: not linked. The climb keeps a mark it moves to the current node after 1, 2, 4 ...
// steps, so a Parent cycle (a damaged index) meets the mark again within twice its length plus
// the steps that lead into it; such a node proves nothing and is taken as linked.
bool Node_Is_Reachable(const TR_Node *Node)
{
    if (!Names_A_Descriptor(Node)) return false;
    const TR_Index &index = Node->Root->Index_Tab[Node->Index];
    if (!TR_Type_Is_Opened(index.Type) || index.Head == nullptr) return false;
    if (Node == index.Head) return true;
    switch (TR_Type_Kind(index.Type)) {
    case TRD_INDEX_LIST:
        return (Node->Left != nullptr && Node->Left->Right == Node) ||
               (Node->Right != nullptr && Node->Right->Left == Node);
    case TRD_INDEX_TREE: {
        const TR_Node *n = Node;
        const TR_Node *mark = Node;
        unsigned long span = 1;
        unsigned long steps = 0;
        for (;;) {
            const TR_Node *parent = n->Parent;
            if (parent == nullptr || (parent->Left != n && parent->Right != n)) return false;
            if (parent == index.Head || parent == mark) return true;
            n = parent;
            if (++steps == span) {
                mark = n;
                span *= 2;
                steps = 0;
            }
        }
    }
    default:
        return false;
    }
}

// Walks from Found in one direction while the nodes compare equal to Value; the node holding
// Value itself is recognised by its pointer before any comparison. The comparison carries the
// same items as the search's own (a nested list, here empty).
TR_Node *Equal_Run_Scan(TR_Node *Found, void *Value, bool Forward, va_list None)
{
    TR_Index *index = TR_Index_Of(Found);
    bool tree = TR_Type_Is_Tree(index->Type);
    TR_Node *node = Found;
    for (;;) {
        if (tree)
            node = Forward ? TR_Nav_Tree_Next(node) : TR_Nav_Tree_Previous(node);
        else
            node = Forward ? node->Right : node->Left;
        if (node == nullptr) return nullptr;
        if (node->Value == Value) return node;
        if (TR_Search_Compare(node->Root, node->Index, node, Value, None) != TRD_COMP_EQUAL)
            return nullptr;
    }
}

// The node of Found's index that holds Value itself, or NULL (the trailing ... is only there to
// give the comparisons an empty nested list).
TR_Node *Holder_Find(TR_Node *Found, void *Value, ...)
{
    TR_Index *index = TR_Index_Of(Found);
    if (TR_Type_Is_List(index->Type) && !TR_Type_Is_Subtype(index->Type, TRD_INDEX_SORTED)) {
        for (TR_Node *node = Found->Right; node != nullptr; node = node->Right)
            if (node->Value == Value) return node;
        return nullptr;
    }
    va_list none;
    va_start(none, Value);
    TR_Node *holder = Equal_Run_Scan(Found, Value, true, none);
    // A SORTED list search yields the first equal node from Head: nothing equal precedes it.
    if (holder == nullptr && TR_Type_Is_Tree(index->Type))
        holder = Equal_Run_Scan(Found, Value, false, none);
    va_end(none);
    return holder;
}

// The value add of a list: a node for Value from the allocator, linked by the list's subtype, then
// TRD_CMD_VALUE_ADD; the manager's answer is returned as OK when positive. The node is not
// blanked first (TR_Node_Alloc): the link writes each of its fields once, and until then nothing
// but the link itself can reach it. Only a node the link refuses goes back blank, as a fresh
// node would.
int List_Value_Add(TR_Root *Root, short Index, void *Value)
{
    void *block = nullptr;
    int status = TR_Block_Alloc(Root->Allocator_Ptr, &block, sizeof(TR_Node), Root->User_Ptr);
    if (status <= 0) return status;
    TR_Node *node = static_cast<TR_Node *>(block);
    node->Value = Value;
    status = TR_List_Node_Link(Root, Index, node);
    if (status <= 0) {
        // Never linked: give it back rather than lose it.
        TR_Node_Blank(node);
        TR_Node_Free(Root, node);
        return status;
    }
    status = TR_Manager_Exec_I(Root, Index, node, TRD_CMD_VALUE_ADD, Value,
                               static_cast<void *>(nullptr));
    return status <= 0 ? status : TRD_STATUS_OK;
}

// The value add of a tree, with the same answer as List_Value_Add's. Out of line, so that the
// list adds do not carry its registers.
[[gnu::noinline]] int Tree_Value_Add(TR_Root *Root, short Index, void *Value)
{
    TR_Node *node = nullptr;
    int status = TR_Node_Alloc(Root, &node);
    if (status <= 0) return status;
    node->Value = Value;
    // A failing rebuild leaves the node linked: it is the index's from now on.
    status = TR_Tree_Node_Add(Root, Index, node);
    if (status <= 0) return status;
    status = TR_Manager_Exec_I(Root, Index, node, TRD_CMD_VALUE_ADD, Value,
                               static_cast<void *>(nullptr));
    return status <= 0 ? status : TRD_STATUS_OK;
}

// The body of TR_Index_Node_Remove_I, which the removal by value shares: the node comes out blank.
inline int Node_Unlink(TR_Node *Node)
{
    TR_Index *index = TR_Index_Of(Node);
    switch (TR_Type_Kind(index->Type)) {
    case TRD_INDEX_LIST:
        return TR_List_Node_Remove(Node);
    case TRD_INDEX_TREE:
        return TR_Tree_Node_Remove(Node);
    default:
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_Index_Node_Remove : unknown structure type (%d)", index->Type);
    }
}

} // namespace

extern "C" {

int TR_Index_Value_Add_I(TR_Root *Root, short Index, void *Value)
{
    int type = Root->Index_Tab[Index].Type;
    switch (TR_Type_Kind(type)) {
    case TRD_INDEX_LIST:
        return List_Value_Add(Root, Index, Value);
    case TRD_INDEX_TREE:
        return Tree_Value_Add(Root, Index, Value);
    default:
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_Index_Value_Add : unknown structure type (%d)", type);
    }
}

int TR_Index_Value_Add_C(TR_Root *Root, short Index, void *Value)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Value_Add : structure root is null") ||
        !TR_Check_Ptr(Value, "Error TR_Index_Value_Add : the value to add is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Value_Add :"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Value_Add_I(Root, Index, Value);
}

int TR_DataStruct_Value_Add_I(TR_Root *Root, void *Value)
{
    // The checked per-index entry: a null value is reported on the first opened index.
    return TR_Over_Indexes(Root, TR_Fan_Out::Opened,
                           [Root, Value](short i) { return TR_Index_Value_Add_C(Root, i, Value); });
}

int TR_DataStruct_Value_Add_C(TR_Root *Root, void *Value)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Value_Add : structure root is null") ||
        !TR_Check_Ptr(Value, "Error TR_DatatStruct_Value_Add : the value to add is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Value_Add_I(Root, Value);
}

int TR_Index_Value_Remove_I(TR_Root *Root, short Index, void *Value)
{
    // The search of TR_Index_Node_Find_I, its unknown-type message included.
    TR_Node *node = nullptr;
    int status = TR_Index_Search(&node, Root, Index, Value, "TR_Index_Node_Find_I", nullptr);
    if (status <= 0) return status;
    if (node == nullptr) return TRD_STATUS_OK;
    if (node->Value != Value) {
        TR_Node *holder = Holder_Find(node, Value);
        if (holder != nullptr) node = holder;
    }
    status = TR_Manager_Exec_I(Root, Index, node, TRD_CMD_VALUE_REMOVE, Value);
    if (status <= 0) return status;
    // Blank before it is freed: the desallocator, which is the caller's, sees the node unlinked.
    status = Node_Unlink(node);
    if (status <= 0) return status;
    return TR_Node_Free(Root, node);
}

int TR_Index_Value_Remove_C(TR_Root *Root, short Index, void *Value)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Value_Remove : structure root is null") ||
        !TR_Check_Ptr(Value, "Error TR_Index_Value_Remove : the value is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Value_Remove :"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Value_Remove_I(Root, Index, Value);
}

int TR_DataStruct_Value_Remove_I(TR_Root *Root, void *Value)
{
    return TR_Over_Indexes(Root, TR_Fan_Out::Opened, [Root, Value](short i) {
        return TR_Index_Value_Remove_I(Root, i, Value);
    });
}

int TR_DataStruct_Value_Remove_C(TR_Root *Root, void *Value)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Value_Remove : structure root is null") ||
        !TR_Check_Ptr(Value, "Error TR_DataStruct_Value_Remove : the value is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Value_Remove_I(Root, Value);
}

int TR_Index_Node_Add_I(TR_Root *Root, short Index, TR_Node *Node)
{
    TR_Index *index = &Root->Index_Tab[Index];
    switch (TR_Type_Kind(index->Type)) {
    case TRD_INDEX_LIST:
        return TR_List_Node_Add(Root, Index, Node);
    case TRD_INDEX_TREE:
        return TR_Tree_Node_Add(Root, Index, Node);
    default:
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_Index_Node_Add : unknown structure type (%d)", index->Type);
    }
}

int TR_Index_Node_Add_C(TR_Root *Root, short Index, TR_Node *Node)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Node_Add : structure root is null") ||
        !TR_Check_Ptr(Node, "Error TR_Index_Node_Add : the node to add is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Node_Add :"))
        return TRD_STATUS_ERR_API;
    // Linking a node again would tie its index into a loop (a list walk that misses nodes, a
    // tree descent that never ends).
    if (Node_Is_Reachable(Node))
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_Index_Node_Add : the node to add is already linked");
    return TR_Index_Node_Add_I(Root, Index, Node);
}

int TR_Index_Node_Remove_I(TR_Node *Node)
{
    return Node_Unlink(Node);
}

int TR_Index_Node_Remove_C(TR_Node *Node)
{
    if (!TR_Check_Ptr(Node, "Error TR_Index_Node_Remove : the node to remove is null") ||
        !TR_Check_Linked(Node, "Error TR_Index_Node_Remove : the node to remove is not linked"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Node_Remove_I(Node);
}

int TR_Index_Node_First_Get_I(TR_Node **Node, TR_Root *Root, short Index)
{
    *Node = nullptr;
    TR_Index *index = &Root->Index_Tab[Index];
    switch (TR_Type_Kind(index->Type)) {
    case TRD_INDEX_LIST:
        *Node = index->Head;
        break;
    case TRD_INDEX_TREE:
        *Node = TR_Tree_Leftmost_Get(index->Head);
        break;
    default:
        break;
    }
    return TRD_STATUS_OK;
}

int TR_Index_Node_First_Get_C(TR_Node **Node, TR_Root *Root, short Index)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Node_First_Get : structure root is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Node_First_Get :") ||
        !TR_Check_Ptr(Node, "Error TR_Index_Node_First_Get : the node address to fill is null"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Node_First_Get_I(Node, Root, Index);
}

int TR_Index_Node_Last_Get_I(TR_Node **Node, TR_Root *Root, short Index)
{
    *Node = nullptr;
    TR_Index *index = &Root->Index_Tab[Index];
    switch (TR_Type_Kind(index->Type)) {
    case TRD_INDEX_LIST:
        *Node = index->Tail;
        break;
    case TRD_INDEX_TREE: // from Head, never from Tail
        *Node = TR_Tree_Rightmost_Get(index->Head);
        break;
    default:
        break;
    }
    return TRD_STATUS_OK;
}

int TR_Index_Node_Last_Get_C(TR_Node **Node, TR_Root *Root, short Index)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Node_Last_Get : structure root is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Node_Last_Get :") ||
        !TR_Check_Ptr(Node, "Error TR_Index_Node_Last_Get : the node address to fill is null"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Node_Last_Get_I(Node, Root, Index);
}

int TR_Index_Node_Next_Get_I(TR_Node **Out, TR_Node *Node)
{
    switch (TR_Type_Kind(TR_Index_Of(Node)->Type)) {
    case TRD_INDEX_LIST:
        *Out = Node->Right;
        break;
    case TRD_INDEX_TREE:
        *Out = TR_Nav_Tree_Next(Node);
        break;
    default:
        break; // the output is left as it was
    }
    return TRD_STATUS_OK;
}

int TR_Index_Node_Next_Get_C(TR_Node **Out, TR_Node *Node)
{
    if (!TR_Check_Ptr(Node, "Error TR_Index_Node_Next_Get : node is null") ||
        !TR_Check_Linked(Node, "Error TR_Index_Node_Next_Get : node is not linked") ||
        !TR_Check_Ptr(Out, "Error TR_Index_Node_Next_Get : the node address to fill is null"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Node_Next_Get_I(Out, Node);
}

int TR_Index_Node_Previous_Get_I(TR_Node **Out, TR_Node *Node)
{
    switch (TR_Type_Kind(TR_Index_Of(Node)->Type)) {
    case TRD_INDEX_LIST:
        *Out = Node->Left;
        break;
    case TRD_INDEX_TREE:
        *Out = TR_Nav_Tree_Previous(Node);
        break;
    default:
        break; // the output is left as it was
    }
    return TRD_STATUS_OK;
}

int TR_Index_Node_Previous_Get_C(TR_Node **Out, TR_Node *Node)
{
    if (!TR_Check_Ptr(Node, "Error TR_Index_Node_Previous_Get : node is null") ||
        !TR_Check_Linked(Node, "Error TR_Index_Node_Previous_Get : node is not linked") ||
        !TR_Check_Ptr(Out, "Error TR_Index_Node_Previous_Get : the node address to fill is null"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Node_Previous_Get_I(Out, Node);
}

} // extern "C"
