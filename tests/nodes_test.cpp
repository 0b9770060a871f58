// SPDX-License-Identifier: MIT
// Value and node operations: the structure-level fan-out, refusals that stop it, removal of the
// very value given among equal ones, relinking held nodes, navigation, the checked entries.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace trt;

namespace {

class Nodes : public Structure_Test {
  protected:
    Nodes() { End_Order = Key_Order::Ties_Either_Side; }

    bool Holds(short Index, const void *Value)
    {
        TR_Node *n = nullptr;
        for (TR_Index_Node_First_Get_I(&n, root, Index); n != nullptr;
             TR_Index_Node_Next_Get_I(&n, n))
            if (n->Value == Value) return true;
        return false;
    }
};

TEST_F(Nodes, StructureLevelWorkWithoutOpenedIndexCallsNothing)
{
    root = Open({TRD_INDEX_CLOSED, TRD_INDEX_CLOSED}, &alloc);
    long calls = alloc.Calls;
    Val *v = New_Val(1);
    EXPECT_EQ(TR_DataStruct_Value_Add_I(root, v), TRD_STATUS_OK);
    EXPECT_EQ(TR_DataStruct_Value_Remove_I(root, v), TRD_STATUS_OK);
    EXPECT_EQ(alloc.Calls, calls);
    EXPECT_EQ(Current().Commands(), "");
    Free_Val(v);
}

TEST_F(Nodes, StructureLevelAddFansOutOverOpenedIndexesInOrder)
{
    root = Open({Fifo, TRD_INDEX_CLOSED, Balanced}, &alloc);
    Val *v = New_Val(4);
    long calls = alloc.Calls;
    ASSERT_EQ(TR_DataStruct_Value_Add_I(root, v), TRD_STATUS_OK);
    EXPECT_EQ(alloc.Calls - calls, 2);
    EXPECT_EQ(Current().Sent(), "6@0 6@2");
    ASSERT_EQ(Current().Calls.size(), 2u);
    EXPECT_EQ(Current().Calls[0].Node, root->Index_Tab[0].Head) << "sent once linked";
    EXPECT_EQ(Current().Calls[1].Node, root->Index_Tab[2].Head);
    EXPECT_EQ(Current().Calls[1].Item1, v);
    EXPECT_NE(root->Index_Tab[0].Head, root->Index_Tab[2].Head) << "one node per index";

    Current().Calls.clear();
    ASSERT_EQ(TR_DataStruct_Value_Remove_I(root, v), TRD_STATUS_OK);
    EXPECT_EQ(Current().Sent(), "5@0 7@0 5@2 7@2") << "find, then REMOVE, per opened index";
    EXPECT_EQ(root->Index_Tab[0].Node_Number + root->Index_Tab[2].Node_Number, 0);
    Free_Val(v);
}

TEST_F(Nodes, RefusalsStopTheFanOutAndUndoNothing)
{
    root = Open({Fifo, Sorted, Unbalanced}, &alloc);
    Val *v = New_Val(1);
    Current().Answer = [](const Call &c) {
        return c.Command == TRD_CMD_VALUE_ADD && c.Index == 1 ? -5 : Keep;
    };
    EXPECT_EQ(TR_DataStruct_Value_Add_I(root, v), -5);
    EXPECT_EQ(Current().Sent(), "6@0 6@1");
    EXPECT_TRUE(Holds(0, v));
    EXPECT_TRUE(Holds(1, v)) << "a refused VALUE_ADD leaves its node linked";
    EXPECT_FALSE(Holds(2, v));

    Current().Calls.clear();
    Current().Answer = [](const Call &c) {
        return c.Command == TRD_CMD_VALUE_REMOVE && c.Index == 1 ? 0 : Keep;
    };
    long frees = alloc.Frees;
    EXPECT_EQ(TR_DataStruct_Value_Remove_I(root, v), 0);
    EXPECT_EQ(Current().Sent(), "5@0 7@0 5@1 7@1");
    EXPECT_EQ(alloc.Frees - frees, 1);
    EXPECT_FALSE(Holds(0, v));
    EXPECT_TRUE(Holds(1, v)) << "a refused VALUE_REMOVE keeps the node linked and allocated";
    Current().Answer = nullptr;
    EXPECT_EQ(TR_Index_Value_Remove_I(root, 1, v), TRD_STATUS_OK);
    Free_Val(v);
}

TEST_F(Nodes, APositiveAnswerOtherThanOneCountsAsSuccess)
{
    root = Open({Fifo}, &alloc);
    Current().Answer = [](const Call &c) { return c.Command == TRD_CMD_VALUE_ADD ? 7 : Keep; };
    Val *v = New_Val(1);
    EXPECT_EQ(TR_Index_Value_Add_I(root, 0, v), TRD_STATUS_OK);
}

TEST_F(Nodes, NodeAllocationFailureLinksNothing)
{
    root = Open({Fifo}, &alloc);
    alloc.Fail_At = alloc.Calls + 1;
    alloc.Fail_Status = -9;
    Val *v = New_Val(1);
    EXPECT_EQ(TR_DataStruct_Value_Add_I(root, v), -9);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 0);
    EXPECT_EQ(Current().Commands(), "");
    Free_Val(v);
}

// The checked form reports its own words (the table of bad calls has them); the unchecked one
// passes the null value on to the index-level add, which reports it.
TEST_F(Nodes, NullValueIsReportedByTheEntryThatSeesIt)
{
    root = Open({Fifo}, &alloc);
    EXPECT_EQ(TR_DataStruct_Value_Add_I(root, nullptr), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Value_Add : the value to add is null");
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 0);
}

TEST_F(Nodes, UnknownTypeIsRefusedByEveryDispatch)
{
    root = Open({0x101}, &alloc); // opened, no type bits
    Val *v = New_Val(1);
    EXPECT_EQ(TR_Index_Value_Add_I(root, 0, v), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Value_Add : unknown structure type (257)");
    EXPECT_EQ(TR_Index_Value_Remove_I(root, 0, v), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Node_Find_I: unknown structure type (257)");

    TR_Node *node = nullptr;
    ASSERT_EQ(TR_Node_Alloc(root, &node), TRD_STATUS_OK);
    node->Value = v;
    EXPECT_EQ(TR_Index_Node_Add_I(root, 0, node), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Node_Add : unknown structure type (257)");

    // A node linked in a list whose type word is then damaged.
    root->Index_Tab[0].Type = Fifo;
    ASSERT_EQ(TR_Index_Node_Add_I(root, 0, node), TRD_STATUS_OK);
    root->Index_Tab[0].Type = 0x101;
    EXPECT_EQ(TR_Index_Node_Remove_I(node), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Node_Remove : unknown structure type (257)");
    TR_Node *out = node, *first = node;
    EXPECT_EQ(TR_Index_Node_Next_Get_I(&out, node), TRD_STATUS_OK);
    EXPECT_EQ(out, node) << "left as it was";
    EXPECT_EQ(TR_Index_Node_Previous_Get_I(&out, node), TRD_STATUS_OK);
    EXPECT_EQ(out, node);
    EXPECT_EQ(TR_Index_Node_First_Get_I(&first, root, 0), TRD_STATUS_OK);
    EXPECT_EQ(first, nullptr);
    first = node;
    EXPECT_EQ(TR_Index_Node_Last_Get_I(&first, root, 0), TRD_STATUS_OK);
    EXPECT_EQ(first, nullptr);

    root->Index_Tab[0].Type = Fifo;
    ASSERT_EQ(TR_Index_Node_Remove_I(node), TRD_STATUS_OK);
    TR_Node_Free(root, node);
    Free_Val(v);
}

TEST_F(Nodes, RemovingAnAbsentValueSendsNoRemove)
{
    root = Open({Sorted}, &alloc);
    Add_Keys(root, {10, 20, 30});
    Current().Calls.clear();
    Val *absent = New_Val(25);
    long frees = alloc.Frees;
    EXPECT_EQ(TR_Index_Value_Remove_I(root, 0, absent), TRD_STATUS_OK);
    EXPECT_EQ(Current().Commands(), "5 5 5");
    EXPECT_EQ(alloc.Frees, frees);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 3);
    Free_Val(absent);
}

// The desallocator is the caller's: every node it is given back by a removal has been unlinked
// and blanked first, in a list as in a tree.
TEST_F(Nodes, RemovalGivesItsNodeBackBlank)
{
    static int unblanked = 0;
    auto check = [](void *Block, void *User) {
        auto *node = static_cast<TR_Node *>(Block);
        if (node->Root != nullptr || node->Index != -1 || node->Left != nullptr ||
            node->Right != nullptr || node->Parent != nullptr)
            ++unblanked;
        return Counting_Free(Block, User);
    };
    root = Open({Fifo, Sorted, Balanced}, &alloc);
    std::vector<Val *> values = Add_Keys(root, {30, 10, 20});
    long frees = alloc.Frees;
    root->Desallocator_Ptr = check;
    unblanked = 0;
    for (short i = 0; i < 3; ++i)
        EXPECT_EQ(TR_Index_Value_Remove_I(root, i, values[1]), TRD_STATUS_OK);
    EXPECT_EQ(TR_DataStruct_Value_Remove_I(root, values[2]), TRD_STATUS_OK);
    EXPECT_EQ(alloc.Frees - frees, 6);
    EXPECT_EQ(unblanked, 0);
    root->Desallocator_Ptr = Counting_Free;
    Free_Val(values[1]);
    Free_Val(values[2]);
}

// Equal keys stored more than once: removing a stored value takes the node holding that very
// pointer, at the cost of the search plus one comparison per duplicate passed; removing an
// unstored value with the same key takes the node the search yields.
struct Duplicate_Case {
    const char *Name;
    int Type;
    std::vector<int> Keys; // added in this order; key 5 is the duplicated one
    int Remove;            // position in Keys of the stored value to remove
    long Comparisons;      // of the removal (search and holder scan)
};

class Nodes_Duplicates : public Nodes, public ::testing::WithParamInterface<Duplicate_Case> {};

TEST_P(Nodes_Duplicates, RemoveTakesTheVeryValueGiven)
{
    const Duplicate_Case &c = GetParam();
    root = Open({c.Type}, &alloc);
    std::vector<Val *> v = Add_Keys(root, c.Keys);
    Val *target = v[c.Remove];
    Current().Calls.clear();
    long comparisons = Current().Comparisons;
    ASSERT_EQ(TR_Index_Value_Remove_I(root, 0, target), TRD_STATUS_OK);
    EXPECT_EQ(Current().Comparisons - comparisons, c.Comparisons);
    ASSERT_FALSE(Current().Calls.empty());
    EXPECT_EQ(Current().Calls.back().Command, TRD_CMD_VALUE_REMOVE);
    EXPECT_EQ(Current().Calls.back().Item1, target);
    EXPECT_FALSE(Holds(0, target));
    for (Val *other : v)
        if (other != target) {
            EXPECT_TRUE(Holds(0, other)) << other->Key;
        }
    Free_Val(target);
}

void PrintTo(const Duplicate_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Nodes_Duplicates,
    ::testing::Values(
        // The search meets the first 5 at once; the holder is found by pointer, no comparison.
        Duplicate_Case{"Fifo", Fifo, {5, 1, 5, 9, 5}, 4, 1},
        Duplicate_Case{"Lifo", Lifo, {5, 1, 5, 9, 5}, 0, 1},
        // 1 (greater), 5 (equal), then the second 5 compares equal, the third is the holder.
        Duplicate_Case{"Sorted", Sorted, {1, 5, 5, 5, 9}, 3, 3},
        // 5a at the root, 5b its right child, 5c under 9: root (1), successor 5b (1), 5c found.
        Duplicate_Case{"Unbalanced", Unbalanced, {5, 1, 5, 9, 5}, 4, 2}),
    Case_Name());

TEST_F(Nodes, RemoveFindsAHolderBeforeTheFoundNodeInARebuiltTree)
{
    root = Open({Balanced}, &alloc);
    std::vector<Val *> v = Add_Keys(root, {5, 5, 5});
    ASSERT_EQ(TR_Tree_Equalize(root, 0), TRD_STATUS_OK); // 5b(5a, 5c): equal on both sides
    ASSERT_EQ(root->Index_Tab[0].Head->Value, v[1]);
    long comparisons = Current().Comparisons;
    ASSERT_EQ(TR_Index_Value_Remove_I(root, 0, v[0]), TRD_STATUS_OK);
    // Search (root), successor 5c (equal, not it), end; predecessor 5a by pointer.
    EXPECT_EQ(Current().Comparisons - comparisons, 2);
    EXPECT_FALSE(Holds(0, v[0]));
    EXPECT_TRUE(Holds(0, v[1]));
    EXPECT_TRUE(Holds(0, v[2]));
    Free_Val(v[0]);
}

TEST_F(Nodes, RemovingAnUnstoredEqualValueTakesTheNodeTheSearchYields)
{
    for (int type : {Fifo, Sorted, Unbalanced}) {
        Counting_Allocator a;
        TR_Root *r = Open({type}, &a);
        std::vector<Val *> v = Add_Keys(r, {5, 5, 9});
        Val *key = New_Val(5);
        TR_Node *found = nullptr;
        ASSERT_EQ(TR_Index_Node_Find_I(&found, r, 0, key), TRD_STATUS_OK);
        ASSERT_NE(found, nullptr);
        void *yielded = found->Value;
        ASSERT_EQ(TR_Index_Value_Remove_I(r, 0, key), TRD_STATUS_OK);
        EXPECT_EQ(r->Index_Tab[0].Node_Number, 2) << std::hex << type;
        TR_Node *n = nullptr;
        for (TR_Index_Node_First_Get_I(&n, r, 0); n != nullptr; TR_Index_Node_Next_Get_I(&n, n))
            EXPECT_NE(n->Value, yielded);
        EXPECT_EQ(yielded, v[0]) << "the one nearest the head or the root";
        Free_Val(yielded);
        Free_Val(key);
        EXPECT_EQ(TR_DataStruct_Close_I(r), TRD_STATUS_OK);
        EXPECT_EQ(a.Outstanding, 0);
    }
}

// The trbench sequence that freed a value still linked: a range added twice, then each value
// removed from every index and freed by the caller.
TEST_F(Nodes, DuplicatesRemovedFromEveryIndexLeaveNothingDangling)
{
    root = Open({Fifo, Sorted, Balanced, Unbalanced, Lifo}, &alloc);
    std::vector<Val *> first = Add_Keys(root, {1, 2, 3, 4});
    std::vector<Val *> second = Add_Keys(root, {1, 2, 3, 4});
    for (Val *v : second) {
        ASSERT_EQ(TR_DataStruct_Value_Remove_I(root, v), TRD_STATUS_OK);
        for (short i = 0; i < 5; ++i)
            EXPECT_FALSE(Holds(i, v)) << i;
        Free_Val(v); // the caller's part; ASan reports any index still holding it at close
    }
    for (short i = 0; i < 5; ++i) {
        EXPECT_EQ(root->Index_Tab[i].Node_Number, 4);
        for (Val *v : first)
            EXPECT_TRUE(Holds(i, v));
    }
}

TEST_F(Nodes, UnlinkedNodesRelinkByTheIndexRule)
{
    root = Open({Fifo, Unbalanced}, &alloc);
    Add_Keys(root, {2, 1, 3});
    long frees = alloc.Frees;
    TR_Node *list_head = root->Index_Tab[0].Head;
    TR_Node *tree_root = root->Index_Tab[1].Head;
    Current().Calls.clear();
    ASSERT_EQ(TR_Index_Node_Remove_I(list_head), TRD_STATUS_OK);
    ASSERT_EQ(TR_Index_Node_Remove_I(tree_root), TRD_STATUS_OK);
    EXPECT_EQ(Current().Commands(), "") << "unlinking never tells the manager";
    EXPECT_EQ(list_head->Root, nullptr);
    EXPECT_EQ(tree_root->Index, -1);
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{1, 3}));
    EXPECT_EQ(Keys(root, 1), (std::vector<int>{1, 3}));

    ASSERT_EQ(TR_Index_Node_Add_I(root, 0, list_head), TRD_STATUS_OK);
    ASSERT_EQ(TR_Index_Node_Add_I(root, 1, tree_root), TRD_STATUS_OK);
    EXPECT_EQ(Current().Commands(), "5 5") << "the tree descends 3 then 1, the list appends";
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(Keys(root, 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(alloc.Frees, frees) << "nothing allocated or freed";
}

// A node still linked is refused by the checked link, whichever index it is offered to: linking
// it again ties its index into a loop (a FIFO walk that meets 2 of 5 nodes with Node_Number 6, a
// BALANCED descent that never ends). Each case takes the node at one place of index 0 (five
// values, of the kind named) and offers it to index 0 or to index 1 (a BALANCED tree).
struct Linked_Case {
    int Type;
    int Place; // 0 first, 2 middle, 4 last in navigation order, -1 the index's Head
    short Into;
};

class Nodes_Linked : public Nodes, public ::testing::WithParamInterface<Linked_Case> {};

TEST_P(Nodes_Linked, CheckedLinkRefusesANodeStillLinked)
{
    const Linked_Case c = GetParam();
    root = Open({c.Type, Balanced}, &alloc);
    Add_Keys(root, {3, 1, 4, 5, 2});
    const std::vector<int> keys0 = Keys(root, 0);
    const std::vector<int> keys1 = Keys(root, 1);
    TR_Node *node =
        c.Place < 0 ? root->Index_Tab[0].Head : trt::Nodes(root, 0)[static_cast<size_t>(c.Place)];
    Current().Calls.clear();

    EXPECT_EQ(TR_Index_Node_Add_C(root, c.Into, node), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Node_Add : the node to add is already linked");
    EXPECT_EQ(Current().Commands(), "") << "refused before any comparison";
    EXPECT_EQ(Keys(root, 0), keys0);
    EXPECT_EQ(Keys(root, 1), keys1);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 5);
    EXPECT_EQ(root->Index_Tab[1].Node_Number, 5);

    // Once unlinked, the same node is the checked link's again.
    ASSERT_EQ(TR_Index_Node_Remove_C(node), TRD_STATUS_OK);
    EXPECT_EQ(TR_Index_Node_Add_C(root, 0, node), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 5);
}

std::vector<Linked_Case> Linked_Cases()
{
    std::vector<Linked_Case> cases;
    for (int type : {Fifo, Lifo, Sorted, Unbalanced, Balanced})
        for (int place : {-1, 0, 2, 4})
            for (int into : {0, 1})
                cases.push_back({type, place, static_cast<short>(into)});
    return cases;
}

std::string Linked_Case_Name(const ::testing::TestParamInfo<Linked_Case> &Info)
{
    const Linked_Case &c = Info.param;
    const char *kind = trt::Kind_Name(c.Type);
    const char *place = c.Place < 0    ? "Head"
                        : c.Place == 0 ? "First"
                        : c.Place == 2 ? "Middle"
                                       : "Last";
    return std::string(kind) + place + (c.Into == 0 ? "IntoItsIndex" : "IntoAnother");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Nodes_Linked, ::testing::ValuesIn(Linked_Cases()),
                         Linked_Case_Name);

// The climb from a tree node to its Head ends on a damaged Parent cycle that misses the Head (1
// and 2 each holding the other as a child): the node proves nothing and is refused.
TEST_F(Nodes, CheckedLinkEndsOnAParentCycle)
{
    root = Open({Unbalanced}, &alloc);
    Add_Keys(root, {4, 2, 6, 1, 3});
    TR_Node *two = root->Index_Tab[0].Head->Left;
    TR_Node *one = two->Left;
    TR_Node *four = two->Parent;
    two->Parent = one;
    one->Left = two;
    EXPECT_EQ(TR_Index_Node_Add_C(root, 0, one), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Node_Add : the node to add is already linked");
    two->Parent = four;
    one->Left = nullptr;
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{1, 2, 3, 4, 6}));
}

TEST_F(Nodes, NavigationEndsAndEmptyIndexes)
{
    root = Open({Fifo, Balanced, Lifo}, &alloc);
    for (short i = 0; i < 3; ++i) {
        TR_Node *out = reinterpret_cast<TR_Node *>(&alloc);
        EXPECT_EQ(TR_Index_Node_First_Get_I(&out, root, i), TRD_STATUS_OK);
        EXPECT_EQ(out, nullptr) << i;
        out = reinterpret_cast<TR_Node *>(&alloc);
        EXPECT_EQ(TR_Index_Node_Last_Get_I(&out, root, i), TRD_STATUS_OK);
        EXPECT_EQ(out, nullptr) << i;
    }
    Add_Keys(root, {2, 3, 1});
    for (short i = 0; i < 3; ++i) {
        TR_Node *first = nullptr, *last = nullptr, *out = first;
        TR_Index_Node_First_Get_I(&first, root, i);
        TR_Index_Node_Last_Get_I(&last, root, i);
        out = first;
        EXPECT_EQ(TR_Index_Node_Previous_Get_I(&out, first), TRD_STATUS_OK);
        EXPECT_EQ(out, nullptr) << i;
        out = last;
        EXPECT_EQ(TR_Index_Node_Next_Get_I(&out, last), TRD_STATUS_OK);
        EXPECT_EQ(out, nullptr) << i;
        // Walking backwards gives the forward order reversed.
        std::vector<int> back;
        for (TR_Node *n = last; n != nullptr; TR_Index_Node_Previous_Get_I(&n, n))
            back.insert(back.begin(), static_cast<Val *>(n->Value)->Key);
        EXPECT_EQ(back, Keys(root, i)) << i;
    }
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(Keys(root, 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Keys(root, 2), (std::vector<int>{1, 3, 2}));
}

TEST_F(Nodes, TreeLastIsFoundFromHeadNeverFromTail)
{
    root = Open({Unbalanced}, &alloc);
    Add_Keys(root, {2, 1, 3});
    root->Index_Tab[0].Tail = root->Index_Tab[0].Head->Left; // a stale Tail is not read
    TR_Node *last = nullptr;
    TR_Index_Node_Last_Get_I(&last, root, 0);
    EXPECT_EQ(static_cast<Val *>(last->Value)->Key, 3);
    root->Index_Tab[0].Tail = nullptr;
}

// The refusals of the checked forms, alone and together, are in the table of bad calls; past
// their tests the checked forms do the unchecked work.
TEST(Nodes_Checked, EntriesPastTheirTestsDoTheUncheckedWork)
{
    Recorder_Scope scope;
    Counting_Allocator alloc;
    TR_Root *root = Open({Fifo}, &alloc);
    Val *v = New_Val(1);
    TR_Node *out = nullptr;
    EXPECT_EQ(TR_DataStruct_Value_Add_C(root, v), TRD_STATUS_OK);
    EXPECT_EQ(TR_Index_Node_First_Get_C(&out, root, 0), TRD_STATUS_OK);
    EXPECT_EQ(out->Value, v);
    EXPECT_EQ(TR_Index_Node_Next_Get_C(&out, out), TRD_STATUS_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(TR_DataStruct_Value_Remove_C(root, v), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 0);
    Free_Val(v);
    EXPECT_EQ(TR_DataStruct_Close_C(root), TRD_STATUS_OK);
    EXPECT_EQ(alloc.Outstanding, 0);
}

} // namespace
