// bad_calls_test.cpp - the table of bad calls: every checked entry with each pointer it tests
// null in turn (and all of them null at once, where it tests more than one), and the two index
// status tests of index open and close.
//
// A refused call must report its own words and nothing else: TRD_STATUS_ERR_API, the message in
// TR_Error_Msg and once on the library error stream followed by one line break, nothing on the
// standard output, no manager call, no allocator or desallocator call, and the structure exactly
// as it was, root block and every node byte for byte. The addresses to fill stay as they were,
// except for the allocator executor, which clears its pointer before it tests anything; the two
// checks add one to the caller's count of errors detected when the root is missing, and only
// then. When all the tested pointers are null, only the first test speaks.
//
// The table is complete: every checked entry the library exports is either in it or among the
// four that test nothing (the library lifecycle and the structure open), which the last test
// asserts against the list of exported symbols.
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
    Root = 1,      // the structure root
    Value = 2,     // the value (to add, remove, free or find)
    Node = 4,      // the node
    Stream = 8,    // the output stream
    Targets = 16,  // the table of conversion targets
    Callback = 32, // the allocator or desallocator given to an executor
    Manager = 64,  // the root's Manager_Ptr
    Status = 128,  // not a pointer: the index's status is the wrong one
};

// The arguments of one call: valid ones, with the tested ones replaced by NULL.
struct Args {
    TR_Root *Root;
    void *Value;
    TR_Node *Node;
    std::FILE *Stream;
    const int *Targets;
    bool Wrong_Status;
    trt::Counting_Allocator *Alloc;
    // Addresses to fill, preset to something recognisable.
    TR_Node *Out_Node;
    void *Out_Value;
    TR_Root *Out_Root;
    void *Out_Block;
    int Detected = 40;
    int Corrected = 50;
};

enum Out_Rule { Untouched, Cleared };

struct Entry {
    const char *Name;
    std::vector<std::pair<Pointer, const char *>> Tests; // in the order the entry makes them
    std::function<int(Args &)> Call;
    Out_Rule Out = Untouched;
    bool Counts_Missing_Root = false; // the two checks
};

int Traverse_VC(TR_Root *Root, int Command, ...)
{
    va_list args;
    va_start(args, Command);
    int status = TR_DataStruct_Traverse_VC(Root, Command, args);
    va_end(args);
    return status;
}

int Index_Traverse_VC(TR_Root *Root, short Index, int Command, ...)
{
    va_list args;
    va_start(args, Command);
    int status = TR_Index_Traverse_VC(Root, Index, Command, args);
    va_end(args);
    return status;
}

int Value_Find_VC(void **Out, TR_Root *Root, void *Value, ...)
{
    va_list args;
    va_start(args, Value);
    int status = TR_DataStruct_Value_Find_VC(Out, Root, Value, args);
    va_end(args);
    return status;
}

int Node_Find_VC(TR_Node **Out, TR_Root *Root, short Index, void *Value, ...)
{
    va_list args;
    va_start(args, Value);
    int status = TR_Index_Node_Find_VC(Out, Root, Index, Value, args);
    va_end(args);
    return status;
}

int Manager_Exec_VC(TR_Root *Root, short Index, TR_Node *Node, int Command, ...)
{
    va_list args;
    va_start(args, Command);
    int status = TR_Manager_Exec_VC(Root, Index, Node, Command, args);
    va_end(args);
    return status;
}

// The words of every message are the library's documented texts, misnamed functions included.
const std::vector<Entry> &Entries()
{
    static const std::vector<Entry> entries = {
        {"TR_DataStruct_Close_C",
         {{Root, "Error TR_DataStruct_Close : structure root is null"}},
         [](Args &a) { return TR_DataStruct_Close_C(a.Root); }},
        {"TR_DataStruct_Flush_C",
         {{Root, "Error TR_DataStruct_Flush : structure root is null"}},
         [](Args &a) { return TR_DataStruct_Flush_C(a.Root); }},
        {"TR_DataStruct_Check_C",
         {{Root, "Error TR_DataStruct_Check : structure root is null"},
          {Stream, "Error TR_DataStruct_Check : the stream descriptor is null"}},
         [](Args &a) { return TR_DataStruct_Check_C(a.Root, &a.Detected, &a.Corrected, a.Stream); },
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
         [](Args &a) { return Traverse_VC(a.Root, TRD_CMD_VALUE_FREE, 0); }},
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
          {Value, "Error TR_DataStruct_Value_Find_C: the ref value to find is null"}},
         [](Args &a) { return TR_DataStruct_Value_Find_C(&a.Out_Value, a.Root, a.Value, 0); }},
        {"TR_DataStruct_Value_Find_VC",
         {{Root, "Error TR_DataStruct_Value_Find_VC: structure root is null"},
          {Value, "Error TR_DataStruct_Value_Find_VC: the ref value to find is null"}},
         [](Args &a) { return Value_Find_VC(&a.Out_Value, a.Root, a.Value, 0); }},
        {"TR_Index_Open_C",
         {{Root, "Error TR_Index_Open_C: structure root is null"},
          {Status, "Error TR_Index_Open_C: index is not closed"}},
         [](Args &a) { return TR_Index_Open_C(a.Root, a.Wrong_Status ? 0 : 3, 0x111); }},
        {"TR_Index_Close_C",
         {{Root, "Error TR_Index_Close_C: structure root is null"},
          {Status, "Error TR_Index_Close_C: index is not opened"}},
         [](Args &a) { return TR_Index_Close_C(a.Root, a.Wrong_Status ? 3 : 1); }},
        {"TR_Index_Flush_C",
         {{Root, "Error TR_Index_Close : structure root is null"}},
         [](Args &a) { return TR_Index_Flush_C(a.Root, 1); }},
        {"TR_Index_Check_C",
         {{Root, "Error TR_Index_Check : structure root is null"},
          {Stream, "Error TR_Index_Check : the stream descriptor is null"}},
         [](Args &a) { return TR_Index_Check_C(a.Root, 0, &a.Detected, &a.Corrected, a.Stream); },
         Untouched,
         true},
        {"TR_Index_Convert_C",
         {{Root, "Error TR_Index_Convert : structure root is null"}},
         [](Args &a) { return TR_Index_Convert_C(a.Root, 0, 0x521); }},
        {"TR_Index_Reorg_C",
         {{Root, "Error TR_DataStruct_Reorg : structure root is null"}},
         [](Args &a) { return TR_Index_Reorg_C(a.Root, 0); }},
        {"TR_Index_Traverse_C",
         {{Root, "Error TR_DataStruct_Traverse_C : structure root is null"}},
         [](Args &a) { return TR_Index_Traverse_C(a.Root, 0, TRD_CMD_VALUE_FREE, 0); }},
        {"TR_Index_Traverse_VC",
         {{Root, "Error TR_DataStruct_Traverse_VC : structure root is null"}},
         [](Args &a) { return Index_Traverse_VC(a.Root, 0, TRD_CMD_VALUE_FREE, 0); }},
        {"TR_Index_Info_Print_C",
         {{Root, "Error TR_Index_Info_Print : structure root is null"},
          {Stream, "Error TR_Index_Info_Print : the stream descriptor is null"}},
         [](Args &a) { return TR_Index_Info_Print_C(a.Stream, a.Root, 0, 3, 0, 0); }},
        {"TR_Index_Value_Add_C",
         {{Root, "Error TR_Index_Value_Add : structure root is null"},
          {Value, "Error TR_Index_Value_Add : the value to add is null"}},
         [](Args &a) { return TR_Index_Value_Add_C(a.Root, 0, a.Value); }},
        {"TR_Index_Value_Remove_C",
         {{Root, "Error TR_Index_Value_Remove : structure root is null"},
          {Value, "Error TR_Index_Value_Remove : the value is null"}},
         [](Args &a) { return TR_Index_Value_Remove_C(a.Root, 0, a.Value); }},
        {"TR_Index_Value_Print_C",
         {{Root, "Error TR_Index_Value_Print : structure root is null"},
          {Stream, "Error TR_Index_Value_Print : the stream descriptor is null"}},
         [](Args &a) { return TR_Index_Value_Print_C(a.Stream, a.Root, 0, 0, 0, 0); }},
        {"TR_Index_Node_Add_C",
         {{Root, "Error TR_Index_Node_Add : structure root is null"},
          {Node, "Error TR_Index_Node_Add : the node to add is null"}},
         [](Args &a) { return TR_Index_Node_Add_C(a.Root, 0, a.Node); }},
        {"TR_Index_Node_Remove_C",
         {{Node, "Error TR_Index_Node_Remove : the node to remove is null"}},
         [](Args &a) { return TR_Index_Node_Remove_C(a.Node); }},
        {"TR_Index_Node_First_Get_C",
         {{Root, "Error TR_Index_Node_First_Get : structure root is null"}},
         [](Args &a) { return TR_Index_Node_First_Get_C(&a.Out_Node, a.Root, 0); }},
        {"TR_Index_Node_Last_Get_C",
         {{Root, "Error TR_Index_Node_Last_Get : structure root is null"}},
         [](Args &a) { return TR_Index_Node_Last_Get_C(&a.Out_Node, a.Root, 0); }},
        {"TR_Index_Node_Next_Get_C",
         {{Node, "Error TR_Index_Node_Next_Get : node is null"}},
         [](Args &a) { return TR_Index_Node_Next_Get_C(&a.Out_Node, a.Node); }},
        {"TR_Index_Node_Previous_Get_C",
         {{Node, "Error TR_Index_Node_Previous_Get : node is null"}},
         [](Args &a) { return TR_Index_Node_Previous_Get_C(&a.Out_Node, a.Node); }},
        {"TR_Index_Node_Find_C",
         {{Root, "Error TR_Index_Node_Find_C: structure root is null"},
          {Value, "Error TR_Index_Node_Find_C: the value to find is null"}},
         [](Args &a) { return TR_Index_Node_Find_C(&a.Out_Node, a.Root, 1, a.Value, 0); }},
        {"TR_Index_Node_Find_VC",
         {{Root, "Error TR_Index_Node_Find_VC: structure root is null"},
          {Value, "Error TR_Index_Node_Find_VC: the value to find is null"}},
         [](Args &a) { return Node_Find_VC(&a.Out_Node, a.Root, 1, a.Value, 0); }},
        {"TR_Value_Alloc_C",
         {{Root, "Error TR_Value_Alloc : structure root is null"}},
         [](Args &a) { return TR_Value_Alloc_C(a.Root, &a.Out_Value, 7); }},
        {"TR_Value_Free_C",
         {{Root, "Error TR_Value_Free_C : structure root is null"},
          {Value, "Error TR_Value_Free_C : the value to free is null"}},
         [](Args &a) { return TR_Value_Free_C(a.Root, a.Value); }},
        {"TR_Manager_Exec_C",
         {{Root, "Error TR_Manager_Exec_C : structure root is null"},
          {Manager, "Error TR_Manager_Exec_C : undefined function name"}},
         [](Args &a) {
             return TR_Manager_Exec_C(a.Root, -1, nullptr, TRD_CMD_USER_TRAVERSE, nullptr);
         }},
        {"TR_Manager_Exec_VC",
         {{Root, "Error TR_Manager_Exec_VC : structure root is null"},
          {Manager, "Error TR_Manager_Exec_VC : undefined function name"}},
         [](Args &a) {
             return Manager_Exec_VC(a.Root, -1, nullptr, TRD_CMD_USER_TRAVERSE, nullptr);
         }},
        {"TR_Allocator_Exec_C",
         {{Callback, "Error TR_Allocator_Exec : undefined function name"}},
         [](Args &a) { return TR_Allocator_Exec_C(nullptr, &a.Out_Block, 16, a.Alloc); },
         Cleared},
        {"TR_Desallocator_Exec_C",
         {{Callback, "Error TR_Desallocator_Exec : undefined function name"}},
         [](Args &a) { return TR_Desallocator_Exec_C(nullptr, a.Value, a.Alloc); }},
        {"TR_Node_Root_Get_C",
         {{Node, "Error TR_Node_Root_Get : node is null"}},
         [](Args &a) { return TR_Node_Root_Get_C(&a.Out_Root, a.Node); }},
    };
    return entries;
}

// Checked entries that test nothing: they have no bad call.
const char *const Untested[] = {"TR_Library_Open_C", "TR_Library_Close_C",
                                "TR_Library_Stderr_Set_C", "TR_DataStruct_Open_C"};

struct Bad_Call {
    const Entry *E;
    unsigned Nulled; // the Pointer bits made null (or wrong)
    const char *Message;
    std::string Name;
};

std::vector<Bad_Call> Bad_Calls()
{
    std::vector<Bad_Call> calls;
    for (const Entry &e : Entries()) {
        unsigned all = 0;
        for (const auto &[pointer, message] : e.Tests) {
            all |= pointer;
            calls.push_back(
                {&e, pointer, message, std::string(e.Name) + "_" + std::to_string(calls.size())});
        }
        if (e.Tests.size() > 1)
            calls.push_back({&e, all, e.Tests.front().second,
                             std::string(e.Name) + "_all_" + std::to_string(calls.size())});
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

class Bad_Calls_Table : public ::testing::TestWithParam<Bad_Call> {
  protected:
    trt::Recorder_Scope scope;
    trt::Counting_Allocator alloc;
    TR_Root *root = nullptr;
    TR_Node *blank = nullptr;
    trt::Val *outside = nullptr;
    std::vector<TR_Node *> nodes;
    const int targets[4] = {0x521, 0x111, 0x111, 0x111};

    void SetUp() override
    {
        root = trt::Open({0x111, 0x311, 0x521, TRD_INDEX_CLOSED}, &alloc);
        ASSERT_NE(root, nullptr);
        trt::Add_Keys(root, {3, 1, 2, 5});
        ASSERT_EQ(TR_Node_Alloc(root, &blank), TRD_STATUS_OK);
        outside = trt::New_Val(9);
        for (short i = 0; i < root->Index_Nb; ++i) {
            TR_Node *node = nullptr;
            TR_Index_Node_First_Get_I(&node, root, i);
            for (; node != nullptr; TR_Index_Node_Next_Get_I(&node, node))
                nodes.push_back(node);
        }
        nodes.push_back(blank);
    }

    void TearDown() override
    {
        EXPECT_EQ(TR_Node_Free(root, blank), TRD_STATUS_OK);
        EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
        EXPECT_EQ(alloc.Outstanding, 0);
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

TEST_P(Bad_Calls_Table, RefusedWithItsOwnWordsAndNothingElse)
{
    const Bad_Call &c = GetParam();
    const Entry &e = *c.E;

    int sentinel = 0;
    Args a{};
    a.Root = c.Nulled & Root ? nullptr : root;
    a.Value = c.Nulled & Value ? nullptr : outside;
    a.Node = c.Nulled & Node ? nullptr : blank;
    a.Stream = nullptr;
    a.Targets = c.Nulled & Targets ? nullptr : targets;
    a.Wrong_Status = (c.Nulled & Status) != 0;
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
    EXPECT_STREQ(TR_Error_Msg, c.Message);
    EXPECT_EQ(error_stream.Text(), std::string(c.Message) + "\n");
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
    EXPECT_EQ(static_cast<void *>(a.Out_Root), unchanged);
    EXPECT_EQ(a.Out_Block, e.Out == Cleared ? nullptr : unchanged);
    EXPECT_EQ(a.Detected, 40 + (e.Counts_Missing_Root && (c.Nulled & Root) ? 1 : 0));
    EXPECT_EQ(a.Corrected, 50);
}

INSTANTIATE_TEST_SUITE_P(Entries, Bad_Calls_Table, ::testing::ValuesIn(Bad_Calls()),
                         [](const ::testing::TestParamInfo<Bad_Call> &info) {
                             return info.param.Name;
                         });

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
    std::printf("[figures] bad calls: %zu, over the %zu checked entries that test a pointer or a "
                "status (%zu checked entries in all)\n",
                Bad_Calls().size(), Entries().size(), checked.size());
}

} // namespace
