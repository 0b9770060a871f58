// SPDX-License-Identifier: MIT
// print.cpp - the information prints of a structure and of its indexes, and the value prints.
//
// Information lines describe the library's own bookkeeping (the root record, each index
// descriptor) and go to the process's standard output; the stream argument is only handed to the
// manager, which alone can print what a value holds. Recursive_Mode bit 1 prints a record's own
// lines, bit 2 descends: a structure into its index blocks and then into the primary index's
// values (TRD_CMD_INFO_PRINT per node, mode 3), an index into its values. Recursive_Depth is never
// interpreted here and Recursive_Offset only indents (8 spaces per level, clamped to 0..31 so
// the prefix always fits its 256 characters); both reach the manager as received.
//
// Addresses are printed as "0x" and the address in upper-case hexadecimal, zero-padded to the
// pointer width, built by hand because the C library's own pointer conversion differs between
// platforms (lower case, "(nil)").
//
// The value prints are walks (traverse.cpp) whose per-node request nests two lists: the print's
// arguments, and inside them the caller's further arguments. Both levels are built afresh for
// every node, so a manager may consume them each time. Nothing here allocates.
#include "internal.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace {

// The indentation prefix: 8 spaces per level, at most 31 levels.
struct Prefix {
    char Text[256];
    explicit Prefix(int Offset)
    {
        if (Offset < 0) Offset = 0;
        if (Offset > 31) Offset = 31;
        int n = 8 * Offset;
        for (int i = 0; i < n; ++i)
            Text[i] = ' ';
        Text[n] = '\0';
    }
};

// An address as upper-case hexadecimal digits, zero-padded to the pointer width ("0x" apart).
struct Hex {
    char Text[2 * sizeof(uintptr_t) + 1];
    explicit Hex(uintptr_t Address)
    {
        std::snprintf(Text, sizeof Text, "%0*" PRIXPTR, static_cast<int>(2 * sizeof(uintptr_t)),
                      Address);
    }
    explicit Hex(const void *Address) : Hex(reinterpret_cast<uintptr_t>(Address)) {}
    template <typename R, typename... A>
    explicit Hex(R (*Function)(A...)) : Hex(reinterpret_cast<uintptr_t>(Function))
    {
    }
};

const char *Status_Text(int Type)
{
    switch (TR_Type_Status(Type)) {
    case 0:
        return "UNKNOWN";
    case TRD_INDEX_OPENED:
        return "OPENED";
    case TRD_INDEX_CLOSED:
        return "CLOSED";
    default:
        return "???";
    }
}

const char *Type_Text(int Type)
{
    switch (TR_Type_Kind(Type)) {
    case 0:
        return "UNKNOWN";
    case TRD_INDEX_LIST:
        return "LIST";
    case TRD_INDEX_TREE:
        return "TREE";
    default:
        return "???";
    }
}

// What a value print nests in each per-node request; Caller is the caller's further arguments.
struct Print_Args {
    FILE *Stream;
    int Mode;
    int Depth;
    int Offset;
    va_list *Caller;
};

// Packs the items after First_Item into the nested list the manager receives.
int Send_Nested(TR_Root *Root, short Index, TR_Node *Node, int Command, void *First_Item, ...)
{
    va_list nested;
    va_start(nested, First_Item);
    int status = TR_Manager_Exec_I(Root, Index, Node, Command, First_Item, &nested);
    va_end(nested);
    return status;
}

int Print_Send(TR_Root *Root, short Index, TR_Node *Node, int Command, void *First_Item,
               void *Context)
{
    const Print_Args *p = static_cast<const Print_Args *>(Context);
    return TR_With_Copy(*p->Caller, [=](va_list *caller) {
        return Send_Nested(Root, Index, Node, Command, First_Item, p->Stream, p->Mode, p->Depth,
                           p->Offset, caller);
    });
}

} // namespace

const char *TR_Subtype_Name(int Type)
{
    switch (TR_Type_Subtype(Type)) {
    case 0:
        return "UNKNOWN";
    case TRD_INDEX_FIFO:
        return "FIFO";
    case TRD_INDEX_LIFO:
        return "LIFO";
    case TRD_INDEX_SORTED:
        return "SORTED";
    case TRD_INDEX_UNBALANCED:
        return "UNBALANCED";
    case TRD_INDEX_BALANCED:
        return "BALANCED";
    default:
        return "???";
    }
}

extern "C" {

int TR_DataStruct_Info_Print_I(FILE *Stream, TR_Root *Root, int Recursive_Mode, int Recursive_Depth,
                               int Recursive_Offset)
{
    if (Recursive_Mode & 1) {
        Prefix prefix(Recursive_Offset);
        const char *version = "";
        int status = TR_Manager_Exec_I(Root, -1, nullptr, TRD_CMD_MANAGER_VERSION, &version);
        if (status <= 0) return status;
        std::printf("%sRoot: (%s%s)\tIndex Nb: (%d)\tIndex Open Count: (%d)\tManager: (%s%s) [%s]\n"
                    "%sAllocator: (%s%s) [%s]\tDesallocator: (%s%s) [%s]\tUser: (%s%s)\n"
                    "%sManager Version: [%s]\n\n",
                    prefix.Text, "0x", Hex(Root).Text, Root->Index_Nb, Root->Index_Open_Count, "0x",
                    Hex(Root->Manager_Ptr).Text, Root->Manager_Name, prefix.Text, "0x",
                    Hex(Root->Allocator_Ptr).Text, Root->Allocator_Name, "0x",
                    Hex(Root->Desallocator_Ptr).Text, Root->Desallocator_Name, "0x",
                    Hex(Root->User_Ptr).Text, prefix.Text, version);
    }
    if (Recursive_Mode & 2) {
        int status = TR_Over_Indexes(Root, TR_Fan_Out::All, [=](short i) {
            return TR_Index_Info_Print_I(Stream, Root, i, 1, 0, Recursive_Offset);
        });
        if (status <= 0) return status;
        // A structure without indexes has no primary index to descend into.
        if (Root->Index_Nb <= 0) return TRD_STATUS_OK;
        return TR_Index_Info_Print_I(Stream, Root, 0, 2, Recursive_Depth, Recursive_Offset);
    }
    return TRD_STATUS_OK;
}

int TR_DataStruct_Info_Print_C(FILE *Stream, TR_Root *Root, int Recursive_Mode, int Recursive_Depth,
                               int Recursive_Offset)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Info_Print : structure root is null") ||
        !TR_Check_Ptr(Stream, "Error TR_DataStruct_Info_Print : the stream descriptor is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Info_Print_I(Stream, Root, Recursive_Mode, Recursive_Depth,
                                      Recursive_Offset);
}

int TR_Index_Info_Print_I(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                          int Recursive_Depth, int Recursive_Offset)
{
    if (Recursive_Mode & 1) {
        Prefix prefix(Recursive_Offset);
        const TR_Index &d = Root->Index_Tab[Index];
        std::printf("%s    Index Id: (%d)\tType: (%#06x) [%s:%s:%s]\tNode Nb: (%d)\tHead: (%s%s)\t"
                    "Tail: (%s%s)\n"
                    "%s    Min Depth: (%d)\tMax Depth: (%d)\tMax Dif: (%d)\tNb Equ: (%d)\t"
                    "Save: (%s%s)\n\n",
                    prefix.Text, Index, static_cast<unsigned>(d.Type), Status_Text(d.Type),
                    Type_Text(d.Type), TR_Subtype_Name(d.Type), d.Node_Number, "0x",
                    Hex(d.Head).Text, "0x", Hex(d.Tail).Text, prefix.Text, d.Min_Depth, d.Max_Depth,
                    d.Max_Dif, d.Nb_Equ, "0x", Hex(d.Save).Text);
    }
    if (Recursive_Mode & 2)
        return TR_Index_Traverse_I(Root, Index, TRD_CMD_INFO_PRINT, Stream, 3, Recursive_Depth,
                                   Recursive_Offset);
    return TRD_STATUS_OK;
}

int TR_Index_Info_Print_C(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                          int Recursive_Depth, int Recursive_Offset)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Info_Print : structure root is null") ||
        !TR_Check_Ptr(Stream, "Error TR_Index_Info_Print : the stream descriptor is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Info_Print :"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Info_Print_I(Stream, Root, Index, Recursive_Mode, Recursive_Depth,
                                 Recursive_Offset);
}

int TR_DataStruct_Value_Print_VI(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                 int Recursive_Depth, int Recursive_Offset, va_list Args)
{
    return TR_With_Copy(Args, [=](va_list *caller) {
        Print_Args p{Stream, Recursive_Mode, Recursive_Depth, Recursive_Offset, caller};
        return TR_DataStruct_Walk(Root, TRD_CMD_VALUE_PRINT, Print_Send, &p);
    });
}

int TR_DataStruct_Value_Print_I(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                int Recursive_Depth, int Recursive_Offset, ...)
{
    va_list args;
    va_start(args, Recursive_Offset);
    int status = TR_DataStruct_Value_Print_VI(Stream, Root, Recursive_Mode, Recursive_Depth,
                                              Recursive_Offset, args);
    va_end(args);
    return status;
}

int TR_DataStruct_Value_Print_C(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                int Recursive_Depth, int Recursive_Offset, ...)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Value_Print : structure root is null") ||
        !TR_Check_Ptr(Stream, "Error TR_DataStruct_Value_Print : the stream descriptor is null"))
        return TRD_STATUS_ERR_API;
    va_list args;
    va_start(args, Recursive_Offset);
    int status = TR_DataStruct_Value_Print_VI(Stream, Root, Recursive_Mode, Recursive_Depth,
                                              Recursive_Offset, args);
    va_end(args);
    return status;
}

int TR_Index_Value_Print_VI(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                            int Recursive_Depth, int Recursive_Offset, va_list Args)
{
    return TR_With_Copy(Args, [=](va_list *caller) {
        Print_Args p{Stream, Recursive_Mode, Recursive_Depth, Recursive_Offset, caller};
        return TR_Index_Walk(Root, Index, TRD_CMD_VALUE_PRINT, Print_Send, &p);
    });
}

int TR_Index_Value_Print_I(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                           int Recursive_Depth, int Recursive_Offset, ...)
{
    va_list args;
    va_start(args, Recursive_Offset);
    int status = TR_Index_Value_Print_VI(Stream, Root, Index, Recursive_Mode, Recursive_Depth,
                                         Recursive_Offset, args);
    va_end(args);
    return status;
}

int TR_Index_Value_Print_C(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                           int Recursive_Depth, int Recursive_Offset, ...)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Value_Print : structure root is null") ||
        !TR_Check_Ptr(Stream, "Error TR_Index_Value_Print : the stream descriptor is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Value_Print :"))
        return TRD_STATUS_ERR_API;
    va_list args;
    va_start(args, Recursive_Offset);
    int status = TR_Index_Value_Print_VI(Stream, Root, Index, Recursive_Mode, Recursive_Depth,
                                         Recursive_Offset, args);
    va_end(args);
    return status;
}

} // extern "C"
