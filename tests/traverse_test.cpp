// SPDX-License-Identifier: MIT
// traverse_test.cpp - the per-node protocol of index and structure traversals: the two items of
// each request (and a fresh nested list every time), the order of the nodes, the destructive
// walks, the manager's choice of index and command, the result rules, and a million-node chain.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using trt::Balanced;
using trt::DataStruct_Traverse_V;
using trt::Fifo;
using trt::Index_Traverse_V;
using trt::Sorted;
using trt::Unbalanced;

// One per-node request as the manager saw it, with the two ints it read from the nested list.
struct Seen {
    int Command;
    short Index;
    TR_Node *Node;
    void *Item1;
    int A;
    int B;
};

std::vector<Seen> g_seen;
bool g_peek = false;                       // read the per-node items (only during a walk)
int g_nested_ints = 0;                     // how many ints the caller put in the nested list
std::function<int(const Seen &)> g_answer; // per-node answer; empty: the fixture manager's
int g_index_get_proposed = 0;              // INDEX_GET: the proposed command item
void *g_index_get_last = &g_seen;          // INDEX_GET: the fourth item (expected NULL)
short g_index_get_index_in = 0;            // INDEX_GET: the index number of the call

bool Per_Node(int Command)
{
    return Command != TRD_CMD_INDEX_GET && Command != TRD_CMD_VALUE_COMP &&
           Command != TRD_CMD_VALUE_ADD && Command != TRD_CMD_MANAGER_VERSION &&
           Command != TRD_CMD_VALUE_ALLOC;
}

// Reads every item of a traversal request, consuming the nested list, then lets the fixture
// manager answer (freeing values on TRD_CMD_VALUE_FREE).
int Nested_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args)
{
    if (Command == TRD_CMD_INDEX_GET) {
        va_list a;
        va_copy(a, Args);
        (void)va_arg(a, short *);
        (void)va_arg(a, int *);
        g_index_get_proposed = va_arg(a, int);
        g_index_get_last = va_arg(a, void *);
        g_index_get_index_in = Index;
        va_end(a);
    } else if (g_peek && Per_Node(Command)) {
        Seen s{Command, Index, Node, nullptr, 0, 0};
        va_list a;
        va_copy(a, Args);
        s.Item1 = va_arg(a, void *);
        va_list *nested = va_arg(a, va_list *);
        if (g_nested_ints >= 1) s.A = va_arg(*nested, int);
        if (g_nested_ints >= 2) s.B = va_arg(*nested, int);
        va_end(a);
        g_seen.push_back(s);
        if (g_answer) {
            int answer = g_answer(s);
            if (answer != 0x7fffffff) return answer;
        }
    }
    return trt::Test_Manager(Root, Index, Node, Command, Args);
}

// A desallocator that logs the blocks it is given.
std::vector<void *> g_freed;
int Logging_Free(void *Block, void *)
{
    g_freed.push_back(Block);
    std::free(Block);
    return TRD_STATUS_OK;
}

// The va_list forms, reached through a variadic front.
// The walks free values and leave their nodes: the structures are closed unverified.
class Traverse : public trt::Structure_Test {
  protected:
    Traverse() { End_Verify = false; }

    void SetUp() override
    {
        g_seen.clear();
        g_freed.clear();
        g_peek = true;
        g_nested_ints = 0;
        g_answer = nullptr;
        g_index_get_proposed = 0;
        g_index_get_last = &g_seen;
        g_index_get_index_in = 0;
        TR_Library_Stderr_Set_I(nullptr);
    }
    void TearDown() override
    {
        g_peek = false;
        g_answer = nullptr;
        Structure_Test::TearDown();
    }

    void Open(const std::vector<int> &Types)
    {
        ASSERT_EQ(TR_DataStruct_Open_I(&root, static_cast<short>(Types.size()), Types.data(),
                                       "Nested_Manager", Nested_Manager, nullptr, nullptr,
                                       "Logging_Free", Logging_Free, 0, nullptr),
                  TRD_STATUS_OK);
    }
    void Add(const std::vector<int> &Keys)
    {
        g_peek = false;
        trt::Add_Keys(root, Keys);
        g_peek = true;
    }
};

TEST_F(Traverse, EmptyIndexMakesNoCall)
{
    Open({Fifo, Balanced});
    trt::Current().Calls.clear();
    EXPECT_EQ(TR_Index_Traverse_I(root, 0, TRD_CMD_USER_TRAVERSE), TRD_STATUS_OK);
    EXPECT_EQ(TR_Index_Traverse_I(root, 1, TRD_CMD_VALUE_FREE), TRD_STATUS_OK);
    EXPECT_EQ(Index_Traverse_V(false, root, 0, TRD_CMD_USER_TRAVERSE), TRD_STATUS_OK);
    EXPECT_TRUE(trt::Current().Calls.empty());
}

// Each request carries the next node (NULL after the last) and a nested list that the manager
// can consume in full on every node.
TEST_F(Traverse, UserCommandVisitsListInOrderWithNextNodeAndNestedArguments)
{
    Open({Fifo});
    Add({30, 10, 20});
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    g_nested_ints = 2;
    EXPECT_EQ(TR_Index_Traverse_I(root, 0, TRD_CMD_USER_TRAVERSE, 7, 9), TRD_STATUS_OK);
    ASSERT_EQ(g_seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_seen[i].Command, TRD_CMD_USER_TRAVERSE);
        EXPECT_EQ(g_seen[i].Index, 0);
        EXPECT_EQ(g_seen[i].Node, nodes[i]);
        EXPECT_EQ(g_seen[i].Item1, i + 1 < 3 ? nodes[i + 1] : nullptr);
        EXPECT_EQ(g_seen[i].A, 7);
        EXPECT_EQ(g_seen[i].B, 9);
    }
    EXPECT_EQ(nodes[0], root->Index_Tab[0].Head);
    EXPECT_EQ(nodes[2], root->Index_Tab[0].Tail);
    EXPECT_EQ(trt::Verify(root, 0), "");
}

TEST_F(Traverse, TreeIsVisitedInOrderAndTheCommandIsNotInterpreted)
{
    Open({Fifo, Unbalanced});
    Add({4, 2, 6, 1, 3, 5, 7});
    std::vector<TR_Node *> nodes = trt::Nodes(root, 1);
    g_nested_ints = 1;
    // Code 13 carries no command: it is sent unchanged like any non-destructive one.
    EXPECT_EQ(TR_Index_Traverse_I(root, 1, 13, 42), TRD_STATUS_OK);
    ASSERT_EQ(g_seen.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(g_seen[i].Command, 13);
        EXPECT_EQ(g_seen[i].Index, 1);
        EXPECT_EQ(g_seen[i].Node, nodes[i]);
        EXPECT_EQ(static_cast<trt::Val *>(g_seen[i].Node->Value)->Key, static_cast<int>(i) + 1);
        EXPECT_EQ(g_seen[i].Item1, i + 1 < 7 ? nodes[i + 1] : nullptr);
        EXPECT_EQ(g_seen[i].A, 42);
    }
}

TEST_F(Traverse, ValueFreeWalkEmptiesTheListAndFreesNodesInOrder)
{
    Open({Fifo});
    std::vector<trt::Val *> values;
    g_peek = false;
    values = trt::Add_Keys(root, {3, 1, 2});
    g_peek = true;
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    g_nested_ints = 1;
    EXPECT_EQ(TR_Index_Traverse_I(root, 0, TRD_CMD_VALUE_FREE, 5), TRD_STATUS_OK);
    ASSERT_EQ(g_seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_seen[i].Node, nodes[i]);
        EXPECT_EQ(g_seen[i].Item1, values[i]); // the value, not the next node
        EXPECT_EQ(g_seen[i].A, 5);
    }
    EXPECT_EQ(trt::Current().Frees, 3);
    EXPECT_EQ(g_freed, std::vector<void *>(nodes.begin(), nodes.end()));
    const TR_Index &d = root->Index_Tab[0];
    EXPECT_EQ(d.Head, nullptr);
    EXPECT_EQ(d.Tail, nullptr);
    EXPECT_EQ(d.Node_Number, 0);
}

TEST_F(Traverse, ValueFreeWalkEmptiesATreeInAscendingOrder)
{
    Open({Balanced});
    Add({2, 3, 1});
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    EXPECT_EQ(TR_Index_Traverse_I(root, 0, TRD_CMD_VALUE_FREE), TRD_STATUS_OK);
    ASSERT_EQ(g_seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_seen[i].Node, nodes[i]);
    EXPECT_EQ(g_freed, std::vector<void *>(nodes.begin(), nodes.end()));
    EXPECT_EQ(root->Index_Tab[0].Head, nullptr);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 0);
    EXPECT_EQ(trt::Current().Frees, 3);
}

TEST_F(Traverse, RefusedRemoveStopsWithTheNodeStillLinked)
{
    Open({Fifo});
    g_peek = false;
    std::vector<trt::Val *> values = trt::Add_Keys(root, {1, 2, 3});
    g_peek = true;
    std::vector<TR_Node *> nodes = trt::Nodes(root, 0);
    g_answer = [&](const Seen &s) { return s.Node == nodes[1] ? 0 : 0x7fffffff; };
    EXPECT_EQ(TR_Index_Traverse_I(root, 0, TRD_CMD_VALUE_REMOVE), 0);
    EXPECT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_freed, std::vector<void *>{nodes[0]});
    EXPECT_EQ(trt::Keys(root, 0), (std::vector<int>{2, 3}));
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 2);
    EXPECT_EQ(trt::Verify(root, 0), "");
    trt::Free_Val(values[0]); // REMOVE released the node only
}

TEST_F(Traverse, ResultRules)
{
    Open({Fifo});
    Add({1, 2, 3});
    g_answer = [](const Seen &) { return 2; };
    EXPECT_EQ(TR_Index_Traverse_I(root, 0, TRD_CMD_USER_TRAVERSE), 2); // the last positive answer
    EXPECT_EQ(Index_Traverse_V(false, root, 0, TRD_CMD_USER_TRAVERSE), TRD_STATUS_OK);
    EXPECT_EQ(TR_Index_Traverse_C(root, 0, TRD_CMD_USER_TRAVERSE), TRD_STATUS_OK); // runs _VI
    EXPECT_EQ(Index_Traverse_V(true, root, 0, TRD_CMD_USER_TRAVERSE), TRD_STATUS_OK);
    EXPECT_EQ(TR_DataStruct_Traverse_I(root, TRD_CMD_USER_TRAVERSE), TRD_STATUS_OK);
    EXPECT_EQ(g_seen.size(), 15u);

    // The answers change along the walk: the last one counts, a non-positive one stops it.
    int n = 0;
    g_answer = [&n](const Seen &) { return ++n == 3 ? 5 : 4; };
    EXPECT_EQ(TR_Index_Traverse_I(root, 0, TRD_CMD_USER_TRAVERSE), 5);
    n = 0;
    g_seen.clear();
    g_answer = [&n](const Seen &) { return ++n == 2 ? -7 : 4; };
    EXPECT_EQ(TR_Index_Traverse_I(root, 0, TRD_CMD_USER_TRAVERSE), -7);
    EXPECT_EQ(g_seen.size(), 2u);
    g_seen.clear();
    n = 0;
    EXPECT_EQ(Index_Traverse_V(false, root, 0, TRD_CMD_USER_TRAVERSE), -7);
    n = 0;
    EXPECT_EQ(TR_DataStruct_Traverse_I(root, TRD_CMD_USER_TRAVERSE), -7);
}

// The destructive walk's running status is the desallocator's last answer.
int Seven_Free(void *Block, void *)
{
    std::free(Block);
    return 7;
}

TEST_F(Traverse, DestructiveResultIsTheDesallocatorsAnswer)
{
    const int types[] = {Fifo};
    ASSERT_EQ(TR_DataStruct_Open_I(&root, 1, types, "Nested_Manager", Nested_Manager, nullptr,
                                   nullptr, "Seven_Free", Seven_Free, 0, nullptr),
              TRD_STATUS_OK);
    Add({1, 2});
    EXPECT_EQ(TR_Index_Traverse_I(root, 0, TRD_CMD_VALUE_FREE), 7);
    EXPECT_EQ(root->Index_Tab[0].Head, nullptr);
    EXPECT_EQ(TR_DataStruct_Close_I(root), 7);
    root = nullptr;
}

// The next node is taken before the manager's turn, so the manager may unlink and free the
// node it is handed.
TEST_F(Traverse, ManagerMayReleaseTheCurrentNode)
{
    Open({Fifo, Unbalanced});
    Add({5, 3, 8, 1, 4});
    g_answer = [this](const Seen &s) {
        EXPECT_EQ(TR_Index_Node_Remove_I(s.Node), TRD_STATUS_OK);
        EXPECT_EQ(TR_Node_Free(root, s.Node), TRD_STATUS_OK);
        return TRD_STATUS_OK;
    };
    EXPECT_EQ(TR_Index_Traverse_I(root, 1, TRD_CMD_USER_TRAVERSE), TRD_STATUS_OK);
    EXPECT_EQ(g_seen.size(), 5u);
    EXPECT_EQ(root->Index_Tab[1].Head, nullptr);
    EXPECT_EQ(root->Index_Tab[1].Node_Number, 0);
}

TEST_F(Traverse, StructureTraversalAsksTheManagerForIndexAndCommand)
{
    Open({Fifo, Sorted});
    Add({2, 1});
    g_nested_ints = 1;
    // Proposal echoed: index -1 means the primary.
    EXPECT_EQ(TR_DataStruct_Traverse_I(root, TRD_CMD_USER_TRAVERSE, 11), TRD_STATUS_OK);
    EXPECT_EQ(g_index_get_index_in, -1);
    EXPECT_EQ(g_index_get_proposed, TRD_CMD_USER_TRAVERSE);
    EXPECT_EQ(g_index_get_last, nullptr);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].Index, 0);
    EXPECT_EQ(static_cast<trt::Val *>(g_seen[0].Node->Value)->Key, 2); // FIFO order
    EXPECT_EQ(g_seen[0].A, 11);

    // The manager picks index 1 and another command.
    g_seen.clear();
    trt::Current().Index_Get_Index = 1;
    trt::Current().Index_Get_Command = 12;
    EXPECT_EQ(DataStruct_Traverse_V(false, root, TRD_CMD_USER_TRAVERSE, 11), TRD_STATUS_OK);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].Index, 1);
    EXPECT_EQ(g_seen[0].Command, 12);
    EXPECT_EQ(static_cast<trt::Val *>(g_seen[0].Node->Value)->Key, 1); // SORTED order
    EXPECT_EQ(g_seen[1].A, 11);

    // A refused request is returned before any walk.
    g_seen.clear();
    trt::Current().Answer = [](const trt::Call &c) {
        return c.Command == TRD_CMD_INDEX_GET ? 0 : 0x7fffffff;
    };
    EXPECT_EQ(TR_DataStruct_Traverse_I(root, TRD_CMD_USER_TRAVERSE, 11), 0);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(Traverse, StructureTraversalWithFreeWrittenBackEmptiesTheIndex)
{
    Open({Fifo});
    Add({1, 2, 3});
    trt::Current().Index_Get_Command = TRD_CMD_VALUE_FREE;
    EXPECT_EQ(TR_DataStruct_Traverse_C(root, TRD_CMD_USER_TRAVERSE), TRD_STATUS_OK);
    EXPECT_EQ(trt::Current().Frees, 3);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 0);
    EXPECT_EQ(g_freed.size(), 3u);
}

TEST_F(Traverse, IndexOutsideTheStructureIsRefused)
{
    Open({Fifo, Fifo});
    Add({1});
    for (short bad : {short(2), short(-2), short(300)}) {
        SCOPED_TRACE(bad);
        trt::Current().Index_Get_Index = bad;
        std::memset(TR_Error_Msg, 0, sizeof TR_Error_Msg);
        EXPECT_EQ(TR_DataStruct_Traverse_I(root, TRD_CMD_USER_TRAVERSE), TRD_STATUS_ERR_API);
        EXPECT_NE(std::strstr(TR_Error_Msg, "Error TR_DataStruct_Traverse"), nullptr);
        EXPECT_TRUE(g_seen.empty());
    }

    // A structure without indexes has no primary either.
    TR_Root *none = nullptr;
    ASSERT_EQ(TR_DataStruct_Open_I(&none, 0, nullptr, "Nested_Manager", Nested_Manager, nullptr,
                                   nullptr, nullptr, nullptr, 0, nullptr),
              TRD_STATUS_OK);
    trt::Current().Index_Get_Index = -32768;
    EXPECT_EQ(TR_DataStruct_Traverse_I(none, TRD_CMD_USER_TRAVERSE), TRD_STATUS_ERR_API);
    EXPECT_EQ(TR_DataStruct_Close_I(none), TRD_STATUS_OK);
}

// A million-node chain (an UNBALANCED tree fed sorted keys) walks in constant stack, either way
// down.
TEST_F(Traverse, MillionNodeChains)
{
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        g_peek = false;
        trt::Recorder_Scope inner;
        trt::Current().Record = false;
        long calls = 0;
        int previous = 0;
        bool ordered = true;
        trt::Current().Answer = [&](const trt::Call &c) {
            if (c.Command == TRD_CMD_USER_TRAVERSE) {
                ++calls;
                int key = static_cast<trt::Val *>(c.Node->Value)->Key;
                ordered = ordered && key == previous + 1;
                previous = key;
            }
            return 0x7fffffff;
        };
        TR_Root *big = trt::Open({Unbalanced});
        const int n = 1000000;
        trt::Chain(big, 0, n, ascending);
        EXPECT_EQ(big->Index_Tab[0].Max_Depth, n);
        EXPECT_EQ(TR_Index_Traverse_I(big, 0, TRD_CMD_USER_TRAVERSE), TRD_STATUS_OK);
        EXPECT_EQ(calls, n);
        EXPECT_TRUE(ordered);
        EXPECT_EQ(TR_Index_Traverse_I(big, 0, TRD_CMD_VALUE_FREE), TRD_STATUS_OK);
        EXPECT_EQ(big->Index_Tab[0].Node_Number, 0);
        EXPECT_EQ(TR_DataStruct_Close_I(big), TRD_STATUS_OK);
    }
}

} // namespace
