// SPDX-License-Identifier: MIT
// Searches: comparison counts and results per index kind, answers outside 1-3, the caller's
// further arguments reaching every comparison fresh, the manager's choice of index for a value
// search, and the checked entries.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace trt;

namespace {

// Checks what node searches and value searches answer and how many comparisons they spend. Each
// test opens a structure, links keys, runs a search and judges three things: the status, the
// result pointer, and the calls and comparison counts that the test manager records in Current().
// Results start as the address of alloc, so a pointer left untouched can be told from one set to
// null. Tests steer the search by setting Current().Answer or by putting another manager in front
// of Test_Manager, which must happen after any linking that needs ordinary answers.
class Find : public Structure_Test {
  protected:
    int Key_Found(short Index, int Key, long *Comparisons = nullptr)
    {
        Val probe{Key, 0};
        TR_Node *node = reinterpret_cast<TR_Node *>(&alloc);
        // The counter runs on over the structure's whole life and linking may already have raised
        // it, so only the difference belongs to this search.
        long before = Current().Comparisons;
        EXPECT_EQ(TR_Index_Node_Find_I(&node, root, Index, &probe), TRD_STATUS_OK);
        if (Comparisons) *Comparisons = Current().Comparisons - before;
        return node == nullptr ? -1 : static_cast<Val *>(node->Value)->Key;
    }
};

struct Search_Case {
    const char *Name;
    int Type;
    std::vector<int> Keys;
    int Key;
    int Found; // -1: none
    // An exact count, not an upper bound: a search that compares once too often fails the case
    // too.
    long Comparisons;
};

class Find_Cost : public Find, public ::testing::WithParamInterface<Search_Case> {};

TEST_P(Find_Cost, FindsWithTheExpectedNumberOfComparisons)
{
    const Search_Case &c = GetParam();
    root = Open({c.Type}, &alloc);
    Add_Keys(root, c.Keys);
    long comparisons = 0;
    EXPECT_EQ(Key_Found(0, c.Key, &comparisons), c.Found);
    EXPECT_EQ(comparisons, c.Comparisons);
}

void PrintTo(const Search_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

// Counts follow from the walk. SORTED 10, 20, 30 searched for 25 passes 10 and 20 and stops at 30,
// so 3; searched for 5 it stops at 10, so 1. LIFO fed 30, 10, 20 has 20 at its head, so 1. In the
// tree, 0 is compared with 4, 2 and 1 before the empty link, so 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Find_Cost,
    ::testing::Values(Search_Case{"EmptyList", Fifo, {}, 1, -1, 0},
                      Search_Case{"EmptyTree", Balanced, {}, 1, -1, 0},
                      Search_Case{"SortedStopsAtTheFirstGreater", Sorted, {10, 20, 30}, 5, -1, 1},
                      Search_Case{"SortedMissInTheMiddle", Sorted, {10, 20, 30}, 25, -1, 3},
                      Search_Case{"SortedMissPastTail", Sorted, {10, 20, 30}, 35, -1, 3},
                      Search_Case{"SortedHit", Sorted, {10, 20, 30}, 20, 20, 2},
                      Search_Case{"FifoHitAtTail", Fifo, {30, 10, 20}, 20, 20, 3},
                      Search_Case{"FifoMissScansAll", Fifo, {30, 10, 20}, 5, -1, 3},
                      Search_Case{"LifoHitAtHead", Lifo, {30, 10, 20}, 20, 20, 1},
                      // 4(2(1, 3), 6(5, 7)): a miss costs the path down to an empty link.
                      Search_Case{
                          "TreeMissCostsItsPath", Unbalanced, {4, 2, 6, 1, 3, 5, 7}, 0, -1, 3},
                      Search_Case{"TreeHitOnThePath", Unbalanced, {4, 2, 6, 1, 3, 5, 7}, 6, 6, 2}),
    Case_Name());

TEST_F(Find, AmongEqualValuesTheNearestHeadOrRootIsFound)
{
    root = Open({Lifo, Unbalanced, Sorted}, &alloc);
    // v[0] and v[2] share key 7. The LIFO list runs v[2], v[1], v[0]; the tree has v[0] at its
    // root with v[2] somewhere below; the SORTED list runs 3, v[0], v[2]. One probe therefore
    // gives a different node per kind.
    std::vector<Val *> v = Add_Keys(root, {7, 3, 7});
    Val probe{7, 0};
    TR_Node *node = nullptr;
    ASSERT_EQ(TR_Index_Node_Find_I(&node, root, 0, &probe), TRD_STATUS_OK);
    EXPECT_EQ(node->Value, v[2]) << "LIFO: the one added last";
    ASSERT_EQ(TR_Index_Node_Find_I(&node, root, 1, &probe), TRD_STATUS_OK);
    EXPECT_EQ(node->Value, v[0]) << "tree: the one nearest the root";
    ASSERT_EQ(TR_Index_Node_Find_I(&node, root, 2, &probe), TRD_STATUS_OK);
    EXPECT_EQ(node->Value, v[0]) << "SORTED: the first of the equal run";
}

TEST_F(Find, AnswersOutsideOneToThree)
{
    // The keys are linked before Answer is replaced, since ordered indexes need real comparison
    // results to place them.
    root = Open({Fifo, Sorted, Unbalanced}, &alloc);
    Add_Keys(root, {1, 2, 3});
    // The node holding 2 answers EQUAL, every other comparison answers 9.
    Current().Answer = [](const Call &c) {
        if (c.Command != TRD_CMD_VALUE_COMP) return 0x7fffffff;
        // Item2 is the stored value. The probe's own key is 2 as well, so testing the probe would
        // answer EQUAL at the first node.
        return static_cast<Val *>(c.Item2)->Key == 2 ? TRD_COMP_EQUAL : 9;
    };
    long comparisons = 0;
    EXPECT_EQ(Key_Found(0, 2, &comparisons), 2) << "an unsorted list goes on";
    EXPECT_EQ(comparisons, 2);
    EXPECT_EQ(Key_Found(1, 2, &comparisons), 2) << "a SORTED list counts it like greater";
    EXPECT_EQ(comparisons, 2);
    // Keys added as 1, 2, 3 put 1 at the root. Its answer of 9 names neither side, so the search
    // ends after one comparison although 2 is stored.
    EXPECT_EQ(Key_Found(2, 2, &comparisons), -1) << "a tree search ends";
    EXPECT_EQ(comparisons, 1);
    // Now even the node holding 2 never answers EQUAL, so the scan passes 1, 2 and 3 and finds
    // nothing.
    Current().Answer = [](const Call &c) {
        return c.Command == TRD_CMD_VALUE_COMP ? -3 : 0x7fffffff;
    };
    EXPECT_EQ(Key_Found(1, 2, &comparisons), -1) << "and the scan ends at Tail";
    EXPECT_EQ(comparisons, 3);
}

// A manager whose comparisons read an int from the caller's nested list, to show that every
// comparison receives its own fresh, unread copy.
std::vector<int> g_seen;
int Reading_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args)
{
    if (Command == TRD_CMD_VALUE_COMP) {
        va_list copy;
        // Works on a copy so that Test_Manager still receives Args from its first item.
        va_copy(copy, Args);
        (void)va_arg(copy, void *);
        (void)va_arg(copy, void *);
        va_list *more = va_arg(copy, va_list *);
        if (more != nullptr) {
            // Reading through the pointer advances the list that was handed over. If two
            // comparisons shared one list, the second would not read the caller's first two ints
            // again.
            g_seen.push_back(va_arg(*more, int));
            g_seen.push_back(va_arg(*more, int));
        }
        va_end(copy);
    }
    return Test_Manager(Root, Index, Node, Command, Args);
}

TEST_F(Find, EveryComparisonGetsAFreshCopyOfTheFurtherArguments)
{
    // With 2 at the root, finding 3 would take two comparisons and record four ints. The six
    // expected below mean that the search passes 1 and 2 first, even in the Balanced index.
    int types[] = {Fifo, Balanced};
    ASSERT_EQ(TR_DataStruct_Open_I(&root, 2, types, "reading", Reading_Manager, "a", Counting_Alloc,
                                   "d", Counting_Free, 0, &alloc),
              TRD_STATUS_OK);
    Add_Keys(root, {1, 2, 3});
    ASSERT_TRUE(g_seen.empty()) << "linking passes no list";
    Val probe{3, 0};
    TR_Node *node = nullptr;
    ASSERT_EQ(TR_Index_Node_Find_I(&node, root, 0, &probe, 41, 42), TRD_STATUS_OK);
    EXPECT_EQ(g_seen, (std::vector<int>{41, 42, 41, 42, 41, 42}));
    g_seen.clear();
    ASSERT_EQ(TR_Index_Node_Find_C(&node, root, 1, &probe, 7, 8), TRD_STATUS_OK);
    EXPECT_EQ(g_seen, (std::vector<int>{7, 8, 7, 8, 7, 8})) << "the tree 1-2-3 chain";
    g_seen.clear();
    void *value = nullptr;
    ASSERT_EQ(TR_DataStruct_Value_Find_C(&value, root, &probe, 5, 6), TRD_STATUS_OK);
    EXPECT_EQ(static_cast<Val *>(value)->Key, 3);
    EXPECT_EQ(g_seen, (std::vector<int>{5, 6, 5, 6, 5, 6}));
    // g_seen is global, and the check after linking relies on finding it empty if the test runs
    // again.
    g_seen.clear();
}

TEST_F(Find, UnknownTypeIsReportedByTheFormThatDispatches)
{
    root = Open({0x001}, &alloc);
    Val probe{1, 0};
    TR_Node *node = reinterpret_cast<TR_Node *>(&alloc);
    EXPECT_EQ(TR_Index_Node_Find_I(&node, root, 0, &probe), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Node_Find_I: unknown structure type (1)");
    EXPECT_EQ(TR_Index_Node_Find_C(&node, root, 0, &probe), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Node_Find_VI: unknown structure type (1)");
    EXPECT_EQ(node, reinterpret_cast<TR_Node *>(&alloc)) << "the result is left unchanged";
    void *value = &alloc;
    EXPECT_EQ(TR_DataStruct_Value_Find_I(&value, root, &probe), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Node_Find_VI: unknown structure type (1)");
    EXPECT_EQ(value, &alloc);
    // The single recorded call is the value search's index request. Both node searches stop at the
    // unknown type before any comparison.
    EXPECT_EQ(Current().Commands(), "2");
}

TEST_F(Find, ClosedIndexesYieldNothing)
{
    root = Open({Fifo, Fifo}, &alloc);
    Add_Keys(root, {1});
    ASSERT_EQ(TR_Index_Close_I(root, 1), TRD_STATUS_OK);
    // Key_Found also expects TRD_STATUS_OK, so searching a closed index counts as a miss and not
    // as an error.
    EXPECT_EQ(Key_Found(1, 1), -1) << "a closed index keeps its type bits and holds no node";
}

TEST_F(Find, ValueSearchAsksTheManagerWhichIndex)
{
    root = Open({Fifo, Sorted}, &alloc);
    std::vector<Val *> v = Add_Keys(root, {3, 1, 2});
    Val probe{2, 0};
    void *value = nullptr;
    // Drops the calls recorded while linking, so that Calls[0] is the index request.
    Current().Calls.clear();
    ASSERT_EQ(TR_DataStruct_Value_Find_I(&value, root, &probe), TRD_STATUS_OK);
    EXPECT_EQ(value, v[2]);
    ASSERT_EQ(Current().Commands(), "2 5 5 5") << "index 0 searched: 3, 1, then 2";
    EXPECT_EQ(Current().Calls[0].Index, 0) << "index 0 proposed";
    EXPECT_EQ(Current().Calls[0].Node, nullptr);

    Current().Calls.clear();
    // Sends the search to the SORTED index, where 1 and then 2 are compared: two comparisons
    // instead of three.
    Current().Index_Get_Index = 1;
    Current().Index_Get_Command = 99; // not used by the search
    ASSERT_EQ(TR_DataStruct_Value_Find_I(&value, root, &probe), TRD_STATUS_OK);
    EXPECT_EQ(value, v[2]);
    EXPECT_EQ(Current().Commands(), "2 5 5");
    EXPECT_EQ(Current().Calls[1].Index, 1);

    Val absent{9, 0};
    value = &alloc;
    ASSERT_EQ(TR_DataStruct_Value_Find_I(&value, root, &absent), TRD_STATUS_OK);
    // A miss succeeds and writes null, whereas the refused request below leaves the pointer as it
    // was.
    EXPECT_EQ(value, nullptr);

    Current().Answer = [](const Call &c) {
        return c.Command == TRD_CMD_INDEX_GET ? 0 : 0x7fffffff;
    };
    value = &alloc;
    EXPECT_EQ(TR_DataStruct_Value_Find_I(&value, root, &probe), TRD_STATUS_KO);
    EXPECT_EQ(value, &alloc) << "a refused index request leaves the result alone";
    Current().Answer = nullptr;
}

// What a value search's index request carries, and the index the manager answers with.
struct Index_Request {
    short *Index_Out;
    int Proposed;
    void *Reference;
    // Set by the test before a search; the other fields are filled by Choosing_Manager during it.
    short Answer;
} g_request;

int Choosing_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args)
{
    if (Command != TRD_CMD_INDEX_GET) return Test_Manager(Root, Index, Node, Command, Args);
    // The items must be read in the order they were passed. The int pointer is read only to step
    // past it, and nothing is written through it. Args can be consumed directly because this
    // command is not forwarded to Test_Manager.
    g_request.Index_Out = va_arg(Args, short *);
    (void)va_arg(Args, int *);
    g_request.Proposed = va_arg(Args, int);
    g_request.Reference = va_arg(Args, void *);
    *g_request.Index_Out = g_request.Answer;
    return TRD_STATUS_OK;
}

TEST_F(Find, IndexRequestItemsAndAChoiceOutsideTheStructure)
{
    root = Open({Fifo, Fifo}, &alloc);
    Add_Keys(root, {1});
    // Swapped in after linking, and put back at the end so that later calls on this root reach
    // Test_Manager again.
    root->Manager_Ptr = Choosing_Manager;
    Val probe{1, 0};
    void *value = nullptr;
    g_request = Index_Request{nullptr, 0, nullptr, 1};
    ASSERT_EQ(TR_DataStruct_Value_Find_I(&value, root, &probe), TRD_STATUS_OK);
    EXPECT_NE(g_request.Index_Out, nullptr);
    EXPECT_EQ(g_request.Proposed, TRD_CMD_VALUE_FIND);
    EXPECT_EQ(g_request.Reference, &probe);
    EXPECT_NE(value, nullptr);

    // With two indexes, 2 is the first number past the end and -1 the first below the start. 300
    // does not fit in eight bits, where it would become 44, yet the message must show it whole.
    for (short bad : {short(2), short(-1), short(300)}) {
        g_request.Answer = bad;
        value = &alloc;
        long comparisons = Current().Comparisons;
        EXPECT_EQ(TR_DataStruct_Value_Find_I(&value, root, &probe), TRD_STATUS_ERR_API) << bad;
        EXPECT_EQ(std::string(TR_Error_Msg),
                  "Error TR_DataStruct_Value_Find : the manager chose index (" +
                      std::to_string(bad) + ") out of 0 to 1");
        EXPECT_EQ(value, &alloc);
        EXPECT_EQ(Current().Comparisons, comparisons) << "no descriptor read, no search";
    }
    root->Manager_Ptr = Test_Manager;
}

// The refusals of the checked searches, alone and together, are in the table of bad calls; past
// their tests the va_list forms, called with an empty list of further arguments, search.
TEST_F(Find, CheckedVaListFormsSearch)
{
    // Nothing is stored, so a search that really runs must replace the preset pointers with null.
    root = Open({Fifo}, &alloc);
    Val probe{1, 0};
    TR_Node *node = reinterpret_cast<TR_Node *>(&alloc);
    void *value = &alloc;
    EXPECT_EQ(Index_Node_Find_V(true, &node, root, 0, &probe), TRD_STATUS_OK);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(DataStruct_Value_Find_V(true, &value, root, &probe), TRD_STATUS_OK);
    EXPECT_EQ(value, nullptr);
}

} // namespace
