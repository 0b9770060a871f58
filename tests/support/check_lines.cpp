// SPDX-License-Identifier: MIT
// check_lines.cpp - the lines the check writes (see fixtures.h), built with the platform's own %p
// as the library builds them.
#include "fixtures.h"

#include <string>

namespace trt {

// Builds the expected text of the check's verdict, summary and repair lines, one function per
// line, each ending in a newline. All go through Sprintf, with pointers passed through Unconst
// because %p takes a plain void pointer. The wording is not uniform from line to line, so a change
// in one must not be copied to the others.
std::string No_Error(TR_Root *Root, short Index)
{
    return Sprintf("No error detected in the node structure (%p:%d)\n", Unconst(Root), Index);
}

// The corrected count comes first: 2 repairs out of 3 errors start the line with "2/3".
std::string Summary(int Corrected, int Detected, TR_Root *Root, short Index)
{
    return Sprintf("%d/%d error(s) corrected in the node structure (%p:%d)\n", Corrected, Detected,
                   Unconst(Root), Index);
}

// Names no node, because the count belongs to the index itself.
std::string Count_Line(TR_Root *Root, short Index)
{
    return Sprintf("\t- number of node has been corrected on structure %p:%d\n", Unconst(Root),
                   Index);
}

std::string Left_Line(TR_Node *Node, TR_Root *Root, short Index)
{
    return Sprintf("\t- link 'Left' has been corrected on node %p of structure %p:%d\n",
                   Unconst(Node), Unconst(Root), Index);
}

// Says "of list" where the line for Left says "of structure".
std::string Right_Line(TR_Node *Node, TR_Root *Root, short Index)
{
    return Sprintf("\t- link 'Right' has been corrected on node %p of list %p:%d\n", Unconst(Node),
                   Unconst(Root), Index);
}

std::string Tail_Line(TR_Root *Root, short Index)
{
    return Sprintf("\t- link 'Tail' has been corrected on structure %p:%d\n", Unconst(Root), Index);
}

// Says "the structure root" where the line for Tail says just "structure".
std::string Head_Line(TR_Root *Root, short Index)
{
    return Sprintf("\t- link 'Head' has been corrected on the structure root %p:%d\n",
                   Unconst(Root), Index);
}

std::string Root_Line(TR_Node *Node, TR_Root *Root, short Index)
{
    return Sprintf("\t- link 'Root' has been corrected on node %p of structure %p:%d\n",
                   Unconst(Node), Unconst(Root), Index);
}

std::string Parent_Line(TR_Node *Node, TR_Root *Root, short Index)
{
    return Sprintf("\t- link 'Parent' has been corrected on node %p of structure %p:%d\n",
                   Unconst(Node), Unconst(Root), Index);
}

// For a node whose value pointer is null; a pointer that is set but cannot be read has its own
// line below.
std::string Null_Value_Line(TR_Node *Node, TR_Root *Root, short Index)
{
    return Sprintf(
        "\t- node %p has been removed from structure %p:%d because no value is attached to it\n",
        Unconst(Node), Unconst(Root), Index);
}

std::string Unreadable_Line(TR_Node *Node, TR_Root *Root, short Index)
{
    return Sprintf("\t- node %p has been removed from structure %p:%d because its value cannot be "
                   "accessed\n",
                   Unconst(Node), Unconst(Root), Index);
}

std::string Restored_Line(TR_Node *Node, TR_Root *Root, short Index)
{
    return Sprintf("\t- saved node %p has been restored to structure %p:%d\n", Unconst(Node),
                   Unconst(Root), Index);
}

} // namespace trt
