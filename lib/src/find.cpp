// SPDX-License-Identifier: MIT
// find.cpp - finding nodes and values: the node search of one index and the value search of a
// structure whose index the manager chooses.
//
// The library compares nothing itself: every node looked at costs one TRD_CMD_VALUE_COMP with
// the value to find, the node's value and, as a third item, a pointer to a fresh va_copy of the
// caller's further arguments (released after the call), so a manager may read its key selector
// from them at every comparison. A search never changes the structure and a miss is not an
// error: TRD_STATUS_OK with a null result.
//
// Costs: a FIFO or LIFO list is scanned from Head to the first node that compares equal; a
// SORTED list stops as soon as the value is LOWER than a node (it cannot be further on); a tree
// costs one comparison per level of its descent path and yields the first equal node on that
// path. Nothing is allocated.
//
// Results among equal values: the one nearest Head in a list, the one nearest the root in a
// tree. Answers other than 1, 2 or 3 move an unsorted list search on, end a tree search with no
// node, and in a SORTED list count like GREATER (the scan goes on and always ends at Tail).
#include "internal.h"

#include <cstdarg>

// The copy is made here and not through TR_Manager_Exec_Nested: a function that copies a va_list
// is never inlined, and the search loops would otherwise pay a call and a closure built on the
// stack per comparison on top of the executor's own call.
int TR_Search_Compare(TR_Root *Root, short Index, TR_Node *Node, void *Value, va_list Args)
{
    va_list nested;
    va_copy(nested, Args);
    int answer =
        TR_Manager_Exec_I(Root, Index, Node, TRD_CMD_VALUE_COMP, Value, Node->Value, &nested);
    va_end(nested);
    return answer;
}

int TR_Index_Search(TR_Node **Node, TR_Root *Root, short Index, void *Value, const char *Entry,
                    va_list *More, ...)
{
    const int type = Root->Index_Tab[Index].Type;
    if (!TR_Type_Is_List(type) && !TR_Type_Is_Tree(type))
        return TR_Report(TRD_STATUS_ERR_API, "Error %s: unknown structure type (%d)", Entry, type);
    va_list none;
    if (More == nullptr) {
        va_start(none, More);
        More = &none;
    }
    TR_Node *node;
    if (TR_Type_Is_List(type)) {
        const bool sorted = TR_Type_Is_Subtype(type, TRD_INDEX_SORTED);
        for (node = Root->Index_Tab[Index].Head; node != nullptr; node = node->Right) {
            // The copy is made here and not through TR_Search_Compare: a function that copies
            // a va_list is never inlined, and the loop would pay a call per comparison.
            va_list nested;
            va_copy(nested, *More);
            int answer = TR_Manager_Exec_I(Root, Index, node, TRD_CMD_VALUE_COMP, Value,
                                           node->Value, &nested);
            va_end(nested);
            if (answer == TRD_COMP_EQUAL) break;
            if (sorted && answer == TRD_COMP_LOWER) {
                node = nullptr;
                break;
            }
        }
    } else {
        node = Root->Index_Tab[Index].Head;
        while (node != nullptr) {
            // Whichever way the answer sends the descent, the next node and its value are then
            // already on their way from memory, and the level below them requested.
            TR_Descent_Prefetch(node);
            va_list nested; // written out, as in the list search
            va_copy(nested, *More);
            int answer = TR_Manager_Exec_I(node->Root, node->Index, node, TRD_CMD_VALUE_COMP, Value,
                                           node->Value, &nested);
            va_end(nested);
            if (answer == TRD_COMP_EQUAL) break;
            if (answer == TRD_COMP_LOWER)
                node = node->Left;
            else if (answer == TRD_COMP_GREATER)
                node = node->Right;
            else
                node = nullptr;
        }
    }
    if (More == &none) va_end(none);
    *Node = node;
    return TRD_STATUS_OK;
}

namespace {

// The search of an entry that holds its further arguments as a va_list parameter: the search
// reads a copy of it.
int Search_Copy(TR_Node **Node, TR_Root *Root, short Index, void *Value, const char *Entry,
                va_list Args)
{
    va_list more;
    va_copy(more, Args);
    int status = TR_Index_Search(Node, Root, Index, Value, Entry, &more);
    va_end(more);
    return status;
}

} // namespace

extern "C" {

int TR_Index_Node_Find_VI(TR_Node **Node, TR_Root *Root, short Index, void *Value, va_list Args)
{
    return Search_Copy(Node, Root, Index, Value, "TR_Index_Node_Find_VI", Args);
}

int TR_Index_Node_Find_I(TR_Node **Node, TR_Root *Root, short Index, void *Value, ...)
{
    va_list args;
    va_start(args, Value);
    int status = TR_Index_Search(Node, Root, Index, Value, "TR_Index_Node_Find_I", &args);
    va_end(args);
    return status;
}

int TR_Index_Node_Find_C(TR_Node **Node, TR_Root *Root, short Index, void *Value, ...)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Node_Find_C: structure root is null") ||
        !TR_Check_Ptr(Value, "Error TR_Index_Node_Find_C: the value to find is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Node_Find_C:") ||
        !TR_Check_Ptr(Node, "Error TR_Index_Node_Find_C: the node address to fill is null"))
        return TRD_STATUS_ERR_API;
    va_list args;
    va_start(args, Value);
    // The unchecked work is the _VI form's, unknown-type message included.
    int status = TR_Index_Search(Node, Root, Index, Value, "TR_Index_Node_Find_VI", &args);
    va_end(args);
    return status;
}

int TR_Index_Node_Find_VC(TR_Node **Node, TR_Root *Root, short Index, void *Value, va_list Args)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Node_Find_VC: structure root is null") ||
        !TR_Check_Ptr(Value, "Error TR_Index_Node_Find_VC: the value to find is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Node_Find_VC:") ||
        !TR_Check_Ptr(Node, "Error TR_Index_Node_Find_VC: the node address to fill is null"))
        return TRD_STATUS_ERR_API;
    return Search_Copy(Node, Root, Index, Value, "TR_Index_Node_Find_VI", Args);
}

int TR_DataStruct_Value_Find_VI(void **Value, TR_Root *Root, void *Value_Ref, va_list Args)
{
    short index = 0;
    int command = TRD_CMD_VALUE_FIND;
    int status = TR_Manager_Exec_I(Root, 0, nullptr, TRD_CMD_INDEX_GET, &index, &command,
                                   TRD_CMD_VALUE_FIND, Value_Ref);
    if (status <= 0) return status;
    // The manager's choice is never trusted to address the descriptor table.
    if (index < 0 || index >= Root->Index_Nb)
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_DataStruct_Value_Find : the manager chose index (%d) out of "
                         "0 to %d",
                         index, Root->Index_Nb - 1);
    TR_Node *node = nullptr;
    status = Search_Copy(&node, Root, index, Value_Ref, "TR_Index_Node_Find_VI", Args);
    if (status <= 0) return status;
    *Value = node == nullptr ? nullptr : node->Value;
    return TRD_STATUS_OK;
}

int TR_DataStruct_Value_Find_I(void **Value, TR_Root *Root, void *Value_Ref, ...)
{
    va_list args;
    va_start(args, Value_Ref);
    int status = TR_DataStruct_Value_Find_VI(Value, Root, Value_Ref, args);
    va_end(args);
    return status;
}

int TR_DataStruct_Value_Find_C(void **Value, TR_Root *Root, void *Value_Ref, ...)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Value_Find_C: structure root is null") ||
        !TR_Check_Ptr(Value_Ref,
                      "Error TR_DataStruct_Value_Find_C: the ref value to find is null") ||
        !TR_Check_Ptr(Value, "Error TR_DataStruct_Value_Find_C: the value address to fill is null"))
        return TRD_STATUS_ERR_API;
    va_list args;
    va_start(args, Value_Ref);
    int status = TR_DataStruct_Value_Find_VI(Value, Root, Value_Ref, args);
    va_end(args);
    return status;
}

int TR_DataStruct_Value_Find_VC(void **Value, TR_Root *Root, void *Value_Ref, va_list Args)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Value_Find_VC: structure root is null") ||
        !TR_Check_Ptr(Value_Ref,
                      "Error TR_DataStruct_Value_Find_VC: the ref value to find is null") ||
        !TR_Check_Ptr(Value,
                      "Error TR_DataStruct_Value_Find_VC: the value address to fill is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Value_Find_VI(Value, Root, Value_Ref, Args);
}

} // extern "C"
