// SPDX-License-Identifier: MIT
// convert.cpp - conversion of indexes between list and tree form, and reorganisation.
//
// Both rearrange the nodes an opened index already has: nothing is allocated or freed, no value
// is copied, and the manager is asked only for the comparisons of the list sort. A closed index
// is left alone (TRD_STATUS_OK).
//
// Conversion looks at the target's type and subtype bits only (mask 0x730) and then writes the
// whole target word, status bits included, into the index:
//
//     from \ to     0x110 / 0x210       0x310            0x420 / 0x520
//     list          relabel, O(1)       sort             sort, median build (0x521 meanwhile)
//     tree          in-order list       in-order list    refused (TRD_STATUS_KO)
//                   (0x111 meanwhile)   (0x111 meanwhile)
//
// Any other target is refused with TRD_STATUS_KO and changes nothing. A list always becomes the
// perfectly balanced median-built tree, whichever tree subtype is asked for; a tree always
// becomes an ascending list, whichever list subtype. A step that fails leaves the intermediate
// type word in place.
//
// Reorganisation sorts a FIFO or LIFO list in place (its type word unchanged: it keeps growing by
// its own rule) and rebuilds a tree of either subtype into the median-built shape (Nb_Equ + 1).
// A SORTED list is already in order and costs nothing.
//
// The structure forms run the index forms from index 0 up and stop at the first status that is
// not positive; the indexes done before stay done.
//
// Costs: one heap block of 2 x Node_Number pointers per sort plus linear walks; a SORTED list
// turned into a tree is sorted twice (here, and again by the list-to-tree step because its subtype
// is still SORTED then).
#include "internal.h"

namespace {

constexpr int Target_Bits = TRD_INDEX_TYPE_MASK | TRD_INDEX_SUBTYPE_MASK; // 0x730

bool Is_List_Target(int Bits)
{
    return Bits == (TRD_INDEX_LIST | TRD_INDEX_FIFO) || Bits == (TRD_INDEX_LIST | TRD_INDEX_LIFO) ||
           Bits == (TRD_INDEX_LIST | TRD_INDEX_SORTED);
}

bool Is_Tree_Target(int Bits)
{
    return Bits == (TRD_INDEX_TREE | TRD_INDEX_UNBALANCED) ||
           Bits == (TRD_INDEX_TREE | TRD_INDEX_BALANCED);
}

int List_Convert(TR_Root *Root, short Index, int Target)
{
    TR_Index &d = Root->Index_Tab[Index];
    int bits = Target & Target_Bits;
    if (bits == (TRD_INDEX_LIST | TRD_INDEX_SORTED)) {
        int status = TR_List_Sort(Root, Index);
        if (status <= 0) return status;
        d.Type = Target;
        return status;
    }
    if (Is_List_Target(bits)) {
        d.Type = Target;
        return TRD_STATUS_OK;
    }
    if (Is_Tree_Target(bits)) {
        // The median build trusts the list order, so a FIFO or LIFO list is put in order first.
        int status = TR_List_Sort(Root, Index);
        if (status != TRD_STATUS_OK) return status;
        status = TR_List_Tree_Convert(Root, Index);
        if (status <= 0) return status;
        d.Type = Target;
        return TRD_STATUS_OK;
    }
    return TRD_STATUS_KO;
}

int Tree_Convert(TR_Root *Root, short Index, int Target)
{
    if (!Is_List_Target(Target & Target_Bits)) return TRD_STATUS_KO;
    int status = TR_Tree_List_Convert(Root, Index);
    if (status <= 0) return status;
    Root->Index_Tab[Index].Type = Target;
    return status;
}

} // namespace

extern "C" {

int TR_Index_Convert_I(TR_Root *Root, short Index, int Target_Type)
{
    int type = Root->Index_Tab[Index].Type;
    if (!TR_Type_Is_Opened(type)) return TRD_STATUS_OK;
    switch (TR_Type_Kind(type)) {
    case TRD_INDEX_LIST:
        return List_Convert(Root, Index, Target_Type);
    case TRD_INDEX_TREE:
        return Tree_Convert(Root, Index, Target_Type);
    default:
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_DataStruct_Reorg : unknown structure type (%d)", type);
    }
}

int TR_Index_Convert_C(TR_Root *Root, short Index, int Target_Type)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Convert : structure root is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Convert :"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Convert_I(Root, Index, Target_Type);
}

int TR_DataStruct_Convert_I(TR_Root *Root, const int *Target_Types)
{
    return TR_Over_Indexes(Root, TR_Fan_Out::All, [Root, Target_Types](short i) {
        return TR_Index_Convert_I(Root, i, Target_Types[i]);
    });
}

int TR_DataStruct_Convert_C(TR_Root *Root, const int *Target_Types)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Convert : structure root is null") ||
        !TR_Check_Ptr(Target_Types, "Error TR_DataStruct_Convert : target type ptr is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Convert_I(Root, Target_Types);
}

int TR_Index_Reorg_I(TR_Root *Root, short Index)
{
    int type = Root->Index_Tab[Index].Type;
    if (!TR_Type_Is_Opened(type)) return TRD_STATUS_OK;
    switch (TR_Type_Kind(type)) {
    case TRD_INDEX_LIST: {
        if (TR_Type_Is_Subtype(type, TRD_INDEX_SORTED)) return TRD_STATUS_OK;
        int status = TR_List_Sort(Root, Index);
        return status != TRD_STATUS_OK ? status : TRD_STATUS_OK;
    }
    case TRD_INDEX_TREE: {
        int status = TR_Tree_Equalize(Root, Index);
        return status != TRD_STATUS_OK ? status : TRD_STATUS_OK;
    }
    default:
        return TR_Report(TRD_STATUS_ERR_API,
                         "Error TR_DataStruct_Reorg : unknown structure type (%d) in structure "
                         "(%p:%d)\n",
                         type, static_cast<void *>(Root), Index);
    }
}

int TR_Index_Reorg_C(TR_Root *Root, short Index)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Reorg : structure root is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Reorg :"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Reorg_I(Root, Index);
}

int TR_DataStruct_Reorg_I(TR_Root *Root)
{
    return TR_Over_Indexes(Root, TR_Fan_Out::All,
                           [Root](short i) { return TR_Index_Reorg_I(Root, i); });
}

int TR_DataStruct_Reorg_C(TR_Root *Root)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Reorg : structure root is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Reorg_I(Root);
}

} // extern "C"
