// SPDX-License-Identifier: MIT
// fronts.cpp - the variadic fronts of the va_list entries (see fronts.h).
#include "fronts.h"

#include <cstdarg>

namespace trt {

// Turns loose trailing arguments into a va_list and passes it to a library entry, so that tests
// can call the va_list forms directly. The fronts share one pattern: start the list after the last
// named parameter, make one call, end the list, and return the entry's status unchanged. The
// trailing arguments are neither counted nor type-checked here, so a caller must pass just what
// the receiver will read.
int DataStruct_Traverse_V(bool Checked, TR_Root *Root, int Command, ...)
{
    va_list args;
    va_start(args, Command);
    int status = Checked ? TR_DataStruct_Traverse_VC(Root, Command, args)
                         : TR_DataStruct_Traverse_VI(Root, Command, args);
    // The status waits in a local because va_end must run in this function before it returns. Once
    // the entry has read from args, its position is indeterminate, so args must not be read again
    // here.
    va_end(args);
    return status;
}

int Index_Traverse_V(bool Checked, TR_Root *Root, short Index, int Command, ...)
{
    va_list args;
    // Command has to stay last: va_start on a short such as Index would be undefined, since short
    // is changed by default promotion.
    va_start(args, Command);
    int status = Checked ? TR_Index_Traverse_VC(Root, Index, Command, args)
                         : TR_Index_Traverse_VI(Root, Index, Command, args);
    va_end(args);
    return status;
}

int DataStruct_Value_Find_V(bool Checked, void **Out, TR_Root *Root, void *Value, ...)
{
    va_list args;
    va_start(args, Value);
    int status = Checked ? TR_DataStruct_Value_Find_VC(Out, Root, Value, args)
                         : TR_DataStruct_Value_Find_VI(Out, Root, Value, args);
    va_end(args);
    return status;
}

int Index_Node_Find_V(bool Checked, TR_Node **Out, TR_Root *Root, short Index, void *Value, ...)
{
    va_list args;
    va_start(args, Value);
    int status = Checked ? TR_Index_Node_Find_VC(Out, Root, Index, Value, args)
                         : TR_Index_Node_Find_VI(Out, Root, Index, Value, args);
    va_end(args);
    return status;
}

int Manager_Exec_V(bool Checked, TR_Root *Root, short Index, TR_Node *Node, int Command, ...)
{
    va_list args;
    va_start(args, Command);
    int status = Checked ? TR_Manager_Exec_VC(Root, Index, Node, Command, args)
                         : TR_Manager_Exec_VI(Root, Index, Node, Command, args);
    va_end(args);
    return status;
}

int DataStruct_Value_Print_V(FILE *Stream, TR_Root *Root, int Mode, int Depth, int Offset, ...)
{
    va_list args;
    va_start(args, Offset);
    int status = TR_DataStruct_Value_Print_VI(Stream, Root, Mode, Depth, Offset, args);
    va_end(args);
    return status;
}

int Index_Value_Print_V(FILE *Stream, TR_Root *Root, short Index, int Mode, int Depth, int Offset,
                        ...)
{
    va_list args;
    va_start(args, Offset);
    int status = TR_Index_Value_Print_VI(Stream, Root, Index, Mode, Depth, Offset, args);
    va_end(args);
    return status;
}

} // namespace trt
