/* SPDX-License-Identifier: MIT */
// fronts.h - the variadic fronts of the entries that take a va_list, as a caller reaches them:
// the items after the last named argument become the entry's argument list. Checked picks the
// checked form (_VC), else the unchecked one (_VI); the value prints have only the unchecked
// form. Needs no test framework.
#ifndef TRELM_TESTS_FRONTS_H
#define TRELM_TESTS_FRONTS_H

#include "trelm.h"

#include <cstdio>

namespace trt {

int DataStruct_Traverse_V(bool Checked, TR_Root *Root, int Command, ...);
int Index_Traverse_V(bool Checked, TR_Root *Root, short Index, int Command, ...);
int DataStruct_Value_Find_V(bool Checked, void **Out, TR_Root *Root, void *Value, ...);
int Index_Node_Find_V(bool Checked, TR_Node **Out, TR_Root *Root, short Index, void *Value, ...);
int Manager_Exec_V(bool Checked, TR_Root *Root, short Index, TR_Node *Node, int Command, ...);
int DataStruct_Value_Print_V(FILE *Stream, TR_Root *Root, int Mode, int Depth, int Offset, ...);
int Index_Value_Print_V(FILE *Stream, TR_Root *Root, short Index, int Mode, int Depth, int Offset,
                        ...);

} // namespace trt

#endif
