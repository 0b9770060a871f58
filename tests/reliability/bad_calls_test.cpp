// SPDX-License-Identifier: MIT
// bad_calls_test.cpp - the table of bad calls: every checked entry with each pointer it tests
// null in turn (every two of them null at once, where it tests more than two, and all of them
// null at once, where it tests more than one), the two index status tests of index open and
// close, each index number outside the structure (-1, Index_Nb, 33, 32767) for the entries that
// take one, and the unlinked nodes (blank, or naming an index its root lacks) handed to the
// node-level entries (a stray node with each index number outside the structure in turn).
//
// A refused call must report its own words and nothing else: TRD_STATUS_ERR_API, the message in
// TR_Error_Msg and once on the library error stream followed by one line break, nothing on the
// standard output, no manager call, no allocator or desallocator call, and the structure exactly
// as it was, root block and every node byte for byte. The addresses to fill stay as they were,
// except for the allocator executor, which clears its pointer before it tests anything; the two
// checks add one to the caller's count of errors detected when the root is missing, and only
// then. When several tested pointers are null, only the first test among them speaks.
//
// The table is complete: every checked entry the library exports is either in it or among the
// three that test nothing (the library lifecycle), which a test asserts against the list of
// exported symbols. A last test covers the structure-level walks and searches, whose index the
// manager chooses: a choice outside the structure is refused before any descriptor is read.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

enum Pointer : unsigned {
    Root = 1,               // the structure root
    Value = 2,              // the value (to add, remove, free or find)
    Node = 4,               // the node
    Stream = 8,             // the output stream
    Targets = 16,           // the table of conversion targets
    Callback = 32,          // the allocator or desallocator given to an executor
    Manager = 64,           // the root's Manager_Ptr
    Status = 128,           // not a pointer: the index's status is the wrong one
    Index = 256,            // not a pointer: the index number is outside the structure
    Out = 512,              // the address to fill (node, value, root or block)
    Detected_Count = 1024,  // the check's count of errors detected
    Corrected_Count = 2048, // the check's count of errors corrected
    Blank = 4096,           // not null: the node handed over is blank (Root NULL)
    Stray = 8192, // not null: the node's Root is set but its Index is not one of that root's
                  // (each index number outside the structure in turn, as for Index)
};

// The index numbers outside a structure of Index_Nb indexes that every index test tries.
std::vector<short> Bad_Indexes(short Index_Nb, int Lowest)
{
    return {static_cast<short>(Lowest - 1), Index_Nb, 33, 32767};
}

// The arguments of one call: valid ones, with the tested ones replaced by NULL.
struct Args {
    TR_Root *Root;
    void *Value;
    TR_Node *Node;
    std::FILE *Stream;
    const int *Targets;
    TR_Node *Linked; // the node of the node-level entries: linked unless made null, blank or stray
    bool Wrong_Status;
    unsigned Nulled;
    short Bad_Index;
    trt::Counting_Allocator *Alloc;
    // Addresses to fill, preset to something recognisable.
    TR_Node *Out_Node;
    void *Out_Value;
    TR_Root *Out_Root;
    void *Out_Block;
    int Detected = 40;
    int Corrected = 50;

    // The index number to pass: Good, or the bad one when the index test is the one tried.
    short I(short Good) const { return Nulled & Index ? Bad_Index : Good; }
    // The addresses to fill, NULL when that test is tried.
    TR_Node **Out_N() { return Nulled & Out ? nullptr : &Out_Node; }
    void **Out_V() { return Nulled & Out ? nullptr : &Out_Value; }
    TR_Root **Out_R() { return Nulled & Out ? nullptr : &Out_Root; }
    void **Out_B() { return Nulled & Out ? nullptr : &Out_Block; }
    int *Det() { return Nulled & Detected_Count ? nullptr : &Detected; }
    int *Cor() { return Nulled & Corrected_Count ? nullptr : &Corrected; }
};

// What a refused call does to the address it was given to fill: nothing, or it sets it to NULL
// (the allocator executor's block, the structure open's root).
enum Out_Rule { Untouched, Cleared_Block, Cleared_Root };

struct Entry {
    const char *Name;
    // In the order the entry makes them. For the Index test the text is the message's prefix.
    std::vector<std::pair<Pointer, const char *>> Tests;
    std::function<int(Args &)> Call;
    Out_Rule Out = Untouched;
    bool Counts_Missing_Root = false; // the two checks
    int Lowest_Index = 0;             // -1 for the manager executor: -1 means no index
};

// The words of every message are the library's documented texts, misnamed functions included.
const std::vector<Entry> &Entries()
{
    static const std::vector<Entry> entries = {
        {"TR_DataStruct_Open_C",
         {{Out, "Error TR_DataStruct_Open : the root address to fill is null"},
          {Targets, "Error TR_DataStruct_Open : the index type table is null"}},
         [](Args &a) {
             return TR_DataStruct_Open_C(a.Out_R(), 2, a.Targets, "Test_Manager", trt::Test_Manager,
                                         "Counting_Alloc", trt::Counting_Alloc, "Counting_Free",
                                         trt::Counting_Free, 0, a.Alloc);
         },
         Cleared_Root},
        {"TR_DataStruct_Close_C",
         {{Root, "Error TR_DataStruct_Close : structure root is null"}},
         [](Args &a) { return TR_DataStruct_Close_C(a.Root); }},
        {"TR_DataStruct_Flush_C",
         {{Root, "Error TR_DataStruct_Flush : structure root is null"}},
         [](Args &a) { return TR_DataStruct_Flush_C(a.Root); }},
        {"TR_DataStruct_Check_C",
         {{Root, "Error TR_DataStruct_Check : structure root is null"},
          {Stream, "Error TR_DataStruct_Check : the stream descriptor is null"},
          {Detected_Count, "Error TR_DataStruct_Check : the detected errors counter is null"},
          {Corrected_Count, "Error TR_DataStruct_Check : the corrected errors counter is null"}},
         [](Args &a) { return TR_DataStruct_Check_C(a.Root, a.Det(), a.Cor(), a.Stream); },
         Untouched,
         true},
        {"TR_DataStruct_Convert_C",
         {{Root, "Error TR_DataStruct_Convert : structure root is null"},
          {Targets, "Error TR_DataStruct_Convert : target type ptr is null"}},
         [](Args &a) { return TR_DataStruct_Convert_C(a.Root, a.Targets); }},
        {"TR_DataStruct_Reorg_C",
         {{Root, "Error TR_DataStruct_Reorg : structure root is null"}},
         [](Args &a) { return TR_DataStruct_Reorg_C(a.Root); }},
        {"TR_DataStruct_Traverse_C",
         {{Root, "Error TR_DataStruct_Traverse_C : structure root is null"}},
         [](Args &a) { return TR_DataStruct_Traverse_C(a.Root, TRD_CMD_VALUE_FREE, 0); }},
        {"TR_DataStruct_Traverse_VC",
         {{Root, "Error TR_DataStruct_Traverse_VC : structure root is null"}},
         [](Args &a) { return trt::DataStruct_Traverse_V(true, a.Root, TRD_CMD_VALUE_FREE, 0); }},
        {"TR_DataStruct_Info_Print_C",
         {{Root, "Error TR_DataStruct_Info_Print : structure root is null"},
          {Stream, "Error TR_DataStruct_Info_Print : the stream descriptor is null"}},
         [](Args &a) { return TR_DataStruct_Info_Print_C(a.Stream, a.Root, 3, 0, 0); }},
        {"TR_DataStruct_Value_Add_C",
         {{Root, "Error TR_DataStruct_Value_Add : structure root is null"},
          {Value, "Error TR_DatatStruct_Value_Add : the value to add is null"}},
         [](Args &a) { return TR_DataStruct_Value_Add_C(a.Root, a.Value); }},
        {"TR_DataStruct_Value_Remove_C",
         {{Root, "Error TR_DataStruct_Value_Remove : structure root is null"},
          {Value, "Error TR_DataStruct_Value_Remove : the value is null"}},
         [](Args &a) { return TR_DataStruct_Value_Remove_C(a.Root, a.Value); }},
        {"TR_DataStruct_Value_Print_C",
         {{Root, "Error TR_DataStruct_Value_Print : structure root is null"},
          {Stream, "Error TR_DataStruct_Value_Print : the stream descriptor is null"}},
         [](Args &a) { return TR_DataStruct_Value_Print_C(a.Stream, a.Root, 0, 0, 0); }},
        {"TR_DataStruct_Value_Find_C",
         {{Root, "Error TR_DataStruct_Value_Find_C: structure root is null"},
          {Value, "Error TR_DataStruct_Value_Find_C: the ref value to find is null"},
          {Out, "Error TR_DataStruct_Value_Find_C: the value address to fill is null"}},
         [](Args &a) { return TR_DataStruct_Value_Find_C(a.Out_V(), a.Root, a.Value, 0); }},
        {"TR_DataStruct_Value_Find_VC",
         {{Root, "Error TR_DataStruct_Value_Find_VC: structure root is null"},
          {Value, "Error TR_DataStruct_Value_Find_VC: the ref value to find is null"},
          {Out, "Error TR_DataStruct_Value_Find_VC: the value address to fill is null"}},
         [](Args &a) { return trt::DataStruct_Value_Find_V(true, a.Out_V(), a.Root, a.Value, 0); }},
        {"TR_Index_Open_C",
         {{Root, "Error TR_Index_Open_C: structure root is null"},
          {Index, "Error TR_Index_Open_C:"},
          {Status, "Error TR_Index_Open_C: index is not closed"}},
         [](Args &a) { return TR_Index_Open_C(a.Root, a.I(a.Wrong_Status ? 0 : 3), trt::Fifo); }},
        {"TR_Index_Close_C",
         {{Root, "Error TR_Index_Close_C: structure root is null"},
          {Index, "Error TR_Index_Close_C:"},
          {Status, "Error TR_Index_Close_C: index is not opened"}},
         [](Args &a) { return TR_Index_Close_C(a.Root, a.I(a.Wrong_Status ? 3 : 1)); }},
        {"TR_Index_Flush_C",
         {{Root, "Error TR_Index_Close : structure root is null"},
          {Index, "Error TR_Index_Flush :"}},
         [](Args &a) { return TR_Index_Flush_C(a.Root, a.I(1)); }},
        {"TR_Index_Check_C",
         {{Root, "Error TR_Index_Check : structure root is null"},
          {Stream, "Error TR_Index_Check : the stream descriptor is null"},
          {Index, "Error TR_Index_Check :"},
          {Detected_Count, "Error TR_Index_Check : the detected errors counter is null"},
          {Corrected_Count, "Error TR_Index_Check : the corrected errors counter is null"}},
         [](Args &a) { return TR_Index_Check_C(a.Root, a.I(0), a.Det(), a.Cor(), a.Stream); },
         Untouched,
         true},
        {"TR_Index_Convert_C",
         {{Root, "Error TR_Index_Convert : structure root is null"},
          {Index, "Error TR_Index_Convert :"}},
         [](Args &a) { return TR_Index_Convert_C(a.Root, a.I(0), trt::Balanced); }},
        {"TR_Index_Reorg_C",
         {{Root, "Error TR_DataStruct_Reorg : structure root is null"},
          {Index, "Error TR_Index_Reorg :"}},
         [](Args &a) { return TR_Index_Reorg_C(a.Root, a.I(0)); }},
        {"TR_Index_Traverse_C",
         {{Root, "Error TR_DataStruct_Traverse_C : structure root is null"},
          {Index, "Error TR_Index_Traverse_C :"}},
         [](Args &a) { return TR_Index_Traverse_C(a.Root, a.I(0), TRD_CMD_VALUE_FREE, 0); }},
        {"TR_Index_Traverse_VC",
         {{Root, "Error TR_DataStruct_Traverse_VC : structure root is null"},
          {Index, "Error TR_Index_Traverse_VC :"}},
         [](Args &a) {
             return trt::Index_Traverse_V(true, a.Root, a.I(0), TRD_CMD_VALUE_FREE, 0);
         }},
        {"TR_Index_Info_Print_C",
         {{Root, "Error TR_Index_Info_Print : structure root is null"},
          {Stream, "Error TR_Index_Info_Print : the stream descriptor is null"},
          {Index, "Error TR_Index_Info_Print :"}},
         [](Args &a) { return TR_Index_Info_Print_C(a.Stream, a.Root, a.I(0), 3, 0, 0); }},
        {"TR_Index_Value_Add_C",
         {{Root, "Error TR_Index_Value_Add : structure root is null"},
          {Value, "Error TR_Index_Value_Add : the value to add is null"},
          {Index, "Error TR_Index_Value_Add :"}},
         [](Args &a) { return TR_Index_Value_Add_C(a.Root, a.I(0), a.Value); }},
        {"TR_Index_Value_Remove_C",
         {{Root, "Error TR_Index_Value_Remove : structure root is null"},
          {Value, "Error TR_Index_Value_Remove : the value is null"},
          {Index, "Error TR_Index_Value_Remove :"}},
         [](Args &a) { return TR_Index_Value_Remove_C(a.Root, a.I(0), a.Value); }},
        {"TR_Index_Value_Print_C",
         {{Root, "Error TR_Index_Value_Print : structure root is null"},
          {Stream, "Error TR_Index_Value_Print : the stream descriptor is null"},
          {Index, "Error TR_Index_Value_Print :"}},
         [](Args &a) { return TR_Index_Value_Print_C(a.Stream, a.Root, a.I(0), 0, 0, 0, 0); }},
        {"TR_Index_Node_Add_C",
         {{Root, "Error TR_Index_Node_Add : structure root is null"},
          {Node, "Error TR_Index_Node_Add : the node to add is null"},
          {Index, "Error TR_Index_Node_Add :"}},
         [](Args &a) { return TR_Index_Node_Add_C(a.Root, a.I(0), a.Node); }},
        {"TR_Index_Node_Remove_C",
         {{Node, "Error TR_Index_Node_Remove : the node to remove is null"},
          {Blank, "Error TR_Index_Node_Remove : the node to remove is not linked"},
          {Stray, "Error TR_Index_Node_Remove : the node to remove is not linked"}},
         [](Args &a) { return TR_Index_Node_Remove_C(a.Linked); }},
        {"TR_Index_Node_First_Get_C",
         {{Root, "Error TR_Index_Node_First_Get : structure root is null"},
          {Index, "Error TR_Index_Node_First_Get :"},
          {Out, "Error TR_Index_Node_First_Get : the node address to fill is null"}},
         [](Args &a) { return TR_Index_Node_First_Get_C(a.Out_N(), a.Root, a.I(0)); }},
        {"TR_Index_Node_Last_Get_C",
         {{Root, "Error TR_Index_Node_Last_Get : structure root is null"},
          {Index, "Error TR_Index_Node_Last_Get :"},
          {Out, "Error TR_Index_Node_Last_Get : the node address to fill is null"}},
         [](Args &a) { return TR_Index_Node_Last_Get_C(a.Out_N(), a.Root, a.I(0)); }},
        {"TR_Index_Node_Next_Get_C",
         {{Node, "Error TR_Index_Node_Next_Get : node is null"},
          {Blank, "Error TR_Index_Node_Next_Get : node is not linked"},
          {Stray, "Error TR_Index_Node_Next_Get : node is not linked"},
          {Out, "Error TR_Index_Node_Next_Get : the node address to fill is null"}},
         [](Args &a) { return TR_Index_Node_Next_Get_C(a.Out_N(), a.Linked); }},
        {"TR_Index_Node_Previous_Get_C",
         {{Node, "Error TR_Index_Node_Previous_Get : node is null"},
          {Blank, "Error TR_Index_Node_Previous_Get : node is not linked"},
          {Stray, "Error TR_Index_Node_Previous_Get : node is not linked"},
          {Out, "Error TR_Index_Node_Previous_Get : the node address to fill is null"}},
         [](Args &a) { return TR_Index_Node_Previous_Get_C(a.Out_N(), a.Linked); }},
        {"TR_Index_Node_Find_C",
         {{Root, "Error TR_Index_Node_Find_C: structure root is null"},
          {Value, "Error TR_Index_Node_Find_C: the value to find is null"},
          {Index, "Error TR_Index_Node_Find_C:"},
          {Out, "Error TR_Index_Node_Find_C: the node address to fill is null"}},
         [](Args &a) { return TR_Index_Node_Find_C(a.Out_N(), a.Root, a.I(1), a.Value, 0); }},
        {"TR_Index_Node_Find_VC",
         {{Root, "Error TR_Index_Node_Find_VC: structure root is null"},
          {Value, "Error TR_Index_Node_Find_VC: the value to find is null"},
          {Index, "Error TR_Index_Node_Find_VC:"},
          {Out, "Error TR_Index_Node_Find_VC: the node address to fill is null"}},
         [](Args &a) {
             return trt::Index_Node_Find_V(true, a.Out_N(), a.Root, a.I(1), a.Value, 0);
         }},
        {"TR_Value_Alloc_C",
         {{Root, "Error TR_Value_Alloc : structure root is null"},
          {Out, "Error TR_Value_Alloc : the value address to fill is null"}},
         [](Args &a) { return TR_Value_Alloc_C(a.Root, a.Out_V(), 7); }},
        {"TR_Value_Free_C",
         {{Root, "Error TR_Value_Free_C : structure root is null"},
          {Value, "Error TR_Value_Free_C : the value to free is null"}},
         [](Args &a) { return TR_Value_Free_C(a.Root, a.Value); }},
        {"TR_Manager_Exec_C",
         {{Root, "Error TR_Manager_Exec_C : structure root is null"},
          {Manager, "Error TR_Manager_Exec_C : undefined function name"},
          {Index, "Error TR_Manager_Exec_C :"}},
         [](Args &a) {
             return TR_Manager_Exec_C(a.Root, a.I(-1), nullptr, TRD_CMD_USER_TRAVERSE, nullptr);
         },
         Untouched,
         false,
         -1},
        {"TR_Manager_Exec_VC",
         {{Root, "Error TR_Manager_Exec_VC : structure root is null"},
          {Manager, "Error TR_Manager_Exec_VC : undefined function name"},
          {Index, "Error TR_Manager_Exec_VC :"}},
         [](Args &a) {
             return trt::Manager_Exec_V(true, a.Root, a.I(-1), nullptr, TRD_CMD_USER_TRAVERSE,
                                        nullptr);
         },
         Untouched,
         false,
         -1},
        {"TR_Allocator_Exec_C",
         {{Callback, "Error TR_Allocator_Exec : undefined function name"},
          {Out, "Error TR_Allocator_Exec : the block address to fill is null"}},
         [](Args &a) {
             return TR_Allocator_Exec_C(a.Nulled & Callback ? nullptr : trt::Counting_Alloc,
                                        a.Out_B(), 16, a.Alloc);
         },
         Cleared_Block},
        {"TR_Desallocator_Exec_C",
         {{Callback, "Error TR_Desallocator_Exec : undefined function name"}},
         [](Args &a) { return TR_Desallocator_Exec_C(nullptr, a.Value, a.Alloc); }},
        {"TR_Node_Root_Get_C",
         {{Node, "Error TR_Node_Root_Get : node is null"},
          {Out, "Error TR_Node_Root_Get : the root address to fill is null"}},
         [](Args &a) { return TR_Node_Root_Get_C(a.Out_R(), a.Linked); }},
    };
    return entries;
}

// Checked entries that test nothing: they have no bad call.
const char *const Untested[] = {"TR_Library_Open_C", "TR_Library_Close_C",
                                "TR_Library_Stderr_Set_C"};

// The number of indexes of the table's structure.
constexpr short Fixture_Index_Nb = 4;

struct Bad_Call {
    const Entry *E;
    unsigned Nulled; // the Pointer bits made null (or wrong)
    short Bad_Index; // the index number passed when Nulled has Index
    std::string Message;
    std::string Name;
};

// The case-name word of each test: what is missing or wrong.
const char *Test_Word(Pointer P)
{
    switch (P) {
    case Root:
        return "null_root";
    case Value:
        return "null_value";
    case Node:
        return "null_node";
    case Stream:
        return "null_stream";
    case Targets:
        return "null_targets";
    case Callback:
        return "null_callback";
    case Manager:
        return "null_manager";
    case Status:
        return "wrong_status";
    case Index:
        return "index";
    case Out:
        return "null_out";
    case Detected_Count:
        return "null_detected_count";
    case Corrected_Count:
        return "null_corrected_count";
    case Blank:
        return "blank_node";
    case Stray:
        return "stray_node";
    }
    return "unknown";
}

// The message of test Test of entry E when the index number Bad is the one tried.
std::string Index_Message(const Entry &E, const char *Prefix, short Bad)
{
    return std::string(Prefix) + " the index number (" + std::to_string(Bad) + ") is out of " +
           std::to_string(E.Lowest_Index) + " to " + std::to_string(Fixture_Index_Nb - 1);
}

// Whether two tests are two states of one argument (the node missing, blank or stray), which no
// call can have at once.
bool Same_Argument(Pointer A, Pointer B)
{
    const unsigned node_states = Node | Blank | Stray;
    return (A & node_states) != 0 && (B & node_states) != 0;
}

// Each test alone (every bad index for the index test); where an entry makes more than two,
// every two of them at once, of which the earlier speaks; and all of them at once, of which the
// first speaks. The index tried with others is 32767.
std::vector<Bad_Call> Bad_Calls()
{
    std::vector<Bad_Call> calls;
    for (const Entry &e : Entries()) {
        unsigned all = 0;
        for (const auto &[pointer, message] : e.Tests) {
            all |= pointer;
            if (pointer != Index && pointer != Stray) {
                calls.push_back(
                    {&e, pointer, 0, message, std::string(e.Name) + "_" + Test_Word(pointer)});
                continue;
            }
            for (short bad : Bad_Indexes(Fixture_Index_Nb, e.Lowest_Index)) {
                std::string name = std::string(e.Name) + (pointer == Stray ? "_stray_node" : "") +
                                   "_index_" +
                                   (bad < 0 ? "minus" + std::to_string(-bad) : std::to_string(bad));
                calls.push_back({&e, pointer, bad,
                                 pointer == Index ? Index_Message(e, message, bad) : message,
                                 name});
            }
        }
        if (e.Tests.size() > 2)
            for (size_t i = 0; i < e.Tests.size(); ++i)
                for (size_t j = i + 1; j < e.Tests.size(); ++j) {
                    const auto &[first, message] = e.Tests[i];
                    Pointer second = e.Tests[j].first;
                    if (Same_Argument(first, second)) continue;
                    calls.push_back({&e, first | second, 32767,
                                     first == Index ? Index_Message(e, message, 32767) : message,
                                     std::string(e.Name) + "_" + Test_Word(first) + "_and_" +
                                         Test_Word(second)});
                }
        if (e.Tests.size() > 1)
            calls.push_back(
                {&e, all, 32767, e.Tests.front().second, std::string(e.Name) + "_all_at_once"});
    }
    return calls;
}

// The structure as bytes: the root block and every node reachable from an opened index, plus
// the blank node the calls may be handed.
struct Snapshot {
    std::vector<unsigned char> Root_Block;
    std::vector<std::vector<unsigned char>> Nodes;
    bool operator==(const Snapshot &) const = default;
};

// A structure of four indexes (FIFO, SORTED, BALANCED, closed) holding four values, a blank node,
// a stray node (Root set, its Index outside the structure: 33 unless a call tries another) and a
// value linked nowhere.
class Structure_Fixture : public trt::Structure_Test {
  protected:
    TR_Node *blank = nullptr;
    TR_Node stray{};
    TR_Node *linked = nullptr; // the first node of the tree
    trt::Val *outside = nullptr;
    std::vector<TR_Node *> nodes;
    const int targets[4] = {trt::Balanced, trt::Fifo, trt::Fifo, trt::Fifo};

    void SetUp() override
    {
        root = trt::Open({trt::Fifo, trt::Sorted, trt::Balanced, TRD_INDEX_CLOSED}, &alloc);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->Index_Nb, Fixture_Index_Nb);
        trt::Add_Keys(root, {3, 1, 2, 5});
        ASSERT_EQ(TR_Node_Alloc(root, &blank), TRD_STATUS_OK);
        stray.Root = root;
        stray.Index = 33;
        outside = trt::New_Val(9);
        for (short i = 0; i < root->Index_Nb; ++i) {
            TR_Node *node = nullptr;
            TR_Index_Node_First_Get_I(&node, root, i);
            for (; node != nullptr; TR_Index_Node_Next_Get_I(&node, node))
                nodes.push_back(node);
        }
        TR_Index_Node_First_Get_I(&linked, root, 2);
        ASSERT_NE(linked, nullptr);
        nodes.push_back(blank);
        nodes.push_back(&stray);
    }

    void TearDown() override
    {
        EXPECT_EQ(TR_Node_Free(root, blank), TRD_STATUS_OK);
        Structure_Test::TearDown();
        trt::Free_Val(outside);
    }

    Snapshot Take() const
    {
        Snapshot s;
        const unsigned char *block = reinterpret_cast<const unsigned char *>(root);
        s.Root_Block.assign(block, block + sizeof(TR_Root) + root->Index_Nb * sizeof(TR_Index));
        for (const TR_Node *n : nodes) {
            const unsigned char *bytes = reinterpret_cast<const unsigned char *>(n);
            s.Nodes.emplace_back(bytes, bytes + sizeof(TR_Node));
        }
        return s;
    }
};

class Bad_Calls_Table : public Structure_Fixture, public ::testing::WithParamInterface<Bad_Call> {};

TEST_P(Bad_Calls_Table, RefusedWithItsOwnWordsAndNothingElse)
{
    const Bad_Call &c = GetParam();
    const Entry &e = *c.E;

    int sentinel = 0;
    Args a{};
    a.Root = c.Nulled & Root ? nullptr : root;
    a.Value = c.Nulled & Value ? nullptr : outside;
    a.Node = c.Nulled & Node ? nullptr : blank;
    if (c.Nulled & Stray) stray.Index = c.Bad_Index;
    a.Linked = c.Nulled & Node    ? nullptr
               : c.Nulled & Blank ? blank
               : c.Nulled & Stray ? &stray
                                  : linked;
    a.Stream = nullptr;
    a.Targets = c.Nulled & Targets ? nullptr : targets;
    a.Wrong_Status = (c.Nulled & Status) != 0;
    a.Nulled = c.Nulled;
    a.Bad_Index = c.Bad_Index;
    a.Alloc = &alloc;
    a.Out_Node = reinterpret_cast<TR_Node *>(&sentinel);
    a.Out_Value = &sentinel;
    a.Out_Root = reinterpret_cast<TR_Root *>(&sentinel);
    a.Out_Block = &sentinel;

    trt::Mem_Stream print_stream; // what a print or a check would write on
    if (!(c.Nulled & Stream)) a.Stream = print_stream.File;
    TR_Manager_Func manager = root->Manager_Ptr;
    if (c.Nulled & Manager) root->Manager_Ptr = nullptr;

    trt::Mem_Stream error_stream;
    FILE *saved_stderr = TR_Stderr;
    TR_Stderr = error_stream.File;
    std::strcpy(TR_Error_Msg, "(untouched)");
    const Snapshot before = Take();
    const size_t calls = trt::Current().Calls.size();
    const long alloc_calls = alloc.Calls;
    const long alloc_frees = alloc.Frees;

    trt::Stdout_Capture out;
    out.Start();
    int status = e.Call(a);
    std::string printed = out.Stop();

    TR_Stderr = saved_stderr;
    EXPECT_EQ(status, TRD_STATUS_ERR_API);
    EXPECT_EQ(std::string(TR_Error_Msg), c.Message);
    EXPECT_EQ(error_stream.Text(), c.Message + "\n");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(print_stream.Text(), "");
    EXPECT_EQ(trt::Current().Calls.size(), calls) << trt::Current().Commands();
    EXPECT_EQ(alloc.Calls, alloc_calls);
    EXPECT_EQ(alloc.Frees, alloc_frees);
    EXPECT_TRUE(Take() == before) << "the structure changed";
    root->Manager_Ptr = manager;

    void *unchanged = &sentinel;
    EXPECT_EQ(static_cast<void *>(a.Out_Node), unchanged);
    EXPECT_EQ(a.Out_Value, unchanged);
    const bool given = !(c.Nulled & Out); // a cleared address is one the call was given
    EXPECT_EQ(static_cast<void *>(a.Out_Root),
              e.Out == Cleared_Root && given ? nullptr : unchanged);
    EXPECT_EQ(a.Out_Block, e.Out == Cleared_Block && given ? nullptr : unchanged);
    // A missing root counts as one error detected, where there is a count to add it to.
    bool counted = e.Counts_Missing_Root && (c.Nulled & Root) && !(c.Nulled & Detected_Count);
    EXPECT_EQ(a.Detected, 40 + (counted ? 1 : 0));
    EXPECT_EQ(a.Corrected, 50);
}

void PrintTo(const Bad_Call &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(Entries, Bad_Calls_Table, ::testing::ValuesIn(Bad_Calls()),
                         trt::Case_Name());

// The structure-level walks and the value search ask the manager for the index (TRD_CMD_INDEX_GET);
// a choice outside the structure is refused after that one call, before any descriptor is read,
// in the checked and unchecked forms alike. A walk takes -1 for index 0; the search does not.
class Manager_Choice : public Structure_Fixture {};

TEST_F(Manager_Choice, OutsideTheStructureIsRefusedByEveryWalkAndSearch)
{
    struct Case {
        const char *Name;
        std::function<int(TR_Root *, FILE *, void **)> Call;
        bool Search;
    } cases[] = {
        {"Traverse_I",
         [](TR_Root *r, FILE *, void **) {
             return TR_DataStruct_Traverse_I(r, TRD_CMD_VALUE_FREE);
         },
         false},
        {"Traverse_C",
         [](TR_Root *r, FILE *, void **) {
             return TR_DataStruct_Traverse_C(r, TRD_CMD_VALUE_FREE);
         },
         false},
        {"Traverse_VC",
         [](TR_Root *r, FILE *, void **) {
             return trt::DataStruct_Traverse_V(true, r, TRD_CMD_USER_TRAVERSE, 0);
         },
         false},
        {"Value_Print_I",
         [](TR_Root *r, FILE *s, void **) { return TR_DataStruct_Value_Print_I(s, r, 3, 0, 0); },
         false},
        {"Value_Print_C",
         [](TR_Root *r, FILE *s, void **) { return TR_DataStruct_Value_Print_C(s, r, 3, 0, 0); },
         false},
        {"Value_Find_I",
         [this](TR_Root *r, FILE *, void **v) { return TR_DataStruct_Value_Find_I(v, r, outside); },
         true},
        {"Value_Find_C",
         [this](TR_Root *r, FILE *, void **v) { return TR_DataStruct_Value_Find_C(v, r, outside); },
         true},
        {"Value_Find_VC",
         [this](TR_Root *r, FILE *, void **v) {
             return trt::DataStruct_Value_Find_V(true, v, r, outside, 0);
         },
         true},
    };
    for (const Case &c : cases) {
        // For a walk -1 names index 0, so its first bad number is -2.
        std::vector<short> bad = Bad_Indexes(Fixture_Index_Nb, c.Search ? 0 : -1);
        for (short index : bad) {
            SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(index));
            trt::Current().Index_Get_Index = index;
            trt::Mem_Stream print_stream;
            int sentinel = 0;
            void *out = &sentinel;
            const Snapshot before = Take();
            const size_t calls = trt::Current().Calls.size();
            trt::Stdout_Capture captured;
            captured.Start();
            int status = c.Call(root, print_stream.File, &out);
            std::string printed = captured.Stop();
            EXPECT_EQ(status, TRD_STATUS_ERR_API);
            std::string message = TR_Error_Msg;
            EXPECT_EQ(message.rfind(c.Search ? "Error TR_DataStruct_Value_Find : the manager chose "
                                               "index (" +
                                                   std::to_string(index) + ") out of 0 to 3"
                                             : "Error TR_DataStruct_Traverse : the manager chose "
                                               "index " +
                                                   std::to_string(index) + ",",
                                    0),
                      0u)
                << message;
            ASSERT_EQ(trt::Current().Calls.size(), calls + 1);
            EXPECT_EQ(trt::Current().Calls.back().Command, TRD_CMD_INDEX_GET);
            EXPECT_TRUE(Take() == before) << "the structure changed";
            EXPECT_EQ(out, &sentinel);
            EXPECT_EQ(printed, "");
            EXPECT_EQ(print_stream.Text(), "");
        }
    }
    trt::Current().Index_Get_Index = -32768;
}

TEST(Bad_Calls, TheTableCoversEveryCheckedEntry)
{
    std::ifstream exported(TRELM_EXPORTED_SYMBOLS);
    ASSERT_TRUE(exported.good()) << TRELM_EXPORTED_SYMBOLS;
    std::set<std::string> checked;
    for (std::string name; exported >> name;) {
        bool c = name.size() > 2 && name.compare(name.size() - 2, 2, "_C") == 0;
        bool vc = name.size() > 3 && name.compare(name.size() - 3, 3, "_VC") == 0;
        if (c || vc) checked.insert(name);
    }
    std::set<std::string> covered(std::begin(Untested), std::end(Untested));
    for (const Entry &e : Entries())
        EXPECT_TRUE(covered.insert(e.Name).second) << e.Name << " twice";
    EXPECT_EQ(covered, checked);
    std::printf(
        "[figures] bad calls: %zu, over the %zu checked entries that test an argument or a status "
        "(%zu checked entries in all)\n",
        Bad_Calls().size(), Entries().size(), checked.size());
}

} // namespace
