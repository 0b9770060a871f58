// SPDX-License-Identifier: MIT
// convert_test.cpp - conversion and reorganisation outcomes: resulting order or shape, type
// word, depth statistics and status for every kind of source and target, the structure forms'
// stop rules, and the checked entries.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using trt::Balanced;
using trt::Fifo;
using trt::Lifo;
using trt::Sorted;
using trt::Unbalanced;

constexpr int Cleared_Min = 0xFFFFFF;

// The fields follow the columns of the table below; the padding this order costs (8 bytes a case)
// does not matter in a test table.
struct Convert_Case { // NOLINT(clang-analyzer-optin.performance.Padding)
    const char *Name;
    int Source;            // type word of index 0
    std::vector<int> Keys; // added in this order
    int Target;
    int Status;
    int Type;               // type word afterwards
    std::vector<int> Order; // navigation order afterwards
    const char *Shape;      // trees: the shape afterwards; lists: nullptr
    int Min_Depth;
    int Max_Depth;
};

const std::vector<int> k312 = {3, 1, 2};
const std::vector<int> k123 = {1, 2, 3};

const Convert_Case Convert_Cases[] = {
    // list to tree: sorted first, then median-built, whichever tree subtype
    {"fifo_to_balanced", Fifo, k312, Balanced, 1, Balanced, k123, "2(1, 3)", 2, 2},
    {"fifo_to_unbalanced", Fifo, k312, Unbalanced, 1, Unbalanced, k123, "2(1, 3)", 2, 2},
    {"lifo_to_balanced", Lifo, k312, Balanced, 1, Balanced, k123, "2(1, 3)", 2, 2},
    {"sorted_to_balanced", Sorted, k312, Balanced, 1, Balanced, k123, "2(1, 3)", 2, 2},
    {"fifo_seven_to_tree",
     Fifo,
     {7, 3, 5, 1, 6, 2, 4},
     Balanced,
     1,
     Balanced,
     {1, 2, 3, 4, 5, 6, 7},
     "4(2(1, 3), 6(5, 7))",
     3,
     3},
    // list to list: SORTED sorts, FIFO and LIFO relabel
    {"fifo_to_sorted", Fifo, k312, Sorted, 1, Sorted, k123, nullptr, Cleared_Min, 0},
    {"fifo_to_lifo", Fifo, k312, Lifo, 1, Lifo, k312, nullptr, Cleared_Min, 0},
    {"fifo_to_fifo", Fifo, k312, Fifo, 1, Fifo, k312, nullptr, Cleared_Min, 0},
    {"lifo_to_fifo", Lifo, k312, Fifo, 1, Fifo, {2, 1, 3}, nullptr, Cleared_Min, 0},
    {"sorted_to_fifo", Sorted, k312, Fifo, 1, Fifo, k123, nullptr, Cleared_Min, 0},
    // the whole word is written, but only the bits under 0x730 decide
    {"target_without_status", Fifo, k312, 0x310, 1, 0x310, k123, nullptr, Cleared_Min, 0},
    {"target_with_free_bits", Fifo, k312, 0x911, 1, 0x911, k312, nullptr, Cleared_Min, 0},
    // targets a list cannot take
    {"list_to_type_only_list", Fifo, k312, 0x011, 0, Fifo, k312, nullptr, Cleared_Min, 0},
    {"list_to_type_only_tree", Fifo, k312, 0x021, 0, Fifo, k312, nullptr, Cleared_Min, 0},
    {"list_to_list_of_tree_subtype", Fifo, k312, 0x411, 0, Fifo, k312, nullptr, Cleared_Min, 0},
    {"list_to_unused_subtype", Fifo, k312, 0x621, 0, Fifo, k312, nullptr, Cleared_Min, 0},
    // tree to list: ascending, whichever list subtype; descriptor reset
    {"balanced_to_sorted", Balanced, k312, Sorted, 1, Sorted, k123, nullptr, Cleared_Min, 0},
    {"balanced_to_fifo", Balanced, k312, Fifo, 1, Fifo, k123, nullptr, Cleared_Min, 0},
    {"unbalanced_to_lifo", Unbalanced, k312, Lifo, 1, Lifo, k123, nullptr, Cleared_Min, 0},
    // tree to tree and other targets: refused, unchanged
    {"balanced_to_balanced", Balanced, k312, Balanced, 0, Balanced, k123, "3(1(., 2), .)", 1, 3},
    {"balanced_to_unbalanced", Balanced, k312, Unbalanced, 0, Balanced, k123, "3(1(., 2), .)", 1,
     3},
    {"unbalanced_to_balanced", Unbalanced, k123, Balanced, 0, Unbalanced, k123, "1(., 2(., 3))", 1,
     3},
    {"tree_to_type_only", Balanced, k312, 0x010, 0, Balanced, k123, "3(1(., 2), .)", 1, 3},
    // empty indexes
    {"empty_list_to_tree", Fifo, {}, Balanced, 1, Balanced, {}, ".", Cleared_Min, 0},
    {"empty_tree_to_list", Balanced, {}, Sorted, 1, Sorted, {}, nullptr, Cleared_Min, 0},
};

// Each case verifies its index itself: a target without the status bits leaves the index holding
// its nodes under a type word that does not say opened, which the whole-structure check refuses.
class Convert : public trt::Structure_Test, public ::testing::WithParamInterface<Convert_Case> {
  protected:
    Convert() { End_Verify = false; }
};

TEST_P(Convert, Outcome)
{
    const Convert_Case &c = GetParam();
    root = trt::Open({c.Source}, &alloc);
    trt::Add_Keys(root, c.Keys);
    trt::Current().Calls.clear();
    long allocations = alloc.Calls;

    EXPECT_EQ(TR_Index_Convert_I(root, 0, c.Target), c.Status);
    const TR_Index &d = root->Index_Tab[0];
    EXPECT_EQ(d.Type, c.Type);
    EXPECT_EQ(trt::Keys(root, 0), c.Order);
    EXPECT_EQ(d.Node_Number, static_cast<int>(c.Keys.size()));
    EXPECT_EQ(trt::Verify(root, 0), "");
    if (c.Shape != nullptr) {
        EXPECT_EQ(trt::Shape(d.Head), c.Shape);
        if (c.Status == TRD_STATUS_OK) {
            EXPECT_EQ(d.Tail, d.Head);
        }
        EXPECT_EQ(d.Nb_Equ, 0);
    }
    EXPECT_EQ(d.Min_Depth, c.Min_Depth);
    EXPECT_EQ(d.Max_Depth, c.Max_Depth);
    EXPECT_EQ(d.Max_Dif, 100);
    // Nodes are rearranged, never allocated; the manager only compares.
    EXPECT_EQ(alloc.Calls, allocations);
    for (const trt::Call &call : trt::Current().Calls)
        EXPECT_EQ(call.Command, TRD_CMD_VALUE_COMP);
    // Closed, and every block given back, by the fixture.
}

void PrintTo(const Convert_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, Convert, ::testing::ValuesIn(Convert_Cases), trt::Case_Name());

// The structures of the tests below are closed (and verified) by the fixture.
class Convert_Index : public trt::Structure_Test {};
class Convert_Structure : public trt::Structure_Test {};
class Reorg : public trt::Structure_Test {};

// A balanced tree that was rebuilt and given another Max_Dif comes out of a conversion to a list
// with the whole descriptor reset.
TEST_F(Convert_Index, TreeToListResetsTheDescriptor)
{
    root = trt::Open({Balanced});
    trt::Add_Keys(root, {5, 4, 3, 2, 1});
    TR_Index &d = root->Index_Tab[0];
    d.Max_Dif = 1;
    d.Nb_Equ = 4;
    EXPECT_EQ(TR_Index_Convert_I(root, 0, Sorted), TRD_STATUS_OK);
    EXPECT_EQ(d.Max_Dif, 100);
    EXPECT_EQ(d.Nb_Equ, 0);
    EXPECT_EQ(d.Min_Depth, Cleared_Min);
    EXPECT_EQ(d.Max_Depth, 0);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3, 4, 5}));
    // It now grows as a SORTED list.
    trt::Add_Keys(root, {0, 9, 3});
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{0, 1, 2, 3, 3, 4, 5, 9}));
    EXPECT_EQ(trt::Verify(root, 0), "");
}

TEST_F(Convert_Index, ClosedIndexAndUnknownType)
{
    root = trt::Open({Fifo, Fifo, Fifo});
    trt::Add_Keys(root, {2, 1});
    ASSERT_EQ(TR_Index_Close_I(root, 1), TRD_STATUS_OK);
    EXPECT_EQ(TR_Index_Convert_I(root, 1, Balanced), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[1].Type, 0x112);
    EXPECT_EQ(TR_Index_Convert_C(root, 1, Sorted), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[1].Type, 0x112);

    // An opened index whose type bits are neither LIST nor TREE.
    ASSERT_EQ(TR_Index_Flush_I(root, 2), TRD_STATUS_OK);
    root->Index_Tab[2].Type = 0x101;
    trt::Mem_Stream err;
    TR_Library_Stderr_Set_I(err.File);
    EXPECT_EQ(TR_Index_Convert_I(root, 2, Balanced), TRD_STATUS_ERR_API);
    TR_Library_Stderr_Set_I(nullptr);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_DataStruct_Reorg : unknown structure type (257)");
    EXPECT_EQ(err.Text(), "Error TR_DataStruct_Reorg : unknown structure type (257)\n");
    EXPECT_EQ(root->Index_Tab[2].Type, 0x101);
    root->Index_Tab[2].Type = Fifo;
}

TEST_F(Convert_Structure, ConvertsEveryOpenedIndexAndIgnoresClosedEntries)
{
    root = trt::Open({Fifo, Balanced, 2});
    trt::Add_Keys(root, {3, 1, 2});
    const int targets[] = {Balanced, Sorted, 0x12345}; // the closed entry is read but ignored
    EXPECT_EQ(TR_DataStruct_Convert_C(root, targets), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[0].Type, Balanced);
    EXPECT_EQ(trt::Shape(root->Index_Tab[0].Head), "2(1, 3)");
    EXPECT_EQ(root->Index_Tab[1].Type, Sorted);
    EXPECT_EQ(trt::Keys(root, 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(root->Index_Tab[2].Type, 2);
    EXPECT_EQ(trt::Verify_All(root), "");
}

TEST_F(Convert_Structure, StopsAtTheFirstRefusal)
{
    {
        // The first opened index is a tree given a tree target: nothing changes anywhere.
        TR_Root *root = trt::Open({Balanced, Fifo});
        trt::Add_Keys(root, {3, 1, 2});
        const int targets[] = {Unbalanced, Sorted};
        EXPECT_EQ(TR_DataStruct_Convert_I(root, targets), TRD_STATUS_KO);
        EXPECT_EQ(root->Index_Tab[0].Type, Balanced);
        EXPECT_EQ(trt::Shape(root->Index_Tab[0].Head), "3(1(., 2), .)");
        EXPECT_EQ(root->Index_Tab[1].Type, Fifo);
        EXPECT_EQ(trt::Keys(root, 1), (std::vector<int>{3, 1, 2}));
        EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    }
    {
        // Index 0 is converted, index 1 refuses, index 2 is never reached.
        TR_Root *root = trt::Open({Fifo, Balanced, Fifo});
        trt::Add_Keys(root, {3, 1, 2});
        const int targets[] = {Balanced, Balanced, Sorted};
        EXPECT_EQ(TR_DataStruct_Convert_I(root, targets), TRD_STATUS_KO);
        EXPECT_EQ(root->Index_Tab[0].Type, Balanced);
        EXPECT_EQ(root->Index_Tab[1].Type, Balanced);
        EXPECT_EQ(root->Index_Tab[2].Type, Fifo);
        EXPECT_EQ(trt::Keys(root, 2), (std::vector<int>{3, 1, 2}));
        EXPECT_EQ(trt::Verify_All(root), "");
        EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    }
}

TEST_F(Reorg, ListsAreSortedAndKeepTheirRule)
{
    root = trt::Open({Fifo, Lifo, Sorted});
    trt::Add_Keys(root, {3, 1, 2});
    EXPECT_EQ(TR_Index_Reorg_I(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(TR_Index_Reorg_C(root, 1), TRD_STATUS_OK);
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(trt::Keys(root, 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(root->Index_Tab[0].Type, Fifo);
    EXPECT_EQ(root->Index_Tab[1].Type, Lifo);

    // A SORTED list is left alone: no manager call at all.
    trt::Current().Calls.clear();
    EXPECT_EQ(TR_Index_Reorg_I(root, 2), TRD_STATUS_OK);
    EXPECT_TRUE(trt::Current().Calls.empty());

    // FIFO still appends after the new tail, LIFO still pushes before the new head.
    trt::Add_Keys(root, {0});
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(trt::Keys(root, 1), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(trt::Verify_All(root), "");
}

TEST_F(Reorg, TreesAreRebuiltAndKeepTheirTypeAndMaxDif)
{
    root = trt::Open({Fifo, Unbalanced, Balanced});
    trt::Add_Keys(root, {1, 2, 3, 4, 5, 6, 7}); // a chain in the UNBALANCED tree
    TR_Index &chain = root->Index_Tab[1];
    ASSERT_EQ(chain.Max_Depth, 7);
    chain.Max_Dif = 50;
    EXPECT_EQ(TR_Index_Reorg_I(root, 1), TRD_STATUS_OK);
    EXPECT_EQ(trt::Shape(chain.Head), "4(2(1, 3), 6(5, 7))");
    EXPECT_EQ(chain.Type, Unbalanced);
    EXPECT_EQ(chain.Max_Dif, 50);
    EXPECT_EQ(chain.Nb_Equ, 1);
    EXPECT_EQ(chain.Min_Depth, 3);
    EXPECT_EQ(chain.Max_Depth, 3);
    EXPECT_EQ(TR_Index_Reorg_I(root, 1), TRD_STATUS_OK);
    EXPECT_EQ(chain.Nb_Equ, 2);

    EXPECT_EQ(TR_Index_Reorg_I(root, 2), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[2].Type, Balanced);
    EXPECT_EQ(root->Index_Tab[2].Nb_Equ, 1);
    EXPECT_EQ(trt::Verify_All(root), "");

    // An empty tree stays empty and still counts the rebuild.
    ASSERT_EQ(TR_Index_Flush_I(root, 2), TRD_STATUS_OK);
    EXPECT_EQ(TR_Index_Reorg_I(root, 2), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[2].Head, nullptr);
    EXPECT_EQ(root->Index_Tab[2].Nb_Equ, 2);
}

TEST_F(Reorg, ClosedIndexUnknownTypeAndTheStructureForm)
{
    root = trt::Open({Fifo, Fifo, Fifo, Lifo});
    trt::Add_Keys(root, {3, 1, 2});
    ASSERT_EQ(TR_Index_Close_I(root, 1), TRD_STATUS_OK);
    ASSERT_EQ(TR_Index_Flush_I(root, 2), TRD_STATUS_OK);
    root->Index_Tab[2].Type = 0x101;

    EXPECT_EQ(TR_Index_Reorg_I(root, 1), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[1].Type, 0x112);

    trt::Mem_Stream err;
    TR_Library_Stderr_Set_I(err.File);
    EXPECT_EQ(TR_DataStruct_Reorg_C(root), TRD_STATUS_ERR_API);
    TR_Library_Stderr_Set_I(nullptr);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "Error TR_DataStruct_Reorg : unknown structure type (257) in structure (%p:2)\n",
                  static_cast<void *>(root));
    EXPECT_STREQ(TR_Error_Msg, expected);
    EXPECT_EQ(err.Text(), std::string(expected) + "\n"); // ends with an empty line
    // Index 0 was reorganised before the refusal, index 3 was not reached.
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(trt::Keys(root, 3), (std::vector<int>{2, 1, 3}));

    root->Index_Tab[2].Type = Fifo;
    EXPECT_EQ(TR_DataStruct_Reorg_I(root), TRD_STATUS_OK);
    EXPECT_EQ(trt::Keys(root, 3), (std::vector<int>{1, 2, 3}));
}

} // namespace
