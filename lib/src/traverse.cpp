// SPDX-License-Identifier: MIT
// traverse.cpp - walking an index with one manager command per node.
//
// A walk visits the nodes of one index in its navigation order (a list from Head along Right, a
// tree in order) and sends one request per node. The next node is always fetched before the
// manager gets the current one, so the manager may unlink or free the node it is handed (never
// the next one). Two commands are destructive: with TRD_CMD_VALUE_FREE and TRD_CMD_VALUE_REMOVE
// the walk hands the manager the node's value, then unlinks the node and gives it back to the
// desallocator, which empties the index. Every other command is sent unchanged with the next node
// as its first item.
//
// The per-node request is (root, index, node, command, first item, nested list). What the nested
// list holds depends on the caller: a traversal nests the caller's further arguments, a value
// print nests its own arguments and, inside them, the caller's. The walk itself is therefore
// written once (TR_Index_Walk) and parameterised by the function that sends the request; every
// sender builds a fresh, unread copy of each nested list for every node.
//
// Results: the _I walks return the last positive answer (TRD_STATUS_OK for an empty index), the
// _VI walks and the structure walks TRD_STATUS_OK; the first answer that is not positive stops
// the walk where it is and is returned, undoing nothing.
//
// Costs: one manager call per node, plus for the destructive commands one unlink and one
// desallocator call; navigation is constant time in lists and amortised constant in trees. No
// allocation and no recursion, so a million-node chain walks in constant stack.
#include "internal.h"

#include <cstdarg>

int TR_Index_Walk(TR_Root *Root, short Index, int Command, TR_Walk_Send_Func Send, void *Context)
{
    const bool destructive = Command == TRD_CMD_VALUE_FREE || Command == TRD_CMD_VALUE_REMOVE;
    return TR_Index_Node_Loop(Root, Index, [=](TR_Node *node, TR_Node *next) {
        if (!destructive) return Send(Root, Index, node, Command, next, Context);
        int status = Send(Root, Index, node, Command, node->Value, Context);
        if (status <= 0) return status;
        status = TR_Index_Node_Remove_I(node);
        if (status <= 0) return status;
        return TR_Node_Free(Root, node);
    });
}

int TR_DataStruct_Walk(TR_Root *Root, int Command, TR_Walk_Send_Func Send, void *Context)
{
    short index = -1;
    int command = Command;
    int status = TR_Manager_Exec_I(Root, -1, nullptr, TRD_CMD_INDEX_GET, &index, &command, Command,
                                   static_cast<void *>(nullptr));
    if (status <= 0) return status;
    if (index == -1) index = 0;
    if (index < 0 || index >= Root->Index_Nb)
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_DataStruct_Traverse : the manager chose index %d, which the "
                         "structure (%p) does not have",
                         index, static_cast<void *>(Root));
    status = TR_Index_Walk(Root, index, command, Send, Context);
    return status <= 0 ? status : TRD_STATUS_OK;
}

namespace {

// The traversal's request: the caller's further arguments nested as a fresh va_list *.
int Traverse_Send(TR_Root *Root, short Index, TR_Node *Node, int Command, void *First_Item,
                  void *Context)
{
    return TR_Manager_Exec_Nested(Root, Index, Node, Command, *static_cast<va_list *>(Context),
                                  First_Item);
}

int Index_Traverse(TR_Root *Root, short Index, int Command, va_list Args)
{
    return TR_With_Copy(Args, [=](va_list *args) {
        return TR_Index_Walk(Root, Index, Command, Traverse_Send, args);
    });
}

int DataStruct_Traverse(TR_Root *Root, int Command, va_list Args)
{
    return TR_With_Copy(Args, [=](va_list *args) {
        return TR_DataStruct_Walk(Root, Command, Traverse_Send, args);
    });
}

} // namespace

extern "C" {

int TR_Index_Traverse_I(TR_Root *Root, short Index, int Command, ...)
{
    va_list args;
    va_start(args, Command);
    int status = Index_Traverse(Root, Index, Command, args);
    va_end(args);
    return status;
}

int TR_Index_Traverse_VI(TR_Root *Root, short Index, int Command, va_list Args)
{
    int status = Index_Traverse(Root, Index, Command, Args);
    return status <= 0 ? status : TRD_STATUS_OK;
}

int TR_Index_Traverse_C(TR_Root *Root, short Index, int Command, ...)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Traverse_C : structure root is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Traverse_C :"))
        return TRD_STATUS_ERR_API;
    va_list args;
    va_start(args, Command);
    int status = TR_Index_Traverse_VI(Root, Index, Command, args);
    va_end(args);
    return status;
}

int TR_Index_Traverse_VC(TR_Root *Root, short Index, int Command, va_list Args)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Traverse_VC : structure root is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Traverse_VC :"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Traverse_VI(Root, Index, Command, Args);
}

int TR_DataStruct_Traverse_I(TR_Root *Root, int Command, ...)
{
    va_list args;
    va_start(args, Command);
    int status = DataStruct_Traverse(Root, Command, args);
    va_end(args);
    return status;
}

int TR_DataStruct_Traverse_VI(TR_Root *Root, int Command, va_list Args)
{
    return DataStruct_Traverse(Root, Command, Args);
}

int TR_DataStruct_Traverse_C(TR_Root *Root, int Command, ...)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Traverse_C : structure root is null"))
        return TRD_STATUS_ERR_API;
    va_list args;
    va_start(args, Command);
    int status = TR_DataStruct_Traverse_VI(Root, Command, args);
    va_end(args);
    return status;
}

int TR_DataStruct_Traverse_VC(TR_Root *Root, int Command, va_list Args)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Traverse_VC : structure root is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Traverse_VI(Root, Command, Args);
}

} // extern "C"
