// SPDX-License-Identifier: MIT
// check_test.cpp - the damage catalogue of the check: each damaged fixture gives its exact
// repair lines, counters and summary, comes out sound, and a second check finds nothing. Also
// the structure-level counters, the checked entries, the readability probe and a million-node
// chain.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using trt::Sprintf;
using trt::Unconst;

using trt::Balanced;
using trt::Fifo;
using trt::Unbalanced;

using trt::Count_Line;
using trt::Head_Line;
using trt::Left_Line;
using trt::No_Error;
using trt::Null_Value_Line;
using trt::Parent_Line;
using trt::Restored_Line;
using trt::Right_Line;
using trt::Root_Line;
using trt::Summary;
using trt::Tail_Line;
using trt::Unreadable_Line;

using trt::Pages;

// Damaged structures are closed as the tests leave them, unverified.
class Check : public trt::Structure_Test {
  protected:
    trt::Mem_Stream out;
    // Both counters start at -1, which no check reports, so a counter left unwritten shows up.
    int detected = -1;
    int corrected = -1;

    Check() { End_Verify = false; }
    // Tests that look at error output install their own stream and set it back to null before that
    // stream goes away.
    void SetUp() override { TR_Library_Stderr_Set_I(nullptr); }

    // Runs the index check and returns what it wrote.
    std::string Run(short Index)
    {
        // The stream gathers the output of the whole test; remembering its length lets each run
        // return just its own part.
        size_t before = out.Text().size();
        EXPECT_EQ(TR_Index_Check_I(root, Index, &detected, &corrected, out.File), TRD_STATUS_OK);
        return out.Text().substr(before);
    }

    // A node holding a new value of Key, parked in index 0's Save; null when it can't be had.
    TR_Node *Park(int Key)
    {
        TR_Node *parked = nullptr;
        EXPECT_EQ(TR_Node_Alloc(root, &parked), TRD_STATUS_OK);
        if (parked == nullptr) return nullptr;
        parked->Value = trt::New_Val(Key);
        root->Index_Tab[0].Save = parked;
        return parked;
    }

    // The check of index 0 writes Lines, then its verdict, and counts Repairs errors detected and
    // as many corrected.
    void Expect_Repairs(const std::string &Lines, int Repairs)
    {
        EXPECT_EQ(Run(0),
                  Lines + (Repairs == 0 ? No_Error(root, 0) : Summary(Repairs, Repairs, root, 0)));
        EXPECT_EQ(detected, Repairs);
        EXPECT_EQ(corrected, Repairs);
    }

    // A second check after a repair finds nothing, and the index is sound.
    void Expect_Sound(short Index)
    {
        // Verify has to come before the second run: a check repairs what it finds, so the other
        // order could hide damage that the first run left behind.
        EXPECT_EQ(trt::Verify(root, Index), "");
        EXPECT_EQ(Run(Index), No_Error(root, Index));
        EXPECT_EQ(detected, 0);
        EXPECT_EQ(corrected, 0);
    }
};

// List damages. Each case damages a FIFO list of 1, 2, 3 and gives the repair lines it expects.
struct List_Case {
    const char *Name;
    // Receives the index and its nodes in list order, so n[0] holds key 1 and n[2] key 3.
    std::function<void(TR_Index &, std::vector<TR_Node *> &)> Damage;
    // Called after the damage but before the check. It builds text from node addresses and must
    // not rely on the links.
    std::function<std::string(TR_Root *, std::vector<TR_Node *> &)> Lines;
    // Expected value of both counters, since each damage in the table can be repaired; 0 selects
    // the "No error" line instead of the summary.
    int Repairs;
};

const List_Case List_Cases[] = {
    {"sound", [](TR_Index &, std::vector<TR_Node *> &) {},
     [](TR_Root *, std::vector<TR_Node *> &) { return std::string(); }, 0},
    {"wrong_count", [](TR_Index &d, std::vector<TR_Node *> &) { d.Node_Number = 5; },
     [](TR_Root *r, std::vector<TR_Node *> &) { return Count_Line(r, 0); }, 1},
    {"zero_count", [](TR_Index &d, std::vector<TR_Node *> &) { d.Node_Number = 0; },
     [](TR_Root *r, std::vector<TR_Node *> &) { return Count_Line(r, 0); }, 1},
    {"broken_left", [](TR_Index &, std::vector<TR_Node *> &n) { n[1]->Left = nullptr; },
     [](TR_Root *r, std::vector<TR_Node *> &n) { return Left_Line(n[1], r, 0); }, 1},
    {"wrong_left", [](TR_Index &, std::vector<TR_Node *> &n) { n[2]->Left = n[0]; },
     [](TR_Root *r, std::vector<TR_Node *> &n) { return Left_Line(n[2], r, 0); }, 1},
    {"wrong_tail", [](TR_Index &d, std::vector<TR_Node *> &n) { d.Tail = n[1]; },
     [](TR_Root *r, std::vector<TR_Node *> &) { return Tail_Line(r, 0); }, 1},
    {"wrong_head", [](TR_Index &d, std::vector<TR_Node *> &n) { d.Head = n[1]; },
     [](TR_Root *r, std::vector<TR_Node *> &) { return Head_Line(r, 0); }, 1},
    {"broken_right", [](TR_Index &, std::vector<TR_Node *> &n) { n[1]->Right = nullptr; },
     [](TR_Root *r, std::vector<TR_Node *> &n) { return Right_Line(n[1], r, 0); }, 1},
    {"broken_left_and_count",
     [](TR_Index &d, std::vector<TR_Node *> &n) {
         // One link and the count are damaged together, which fixes the order of the report: link
         // repairs first, the count last.
         n[1]->Left = nullptr;
         d.Node_Number = 7;
     },
     [](TR_Root *r, std::vector<TR_Node *> &n) { return Left_Line(n[1], r, 0) + Count_Line(r, 0); },
     2},
    {"wrong_head_and_count",
     [](TR_Index &d, std::vector<TR_Node *> &n) {
         // Seen from Head this looks consistent, one node and a count of 1. The Left links back
         // from the last node are what lead to the other two.
         d.Head = n[2];
         d.Node_Number = 1;
     },
     [](TR_Root *r, std::vector<TR_Node *> &) { return Head_Line(r, 0) + Count_Line(r, 0); }, 2},
    {"two_lefts_broken",
     [](TR_Index &, std::vector<TR_Node *> &n) {
         // The Right links still join all three nodes, so both Left links can be rebuilt from
         // them; the lines come in list order, n[1] before n[2].
         n[1]->Left = nullptr;
         n[2]->Left = nullptr;
     },
     [](TR_Root *r, std::vector<TR_Node *> &n) {
         return Left_Line(n[1], r, 0) + Left_Line(n[2], r, 0);
     },
     2},
};

class Check_List : public Check, public ::testing::WithParamInterface<List_Case> {};

TEST_P(Check_List, RepairLinesCountersAndSummary)
{
    const List_Case &c = GetParam();
    root = trt::Open({Fifo});
    trt::Add_Keys(root, {1, 2, 3});
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    c.Damage(root->Index_Tab[0], nodes);
    Expect_Repairs(c.Lines(root, nodes), c.Repairs);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3}));
    Expect_Sound(0);
}

// gtest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes, so it has to stay in the namespace of List_Case.
void PrintTo(const List_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(Damage, Check_List, ::testing::ValuesIn(List_Cases), trt::Case_Name());

TEST_F(Check, NullValueInAListOfFive)
{
    root = trt::Open({Fifo});
    std::vector<trt::Val *> values = trt::Add_Keys(root, {1, 2, 3, 4, 5});
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    // The value itself stays reachable through values[2], which the test needs to free it at the
    // end.
    nodes[2]->Value = nullptr;
    EXPECT_EQ(Run(0), Null_Value_Line(nodes[2], root, 0) + Summary(1, 1, root, 0));
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 4);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 4, 5}));
    // The node was unlinked only: neither freed nor handed to the manager.
    EXPECT_EQ(nodes[2]->Root, nullptr);
    EXPECT_EQ(trt::Current().Frees, 0);
    Expect_Sound(0);
    // Once unlinked, the node is out of reach of the structure's close, so the test gives back the
    // node and its value itself.
    EXPECT_EQ(TR_Node_Free(root, nodes[2]), TRD_STATUS_OK);
    trt::Free_Val(values[2]);
}

TEST_F(Check, UnreadableValuesAreUnlinked)
{
    // Local to the test body, so the pages are unmapped before the fixture closes the structure;
    // no linked node may still point into them by then.
    Pages pages;
    root = trt::Open({Fifo});
    std::vector<trt::Val *> values = trt::Add_Keys(root, {1, 2, 3, 4});
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    nodes[0]->Value = pages.Protected();     // a PROT_NONE page
    // Of the four bytes read here, two lie on the readable page and two on the protected one, so
    // testing the first byte alone would miss it.
    nodes[2]->Value = pages.Protected() - 2; // straddles into it
    nodes[3]->Value = pages.Protected() - 4; // the last word before it: readable
    EXPECT_EQ(Run(0), Unreadable_Line(nodes[0], root, 0) + Unreadable_Line(nodes[2], root, 0) +
                          Summary(2, 2, root, 0));
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 2);
    // The old head was one of the removed nodes, so Head moves on to nodes[1]; Tail stays, because
    // the value of nodes[3] could be read.
    EXPECT_EQ(root->Index_Tab[0].Head, nodes[1]);
    EXPECT_EQ(root->Index_Tab[0].Tail, nodes[3]);
    Expect_Sound(0);
    // Put the fixture's value back before the close hands nodes[3]'s value to the manager.
    nodes[3]->Value = values[3];
    for (int i : {0, 2}) {
        EXPECT_EQ(TR_Node_Free(root, nodes[static_cast<size_t>(i)]), TRD_STATUS_OK);
        trt::Free_Val(values[static_cast<size_t>(i)]);
    }
}

TEST_F(Check, NullValueInATreeKeepsItASearchTree)
{
    root = trt::Open({Unbalanced});
    // This insertion order gives 4(2(1, 3), 6(5, 7)) without balancing. Nodes come back in key
    // order, so nodes[i] holds key i + 1.
    std::vector<trt::Val *> values = trt::Add_Keys(root, {4, 2, 6, 1, 3, 5, 7});
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    nodes[1]->Value = nullptr; // key 2, a node with two children
    nodes[6]->Value = nullptr; // key 7, a leaf
    EXPECT_EQ(Run(0), Null_Value_Line(nodes[1], root, 0) + Null_Value_Line(nodes[6], root, 0) +
                          Summary(2, 2, root, 0));
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 3, 4, 5, 6}));
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 5);
    // The depths are those of the tree left behind: 4(3(1, .), 6(5, .)).
    EXPECT_EQ(trt::Shape(root->Index_Tab[0].Head), "4(3(1, .), 6(5, .))");
    EXPECT_EQ(root->Index_Tab[0].Max_Depth, 3);
    // The minimum is the shortest way down to a missing child, not to a leaf: 4 then 6, which has
    // no right child, makes 2, though both leaves are at level 3.
    EXPECT_EQ(root->Index_Tab[0].Min_Depth, 2);
    Expect_Sound(0);
    // Positions 1 and 6 stand for keys 2 and 7 both in insertion order and in key order, so one
    // number serves both vectors.
    for (size_t i : {size_t(1), size_t(6)}) {
        EXPECT_EQ(TR_Node_Free(root, nodes[i]), TRD_STATUS_OK);
        trt::Free_Val(values[i]);
    }
}

// Tree link damages on 4(2(1, 3), 6(5, 7)); nodes are indexed by key - 1.
struct Tree_Case {
    const char *Name;
    // Takes the root rather than one index, since these cases damage the nodes' own Root and
    // Parent links.
    std::function<void(TR_Root *, std::vector<TR_Node *> &)> Damage;
    std::function<std::string(TR_Root *, std::vector<TR_Node *> &)> Lines;
    int Repairs;
};

const Tree_Case Tree_Cases[] = {
    {"sound", [](TR_Root *, std::vector<TR_Node *> &) {},
     [](TR_Root *, std::vector<TR_Node *> &) { return std::string(); }, 0},
    {"wrong_parent_of_heads_left",
     [](TR_Root *, std::vector<TR_Node *> &n) { n[1]->Parent = n[5]; },
     [](TR_Root *r, std::vector<TR_Node *> &n) { return Parent_Line(n[1], r, 0); }, 1},
    {"null_parent_of_a_leaf", [](TR_Root *, std::vector<TR_Node *> &n) { n[6]->Parent = nullptr; },
     [](TR_Root *r, std::vector<TR_Node *> &n) { return Parent_Line(n[6], r, 0); }, 1},
    {"wrong_root_and_parent",
     [](TR_Root *, std::vector<TR_Node *> &n) {
         // Key 3 loses its Root and gets its grandparent 4 as Parent. One node then counts as two
         // repairs, with the Root line before the Parent line.
         n[2]->Root = nullptr;
         n[2]->Parent = n[3];
     },
     [](TR_Root *r, std::vector<TR_Node *> &n) {
         return Root_Line(n[2], r, 0) + Parent_Line(n[2], r, 0);
     },
     2},
    {"wrong_root_of_head", [](TR_Root *, std::vector<TR_Node *> &n) { n[3]->Root = nullptr; },
     [](TR_Root *r, std::vector<TR_Node *> &n) { return Root_Line(n[3], r, 0); }, 1},
    // Pre-order, left before right: 1 and 3 (under 2) before 6, then 5 and 7.
    {"pre_order",
     [](TR_Root *, std::vector<TR_Node *> &n) {
         // The damage is done in the order 7, 5, 6, 3, 1 and reported as 1, 3, 6, 5, 7, which
         // shows that the report follows the walk through the tree.
         n[6]->Parent = n[0];
         n[4]->Parent = nullptr;
         n[5]->Root = nullptr;
         n[2]->Parent = n[6];
         n[0]->Parent = n[4];
     },
     [](TR_Root *r, std::vector<TR_Node *> &n) {
         return Parent_Line(n[0], r, 0) + Parent_Line(n[2], r, 0) + Root_Line(n[5], r, 0) +
                Parent_Line(n[4], r, 0) + Parent_Line(n[6], r, 0);
     },
     5},
};

class Check_Tree : public Check, public ::testing::WithParamInterface<Tree_Case> {};

TEST_P(Check_Tree, RepairLinesCountersAndSummary)
{
    const Tree_Case &c = GetParam();
    root = trt::Open({Unbalanced});
    trt::Add_Keys(root, {4, 2, 6, 1, 3, 5, 7});
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    c.Damage(root, nodes);
    Expect_Repairs(c.Lines(root, nodes), c.Repairs);
    EXPECT_EQ(trt::Shape(root->Index_Tab[0].Head), "4(2(1, 3), 6(5, 7))");
    Expect_Sound(0);
}

// The same help for gtest as with List_Case: a failing case is printed by its name.
void PrintTo(const Tree_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(Damage, Check_Tree, ::testing::ValuesIn(Tree_Cases), trt::Case_Name());

TEST_F(Check, ParkedSaveNotFoundIsRestored)
{
    root = trt::Open({Unbalanced});
    trt::Add_Keys(root, {2, 1, 3});
    TR_Node *parked = Park(9);
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(Run(0), Restored_Line(parked, root, 0) + Summary(1, 1, root, 0));
    EXPECT_EQ(root->Index_Tab[0].Save, nullptr);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 4);
    EXPECT_EQ(root->Index_Tab[0].Max_Depth, 3);
    Expect_Sound(0); // the close frees the restored node with the others
}

// A removal interrupted after its node N (2, with children 1 and 3) gave its place to its right
// child: N's left subtree is parked in Save and still hangs below N, which keeps its links but
// is no longer held by its parent. The restoration links that subtree back through the checked
// node link, which must not take it for a node still linked.
TEST_F(Check, ParkedSubtreeBelowARemovedNodeIsRestored)
{
    root = trt::Open({Unbalanced});
    trt::Add_Keys(root, {4, 2, 6, 1, 3, 5, 7});
    TR_Index &d = root->Index_Tab[0];
    TR_Node *removed = d.Head->Left;
    TR_Node *parked = removed->Left;
    d.Save = parked;
    d.Head->Left = removed->Right;
    removed->Right->Parent = d.Head;
    d.Node_Number = 5; // the nodes in reach of Head
    ASSERT_EQ(parked->Parent, removed);
    EXPECT_EQ(Run(0), Restored_Line(parked, root, 0) + Summary(1, 1, root, 0));
    EXPECT_EQ(d.Save, nullptr);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(d.Node_Number, 6);
    Expect_Sound(0);
    void *value = removed->Value;
    TR_Node_Blank(removed);
    EXPECT_EQ(TR_Node_Free(root, removed), TRD_STATUS_OK);
    trt::Free_Val(value);
}

// The parked node's value is probed before the search compares it. A parked top whose value
// cannot be read is unlinked as any such node is (neither freed nor told), and its children
// close up in its place and are restored: the 4 readable nodes are kept.
TEST_F(Check, ParkedNodeWithUnreadableValueLeavesItsChildrenRestored)
{
    Pages pages;
    root = trt::Open({Unbalanced});
    std::vector<trt::Val *> values = trt::Add_Keys(root, {4, 2, 6, 1, 3});
    TR_Index &d = root->Index_Tab[0];
    TR_Node *cut = d.Head->Left; // 2, with 1 and 3 below it
    TR_Node *left = cut->Left;
    d.Head->Left = nullptr;
    d.Save = cut;
    --d.Node_Number; // the descriptor counts the parked nodes but their top
    cut->Value = pages.Protected();
    EXPECT_EQ(Run(0), Unreadable_Line(cut, root, 0) + Restored_Line(left, root, 0) +
                          Summary(2, 2, root, 0));
    EXPECT_EQ(d.Save, nullptr);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 3, 4, 6}));
    EXPECT_EQ(d.Node_Number, 4);
    EXPECT_EQ(trt::Shape(d.Head), "4(1(., 3), 6)");
    EXPECT_EQ(cut->Root, nullptr);
    EXPECT_EQ(cut->Left, nullptr);
    EXPECT_EQ(trt::Current().Frees, 0);
    Expect_Sound(0);
    EXPECT_EQ(TR_Node_Free(root, cut), TRD_STATUS_OK);
    trt::Free_Val(values[1]);
}

// A parked node without a value has nothing to compare: it is unlinked with its own line.
TEST_F(Check, ParkedNodeWithoutValueIsUnlinked)
{
    root = trt::Open({Balanced});
    trt::Add_Keys(root, {2, 1, 3});
    TR_Node *parked = Park(9);
    ASSERT_NE(parked, nullptr);
    trt::Free_Val(parked->Value);
    parked->Value = nullptr;
    trt::Current().Calls.clear();
    EXPECT_EQ(Run(0), Null_Value_Line(parked, root, 0) + Summary(1, 1, root, 0));
    EXPECT_EQ(trt::Current().Commands(), "") << "nothing compared";
    EXPECT_EQ(root->Index_Tab[0].Save, nullptr);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3}));
    Expect_Sound(0);
    EXPECT_EQ(TR_Node_Free(root, parked), TRD_STATUS_OK);
}

// The parked node's own Root is not trusted on its way back: one that names an unreadable
// address is rewritten by the restoration, not read.
TEST_F(Check, ParkedNodeWithADamagedRootIsRestored)
{
    Pages pages;
    root = trt::Open({Unbalanced});
    trt::Add_Keys(root, {2, 1, 3});
    TR_Node *parked = Park(9);
    ASSERT_NE(parked, nullptr);
    parked->Root = reinterpret_cast<TR_Root *>(pages.Protected());
    parked->Index = 0;
    EXPECT_EQ(Run(0), Restored_Line(parked, root, 0) + Summary(1, 1, root, 0));
    EXPECT_EQ(parked->Root, root);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3, 9}));
    Expect_Sound(0);
}

// Two damages at once: a readable value parked in Save, and an unreadable one on the path its
// search takes (2, then 3). The value pass unlinks 3 before the parked node is looked for, so the
// search and the link back compare only values already probed.
TEST_F(Check, ParkedNodeIsComparedOnlyWithProbedValues)
{
    Pages pages;
    for (int kind : {Unbalanced, Balanced}) {
        SCOPED_TRACE(kind);
        root = trt::Open({kind});
        std::vector<trt::Val *> values = trt::Add_Keys(root, {2, 1, 3});
        std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
        nodes[2]->Value = pages.Protected();
        TR_Node *parked = Park(9);
        ASSERT_NE(parked, nullptr);
        long frees = trt::Current().Frees;
        Expect_Repairs(Unreadable_Line(nodes[2], root, 0) + Restored_Line(parked, root, 0), 2);
        TR_Index &d = root->Index_Tab[0];
        EXPECT_EQ(d.Save, nullptr);
        EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 9}));
        EXPECT_EQ(d.Node_Number, 3);
        EXPECT_EQ(trt::Shape(d.Head), "2(1, 9)");
        EXPECT_EQ(nodes[2]->Root, nullptr);
        EXPECT_EQ(trt::Current().Frees, frees) << "nothing handed to the manager";
        Expect_Sound(0);
        EXPECT_EQ(TR_Node_Free(root, nodes[2]), TRD_STATUS_OK);
        trt::Free_Val(values[2]);
        EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
        root = nullptr;
    }
}

// The parked subtree is checked as the tree is before it goes back: its links going down from its
// top, then its values, since linking it into a BALANCED tree may rebuild the tree, which
// compares every value it holds. Below the parked top 9, 10 has lost its Parent and 8's value
// cannot be read: 10's Parent is repaired, 8 is unlinked from the subtree, and the rebuild that
// the restoration makes sees only readable values.
TEST_F(Check, ParkedSubtreeIsCheckedBeforeItIsLinkedBack)
{
    Pages pages;
    root = trt::Open({Balanced});
    trt::Add_Keys(root, {2, 1, 3});
    TR_Index &d = root->Index_Tab[0];
    d.Max_Dif = 0; // any difference of depths rebuilds
    TR_Node *parked = Park(9);
    ASSERT_NE(parked, nullptr);
    std::vector<TR_Node *> below;
    for (int key : {8, 10}) {
        TR_Node *n = nullptr;
        ASSERT_EQ(TR_Node_Alloc(root, &n), TRD_STATUS_OK);
        n->Value = trt::New_Val(key);
        n->Root = root;
        n->Index = 0;
        n->Parent = parked;
        (key < 9 ? parked->Left : parked->Right) = n;
        below.push_back(n);
    }
    d.Node_Number += 2; // the descriptor counts the parked nodes but their top
    below[1]->Parent = nullptr;
    void *unread = below[0]->Value;
    below[0]->Value = pages.Protected();
    Expect_Repairs(Parent_Line(below[1], root, 0) + Unreadable_Line(below[0], root, 0) +
                       Restored_Line(parked, root, 0),
                   3);
    EXPECT_EQ(d.Save, nullptr);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3, 9, 10}));
    EXPECT_EQ(d.Node_Number, 5);
    EXPECT_EQ(d.Nb_Equ, 1) << "the restoration rebuilt the tree";
    EXPECT_EQ(below[0]->Root, nullptr);
    Expect_Sound(0);
    EXPECT_EQ(TR_Node_Free(root, below[0]), TRD_STATUS_OK);
    trt::Free_Val(unread);
}

// Save may name a node the tree still holds (a removal that stopped before its subtree left).
// When that node's value cannot be read, the value pass unlinks it from the tree with its
// subtree kept, and nothing is left to restore: one line for it, not a second one for the
// blank node left in Save.
TEST_F(Check, ParkedNodeStillLinkedWithUnreadableValueIsUnlinkedOnce)
{
    Pages pages;
    root = trt::Open({Unbalanced});
    std::vector<trt::Val *> values = trt::Add_Keys(root, {4, 2, 6, 1, 3});
    TR_Index &d = root->Index_Tab[0];
    TR_Node *parked = d.Head->Left; // 2, with 1 and 3 below it
    d.Save = parked;
    parked->Value = pages.Protected();
    Expect_Repairs(Unreadable_Line(parked, root, 0), 1);
    EXPECT_EQ(d.Save, nullptr);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 3, 4, 6}));
    EXPECT_EQ(d.Node_Number, 4);
    EXPECT_EQ(parked->Root, nullptr);
    Expect_Sound(0);
    EXPECT_EQ(TR_Node_Free(root, parked), TRD_STATUS_OK);
    trt::Free_Val(values[1]);
}

TEST_F(Check, ParkedSaveFoundIsDropped)
{
    root = trt::Open({Balanced});
    trt::Add_Keys(root, {2, 1, 3});
    TR_Node *parked = Park(3);
    ASSERT_NE(parked, nullptr);
    trt::Current().Calls.clear();
    EXPECT_EQ(Run(0), No_Error(root, 0));
    EXPECT_EQ(root->Index_Tab[0].Save, nullptr);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3}));
    // The search compared the parked value on the descent path: 2, then 3.
    EXPECT_EQ(trt::Current().Commands(), "5 5");
    EXPECT_EQ(trt::Current().Calls[0].Item1, parked->Value);
    trt::Free_Val(parked->Value);
    EXPECT_EQ(TR_Node_Free(root, parked), TRD_STATUS_OK);
}

TEST_F(Check, DepthsAreRecomputedFromTheTree)
{
    root = trt::Open({Unbalanced});
    std::vector<trt::Val *> values = trt::Add_Keys(root, {1, 2, 3}); // a chain to the right
    TR_Index &d = root->Index_Tab[0];
    d.Max_Depth = 0;
    // Neither 0 nor 77 can be right for three nodes, so correct depths afterwards must have been
    // measured.
    d.Min_Depth = 77;
    EXPECT_EQ(Run(0), No_Error(root, 0)); // not a repair
    EXPECT_EQ(d.Max_Depth, 3);
    // The root has no left child, so the shortest way to a missing child is 1 level, however long
    // the chain grows.
    EXPECT_EQ(d.Min_Depth, 1);

    // After a removal the depths are those of what is left.
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    // Cutting the bottom of the chain leaves 1 and 2: the maximum drops to 2 and the minimum stays
    // 1.
    nodes[2]->Value = nullptr;
    EXPECT_EQ(Run(0), Null_Value_Line(nodes[2], root, 0) + Summary(1, 1, root, 0));
    EXPECT_EQ(d.Max_Depth, 2);
    EXPECT_EQ(d.Min_Depth, 1);
    EXPECT_EQ(TR_Node_Free(root, nodes[2]), TRD_STATUS_OK);
    trt::Free_Val(values[2]);

    // An emptied tree measures 0 both ways.
    ASSERT_EQ(TR_Index_Flush_I(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(Run(0), No_Error(root, 0));
    EXPECT_EQ(d.Max_Depth, 0);
    EXPECT_EQ(d.Min_Depth, 0);
}

TEST_F(Check, ClosedIndexIsNotChecked)
{
    // Index 1 is opened and then closed by a call, index 2 gets type 2 from the start; the check
    // must pass over both in the same way.
    root = trt::Open({Fifo, Fifo, 2});
    trt::Add_Keys(root, {1});
    ASSERT_EQ(TR_Index_Close_I(root, 1), TRD_STATUS_OK);
    root->Index_Tab[1].Node_Number = 3; // would be a repair if it were checked
    for (short i : {short(1), short(2)}) {
        // Set to 5 to show that the index check zeroes its counters even when it has nothing to
        // check.
        detected = 5;
        corrected = 5;
        EXPECT_EQ(Run(i), "");
        EXPECT_EQ(detected, 0);
        EXPECT_EQ(corrected, 0);
    }
    // The wrong count of 3 is still there, which proves the index was left alone; it is put back
    // to 0 before the fixture closes the structure.
    EXPECT_EQ(root->Index_Tab[1].Node_Number, 3);
    root->Index_Tab[1].Node_Number = 0;
}

TEST_F(Check, UnknownTypeIsDetectedNotCorrected)
{
    root = trt::Open({Fifo, Fifo});
    trt::Add_Keys(root, {1});
    // Emptied before its type is spoiled, so that no node belongs to an index that is neither a
    // list nor a tree.
    ASSERT_EQ(TR_Index_Flush_I(root, 1), TRD_STATUS_OK);
    // 0x101 is the 257 named in the message.
    root->Index_Tab[1].Type = 0x101;
    trt::Mem_Stream err;
    TR_Library_Stderr_Set_I(err.File);
    EXPECT_EQ(Run(1), "");
    TR_Library_Stderr_Set_I(nullptr);
    std::string message =
        Sprintf("Error TR_DataStruct_Check : unknown structure type (257) in structure (%p:1)\n",
                Unconst(root));
    EXPECT_EQ(TR_Error_Msg, message);
    // The message already ends in a newline and the stream gets one more, while TR_Error_Msg holds
    // it without the extra one.
    EXPECT_EQ(err.Text(), message + "\n");
    // An unknown type is one error detected and none corrected, and it writes neither a repair
    // line nor a summary to the check's stream.
    EXPECT_EQ(detected, 1);
    EXPECT_EQ(corrected, 0);
    // The valid type is put back before the fixture closes the structure.
    root->Index_Tab[1].Type = Fifo;
}

TEST_F(Check, StructureCheckAddsEveryIndexToTheCallersCounters)
{
    // Each index gets a different fault: a wrong count, a wrong Parent, an unknown type and a
    // wrong Tail.
    root = trt::Open({Fifo, Balanced, Fifo, Fifo});
    trt::Add_Keys(root, {2, 1, 3});
    ASSERT_EQ(TR_Index_Flush_I(root, 2), TRD_STATUS_OK);
    root->Index_Tab[2].Type = 0x131; // type bits 0x30: neither list nor tree
    root->Index_Tab[0].Node_Number = 9;
    std::vector<TR_Node *> tree = trt::Nodes(root, 1);
    tree[0]->Parent = nullptr; // key 1, Head's left child
    std::vector<TR_Node *> last = trt::Nodes(root, 3);
    root->Index_Tab[3].Tail = last[0];

    detected = 3; // not reset by the structure check
    corrected = 1;
    EXPECT_EQ(TR_DataStruct_Check_C(root, &detected, &corrected, out.File), TRD_STATUS_OK);
    // Index 2 adds nothing to this text: its error goes into the counters, and the check carries
    // on with index 3.
    EXPECT_EQ(out.Text(), Count_Line(root, 0) + Summary(1, 1, root, 0) +
                              Parent_Line(tree[0], root, 1) + Summary(1, 1, root, 1) +
                              Tail_Line(root, 3) + Summary(1, 1, root, 3));
    // The summaries above count per index, 1/1 each, while the caller's counters add up over the
    // whole structure.
    EXPECT_EQ(detected, 3 + 4); // three repairs and the unknown type
    EXPECT_EQ(corrected, 1 + 3);
    root->Index_Tab[2].Type = Fifo;
    EXPECT_EQ(trt::Verify_All(root), "");

    // The structure check adds to what it is given, so the counters need zeroing before a second
    // run can show 0.
    detected = 0;
    corrected = 0;
    EXPECT_EQ(TR_DataStruct_Check_I(root, &detected, &corrected, out.File), TRD_STATUS_OK);
    EXPECT_EQ(detected, 0);
    EXPECT_EQ(corrected, 0);
}

// The refusals of the checked forms, alone and together, and the error a missing root counts are
// in the table of bad calls; with both pointers the checked forms check.
TEST_F(Check, CheckedEntries)
{
    root = trt::Open({Fifo});
    EXPECT_EQ(TR_Index_Check_C(root, 0, &detected, &corrected, out.File), TRD_STATUS_OK);
    EXPECT_EQ(TR_DataStruct_Check_C(root, &detected, &corrected, out.File), TRD_STATUS_OK);
    EXPECT_EQ(out.Text(), No_Error(root, 0) + No_Error(root, 0));
}

TEST(Address_Check, AnswersWithoutEndingTheProcess)
{
    Pages pages;
    int on_stack = 7;
    std::unique_ptr<int> heap_owner(new int(1)); // freed also when an assertion ends the test
    int *on_heap = heap_owner.get();
    // Static and const, so that it normally sits in read-only memory: the probe has to read an
    // address without needing to write there.
    static const int in_rodata = 3;
    struct Case {
        const char *Name;
        const void *Address;
        int Expected;
    } cases[] = {
        {"null", nullptr, 0},
        {"prot_none", pages.Protected(), 0},
        {"prot_none_middle", pages.Protected() + 100, 0},
        {"unmapped", pages.Unmapped(), 0},
        {"straddles_into_prot_none", pages.Protected() - 2, 0},
        {"straddles_from_prot_none_into_unmapped", pages.Unmapped() - 1, 0},
        {"last_word_before_prot_none", pages.Protected() - 4, 1},
        {"page_start", pages.Readable(), 1},
        {"stack", &on_stack, 1},
        {"heap", on_heap, 1},
        {"read_only_data", &in_rodata, 1},
    };
    // The SIGSEGV handler is noted before the probes and compared afterwards, so a probe that
    // installed one and left it behind would be caught.
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &before), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TR_Address_Check(c.Address), c.Expected);
        // Both probes must give the same answer for each address in the table.
        EXPECT_EQ(TR_Address_Pipe_Check(c.Address), c.Expected);
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler); // no handler of its own
    // The probe pipe is drained: it keeps answering long after its capacity would be used up.
    int answers = 0;
    // At four bytes a probe this makes 160,000 bytes, well above the 65,536 a Linux pipe holds by
    // default, so bytes left behind would fill it.
    for (int i = 0; i < 40000; ++i)
        answers += TR_Address_Pipe_Check(on_heap);
    EXPECT_EQ(answers, 40000);
    // A refused address is followed by a good one: a failed probe must leave nothing in the pipe
    // that would spoil the next answer.
    EXPECT_EQ(TR_Address_Pipe_Check(pages.Protected() - 2), 0);
    EXPECT_EQ(TR_Address_Pipe_Check(on_heap), 1);
}

// A million-node chain (an UNBALANCED tree fed sorted keys) and a million-node list check in
// constant stack; a damage at the far end is found and repaired.
TEST_F(Check, MillionNodeChains)
{
    const int n = 1000000;
    // Recording is switched off because a log of the manager calls for a million nodes would use a
    // great deal of memory.
    trt::Current().Record = false;
    // Ascending keys hang the chain on the Right links, descending ones on the Left links, so the
    // walk is tested down both sides.
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        root = trt::Open({Unbalanced});
        trt::Chain(root, 0, n, ascending);
        TR_Index &d = root->Index_Tab[0];
        TR_Node *bottom = d.Head;
        while ((ascending ? bottom->Right : bottom->Left) != nullptr)
            bottom = ascending ? bottom->Right : bottom->Left;
        // Head is a real node of the same tree but 999,998 levels above the true parent, so the
        // fault can be seen just by comparing the link at the very bottom.
        bottom->Parent = d.Head;
        d.Max_Depth = 0;
        EXPECT_EQ(Run(0), Parent_Line(bottom, root, 0) + Summary(1, 1, root, 0));
        EXPECT_EQ(d.Max_Depth, n);
        // The top node lacks one child, so the minimum is 1 although the chain is a million levels
        // deep.
        EXPECT_EQ(d.Min_Depth, 1);
        EXPECT_EQ(Run(0), No_Error(root, 0));
        EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
        // Closed by hand in each round, so root must be null or the fixture would close the same
        // structure again if the test ended here.
        root = nullptr;
    }

    root = trt::Open({Fifo});
    std::vector<int> keys(n);
    for (int i = 0; i < n; ++i)
        keys[static_cast<size_t>(i)] = i;
    trt::Add_Keys(root, keys);
    // The last node but one: the check has to get past almost a million sound links before it
    // meets the broken one.
    TR_Node *near_end = root->Index_Tab[0].Tail->Left;
    near_end->Left = nullptr;
    EXPECT_EQ(Run(0), Left_Line(near_end, root, 0) + Summary(1, 1, root, 0));
    EXPECT_EQ(Run(0), No_Error(root, 0));
}

} // namespace
