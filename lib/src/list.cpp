// SPDX-License-Identifier: MIT
// list.cpp - list indexes: linking a node in, unlinking it, sorting a whole list.
//
// A list index is a doubly linked list threaded through the nodes' Left (previous) and Right
// (next) links; the descriptor's Head and Tail name its ends and Node_Number counts its nodes.
// Invariants at rest: Head is NULL exactly when Tail is NULL and Node_Number is 0; Head->Left
// and Tail->Right are NULL; r->Left == n whenever n->Right == r; every linked node carries its
// structure and index number in Root and Index, and Parent is NULL.
//
// Where a new node goes is the subtype's business:
//
//     FIFO    Head ... Tail + new          constant time, no manager call
//     LIFO    new + Head ... Tail          constant time, no manager call
//     SORTED  scan from Tail towards Head while the new value is LOWER, insert after the first
//             node that is not greater: equal values keep their arrival order, ascending data
//             costs one comparison per node.
//
// Unlinking is constant time and never asks the manager. Nothing here allocates a node; the
// only temporary is the sort's block of 2n node pointers (the nodes, then the merge buffer),
// one malloc from the heap (not the structure's allocator) released before the sort returns;
// when it cannot be had the list is left untouched. The sort first checks in one pass whether
// the list is already in order (a tree rebuild always hands it an ordered list), so an ordered
// list of n nodes costs n - 1 comparisons and no allocation. Otherwise it is a stable merge
// sort (equal values keep their list order) of at most n log2 n comparisons, whose every array
// index is bounded by counters: no manager answer, however inconsistent, can move it outside
// the block.
#include "internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Merges the sorted runs Tab[Low, Mid) and Tab[Mid, High) through Buffer: on a tie the left
// run's node goes first, so equal values keep their order. Every index is bounded by the run
// ends, whatever the answers: an inconsistent comparison only misorders, never misaddresses.
void Merge(TR_Node **Tab, TR_Node **Buffer, size_t Low, size_t Mid, size_t High)
{
    size_t left = Low, right = Mid, out = Low;
    while (left < Mid && right < High) {
        if (TR_Node_Compare(&Tab[left], &Tab[right]) <= 0)
            Buffer[out++] = Tab[left++];
        else
            Buffer[out++] = Tab[right++];
    }
    while (left < Mid)
        Buffer[out++] = Tab[left++];
    // What is left of the right run is already in place.
    for (size_t i = Low; i < out; ++i)
        Tab[i] = Buffer[i];
}

// Stable merge sort of Tab[0, Count) with a Buffer of Count slots; top-down splits (the left
// half is the smaller one) walked with an explicit stack instead of recursion. Each span is
// pushed once to be split and once more to be merged after both halves; the stack holds at
// most two entries per level above the span being worked on, and a count below 2^63 has fewer
// than 64 levels.
void Merge_Sort(TR_Node **Tab, TR_Node **Buffer, size_t Count)
{
    struct Span {
        size_t Low, High;
        bool Halves_Sorted;
    };
    Span stack[2 * 64 + 2];
    size_t top = 0;
    stack[top++] = Span{0, Count, false};
    while (top > 0) {
        Span span = stack[--top];
        if (span.High - span.Low < 2) continue;
        size_t mid = span.Low + (span.High - span.Low) / 2;
        if (span.Halves_Sorted) {
            Merge(Tab, Buffer, span.Low, mid, span.High);
            continue;
        }
        stack[top++] = Span{span.Low, span.High, true};
        stack[top++] = Span{mid, span.High, false};
        stack[top++] = Span{span.Low, mid, false};
    }
}

} // namespace

int TR_List_Type_Unknown(int Type)
{
    std::printf("TR_List_Node_Add : unknown list type (%d)\n", Type);
    return TRD_STATUS_ERR_API;
}

int TR_List_Node_Add(TR_Root *Root, short Index, TR_Node *Node)
{
    return TR_List_Node_Link(Root, Index, Node);
}

int TR_List_Node_Remove(TR_Node *Node)
{
    TR_Link_List_Unlink(Node); // Parent was NULL already: a list node never has one
    return TRD_STATUS_OK;
}

bool TR_List_Ordered(TR_Node *const *Tab, size_t Count)
{
    // The nodes are known in advance, so their values are requested well before they are
    // compared instead of one list step at a time.
    constexpr size_t Ahead = 8;
    for (size_t i = 0; i < Ahead && i < Count; ++i)
        TR_Node_Prefetch(Tab[i]);
    for (size_t i = 0; i + 1 < Count; ++i) {
        if (i + 2 * Ahead < Count) TR_Node_Prefetch(Tab[i + 2 * Ahead]);
        if (i + Ahead < Count) TR_Prefetch(Tab[i + Ahead]->Value);
        if (TR_Node_Compare(&Tab[i], &Tab[i + 1]) > 0) return false;
    }
    return true;
}

int TR_List_Sort(TR_Root *Root, short Index)
{
    TR_Index *index = &Root->Index_Tab[Index];
    if (index->Node_Number < 2) return TRD_STATUS_OK;

    // One pass: an ordered list (the common case of a rebuild) is left as it is.
    for (TR_Node *node = index->Head; node != nullptr && node->Right != nullptr;
         node = node->Right) {
        TR_Node *next = node->Right;
        if (TR_Node_Compare(&node, &next) > 0) return TR_List_Sort_Unordered(Root, Index);
    }
    return TRD_STATUS_OK;
}

int TR_List_Sort_Unordered(TR_Root *Root, short Index)
{
    TR_Index *index = &Root->Index_Tab[Index];
    if (index->Node_Number < 2) return TRD_STATUS_OK;

    // One block: the nodes in list order, then as many slots for the merges to write into.
    size_t capacity = static_cast<size_t>(index->Node_Number);
    if (capacity > SIZE_MAX / (2 * sizeof(TR_Node *))) return TRD_STATUS_ERR_ALLOC;
    TR_Node **tab = static_cast<TR_Node **>(std::malloc(2 * capacity * sizeof(TR_Node *)));
    if (tab == nullptr) return TRD_STATUS_ERR_ALLOC; // the list is untouched
    size_t count = 0;
    for (TR_Node *node = index->Head; node != nullptr && count < capacity; node = node->Right)
        tab[count++] = node;

    Merge_Sort(tab, tab + capacity, count);

    for (size_t i = 0; i < count; ++i) {
        tab[i]->Left = i == 0 ? nullptr : tab[i - 1];
        tab[i]->Right = i + 1 == count ? nullptr : tab[i + 1];
    }
    index->Head = tab[0];
    index->Tail = tab[count - 1];
    std::free(tab);
    return TRD_STATUS_OK;
}

int TR_Node_Compare(const void *Node_Ptr1, const void *Node_Ptr2)
{
    TR_Node *first = *static_cast<TR_Node *const *>(Node_Ptr1);
    TR_Node *second = *static_cast<TR_Node *const *>(Node_Ptr2);
    int answer = TR_List_Compare(first->Root, first->Index, first, first->Value, second->Value);
    switch (answer) {
    case TRD_COMP_EQUAL:
        return 0;
    case TRD_COMP_GREATER:
        return 1;
    case TRD_COMP_LOWER:
        return -1;
    default:
        // A bad answer counts as equal so that the sort always finishes.
        TR_Report(TRD_STATUS_KO,
                  "Error TR_Node_Compare : incorrect return code from the manager: %d", answer);
        return 0;
    }
}
