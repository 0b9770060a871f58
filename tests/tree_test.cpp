// SPDX-License-Identifier: MIT
// Tree indexes: insertion and its depth statistics, the BALANCED rebuild at 102 ascending values
// (and its exact cost), median shapes, removal cases, the depth helpers over subtrees,
// navigation across subtrees and the tree/list conversions.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trt;

namespace {

// Drives one index, number 0 of a structure opened by each test, and checks it through three
// views: the descriptor fields, the tree drawn as text by Shape, and the counts of callbacks
// recorded by the fixture. Tests add keys, perform one operation, then compare the views; several
// also write descriptor fields by hand to set up a state. Insertion only ever widens the recorded
// depths, so tests that care about them must know the whole insertion order. Nodes and values that
// a test takes out of the index are freed by that test.
class Tree : public Structure_Test {
  protected:
    // Returns a reference, so tests both read the live descriptor and overwrite its fields, such
    // as Max_Dif or Type.
    TR_Index &Desc() { return root->Index_Tab[0]; }
    std::string Shape0() { return Shape(Desc().Head); }

    // Walks the index in order from its first node, using the navigation calls, so it relies on
    // their links being intact. With equal keys it returns the first in order, and nullptr when
    // the key is absent.
    TR_Node *Node_Of(int Key)
    {
        TR_Node *n = nullptr;
        for (TR_Index_Node_First_Get_I(&n, root, 0); n != nullptr; TR_Index_Node_Next_Get_I(&n, n))
            if (static_cast<Val *>(n->Value)->Key == Key) return n;
        return nullptr;
    }
};

// Both ends are included: Range(1, 3) gives 1, 2, 3. A Low above High gives an empty vector.
std::vector<int> Range(int Low, int High)
{
    std::vector<int> keys;
    for (int k = Low; k <= High; ++k)
        keys.push_back(k);
    return keys;
}

TEST_F(Tree, FirstInsertionSetsHeadAndDepthOne)
{
    root = Open({Balanced}, &alloc);
    Add_Keys(root, {5});
    EXPECT_NE(Desc().Head, nullptr);
    // Insertion sets Head alone. Tail gets a value in a tree only from a rebuild, a conversion or
    // a removal at the root, as later tests show.
    EXPECT_EQ(Desc().Tail, nullptr);
    EXPECT_EQ(Desc().Head->Parent, nullptr);
    EXPECT_EQ(Desc().Max_Depth, 1);
    EXPECT_EQ(Desc().Min_Depth, 1);
    EXPECT_EQ(Desc().Node_Number, 1);
    // An empty tree has nothing to compare the first value with.
    EXPECT_EQ(Current().Comparisons, 0);
}

TEST_F(Tree, EqualValueGoesRightAndAfterInOrder)
{
    root = Open({Unbalanced}, &alloc);
    std::vector<Val *> v = Add_Keys(root, {5, 3, 5});
    EXPECT_EQ(Shape0(), "5(3, 5)");
    EXPECT_EQ(Desc().Head->Right->Value, v[2]);
    TR_Node *n = Desc().Head;
    TR_Index_Node_Next_Get_I(&n, n);
    EXPECT_EQ(n->Value, v[2]);
}

TEST_F(Tree, ABadAnswerSendsTheDescentRightUnreported)
{
    root = Open({Unbalanced}, &alloc);
    Add_Keys(root, {5});
    // Every comparison now answers 0, so the value 1 is linked to the right of 5, where a true
    // comparison would have put it on the left.
    Current().Answer = [](const Call &) { return 0; };
    Val *low = New_Val(1);
    std::string before = TR_Error_Msg;
    TR_Node *node = nullptr;
    ASSERT_EQ(TR_Node_Alloc(root, &node), TRD_STATUS_OK);
    node->Value = low;
    ASSERT_EQ(TR_Index_Node_Add_I(root, 0, node), TRD_STATUS_OK);
    Current().Answer = nullptr;
    EXPECT_EQ(Desc().Head->Right, node);
    EXPECT_EQ(TR_Error_Msg, before);
    // The misplaced node breaks the key order, so it is taken out again before the structure is
    // torn down. Removal unlinks the node but leaves it and its value to be freed here.
    ASSERT_EQ(TR_Index_Node_Remove_I(node), TRD_STATUS_OK);
    TR_Node_Free(root, node);
    Free_Val(low);
}

// Ascending keys form a chain, so the k-th value lands at depth k after k - 1 comparisons. For 101
// values that is 0 + 1 + ... + 100 = 5050, with a depth spread of 101 - 1 = 100. The next value
// makes the spread 101, which exceeds Max_Dif and triggers the rebuild.
TEST_F(Tree, BalancedRebuildsAtTheHundredAndSecondAscendingValue)
{
    root = Open({Balanced}, &alloc);
    Add_Keys(root, Range(1, 101));
    EXPECT_EQ(Desc().Nb_Equ, 0) << "spread 100 is not above Max_Dif";
    EXPECT_EQ(Desc().Max_Depth, 101);
    EXPECT_EQ(Desc().Min_Depth, 1);
    EXPECT_EQ(Current().Comparisons, 5050);

    long allocs = alloc.Calls;
    Add_Keys(root, {102});
    // The 102nd descent adds 101 to 5050, giving 5151. The check of an already sorted chain then
    // compares each of the 101 neighbouring pairs once.
    EXPECT_EQ(Current().Comparisons, 5151 + 101) << "descents, then one pass of the sort check";
    EXPECT_EQ(alloc.Calls - allocs, 1) << "the rebuild allocates nothing";
    EXPECT_EQ(Desc().Nb_Equ, 1);
    EXPECT_EQ(Desc().Node_Number, 102);
    // With an even count the upper of the two middle keys becomes the root: 102 / 2 + 1 = 52.
    EXPECT_EQ(static_cast<Val *>(Desc().Head->Value)->Key, 52);
    EXPECT_EQ(Desc().Head, Desc().Tail);
    // Six full levels hold only 63 nodes, so 102 need a seventh. The halving is even enough that
    // every leaf lies on it, which makes both depths equal.
    EXPECT_EQ(Desc().Min_Depth, 7);
    EXPECT_EQ(Desc().Max_Depth, 7);
    EXPECT_EQ(Desc().Max_Dif, 100);
    EXPECT_EQ(Desc().Type, Balanced);
    EXPECT_EQ(TR_Tree_Max_Depth_Get(Desc().Head), 7);
    EXPECT_EQ(Keys(root, 0), Range(1, 102));
}

// The same 102 keys reach the spread of 101 that rebuilds a Balanced tree; here only the subtype
// differs.
TEST_F(Tree, UnbalancedNeverRebuilds)
{
    root = Open({Unbalanced}, &alloc);
    Add_Keys(root, Range(1, 102));
    EXPECT_EQ(Desc().Nb_Equ, 0);
    EXPECT_EQ(Desc().Max_Depth, 102);
    EXPECT_EQ(Desc().Min_Depth, 1);
    EXPECT_EQ(Desc().Type, Unbalanced);
}

TEST_F(Tree, RebuildKeepsTypeAndMaxDifAndPassesTheListWords)
{
    root = Open({Balanced}, &alloc);
    // With a limit of 2, the keys 1, 2, 3 give a spread of 3 - 1 = 2 and pass. The fourth gives 4
    // - 1 = 3 and rebuilds, so four keys are enough to see the whole sequence.
    Desc().Max_Dif = 2;
    std::vector<int> types;
    // Records the subtype that the descriptor holds at the moment of each comparison. The four
    // insertions make 0 + 1 + 2 + 3 = 6 comparisons, and the sort check of four nodes makes 3
    // more.
    Current().Answer = [this, &types](const Call &c) {
        if (c.Command == TRD_CMD_VALUE_COMP) types.push_back(Desc().Type);
        return 0x7fffffff;
    };
    Add_Keys(root, {1, 2, 3, 4});
    // The hook writes to the local vector types, so it is detached before the test goes on.
    Current().Answer = nullptr;
    // Insertions compare under Balanced; the rebuild's sort check under Sorted.
    EXPECT_EQ(types, (std::vector<int>{Balanced, Balanced, Balanced, Balanced, Balanced, Balanced,
                                       Sorted, Sorted, Sorted}));
    EXPECT_EQ(Desc().Nb_Equ, 1);
    // A plain tree-to-list conversion resets Max_Dif to 100, so the rebuild has to carry the
    // caller's limit across it.
    EXPECT_EQ(Desc().Max_Dif, 2);
    EXPECT_EQ(Desc().Type, Balanced);
    EXPECT_EQ(Shape0(), "3(2(1, .), 4)");
}

// Expected result of building a tree from the keys 1 to Count. The depths are those of the leaves:
// 2(1, .) has 2 and 2 although its root lacks a right child, whereas TR_Tree_Min_Depth_Get counts
// such a gap as the nearest end.
struct Median_Case {
    int Count;
    const char *Shape;
    int Min_Depth;
    int Max_Depth;
};

class Tree_Median : public Tree, public ::testing::WithParamInterface<Median_Case> {};

TEST_P(Tree_Median, ChainOfNBuildsTheBalancedShape)
{
    const Median_Case &c = GetParam();
    // A FIFO list keeps insertion order, so the ascending keys arrive as an ordered chain without
    // any comparison by the conversion.
    root = Open({Fifo}, &alloc);
    Add_Keys(root, Range(1, c.Count));
    long comparisons = Current().Comparisons;
    ASSERT_EQ(TR_List_Tree_Convert(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(Current().Comparisons, comparisons) << "a FIFO list is trusted, not sorted";
    EXPECT_EQ(Shape0(), c.Shape);
    EXPECT_EQ(Desc().Min_Depth, c.Min_Depth);
    EXPECT_EQ(Desc().Max_Depth, c.Max_Depth);
    EXPECT_EQ(Desc().Node_Number, c.Count);
    EXPECT_EQ(Desc().Type, Balanced);
    EXPECT_EQ(Desc().Nb_Equ, 0);
    EXPECT_EQ(Desc().Head, Desc().Tail);
}

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// must stay in the namespace of Median_Case.
void PrintTo(const Median_Case &Case, std::ostream *Out)
{
    *Out << Case.Count << " nodes";
}

INSTANTIATE_TEST_SUITE_P(Shapes, Tree_Median,
                         ::testing::Values(Median_Case{1, "1", 1, 1},
                                           Median_Case{2, "2(1, .)", 2, 2},
                                           Median_Case{3, "2(1, 3)", 2, 2},
                                           Median_Case{4, "3(2(1, .), 4)", 2, 3},
                                           Median_Case{5, "3(2(1, .), 5(4, .))", 3, 3},
                                           Median_Case{6, "4(2(1, 3), 6(5, .))", 3, 3},
                                           Median_Case{7, "4(2(1, 3), 6(5, 7))", 3, 3}),
                         [](const auto &info) { return std::to_string(info.param.Count); });

TEST_F(Tree, MedianBuildOfAnEmptyChainAndOfPartOfAChain)
{
    root = Open({Fifo}, &alloc);
    EXPECT_EQ(TR_Tree_Median_Build(1, 0, nullptr), nullptr);
    Add_Keys(root, Range(1, 5));
    // Building over the first three nodes only leaves the fourth and fifth alone.
    TR_Node *fourth = Desc().Head->Right->Right->Right;
    // The build reuses the Right links of the nodes it takes, so fourth had to be fetched before
    // this call; afterwards it can't be reached through the old head.
    TR_Node *top = TR_Tree_Median_Build(1, 3, Desc().Head);
    EXPECT_EQ(Shape(top), "2(1, 3)");
    EXPECT_EQ(static_cast<Val *>(fourth->Value)->Key, 4);
    EXPECT_EQ(fourth->Right->Right, nullptr);
    // Relink the five as a FIFO list again for the teardown.
    TR_Node *nodes[5] = {top->Left, top, top->Right, fourth, fourth->Right};
    // The descriptor still describes the old chain, whose links the build has changed. It is reset
    // to an empty FIFO index before the nodes are added one by one. The initializer is positional
    // and depends on the field order of TR_Index.
    Desc() = TR_Index{Fifo, 0, 0xFFFFFF, 0, 100, 0, nullptr, nullptr, nullptr};
    for (TR_Node *n : nodes)
        ASSERT_EQ(TR_List_Node_Add(root, 0, n), TRD_STATUS_OK);
}

TEST_F(Tree, ConversionsOfEmptyIndexes)
{
    root = Open({Balanced}, &alloc);
    // A value set by hand, so that the 0 expected after the conversion proves a reset even for an
    // empty index.
    Desc().Nb_Equ = 4;
    ASSERT_EQ(TR_Tree_List_Convert(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(Desc().Type, Fifo);
    EXPECT_EQ(Desc().Nb_Equ, 0);
    ASSERT_EQ(TR_List_Tree_Convert(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(Desc().Type, Balanced);
    EXPECT_EQ(Desc().Head, nullptr);
    // The starting minimum is very large, so the first depth recorded replaces it.
    EXPECT_EQ(Desc().Min_Depth, 0xFFFFFF);
    EXPECT_EQ(Desc().Max_Depth, 0);
}

TEST_F(Tree, TreeToListGivesAnAscendingFifoAndResetsTheDescriptor)
{
    root = Open({Unbalanced}, &alloc);
    Add_Keys(root, {4, 2, 6, 1, 3, 5, 7, 0});
    // Differs from the default of 100, so that the reset is visible below. The walk that makes the
    // list follows the tree's order and needs no comparison.
    Desc().Max_Dif = 9;
    long comparisons = Current().Comparisons;
    ASSERT_EQ(TR_Tree_List_Convert(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(Current().Comparisons, comparisons);
    EXPECT_EQ(Desc().Type, Fifo);
    EXPECT_EQ(Desc().Node_Number, 8);
    EXPECT_EQ(Desc().Max_Dif, 100);
    EXPECT_EQ(Desc().Min_Depth, 0xFFFFFF);
    EXPECT_EQ(Desc().Max_Depth, 0);
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(Tree, ListToTreeSortsASortedListFirst)
{
    root = Open({Fifo}, &alloc);
    Add_Keys(root, {3, 1, 2});
    Desc().Type = Sorted; // relabelled in place, as trbench's subtype setter does
    // Without the sort, the middle of the chain 3, 1, 2 would become the root and give 1(3, 2).
    ASSERT_EQ(TR_List_Tree_Convert(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(Shape0(), "2(1, 3)");
}

TEST_F(Tree, EqualizeRebuildsAChainAndCountsIt)
{
    root = Open({Unbalanced}, &alloc);
    Add_Keys(root, Range(1, 7));
    Desc().Max_Dif = 3;
    long comparisons = Current().Comparisons;
    // Called directly, the rebuild also works on an Unbalanced tree and leaves that subtype in
    // place. The 6 comparisons are the neighbouring pairs of seven sorted nodes.
    ASSERT_EQ(TR_Tree_Equalize(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(Current().Comparisons - comparisons, 6);
    EXPECT_EQ(Shape0(), "4(2(1, 3), 6(5, 7))");
    EXPECT_EQ(Desc().Type, Unbalanced);
    EXPECT_EQ(Desc().Max_Dif, 3);
    EXPECT_EQ(Desc().Nb_Equ, 1);
    EXPECT_EQ(Desc().Min_Depth, 3);
    EXPECT_EQ(Desc().Max_Depth, 3);
    // The tree is already balanced, with a spread of 0, yet the call counts again: the limit is
    // not tested here.
    ASSERT_EQ(TR_Tree_Equalize(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(Desc().Nb_Equ, 2);
}

// One removal and the tree it must leave. No rebuild happens under Unbalanced, so Keys[0] is the
// root when the removal starts. The Shape "." stands for an empty tree.
struct Removal_Case {
    const char *Name;
    std::vector<int> Keys; // insertion order
    int Remove;
    const char *Shape;
};

class Tree_Removal : public Tree, public ::testing::WithParamInterface<Removal_Case> {};

TEST_P(Tree_Removal, KeepsTheInOrderSequenceAndTheStatistics)
{
    const Removal_Case &c = GetParam();
    root = Open({Unbalanced}, &alloc);
    Add_Keys(root, c.Keys);
    // Removal does not recompute the depths. After 2, 1 and the removal of 2, a single node
    // remains but Max_Depth is still 2.
    int min = Desc().Min_Depth, max = Desc().Max_Depth;
    TR_Node *node = Node_Of(c.Remove);
    ASSERT_NE(node, nullptr);
    // Kept because the node is freed before its value, and the key is still read from it in
    // between.
    void *value = node->Value;
    Current().Calls.clear();
    ASSERT_EQ(TR_Index_Node_Remove_I(node), TRD_STATUS_OK);
    EXPECT_EQ(Current().Commands(), "");
    EXPECT_EQ(Shape0(), c.Shape);
    EXPECT_EQ(Desc().Save, nullptr);
    EXPECT_EQ(Desc().Min_Depth, min);
    EXPECT_EQ(Desc().Max_Depth, max);
    EXPECT_EQ(Desc().Node_Number, static_cast<int>(c.Keys.size()) - 1);
    // The node comes back fully detached, with no root, index or links, so it can be freed on its
    // own.
    EXPECT_EQ(node->Root, nullptr);
    EXPECT_EQ(node->Index, -1);
    EXPECT_EQ(node->Parent, nullptr);
    EXPECT_EQ(node->Left, nullptr);
    EXPECT_EQ(node->Right, nullptr);
    if (Desc().Head != nullptr) {
        EXPECT_EQ(Desc().Head->Parent, nullptr);
        // A removal at the root names the new root in both Head and Tail.
        if (static_cast<Val *>(value)->Key == c.Keys[0]) {
            EXPECT_EQ(Desc().Tail, Desc().Head);
        }
    }
    TR_Node_Free(root, node);
    Free_Val(value);
}

void PrintTo(const Removal_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tree_Removal,
    ::testing::Values(
        // The right child takes the root's place; the old left subtree hangs under 5.
        Removal_Case{"RootWithTwoChildren", {4, 2, 6, 1, 3, 5, 7}, 4, "6(5(2(1, 3), .), 7)"},
        Removal_Case{
            "InnerLeftChildWithTwoChildren", {4, 2, 6, 1, 3, 5, 7}, 2, "4(3(1, .), 6(5, 7))"},
        Removal_Case{
            "InnerRightChildWithTwoChildren", {4, 2, 6, 1, 3, 5, 7}, 6, "4(2(1, 3), 7(5, .))"},
        Removal_Case{"Leaf", {4, 2, 6, 1, 3, 5, 7}, 1, "4(2(., 3), 6(5, 7))"},
        Removal_Case{"RootWithOnlyALeftChild", {2, 1}, 2, "1"},
        Removal_Case{"InnerNodeWithOnlyALeftChild", {4, 2, 1}, 2, "4(1, .)"},
        Removal_Case{"RootWithoutChild", {1}, 1, "."}),
    Case_Name());

TEST_F(Tree, RemovingTheLastNodeEmptiesHeadAndTail)
{
    root = Open({Balanced}, &alloc);
    std::vector<Val *> v = Add_Keys(root, {1});
    // Removes by value rather than by node, as the cases above do. The value itself stays with the
    // test, which frees it.
    ASSERT_EQ(TR_Index_Value_Remove_I(root, 0, v[0]), TRD_STATUS_OK);
    EXPECT_EQ(Desc().Head, nullptr);
    EXPECT_EQ(Desc().Tail, nullptr);
    Free_Val(v[0]);
}

TEST_F(Tree, DepthHelpersMeasureTheSubtreeTheyAreGiven)
{
    root = Open({Unbalanced}, &alloc);
    // An empty subtree counts 0, so a leaf is 1 deep by both measures.
    EXPECT_EQ(TR_Tree_Max_Depth_Get(nullptr), 0);
    EXPECT_EQ(TR_Tree_Min_Depth_Get(nullptr), 0);
    Add_Keys(root, {8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15, 16, 17});
    // Each row lists the maximum before the minimum. For 14, the minimum is 2 because 15, one
    // level below, has no left child; the maximum is 4 along 14, 15, 16, 17.
    struct Case {
        int Key;
        int Max;
        int Min;
    } cases[] = {
        {8, 6, 4},  // the whole tree: 17 hangs four levels under 15; every leaf is at 4 or more
        {4, 3, 3},  // a full subtree of seven
        {14, 4, 2}, // 14(13, 15(., 16(., 17))): 15 misses its left child
        {16, 2, 1}, // one child: the nearest missing link is at the node itself
        {1, 1, 1},
    };
    for (const Case &c : cases) {
        TR_Node *n = Node_Of(c.Key);
        EXPECT_EQ(TR_Tree_Max_Depth_Get(n), c.Max) << c.Key;
        EXPECT_EQ(TR_Tree_Min_Depth_Get(n), c.Min) << c.Key;
    }
    EXPECT_EQ(Desc().Max_Depth, 6);
    EXPECT_EQ(Desc().Min_Depth, 1) << "the root missed a child when it was alone";
}

TEST_F(Tree, ANodeCarryingASubtreeBringsItAndItsDepths)
{
    root = Open({Unbalanced}, &alloc);
    Add_Keys(root, {5, 2, 8, 1}); // 5(2(1, .), 8)
    TR_Node *two = Desc().Head->Left;
    // Cut the subtree 2(1, .) loose by hand, then link its top again.
    Desc().Head->Left = nullptr;
    two->Parent = nullptr;
    // Cutting by hand leaves the statistics untouched. The count is set to the two nodes still
    // linked, and the depths to their empty values, so that what is read later comes from this one
    // insertion.
    Desc().Node_Number = 2;
    Desc().Max_Depth = 0;
    Desc().Min_Depth = 0xFFFFFF;
    Current().Calls.clear();
    ASSERT_EQ(TR_Index_Node_Add_I(root, 0, two), TRD_STATUS_OK);
    EXPECT_EQ(Current().Commands(), "5") << "one comparison, with 5";
    EXPECT_EQ(Shape0(), "5(2(1, .), 8)");
    EXPECT_EQ(two->Parent, Desc().Head);
    EXPECT_EQ(Desc().Max_Depth, 3) << "landed at 2, the subtree is 2 deep";
    EXPECT_EQ(Desc().Min_Depth, 2) << "2 misses its right child";
    EXPECT_EQ(Desc().Node_Number, 3) << "the top node alone is counted";
    // Restores the true count of 5, 2, 8 and 1 before the teardown.
    Desc().Node_Number = 4;
}

TEST_F(Tree, NavigationCrossesSubtrees)
{
    root = Open({Balanced}, &alloc);
    Add_Keys(root, {4, 2, 6, 1, 3, 5, 7});
    ASSERT_EQ(Shape0(), "4(2(1, 3), 6(5, 7))");
    // Maps a missing neighbour to -1, which is not a key of this tree, so the table can state the
    // ends of the order.
    auto key = [](TR_Node *n) { return n == nullptr ? -1 : static_cast<Val *>(n->Value)->Key; };
    struct Case {
        int From;
        int Next;
        int Previous;
    } cases[] = {{3, 4, 2}, {4, 5, 3}, {5, 6, 4}, {1, 2, -1}, {7, -1, 6}};
    for (const Case &c : cases) {
        TR_Node *next = nullptr, *previous = nullptr;
        ASSERT_EQ(TR_Index_Node_Next_Get_C(&next, Node_Of(c.From)), TRD_STATUS_OK);
        ASSERT_EQ(TR_Index_Node_Previous_Get_C(&previous, Node_Of(c.From)), TRD_STATUS_OK);
        EXPECT_EQ(key(next), c.Next) << c.From;
        EXPECT_EQ(key(previous), c.Previous) << c.From;
    }
    TR_Node *first = nullptr, *last = nullptr;
    TR_Index_Node_First_Get_C(&first, root, 0);
    TR_Index_Node_Last_Get_C(&last, root, 0);
    EXPECT_EQ(key(first), 1);
    EXPECT_EQ(key(last), 7);
    // The next ancestor is the nearest one whose left subtree holds the node, and the previous one
    // the nearest whose right subtree does. The root has neither, and 1 is reached by left links
    // alone, so it has no previous ancestor.
    EXPECT_EQ(TR_Tree_Next_Ancestor_Get(Desc().Head), nullptr);
    EXPECT_EQ(TR_Tree_Previous_Ancestor_Get(Node_Of(1)), nullptr);
    EXPECT_EQ(key(TR_Tree_Next_Ancestor_Get(Node_Of(3))), 4);
    EXPECT_EQ(key(TR_Tree_Previous_Ancestor_Get(Node_Of(5))), 4);
}

} // namespace
