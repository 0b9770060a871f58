// SPDX-License-Identifier: MIT
// print_test.cpp - the information lines (full text, pointers rendered independently), the
// recursion modes and indentation, and the nested lists of the per-node print requests.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

using trt::DataStruct_Value_Print_V;
using trt::Index_Value_Print_V;

// One per-node print request as the manager read it.
struct Print_Seen {
    int Command;
    short Index;
    TR_Node *Node;
    TR_Node *Next;
    FILE *Stream;
    int Mode;
    int Depth;
    int Offset;
    std::vector<int> Caller; // the ints read from the caller's nested list (value prints)
};

std::vector<Print_Seen> g_seen;
int g_caller_ints = 0;
std::function<int(const Print_Seen &)> g_answer;

// Reads both nested levels of every print request (consuming them), writes the key of a value
// on the stream it finds there; every other command goes to the fixture manager.
int Print_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args)
{
    if (Command != TRD_CMD_VALUE_PRINT && Command != TRD_CMD_INFO_PRINT)
        return trt::Test_Manager(Root, Index, Node, Command, Args);
    Print_Seen s{Command, Index, Node, nullptr, nullptr, 0, 0, 0, {}};
    s.Next = va_arg(Args, TR_Node *);
    va_list *print = va_arg(Args, va_list *);
    s.Stream = va_arg(*print, FILE *);
    s.Mode = va_arg(*print, int);
    s.Depth = va_arg(*print, int);
    s.Offset = va_arg(*print, int);
    if (Command == TRD_CMD_VALUE_PRINT) {
        va_list *caller = va_arg(*print, va_list *);
        for (int i = 0; i < g_caller_ints; ++i)
            s.Caller.push_back(va_arg(*caller, int));
        std::fprintf(s.Stream, "%d\n", static_cast<trt::Val *>(Node->Value)->Key);
    }
    g_seen.push_back(s);
    return g_answer ? g_answer(s) : TRD_STATUS_OK;
}

// "0x" and the address in upper-case hexadecimal, padded to the pointer width.
std::string P(uintptr_t Address)
{
    std::ostringstream out;
    out << "0x" << std::uppercase << std::hex << std::setw(2 * sizeof(void *)) << std::setfill('0')
        << Address;
    return out.str();
}
std::string P(const void *Address)
{
    return P(reinterpret_cast<uintptr_t>(Address));
}
template <typename R, typename... A> std::string P(R (*Function)(A...))
{
    return P(reinterpret_cast<uintptr_t>(Function));
}

// A structure of four indexes: 0 an opened FIFO list holding 3, 1, 2; 1 a FIFO list closed
// after use (0x112); 2 an opened balanced tree over the same values; 3 a cleared descriptor.
class Print : public trt::Structure_Test {
  protected:
    trt::Mem_Stream stream;
    trt::Stdout_Capture capture;
    std::string version;

    Print() { End_Verify = false; }

    void SetUp() override
    {
        g_seen.clear();
        g_caller_ints = 0;
        g_answer = nullptr;
        TR_Library_Stderr_Set_I(nullptr);
        const int types[] = {trt::Fifo, trt::Fifo, trt::Balanced, 2};
        ASSERT_EQ(TR_DataStruct_Open_I(&root, 4, types, "Print_Manager", Print_Manager, nullptr,
                                       nullptr, nullptr, nullptr, 0, nullptr),
                  TRD_STATUS_OK);
        trt::Add_Keys(root, {3, 1, 2});
        ASSERT_EQ(TR_Index_Close_I(root, 1), TRD_STATUS_OK);
        TR_Index_Clear(root, 3);
        const char *text = nullptr;
        ASSERT_EQ(TR_Manager_Exec_I(root, -1, nullptr, TRD_CMD_MANAGER_VERSION, &text),
                  TRD_STATUS_OK);
        version = text;
        trt::Current().Calls.clear();
    }
    void TearDown() override
    {
        g_answer = nullptr;
        ASSERT_NE(root, nullptr);
        Structure_Test::TearDown();
    }

    std::string Root_Block(const std::string &Prefix) const
    {
        return Prefix + "Root: (" + P(root) +
               ")\tIndex Nb: (4)\tIndex Open Count: (2)\tManager: (" + P(root->Manager_Ptr) +
               ") [Print_Manager]\n" + Prefix + "Allocator: (" + P(root->Allocator_Ptr) +
               ") [TR_Default_Allocator]\tDesallocator: (" + P(root->Desallocator_Ptr) +
               ") [TR_Default_Desallocator]\tUser: (" + P(nullptr) + ")\n" + Prefix +
               "Manager Version: [" + version + "]\n\n";
    }

    std::string Index_Blocks(const std::string &Prefix) const
    {
        const std::string null = "0x" + std::string(2 * sizeof(void *), '0');
        const TR_Index *d = root->Index_Tab;
        return Prefix +
               "    Index Id: (0)\tType: (0x0111) [OPENED:LIST:FIFO]\tNode Nb: (3)\tHead: (" +
               P(d[0].Head) + ")\tTail: (" + P(d[0].Tail) + ")\n" + Prefix +
               "    Min Depth: (16777215)\tMax Depth: (0)\tMax Dif: (100)\tNb Equ: (0)\tSave: (" +
               null + ")\n\n" + Prefix +
               "    Index Id: (1)\tType: (0x0112) [CLOSED:LIST:FIFO]\tNode Nb: (0)\tHead: (" +
               null + ")\tTail: (" + null + ")\n" + Prefix +
               "    Min Depth: (16777215)\tMax Depth: (0)\tMax Dif: (100)\tNb Equ: (0)\tSave: (" +
               null + ")\n\n" + Prefix +
               "    Index Id: (2)\tType: (0x0521) [OPENED:TREE:BALANCED]\tNode Nb: (3)\tHead: (" +
               P(d[2].Head) + ")\tTail: (" + null + ")\n" + Prefix +
               "    Min Depth: (1)\tMax Depth: (3)\tMax Dif: (100)\tNb Equ: (0)\tSave: (" + null +
               ")\n\n" + Prefix +
               "    Index Id: (3)\tType: (000000) [UNKNOWN:UNKNOWN:UNKNOWN]\tNode Nb: (0)\tHead: "
               "(" +
               null + ")\tTail: (" + null + ")\n" + Prefix +
               "    Min Depth: (16777215)\tMax Depth: (0)\tMax Dif: (100)\tNb Equ: (0)\tSave: (" +
               null + ")\n\n";
    }
};

TEST_F(Print, ModeZeroPrintsNothing)
{
    capture.Start();
    EXPECT_EQ(TR_DataStruct_Info_Print_I(stream.File, root, 0, 99, 0), TRD_STATUS_OK);
    EXPECT_EQ(TR_Index_Info_Print_I(stream.File, root, 0, 0, 99, 0), TRD_STATUS_OK);
    EXPECT_EQ(TR_DataStruct_Info_Print_I(stream.File, root, 4, 99, 0), TRD_STATUS_OK); // bit 4
    EXPECT_EQ(capture.Stop(), "");
    EXPECT_TRUE(trt::Current().Calls.empty());
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(Print, ModeOnePrintsTheRootBlockOnly)
{
    capture.Start();
    EXPECT_EQ(TR_DataStruct_Info_Print_I(stream.File, root, 1, 99, 0), TRD_STATUS_OK);
    EXPECT_EQ(capture.Stop(), Root_Block(""));
    EXPECT_EQ(trt::Current().Commands(), "1");
    EXPECT_EQ(trt::Current().Calls[0].Index, -1);
    EXPECT_EQ(trt::Current().Calls[0].Node, nullptr);
    EXPECT_EQ(stream.Text(), "");
}

// Mode 3, offset 2: root block, every index block (closed and cleared ones included), then the
// information descent over the primary index with mode 3 and the depth and offset received.
TEST_F(Print, ModeThreeWithOffsetTwo)
{
    capture.Start();
    EXPECT_EQ(TR_DataStruct_Info_Print_I(stream.File, root, 3, 99, 2), TRD_STATUS_OK);
    const std::string prefix(16, ' ');
    EXPECT_EQ(capture.Stop(), Root_Block(prefix) + Index_Blocks(prefix));
    ASSERT_EQ(g_seen.size(), 3u);
    TR_Node *head = root->Index_Tab[0].Head;
    TR_Node *expected_nodes[] = {head, head->Right, head->Right->Right};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_seen[i].Command, TRD_CMD_INFO_PRINT);
        EXPECT_EQ(g_seen[i].Index, 0);
        EXPECT_EQ(g_seen[i].Node, expected_nodes[i]);
        EXPECT_EQ(g_seen[i].Next, i < 2 ? expected_nodes[i + 1] : nullptr);
        EXPECT_EQ(g_seen[i].Stream, stream.File);
        EXPECT_EQ(g_seen[i].Mode, 3);
        EXPECT_EQ(g_seen[i].Depth, 99);
        EXPECT_EQ(g_seen[i].Offset, 2);
    }
}

TEST_F(Print, ModeTwoPrintsIndexBlocksThenDescends)
{
    capture.Start();
    EXPECT_EQ(TR_DataStruct_Info_Print_I(stream.File, root, 2, 5, 0), TRD_STATUS_OK);
    EXPECT_EQ(capture.Stop(), Index_Blocks(""));
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].Depth, 5);

    // An index print with mode 2 descends only; into an empty index it makes no call.
    g_seen.clear();
    capture.Start();
    EXPECT_EQ(TR_Index_Info_Print_I(stream.File, root, 2, 2, 7, 1), TRD_STATUS_OK);
    EXPECT_EQ(TR_Index_Info_Print_I(stream.File, root, 1, 2, 7, 1), TRD_STATUS_OK);
    EXPECT_EQ(capture.Stop(), "");
    ASSERT_EQ(g_seen.size(), 3u); // index 2 in order, index 1 empty
    EXPECT_EQ(g_seen[0].Index, 2);
    EXPECT_EQ(static_cast<trt::Val *>(g_seen[0].Node->Value)->Key, 1);
    EXPECT_EQ(g_seen[0].Mode, 3);
    EXPECT_EQ(g_seen[0].Offset, 1);
}

TEST_F(Print, OffsetOutsideTheRangeIsClamped)
{
    struct Case {
        int Offset;
        size_t Spaces;
    } cases[] = {{1, 8}, {31, 248}, {32, 248}, {1000, 248}, {-1, 0}, {-1000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Offset);
        g_seen.clear();
        capture.Start();
        EXPECT_EQ(TR_Index_Info_Print_I(stream.File, root, 0, 3, 0, c.Offset), TRD_STATUS_OK);
        std::string text = capture.Stop();
        const std::string prefix(c.Spaces, ' ');
        EXPECT_EQ(text.compare(0, c.Spaces + 13, prefix + "    Index Id:"), 0) << text;
        EXPECT_NE(text.find("\n" + prefix + "    Min Depth:"), std::string::npos);
        ASSERT_EQ(g_seen.size(), 3u);
        EXPECT_EQ(g_seen[0].Offset, c.Offset); // handed down unchanged
    }
}

TEST_F(Print, RefusalsTravelUp)
{
    // A refused version request: nothing printed, the answer returned.
    trt::Current().Answer = [](const trt::Call &c) {
        return c.Command == TRD_CMD_MANAGER_VERSION ? 0 : 0x7fffffff;
    };
    capture.Start();
    EXPECT_EQ(TR_DataStruct_Info_Print_I(stream.File, root, 3, 99, 0), 0);
    EXPECT_EQ(capture.Stop(), "");
    EXPECT_TRUE(g_seen.empty());
    trt::Current().Answer = nullptr;

    // A refused information print at the second node ends the descent and every level above.
    g_answer = [](const Print_Seen &s) {
        return static_cast<trt::Val *>(s.Node->Value)->Key == 1 ? -5 : TRD_STATUS_OK;
    };
    capture.Start();
    EXPECT_EQ(TR_DataStruct_Info_Print_I(stream.File, root, 2, 99, 0), -5);
    capture.Stop();
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(Print, IndexValuePrintNestsPrintArgumentsAndTheCallersList)
{
    g_caller_ints = 2;
    EXPECT_EQ(TR_Index_Value_Print_I(stream.File, root, 2, 6, 40, 3, 17, 23), TRD_STATUS_OK);
    EXPECT_EQ(stream.Text(), "1\n2\n3\n"); // the tree in order
    ASSERT_EQ(g_seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_seen[i].Command, TRD_CMD_VALUE_PRINT);
        EXPECT_EQ(g_seen[i].Index, 2);
        EXPECT_EQ(g_seen[i].Stream, stream.File);
        EXPECT_EQ(g_seen[i].Mode, 6);
        EXPECT_EQ(g_seen[i].Depth, 40);
        EXPECT_EQ(g_seen[i].Offset, 3);
        EXPECT_EQ(g_seen[i].Caller, (std::vector<int>{17, 23})); // a fresh copy every node
        if (i < 2) {
            EXPECT_EQ(g_seen[i].Next, g_seen[i + 1].Node);
        }
    }
    EXPECT_EQ(g_seen[2].Next, nullptr);

    g_seen.clear();
    EXPECT_EQ(Index_Value_Print_V(stream.File, root, 0, 1, 2, 3, 8, 9), TRD_STATUS_OK);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].Caller, (std::vector<int>{8, 9}));
    EXPECT_EQ(stream.Text(), "1\n2\n3\n3\n1\n2\n"); // then the FIFO list
}

TEST_F(Print, ValuePrintResults)
{
    // The index print returns the last positive answer; a refusal stops the walk.
    g_answer = [](const Print_Seen &) { return 4; };
    EXPECT_EQ(TR_Index_Value_Print_I(stream.File, root, 0, 0, 0, 0), 4);
    EXPECT_EQ(Index_Value_Print_V(stream.File, root, 0, 0, 0, 0), 4);
    EXPECT_EQ(TR_Index_Value_Print_C(stream.File, root, 0, 0, 0, 0), 4);
    // The structure print is a structure traversal: TRD_STATUS_OK after a full walk.
    EXPECT_EQ(TR_DataStruct_Value_Print_I(stream.File, root, 0, 0, 0), TRD_STATUS_OK);
    EXPECT_EQ(g_seen.size(), 12u);

    g_seen.clear();
    g_answer = [](const Print_Seen &s) {
        return static_cast<trt::Val *>(s.Node->Value)->Key == 1 ? 0 : TRD_STATUS_OK;
    };
    EXPECT_EQ(TR_DataStruct_Value_Print_C(stream.File, root, 0, 0, 0), 0);
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(Print, StructureValuePrintAsksForTheIndex)
{
    g_caller_ints = 1;
    EXPECT_EQ(TR_DataStruct_Value_Print_I(stream.File, root, 3, 99, 0, 5), TRD_STATUS_OK);
    ASSERT_GE(trt::Current().Calls.size(), 1u);
    EXPECT_EQ(trt::Current().Calls[0].Command, TRD_CMD_INDEX_GET);
    EXPECT_EQ(trt::Current().Calls[0].Index, -1);
    EXPECT_EQ(stream.Text(), "3\n1\n2\n"); // the primary, in FIFO order
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].Caller, std::vector<int>{5});
    EXPECT_EQ(g_seen[0].Index, 0);

    // The manager chooses the tree.
    g_seen.clear();
    trt::Current().Index_Get_Index = 2;
    EXPECT_EQ(DataStruct_Value_Print_V(stream.File, root, 3, 99, 0, 6), TRD_STATUS_OK);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[2].Caller, std::vector<int>{6});
    EXPECT_EQ(stream.Text(), "3\n1\n2\n1\n2\n3\n");
}

// The refusals of the checked prints, alone and together, are in the table of bad calls; with
// both pointers the checked forms do the work.
TEST_F(Print, CheckedEntriesWithBothPointersPrint)
{
    capture.Start();
    EXPECT_EQ(TR_Index_Info_Print_C(stream.File, root, 3, 1, 0, 0), TRD_STATUS_OK);
    EXPECT_EQ(TR_DataStruct_Info_Print_C(stream.File, root, 1, 0, 0), TRD_STATUS_OK);
    std::string text = capture.Stop();
    EXPECT_EQ(text.substr(0, 13), "    Index Id:");
    EXPECT_NE(text.find("Root: ("), std::string::npos);
}

// A structure without indexes prints its root block and has nothing to descend into.
TEST(Print_Empty, StructureWithoutIndexes)
{
    trt::Recorder_Scope scope;
    TR_Root *root = nullptr;
    ASSERT_EQ(TR_DataStruct_Open_I(&root, 0, nullptr, "Print_Manager", Print_Manager, nullptr,
                                   nullptr, nullptr, nullptr, 0, nullptr),
              TRD_STATUS_OK);
    trt::Stdout_Capture capture;
    capture.Start();
    EXPECT_EQ(TR_DataStruct_Info_Print_I(stdout, root, 3, 99, 0), TRD_STATUS_OK);
    std::string text = capture.Stop();
    EXPECT_NE(text.find("Index Nb: (0)"), std::string::npos);
    EXPECT_EQ(text.find("Index Id:"), std::string::npos);
    EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
}

} // namespace
