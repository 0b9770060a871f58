// SPDX-License-Identifier: MIT
// check.cpp - check and repair of indexes.
//
// The check is a repair pass: every inconsistency it finds is mended on the spot and reported as
// one tab-indented line on the caller's stream, and each repair adds one to both of the caller's
// counters (detected, corrected). Each checked index ends with a summary line. What is trusted:
//
//   lists  the longer of the forward chain (Head along Right) and the backward chain (Tail along
//          Left); the other direction's links, Head or Tail, and Node_Number are rewritten to
//          match it. Chains of equal length are not compared node for node.
//   trees  the links going down from Head: each child's Root and Parent are rewritten to match
//          its parent. Max_Depth and Min_Depth are recomputed last, from the repaired tree.
//   Save   a subtree parked in Save by an interrupted removal is put back unless its top's value
//          is still found in the tree. Nothing is compared before it is probed: the parked
//          subtree waits outside the descriptor while the linked tree's links and values are
//          checked, so that the search for its top and the link back (with the rebuild a
//          BALANCED tree may make) meet only readable values; a parked top without a readable
//          value is unlinked as below and its children close up in its place, and below the top
//          the parked subtree's links are checked as the tree's are and its unreadable nodes
//          unlinked before it goes back. So the lines of a parked subtree come after those of
//          the linked tree, and its restoration line last.
//   both   every node must carry a value whose first 32-bit word can be read; a node whose value
//          the probe (probe.cpp) shows unreadable is unlinked (neither freed nor handed to the
//          manager: its memory and its value stay where they are). Where the probe cannot tell
//          (no system call or descriptor to make it with), the node is kept and the check goes
//          on: only a proven fault removes anything.
//
// Every walk is a loop: the chain walks follow Right or Left, the tree link check descends in
// pre-order (left before right) and climbs back through the Parent links it has just repaired,
// and the depths come from the engine's iterative measures, so a million-node chain checks in
// constant stack with no allocation. Chains are assumed to end at a null link: a structure whose
// links form a loop is outside what the check handles.
#include "internal.h"

#include <cstdio>

namespace {

// One repair: counted as detected and corrected.
void Repaired(int *Nb_Detected, int *Nb_Corrected)
{
    ++*Nb_Detected;
    ++*Nb_Corrected;
}

void *Ptr(const void *Pointer)
{
    return const_cast<void *>(Pointer);
}

// Fixes the Root and Parent of one child of Node, as the parent sees them.
void Child_Link_Check(TR_Node *Node, TR_Node *Child, int *Nb_Detected, int *Nb_Corrected,
                      FILE *Stream)
{
    if (Child->Root != Node->Root) {
        Child->Root = Node->Root;
        std::fprintf(Stream, "\t- link 'Root' has been corrected on node %p of structure %p:%d\n",
                     Ptr(Child), Ptr(Node->Root), Node->Index);
        Repaired(Nb_Detected, Nb_Corrected);
    }
    if (Child->Parent != Node) {
        Child->Parent = Node;
        std::fprintf(Stream, "\t- link 'Parent' has been corrected on node %p of structure %p:%d\n",
                     Ptr(Child), Ptr(Node->Root), Node->Index);
        Repaired(Nb_Detected, Nb_Corrected);
    }
}

// Counts the nodes of a chain that starts at Node and follows Right (Forward) or Left.
int Chain_Length(const TR_Node *Node, bool Forward)
{
    int count = 0;
    for (; Node != nullptr; Node = Forward ? Node->Right : Node->Left)
        ++count;
    return count;
}

void Node_Number_Repair(TR_Root *Root, short Index, int Count, int *Nb_Detected, int *Nb_Corrected,
                        FILE *Stream)
{
    std::fprintf(Stream, "\t- number of node has been corrected on structure %p:%d\n", Ptr(Root),
                 Index);
    Root->Index_Tab[Index].Node_Number = Count;
    Repaired(Nb_Detected, Nb_Corrected);
}

int TR_List_Link_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                       FILE *Stream)
{
    TR_Index &d = Root->Index_Tab[Index];
    int forward = Chain_Length(d.Head, true);
    int backward = Chain_Length(d.Tail, false);

    if (forward == backward) {
        if (forward != d.Node_Number)
            Node_Number_Repair(Root, Index, forward, Nb_Detected, Nb_Corrected, Stream);
        return TRD_STATUS_OK;
    }
    if (forward > backward) {
        for (TR_Node *n = d.Head; n != nullptr; n = n->Right) {
            TR_Node *r = n->Right;
            if (r != nullptr && r->Left != n) {
                r->Left = n;
                std::fprintf(Stream,
                             "\t- link 'Left' has been corrected on node %p of structure %p:%d\n",
                             Ptr(r), Ptr(Root), Index);
                Repaired(Nb_Detected, Nb_Corrected);
            }
            if (r == nullptr && n != d.Tail) {
                d.Tail = n;
                std::fprintf(Stream, "\t- link 'Tail' has been corrected on structure %p:%d\n",
                             Ptr(Root), Index);
                Repaired(Nb_Detected, Nb_Corrected);
            }
        }
        if (d.Node_Number != forward)
            Node_Number_Repair(Root, Index, forward, Nb_Detected, Nb_Corrected, Stream);
        return TRD_STATUS_OK;
    }
    for (TR_Node *n = d.Tail; n != nullptr; n = n->Left) {
        TR_Node *l = n->Left;
        if (l != nullptr && l->Right != n) {
            l->Right = n;
            std::fprintf(Stream, "\t- link 'Right' has been corrected on node %p of list %p:%d\n",
                         Ptr(l), Ptr(Root), Index);
            Repaired(Nb_Detected, Nb_Corrected);
        }
        if (l == nullptr && n != d.Head) {
            d.Head = n;
            std::fprintf(Stream, "\t- link 'Head' has been corrected on the structure root %p:%d\n",
                         Ptr(Root), Index);
            Repaired(Nb_Detected, Nb_Corrected);
        }
    }
    if (d.Node_Number != backward)
        Node_Number_Repair(Root, Index, backward, Nb_Detected, Nb_Corrected, Stream);
    return TRD_STATUS_OK;
}

// Pre-order over the subtree below Node, left before right, without recursion. Going down, each
// child's Root and Parent are repaired before the walk enters it; coming back up, the walk
// follows those repaired Parent links, and stops when it is back at Node.
int TR_Tree_Node_Link_Check(TR_Node *Node, int *Nb_Detected, int *Nb_Corrected, FILE *Stream)
{
    TR_Node *n = Node;
    bool left_done = false; // n's left subtree has been walked; its right one is next
    for (;;) {
        if (!left_done && n->Left != nullptr) {
            Child_Link_Check(n, n->Left, Nb_Detected, Nb_Corrected, Stream);
            n = n->Left;
            continue;
        }
        if (n->Right != nullptr) {
            Child_Link_Check(n, n->Right, Nb_Detected, Nb_Corrected, Stream);
            n = n->Right;
            left_done = false;
            continue;
        }
        // n's subtree is done: climb until a node whose left subtree was just finished.
        for (;;) {
            if (n == Node) return TRD_STATUS_OK;
            TR_Node *parent = n->Parent;
            bool from_left = parent->Left == n;
            n = parent;
            if (from_left) break;
        }
        left_done = true;
    }
}

// Why a node must leave its index because of its value: no value, or one the probe shows
// unreadable; null when the value may be kept (readable, or the probe cannot tell).
const char *Value_Fault(const TR_Node *Node)
{
    if (Node->Value == nullptr) return "no value is attached to it";
    if (TR_Address_Check(Node->Value) == TR_PROBE_UNREADABLE) return "its value cannot be accessed";
    return nullptr;
}

void Value_Removed_Line(TR_Root *Root, short Index, const TR_Node *Node, const char *Why,
                        int *Nb_Detected, int *Nb_Corrected, FILE *Stream)
{
    std::fprintf(Stream, "\t- node %p has been removed from structure %p:%d because %s\n",
                 Ptr(Node), Ptr(Root), Index, Why);
    Repaired(Nb_Detected, Nb_Corrected);
}

// The subtree that takes Node's place when Node leaves it: its left subtree with its right one
// hung under the left one's rightmost node, which keeps the in-order sequence, or whichever
// child it has; null for a leaf. Only Left and Right are followed.
TR_Node *Closed_Up(TR_Node *Node)
{
    if (Node->Left == nullptr) return Node->Right;
    if (Node->Right != nullptr) {
        TR_Node *highest = TR_Nav_Rightmost(Node->Left);
        highest->Right = Node->Right;
        Node->Right->Parent = highest;
    }
    return Node->Left;
}

// Unlinks Node, whose value cannot be compared (Why), from the parked subtree it belongs to
// (Parent its parent there, null for the top): one line, one repair, Node left blank, neither
// freed nor told. The descriptor counts every parked node but the top (the top is counted when
// it is linked back), so a node below the top leaves the count, and so does the child that
// becomes the new top. Returns the subtree now in Node's place.
TR_Node *Parked_Node_Unlink(TR_Root *Root, short Index, TR_Node *Node, TR_Node *Parent,
                            const char *Why, int *Nb_Detected, int *Nb_Corrected, FILE *Stream)
{
    TR_Index &d = Root->Index_Tab[Index];
    Value_Removed_Line(Root, Index, Node, Why, Nb_Detected, Nb_Corrected, Stream);
    TR_Node *heir = Closed_Up(Node);
    if (Parent != nullptr) (Parent->Left == Node ? Parent->Left : Parent->Right) = heir;
    if (heir != nullptr) heir->Parent = Parent;
    if (Parent != nullptr || heir != nullptr) --d.Node_Number;
    // A parked former root may still be named by Tail; the index no longer holds it.
    if (d.Tail == Node) d.Tail = d.Head;
    TR_Node_Blank(Node);
    return heir;
}

// The top of the parked subtree that can be compared: while the top has no readable value it is
// unlinked and its children close up in its place. Null when no node is left.
TR_Node *Parked_Top_Get(TR_Root *Root, short Index, TR_Node *Top, int *Nb_Detected,
                        int *Nb_Corrected, FILE *Stream)
{
    while (Top != nullptr) {
        const char *why = Value_Fault(Top);
        if (why == nullptr) return Top;
        Top = Parked_Node_Unlink(Root, Index, Top, nullptr, why, Nb_Detected, Nb_Corrected, Stream);
    }
    return nullptr;
}

// The node after Node in the in-order sequence of the subtree under Top, or null after the last;
// the climb ends at Top, whatever lies above it.
TR_Node *Subtree_Next(TR_Node *Node, const TR_Node *Top)
{
    if (Node->Right != nullptr) return TR_Nav_Leftmost(Node->Right);
    while (Node != Top) {
        TR_Node *parent = Node->Parent;
        if (parent->Left == Node) return parent;
        Node = parent;
    }
    return nullptr;
}

// The value pass over the parked subtree under Top, whose own value is readable and whose links
// have just been checked, in order: each node below Top without a readable value is unlinked
// from the subtree before any of it is compared.
void Parked_Values_Check(TR_Root *Root, short Index, TR_Node *Top, int *Nb_Detected,
                         int *Nb_Corrected, FILE *Stream)
{
    for (TR_Node *n = TR_Nav_Leftmost(Top); n != nullptr;) {
        TR_Node *next = Subtree_Next(n, Top); // closing up keeps the in-order sequence
        const char *why = n == Top ? nullptr : Value_Fault(n);
        if (why != nullptr)
            Parked_Node_Unlink(Root, Index, n, n->Parent, why, Nb_Detected, Nb_Corrected, Stream);
        n = next;
    }
}

// The links going down from Head: Head's Root, then every child's Root and Parent.
int TR_Tree_Link_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                       FILE *Stream)
{
    TR_Index &d = Root->Index_Tab[Index];
    if (d.Head == nullptr) return TRD_STATUS_OK;
    if (d.Head->Root != Root) {
        d.Head->Root = Root;
        std::fprintf(Stream, "\t- link 'Root' has been corrected on node %p of structure %p:%d\n",
                     Ptr(d.Head), Ptr(Root), Index);
        Repaired(Nb_Detected, Nb_Corrected);
    }
    return TR_Tree_Node_Link_Check(d.Head, Nb_Detected, Nb_Corrected, Stream);
}

// Puts back the subtree that an interrupted removal left parked (Parked, taken out of Save),
// unless its top's value is still found in the tree. Runs once every value of the linked tree
// has been probed, and probes the parked ones first, so that neither the search nor the link
// back, nor the rebuild a BALANCED tree may make then, compares a value that cannot be read.
void Parked_Restore(TR_Root *Root, short Index, TR_Node *Parked, int *Nb_Detected,
                    int *Nb_Corrected, FILE *Stream)
{
    TR_Node *saved = Parked_Top_Get(Root, Index, Parked, Nb_Detected, Nb_Corrected, Stream);
    if (saved == nullptr) return;
    TR_Node *found = nullptr;
    int status = TR_Index_Node_Find_C(&found, Root, Index, saved->Value, 0);
    if (status > 0 && found != nullptr) return;
    // The parked node belongs here whatever its own fields say: the link that follows reads
    // them to tell a linked node, and a damaged Root must not send it elsewhere. Below it, the
    // links are checked as the tree's are, which the walk over its values then follows.
    saved->Root = Root;
    saved->Index = Index;
    TR_Tree_Node_Link_Check(saved, Nb_Detected, Nb_Corrected, Stream);
    Parked_Values_Check(Root, Index, saved, Nb_Detected, Nb_Corrected, Stream);
    TR_Index_Node_Add_C(Root, Index, saved);
    std::fprintf(Stream, "\t- saved node %p has been restored to structure %p:%d\n", Ptr(saved),
                 Ptr(Root), Index);
    Repaired(Nb_Detected, Nb_Corrected);
}

// The value pass over an index in its own order. When Watch names a node that the pass unlinks,
// *Watch is cleared.
int TR_Node_Value_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                        FILE *Stream, TR_Node **Watch = nullptr)
{
    constexpr bool checked = true; // the links are not proven: navigate through the checked entries
    TR_Index_Node_Loop(
        Root, Index,
        [=](TR_Node *node, TR_Node *) {
            const char *why = Value_Fault(node);
            if (why != nullptr) {
                Value_Removed_Line(Root, Index, node, why, Nb_Detected, Nb_Corrected, Stream);
                TR_Index_Node_Remove_C(node);
                if (Watch != nullptr && *Watch == node) *Watch = nullptr;
            }
            return TRD_STATUS_OK;
        },
        checked);
    return TRD_STATUS_OK;
}

int TR_List_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected, FILE *Stream)
{
    int status = TR_List_Link_Check(Root, Index, Nb_Detected, Nb_Corrected, Stream);
    if (status <= 0) return status;
    return TR_Node_Value_Check(Root, Index, Nb_Detected, Nb_Corrected, Stream);
}

int TR_Tree_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected, FILE *Stream)
{
    TR_Index &d = Root->Index_Tab[Index];
    // The parked subtree waits outside the descriptor until the linked tree is sound: the
    // unlinks of the value pass park subtrees of their own in Save. A parked top that the value
    // pass meets, and unlinks, was still linked: nothing is left to restore.
    TR_Node *parked = d.Save;
    d.Save = nullptr;
    int status = TR_Tree_Link_Check(Root, Index, Nb_Detected, Nb_Corrected, Stream);
    if (status <= 0) return status;
    status = TR_Node_Value_Check(Root, Index, Nb_Detected, Nb_Corrected, Stream, &parked);
    if (status <= 0) return status;
    if (parked != nullptr) Parked_Restore(Root, Index, parked, Nb_Detected, Nb_Corrected, Stream);
    d.Max_Depth = TR_Tree_Max_Depth_Get(d.Head);
    d.Min_Depth = TR_Tree_Min_Depth_Get(d.Head);
    return TRD_STATUS_OK;
}
} // namespace

extern "C" {

int TR_Index_Check_I(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected, FILE *Stream)
{
    *Nb_Detected = 0;
    *Nb_Corrected = 0;
    int type = Root->Index_Tab[Index].Type;
    if (!TR_Type_Is_Opened(type)) return TRD_STATUS_OK;
    int status;
    switch (TR_Type_Kind(type)) {
    case TRD_INDEX_LIST:
        status = TR_List_Check(Root, Index, Nb_Detected, Nb_Corrected, Stream);
        break;
    case TRD_INDEX_TREE:
        status = TR_Tree_Check(Root, Index, Nb_Detected, Nb_Corrected, Stream);
        break;
    default:
        TR_Report(TRD_STATUS_ERR_API,
                  "Error TR_DataStruct_Check : unknown structure type (%d) in structure (%p:%d)\n",
                  type, Ptr(Root), Index);
        ++*Nb_Detected;
        return TRD_STATUS_OK;
    }
    if (status <= 0) return status;
    if (*Nb_Detected == 0)
        std::fprintf(Stream, "No error detected in the node structure (%p:%d)\n", Ptr(Root), Index);
    else
        std::fprintf(Stream, "%d/%d error(s) corrected in the node structure (%p:%d)\n",
                     *Nb_Corrected, *Nb_Detected, Ptr(Root), Index);
    return TRD_STATUS_OK;
}

int TR_Index_Check_C(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected, FILE *Stream)
{
    if (!TR_Check_Ptr(Root, "Error TR_Index_Check : structure root is null")) {
        if (Nb_Detected != nullptr) ++*Nb_Detected;
        return TRD_STATUS_ERR_API;
    }
    if (!TR_Check_Ptr(Stream, "Error TR_Index_Check : the stream descriptor is null") ||
        !TR_Check_Index(Root, Index, "Error TR_Index_Check :") ||
        !TR_Check_Ptr(Nb_Detected, "Error TR_Index_Check : the detected errors counter is null") ||
        !TR_Check_Ptr(Nb_Corrected, "Error TR_Index_Check : the corrected errors counter is null"))
        return TRD_STATUS_ERR_API;
    return TR_Index_Check_I(Root, Index, Nb_Detected, Nb_Corrected, Stream);
}

int TR_DataStruct_Check_I(TR_Root *Root, int *Nb_Detected, int *Nb_Corrected, FILE *Stream)
{
    // Each index counts from zero; the structure's counters add up what each reports.
    return TR_Over_Indexes(Root, TR_Fan_Out::All, [=](short i) {
        int detected = 0;
        int corrected = 0;
        int status = TR_Index_Check_I(Root, i, &detected, &corrected, Stream);
        if (status <= 0) return status;
        *Nb_Detected += detected;
        *Nb_Corrected += corrected;
        return TRD_STATUS_OK;
    });
}

int TR_DataStruct_Check_C(TR_Root *Root, int *Nb_Detected, int *Nb_Corrected, FILE *Stream)
{
    if (!TR_Check_Ptr(Root, "Error TR_DataStruct_Check : structure root is null")) {
        if (Nb_Detected != nullptr) ++*Nb_Detected;
        return TRD_STATUS_ERR_API;
    }
    if (!TR_Check_Ptr(Stream, "Error TR_DataStruct_Check : the stream descriptor is null") ||
        !TR_Check_Ptr(Nb_Detected,
                      "Error TR_DataStruct_Check : the detected errors counter is null") ||
        !TR_Check_Ptr(Nb_Corrected,
                      "Error TR_DataStruct_Check : the corrected errors counter is null"))
        return TRD_STATUS_ERR_API;
    return TR_DataStruct_Check_I(Root, Nb_Detected, Nb_Corrected, Stream);
}

} // extern "C"
