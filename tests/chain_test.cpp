// SPDX-License-Identifier: MIT
// The million-node chain: an UNBALANCED tree holding ascending values is a chain as deep as its
// node count. Every operation of the engine must get through it on the default stack.
//
// Feeding 1..1,000,000 ascending through insertion would cost n^2 / 2 = 5e11 comparisons, so the
// chain is built the way such a feed leaves it (each node the right child of the previous one)
// by linking a chain by hand under the first value and inserting its top node, which brings the
// chain along; a small run checks that this gives exactly what feeding gives. The insertion of
// the chain's top already runs the depth helpers over 999,999 nodes.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace trt;

namespace {

// Gives index Index of Root the chain Values[0] -> Values[1] -> ... along Right, as ascending
// insertion does: Values[0] through the structure-level add by the caller, the rest by hand.
void Chain_Build(TR_Root *Root, short Index, const std::vector<Val *> &Values)
{
    TR_Node *top = nullptr, *previous = nullptr;
    for (size_t i = 1; i < Values.size(); ++i) {
        TR_Node *node = nullptr;
        ASSERT_EQ(TR_Node_Alloc(Root, &node), TRD_STATUS_OK);
        node->Value = Values[i];
        if (previous == nullptr) {
            top = node;
        } else {
            node->Root = Root;
            node->Index = Index;
            node->Parent = previous;
            previous->Right = node;
        }
        previous = node;
    }
    if (top == nullptr) return;
    ASSERT_EQ(TR_Index_Node_Add_I(Root, Index, top), TRD_STATUS_OK);
    // Linking a node counts the node itself, not the subtree it brings.
    Root->Index_Tab[Index].Node_Number = static_cast<int>(Values.size());
}

std::vector<Val *> Ascending(int Count)
{
    std::vector<Val *> values;
    values.reserve(static_cast<size_t>(Count));
    for (int k = 1; k <= Count; ++k)
        values.push_back(New_Val(k));
    return values;
}

TEST(Chain, BuildingByHandGivesWhatAscendingInsertionGives)
{
    Recorder_Scope scope;
    TR_Root *fed = Open({Unbalanced});
    TR_Root *built = Open({Unbalanced});
    Add_Keys(fed, [] {
        std::vector<int> keys;
        for (int k = 1; k <= 500; ++k)
            keys.push_back(k);
        return keys;
    }());
    std::vector<Val *> values = Ascending(500);
    ASSERT_EQ(TR_Index_Value_Add_I(built, 0, values[0]), TRD_STATUS_OK);
    Chain_Build(built, 0, values);
    const TR_Index &a = fed->Index_Tab[0], &b = built->Index_Tab[0];
    EXPECT_EQ(a.Node_Number, b.Node_Number);
    EXPECT_EQ(a.Max_Depth, b.Max_Depth);
    EXPECT_EQ(a.Min_Depth, b.Min_Depth);
    EXPECT_EQ(a.Nb_Equ, b.Nb_Equ);
    EXPECT_EQ(a.Tail, nullptr);
    EXPECT_EQ(b.Tail, nullptr);
    const TR_Node *x = a.Head, *y = b.Head;
    for (; x != nullptr && y != nullptr; x = x->Right, y = y->Right) {
        ASSERT_EQ(static_cast<Val *>(x->Value)->Key, static_cast<Val *>(y->Value)->Key);
        ASSERT_EQ(x->Left, nullptr);
        ASSERT_EQ(y->Left, nullptr);
    }
    EXPECT_EQ(x, y);
    EXPECT_EQ(Verify(built, 0), "");
    EXPECT_EQ(TR_DataStruct_Close_I(fed), TRD_STATUS_OK);
    EXPECT_EQ(TR_DataStruct_Close_I(built), TRD_STATUS_OK);
}

TEST(Chain, EveryOperationGetsThroughAMillionLevels)
{
    constexpr int N = 1000000;
    Recorder_Scope scope;
    Current().Record = false;
    Counting_Allocator alloc;
    TR_Root *root = Open({Unbalanced, Unbalanced}, &alloc);
    std::vector<Val *> values = Ascending(N);
    ASSERT_EQ(TR_DataStruct_Value_Add_I(root, values[0]), TRD_STATUS_OK);
    for (short i = 0; i < 2; ++i) {
        Chain_Build(root, i, values);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_EQ(root->Index_Tab[i].Max_Depth, N) << "counted by walking the chain";
        EXPECT_EQ(root->Index_Tab[i].Min_Depth, 1);
    }
    TR_Index &d = root->Index_Tab[0];

    // Depth helpers, over the whole chain and over a subtree of it.
    TR_Node *middle = d.Head;
    for (int k = 1; k < N / 2; ++k)
        middle = middle->Right;
    EXPECT_EQ(TR_Tree_Max_Depth_Get(d.Head), N);
    EXPECT_EQ(TR_Tree_Min_Depth_Get(d.Head), 1);
    EXPECT_EQ(TR_Tree_Max_Depth_Get(middle), N - N / 2 + 1);

    // Insertion at the bottom: one comparison per level, in each index.
    Val *deepest = New_Val(N + 1);
    long comparisons = Current().Comparisons;
    ASSERT_EQ(TR_DataStruct_Value_Add_I(root, deepest), TRD_STATUS_OK);
    EXPECT_EQ(Current().Comparisons - comparisons, 2L * N);
    EXPECT_EQ(d.Max_Depth, N + 1);

    // Searches: a hit at the bottom and a miss below it.
    Val probe{N + 1, 0};
    TR_Node *node = nullptr;
    comparisons = Current().Comparisons;
    ASSERT_EQ(TR_Index_Node_Find_I(&node, root, 0, &probe), TRD_STATUS_OK);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Value, deepest);
    probe.Key = N + 2;
    ASSERT_EQ(TR_Index_Node_Find_I(&node, root, 0, &probe), TRD_STATUS_OK);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(Current().Comparisons - comparisons, 2L * (N + 1));

    // Navigation from both ends.
    TR_Node *first = nullptr, *last = nullptr;
    TR_Index_Node_First_Get_I(&first, root, 0);
    TR_Index_Node_Last_Get_I(&last, root, 0);
    EXPECT_EQ(first->Value, values[0]);
    EXPECT_EQ(last->Value, deepest);
    long count = 0;
    int key = 0;
    bool ascending = true;
    for (TR_Node *n = first; n != nullptr; TR_Index_Node_Next_Get_I(&n, n), ++count) {
        int k = static_cast<Val *>(n->Value)->Key;
        ascending = ascending && k == key + 1;
        key = k;
    }
    EXPECT_EQ(count, N + 1);
    EXPECT_TRUE(ascending);
    count = 0;
    for (TR_Node *n = last; n != nullptr; TR_Index_Node_Previous_Get_I(&n, n))
        ++count;
    EXPECT_EQ(count, N + 1);

    // Removals at the top, in the middle and at the bottom, from both indexes.
    for (Val *v : {values[0], values[N / 2], deepest}) {
        ASSERT_EQ(TR_DataStruct_Value_Remove_I(root, v), TRD_STATUS_OK);
        Free_Val(v);
    }
    EXPECT_EQ(d.Node_Number, N - 2);
    EXPECT_EQ(static_cast<Val *>(d.Head->Value)->Key, 2);
    EXPECT_EQ(d.Head, d.Tail) << "a removal at the root names the new root in both";
    EXPECT_EQ(TR_Tree_Max_Depth_Get(d.Head), N - 2);
    EXPECT_EQ(Verify(root, 0), "");

    // Tree to list on the second index: an in-order walk of the whole chain.
    comparisons = Current().Comparisons;
    ASSERT_EQ(TR_Tree_List_Convert(root, 1), TRD_STATUS_OK);
    EXPECT_EQ(Current().Comparisons, comparisons);
    EXPECT_EQ(root->Index_Tab[1].Type, Fifo);
    EXPECT_EQ(root->Index_Tab[1].Node_Number, N - 2);
    EXPECT_EQ(Keys(root, 1), Keys(root, 0));
    EXPECT_EQ(Verify(root, 1), "");

    // Flush and close: the list first (REMOVE), then the chain (FREE), node by node.
    long frees = Current().Frees;
    ASSERT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    EXPECT_EQ(Current().Frees - frees, N - 2);
    EXPECT_EQ(alloc.Outstanding, 0);
}

} // namespace
