// SPDX-License-Identifier: MIT
// structure.cpp - the lifecycle of structures and indexes: open, flush, close, the root block
// and the clearing of descriptors.
//
// A structure is one block from its allocator: a TR_Root (which declares one descriptor) plus
// Index_Nb further descriptors. Index 0 is the primary index and rules the values:
//   - it is the first index opened: a secondary is refused while no index is open, and a
//     secondary opened later is filled from the primary in the primary's order (one
//     TR_Index_Value_Add_I per value, so one node and one TRD_CMD_VALUE_ADD each);
//   - it is the last index closed;
//   - flushing it releases the values (TRD_CMD_VALUE_FREE per node), while flushing a secondary
//     only tells the manager the value leaves that index (TRD_CMD_VALUE_REMOVE). The structure
//     flush goes from the last index down to 0, so every secondary lets go of a value before the
//     primary frees it.
// A flush walks its index in order, taking the next node before the current one is told,
// unlinked and given back; it stops at the first refusal, keeping that node and those after it.
// Each step is O(1) amortised (in a tree the lowest node never has a left subtree), so a flush
// is linear in the node count and needs no stack.
//
// Legal call order: TR_DataStruct_Open -> index opens/closes/flushes in any order the rules
// above allow -> TR_DataStruct_Close. A failed structure open never leaves a root behind: once
// the block is obtained, any later refusal gives it back and sets the caller's pointer to NULL.
#include "internal.h"

#include <cstring>

namespace {

constexpr int Status_Bits_Cleared = 0xFFFC; // the low 16 bits without the status field
constexpr int Cleared_Min_Depth = 0xFFFFFF; // above any depth a tree can reach
constexpr int Cleared_Max_Dif = 100;        // the rebuild threshold of a BALANCED tree

const char Default_Manager_Name[] = "TR_Default_Manager";
const char Default_Allocator_Name[] = "TR_Default_Allocator";
const char Default_Desallocator_Name[] = "TR_Default_Desallocator";

// Copies a callback name into its field; false when it is longer than TRD_NAME_LEN. A function
// given without a name is recorded with an empty one.
bool Name_Copy(char (&Field)[TRD_NAME_LEN + 1], const char *Name)
{
    if (Name == nullptr) Name = "";
    size_t length = std::strlen(Name);
    if (length > TRD_NAME_LEN) return false;
    std::memcpy(Field, Name, length + 1);
    return true;
}

// A refused open: the block goes back through the desallocator chosen for it.
int Open_Undo(TR_Root **Root, TR_Desallocator_Func Desallocator_Ptr, void *User_Ptr, int Status)
{
    TR_Desallocator_Exec_I(Desallocator_Ptr, *Root, User_Ptr);
    *Root = nullptr;
    return Status;
}

// The flush's request: the node's value alone, no nested list.
int Flush_Send(TR_Root *Root, short Index, TR_Node *Node, int Command, void *Value, void *)
{
    return TR_Manager_Exec_I(Root, Index, Node, Command, Value);
}

// Obtains the block of a structure and fills its root: names, callbacks, and each index opened or
// left CLOSED as its type word says. Refuses a negative Index_Nb and a name longer than
// TRD_NAME_LEN (ERR_API), and returns a refusal of the allocator (ERR_ALLOC for a null block it
// answered as a success) or of an index open unchanged; on any failure *Root is NULL and nothing
// is left allocated.
int TR_Root_Alloc(TR_Root **Root, short Index_Nb, const int *Index_Type_Tab,
                  const char *Manager_Name, TR_Manager_Func Manager_Ptr, const char *Allocator_Name,
                  TR_Allocator_Func Allocator_Ptr, const char *Desallocator_Name,
                  TR_Desallocator_Func Desallocator_Ptr, short Own_Value, void *User_Ptr)
{
    if (Index_Nb < 0) {
        *Root = nullptr;
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_DataStruct_Open : the number of indexes (%d) is negative",
                         Index_Nb);
    }
    void *block = nullptr;
    size_t size = sizeof(TR_Root) + static_cast<size_t>(Index_Nb) * sizeof(TR_Index);
    int status = TR_Block_Alloc(Allocator_Ptr, &block, size, User_Ptr);
    *Root = static_cast<TR_Root *>(block);
    if (status <= 0) return status;
    TR_Root *root = *Root;

    if (!Name_Copy(root->Manager_Name, Manager_Name) ||
        !Name_Copy(root->Allocator_Name, Allocator_Name) ||
        !Name_Copy(root->Desallocator_Name, Desallocator_Name))
        return Open_Undo(Root, Desallocator_Ptr, User_Ptr, TRD_STATUS_ERR_API);
    root->Manager_Ptr = Manager_Ptr;
    root->Allocator_Ptr = Allocator_Ptr;
    root->Desallocator_Ptr = Desallocator_Ptr;
    root->Own_Value = Own_Value;
    root->User_Ptr = User_Ptr;
    root->Index_Nb = Index_Nb;
    root->Index_Open_Count = 0;

    for (short i = 0; i < Index_Nb; ++i) {
        if (TR_Type_Is_Opened(Index_Type_Tab[i])) {
            status = TR_Index_Open_I(root, i, Index_Type_Tab[i]);
            if (status <= 0) return Open_Undo(Root, Desallocator_Ptr, User_Ptr, status);
        } else {
            TR_Index_Clear(root, i);
            root->Index_Tab[i].Type = TRD_INDEX_CLOSED;
        }
    }
    return TRD_STATUS_OK;
}

// Gives the structure block back; returns the desallocator's answer.
int TR_Root_Free(TR_Root *Root)
{
    return TR_Desallocator_Exec_I(Root->Desallocator_Ptr, Root, Root->User_Ptr);
}

} // namespace

void TR_Index_Reset(TR_Index *Index, int Type)
{
    Index->Type = Type;
    Index->Node_Number = 0;
    Index->Min_Depth = Cleared_Min_Depth;
    Index->Max_Depth = 0;
    Index->Max_Dif = Cleared_Max_Dif;
    Index->Nb_Equ = 0;
    Index->Head = nullptr;
    Index->Tail = nullptr;
}

int TR_Index_Clear(TR_Root *Root, short Index)
{
    TR_Index *index = &Root->Index_Tab[Index];
    TR_Index_Reset(index, 0);
    index->Save = nullptr;
    return TRD_STATUS_OK;
}

extern "C" {

int TR_DataStruct_Open_I(TR_Root **Root, short Index_Nb, const int *Index_Type_Tab,
                         const char *Manager_Name, TR_Manager_Func Manager_Ptr,
                         const char *Allocator_Name, TR_Allocator_Func Allocator_Ptr,
                         const char *Desallocator_Name, TR_Desallocator_Func Desallocator_Ptr,
                         short Own_Value, void *User_Ptr)
{
    if (Manager_Ptr == nullptr) {
        Manager_Ptr = TR_Default_Manager;
        Manager_Name = Default_Manager_Name;
    }
    if (Allocator_Ptr == nullptr) {
        Allocator_Ptr = TR_Default_Allocator;
        Allocator_Name = Default_Allocator_Name;
    }
    if (Desallocator_Ptr == nullptr) {
        Desallocator_Ptr = TR_Default_Desallocator;
        Desallocator_Name = Default_Desallocator_Name;
    }
    int status =
        TR_Root_Alloc(Root, Index_Nb, Index_Type_Tab, Manager_Name, Manager_Ptr, Allocator_Name,
                      Allocator_Ptr, Desallocator_Name, Desallocator_Ptr, Own_Value, User_Ptr);
    return status <= 0 ? status : TRD_STATUS_OK;
}

int TR_DataStruct_Open_C(TR_Root **Root, short Index_Nb, const int *Index_Type_Tab,
                         const char *Manager_Name, TR_Manager_Func Manager_Ptr,
                         const char *Allocator_Name, TR_Allocator_Func Allocator_Ptr,
                         const char *Desallocator_Name, TR_Desallocator_Func Desallocator_Ptr,
                         short Own_Value, void *User_Ptr)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Open : the root address to fill is null"))
        return TRD_STATUS_ERR_API;
    // A failed open never leaves a root behind, this refusal included.
    if (Index_Nb > 0 &&
        !TR_Check_Ptr(Index_Type_Tab, "Error TR_DataStruct_Open : the index type table is null")) {
        *Root = nullptr;
        return TRD_STATUS_ERR_API;
    }
    return TR_DataStruct_Open_I(Root, Index_Nb, Index_Type_Tab, Manager_Name, Manager_Ptr,
                                Allocator_Name, Allocator_Ptr, Desallocator_Name, Desallocator_Ptr,
                                Own_Value, User_Ptr);
}

int TR_DataStruct_Close_I(TR_Root *Root)
{
    int status = TR_DataStruct_Flush_I(Root);
    if (status <= 0) return status;
    return TR_Root_Free(Root);
}

int TR_DataStruct_Close_C(TR_Root *Root)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Close : structure root is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Close_I(Root);
}

int TR_DataStruct_Flush_I(TR_Root *Root)
{
    return TR_Over_Indexes(Root, TR_Fan_Out::All_Last_First,
                           [Root](short i) { return TR_Index_Flush_I(Root, i); });
}

int TR_DataStruct_Flush_C(TR_Root *Root)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Flush : structure root is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Flush_I(Root);
}

int TR_Index_Open_I(TR_Root *Root, short Index, int Type)
{
    if (Root->Index_Open_Count == 0 && Index != 0)
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_Index_Open_I: fist opened index should be the primary");
    TR_Index_Clear(Root, Index);
    Root->Index_Tab[Index].Type = (Type & Status_Bits_Cleared) | TRD_INDEX_OPENED;
    ++Root->Index_Open_Count;
    if (Index == 0) return TRD_STATUS_OK;

    // The primary is read, the new index written: the loop's early successor changes nothing.
    return TR_Index_Node_Loop(Root, 0, [Root, Index](TR_Node *node, TR_Node *) {
        if (TR_Index_Value_Add_I(Root, Index, node->Value) != TRD_STATUS_OK)
            return TR_Report(TRD_STATUS_KO, "Error TR_Index_Open_I: can't add value");
        return TRD_STATUS_OK;
    });
}

int TR_Index_Open_C(TR_Root *Root, short Index, int Type)
{
    // The index number is tested before the status test reads its descriptor.
    if (!TR_Check_Ptr(Root, "Error TR_Index_Open_C: structure root is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Open_C:"))
        return TRD_STATUS_ERR_API;
    if (!TR_Type_Is_Closed(Root->Index_Tab[Index].Type))
        return TR_Report(TRD_STATUS_ERR_API, "Error TR_Index_Open_C: index is not closed");
    return TR_Index_Open_I(Root, Index, Type);
}

int TR_Index_Close_I(TR_Root *Root, short Index)
{
    if (Index == 0 && Root->Index_Open_Count != 1)
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_Index_Close_I: the primary should be the last closed");
    int status = TR_Index_Flush_I(Root, Index);
    if (status <= 0) return status;
    TR_Index *index = &Root->Index_Tab[Index];
    index->Type = (index->Type & Status_Bits_Cleared) | TRD_INDEX_CLOSED;
    --Root->Index_Open_Count;
    return TRD_STATUS_OK;
}

int TR_Index_Close_C(TR_Root *Root, short Index)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Close_C: structure root is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Close_C:"))
        return TRD_STATUS_ERR_API;
    if (!TR_Type_Is_Opened(Root->Index_Tab[Index].Type))
        return TR_Report(TRD_STATUS_ERR_API, "Error TR_Index_Close_C: index is not opened");
    return TR_Index_Close_I(Root, Index);
}

int TR_Index_Flush_I(TR_Root *Root, short Index)
{
    int command = Index == 0 ? TRD_CMD_VALUE_FREE : TRD_CMD_VALUE_REMOVE;
    int status = TR_Index_Walk(Root, Index, command, Flush_Send, nullptr);
    return status <= 0 ? status : TRD_STATUS_OK;
}

int TR_Index_Flush_C(TR_Root *Root, short Index)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Close : structure root is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Flush :"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Flush_I(Root, Index);
}

} // extern "C"
