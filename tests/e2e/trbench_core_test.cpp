// SPDX-License-Identifier: MIT
// trbench_core_test.cpp - the parsers and the command loop of trbench_core, as tables of cases.
//
// The parsers are pure functions over buffers (no stream, no allocation), so each rule of the
// syntax is one row here: prefix matching, digits then letters, a leading blank, letter case,
// numbers out of range, the two blanks before an argument, argument cutting; ranges split at the
// first '-', leading-integer reading, the refusals. The same file is built against the fuzzing
// variant of the core (TRBENCH_FUZZ), where the value-range cap applies and batch runs are off.
#include "trbench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Choice_Case {
    const char *Line;   // already trimmed
    int Number;         // expected command number (24 when none)
    const char *First;  // expected first argument, nullptr when absent
    const char *Second; // expected second argument, nullptr when absent
};

const Choice_Case Choice_Cases[] = {
    {"Quit", 0, nullptr, nullptr},
    {"Quitter", 0, nullptr, nullptr}, // a Name prefix chooses the command
    {"DS_Opened", 1, nullptr, nullptr},
    {"7abc", 7, nullptr, nullptr}, // digits then letters: the number, no argument
    {"007 1-2", 7, "1-2", nullptr},
    {"23", 23, nullptr, nullptr},
    {"24", 24, nullptr, nullptr}, // out of range
    {"99", 99, nullptr, nullptr},
    {"99999999999999999999", INT_MAX, nullptr, nullptr}, // saturates, never wraps into range
    {"#DS_Open", 24, nullptr, nullptr},                  // no comment syntax
    {" DS_Open", 24, nullptr, nullptr},                  // a leading blank names nothing
    {"ds_open", 24, nullptr, nullptr},                   // case-sensitive
    {"", 24, nullptr, nullptr},
    {"DS_Value_Add 1-100", 7, "1-100", nullptr},
    {"7  1-100", 7, "", "1-100"}, // two blanks: empty first argument
    {"DS_Value_Add 1-100 1 and more", 7, "1-100", "1 and more"},
    {"7 1-5   x", 7, "1-5", "  x"},           // the second argument keeps its blanks
    {"7\t1-100", 7, nullptr, nullptr},        // a tab is part of a word
    {"DS_Value_Add\t1-5 0", 7, "0", nullptr}, // ... so the first blank starts the argument
    {"Index_List_SubType_Set 0-3 2", 16, "0-3", "2"},
    {"Index_List_To_Tree 1-2", 17, "1-2", nullptr},
    {"Batch_Run a b c", 23, "a", "b c"},
    {"Batch_Run 0123456789012345678901234567890123456789", 23, "01234567890123456789012345678901",
     nullptr}, // cut to 32 characters (and refused by Menu_Choice_Get)
    {"7 1-2 0123456789012345678901234567890123456789", 7, "1-2",
     "01234567890123456789012345678901"},
    {"24 1-2 0", 24, nullptr, nullptr}, // no arguments for an undefined choice
};

// The first argument is cut past 32 characters, and only then is First_Cut set.
TEST(ChoiceLineParse, FirstCutTellsAFirstArgumentThatDidNotFit)
{
    const struct {
        const char *Line;
        bool Cut;
    } cases[] = {
        {"Batch_Run 01234567890123456789012345678901", false}, // 32 characters fit
        {"Batch_Run 012345678901234567890123456789012", true},
        {"Batch_Run 012345678901234567890123456789012 b", true},
        {"Batch_Run a 0123456789012345678901234567890123456789", false}, // the second argument
        {"Batch_Run", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Choice_Line_Parse(c.Line).First_Cut, c.Cut) << c.Line;
}

TEST(ChoiceLineParse, TableOfLines)
{
    for (const Choice_Case &c : Choice_Cases) {
        SCOPED_TRACE(std::string("line [") + c.Line + "]");
        Choice choice = Choice_Line_Parse(c.Line);
        EXPECT_EQ(choice.Number, c.Number);
        EXPECT_EQ(choice.Has_First, c.First != nullptr);
        if (c.First != nullptr && choice.Has_First) {
            EXPECT_STREQ(choice.First, c.First);
        }
        EXPECT_EQ(choice.Has_Second, c.Second != nullptr);
        if (c.Second != nullptr && choice.Has_Second) {
            EXPECT_STREQ(choice.Second, c.Second);
        }
    }
}

TEST(ChoiceLineParse, EveryNameChoosesItsOwnRow)
{
    for (int row = 0; row < TRBENCH_COMMAND_NB; row++) {
        EXPECT_EQ(Choice_Line_Parse(Command_Tab[row].Name).Number, row) << Command_Tab[row].Name;
        EXPECT_EQ(Command_Tab[row].Number, row);
    }
}

TEST(ChoiceLineTrim, RemovesOnlyTrailingLineEndsTabsAndBlanks)
{
    const struct {
        const char *In;
        const char *Out;
    } cases[] = {
        {"0 \t", "0"},    {"DS_Open\r\n", "DS_Open"},  {"a\tb", "a\tb"}, {" \t\r\n ", ""}, {"", ""},
        {"\t x", "\t x"}, {"7  1-100 \n", "7  1-100"},
    };
    for (const auto &c : cases) {
        char buffer[TRBENCH_LINE_LEN + 1];
        std::snprintf(buffer, sizeof buffer, "%s", c.In);
        Choice_Line_Trim(buffer);
        EXPECT_STREQ(buffer, c.Out) << "[" << c.In << "]";
    }
}

TEST(LeadingInt, ReadsLikeTheStandardConversion)
{
    const struct {
        const char *Text;
        int Value;
    } cases[] = {
        {"", 0},
        {"12abc", 12},
        {"  -7", -7},
        {"+3", 3},
        {"abc", 0},
        {"\n5\n", 5},
        {"- 5", 0},
        {"1 0", 1},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Leading_Int(c.Text), c.Value) << "[" << c.Text << "]";
}

struct Range_Case {
    const char *Text;
    bool Index_Range;
    Range_Status Status;
    int Low, High; // expected bounds (those read, for a refusal; -1 without a dash)
};

const Range_Case Range_Cases[] = {
    {"1-100", false, RANGE_OK, 1, 100},
    {"10-10", false, RANGE_OK, 10, 10},
    {"5-1", false, RANGE_BAD_BOUNDS, 5, 1},
    {"5", false, RANGE_NO_DASH, -1, -1},
    {"", false, RANGE_NO_DASH, -1, -1},
    {"-", false, RANGE_OK, 0, 0},             // a lone dash is 0 to 0
    {"-3-5", false, RANGE_OK, 0, 3},          // the first dash separates: low is never negative
    {" -5", false, RANGE_OK, 0, 5},           // ... even after a blank
    {"3--5", false, RANGE_BAD_BOUNDS, 3, -5}, // while high may carry a sign
    {"+4-+6", false, RANGE_OK, 4, 6},
    {" 7 - 9\n", false, RANGE_OK, 7, 9},
    {"a-b", false, RANGE_OK, 0, 0},
    {"0-31", true, RANGE_OK, 0, 31},
    {"0-32", true, RANGE_BAD_BOUNDS, 0, 32},
    {"31-31", true, RANGE_OK, 31, 31},
    {"2-1", true, RANGE_BAD_BOUNDS, 2, 1},
    {"0-100000", true, RANGE_BAD_BOUNDS, 0, 100000},
    {"0-32", false, RANGE_OK, 0, 32}, // value ranges have no index limit
    {"1-99999999999", false,
#if TRBENCH_RANGE_SPAN_MAX < 0
     RANGE_OK,
#else
     RANGE_BAD_BOUNDS,
#endif
     1, INT_MAX},
};

TEST(RangeParse, TableOfTexts)
{
    for (const Range_Case &c : Range_Cases) {
        SCOPED_TRACE(std::string("range [") + c.Text + (c.Index_Range ? "] index" : "] value"));
        int low = 12345, high = 12345;
        EXPECT_EQ(Range_Parse(c.Text, c.Index_Range, &low, &high), c.Status);
        EXPECT_EQ(low, c.Low);
        EXPECT_EQ(high, c.High);
    }
}

#if TRBENCH_RANGE_SPAN_MAX >= 0
TEST(RangeParse, FuzzBuildCapsTheSpanOfValueRanges)
{
    char text[64];
    int low, high;
    std::snprintf(text, sizeof text, "5-%d", 5 + TRBENCH_RANGE_SPAN_MAX);
    EXPECT_EQ(Range_Parse(text, false, &low, &high), RANGE_OK);
    std::snprintf(text, sizeof text, "5-%d", 6 + TRBENCH_RANGE_SPAN_MAX);
    EXPECT_EQ(Range_Parse(text, false, &low, &high), RANGE_BAD_BOUNDS);
}
#endif

// The command loop runs over any stream: the choice lines of Input read from memory, on the
// structure *Root, with the console questions read from Console (when given); what it printed.
std::string Loop_Output(TR_Root **Root, const std::string &Input, FILE *Console = nullptr)
{
    FILE *in = fmemopen(const_cast<char *>(Input.data()), Input.size(), "r");
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (Console != nullptr) Console_Input_Set(Console);
    Command_Loop(Root, out, in, 0);
    Console_Input_Set(nullptr);
    std::fclose(out);
    std::fclose(in);
    std::string result(text, size);
    std::free(text);
    return result;
}

// A whole session from memory, with the console questions answered from another memory stream;
// the structure it leaves open is closed.
std::string Session(const char *Input, const char *Console_Text = "")
{
    FILE *console = fmemopen(const_cast<char *>(Console_Text), std::strlen(Console_Text), "r");
    TR_Root *root = nullptr;
    std::string result = Loop_Output(&root, Input, console);
    if (root != nullptr) TR_DataStruct_Close_I(root);
    std::fclose(console);
    return result;
}

// How many times Part occurs in Text.
size_t Count(const std::string &Text, const std::string &Part)
{
    size_t n = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        n++;
    return n;
}

TEST(CommandLoop, RunsFromAnyStream)
{
    std::string out = Session("DS_Open\nIndex_List_Open 0-0\n7 3-4 1\nDS_Close\nQuit\n7 1-2 0\n");
    EXPECT_NE(out.find("Index_List_Open: Opening a FIFO List from: (0)   to: (0)...\n"),
              std::string::npos);
    EXPECT_NE(out.find("DS_Value_Add: Adding from: (3)   to: (4)    order: (1)...\n"),
              std::string::npos);
    EXPECT_NE(out.find("DS_Close: Completed in ("), std::string::npos);
    // Nothing after Quit was run.
    EXPECT_EQ(out.find("order: (0)"), std::string::npos);
}

TEST(CommandLoop, ConsoleQuestionsReadTheConsoleStream)
{
    // The order of DS_Value_Add comes from the console, the range from the loop's own input.
    std::string out = Session("DS_Open\nIndex_List_Open 0-0\nDS_Value_Add\n1-3\nDS_Close\n", "1\n");
    EXPECT_NE(out.find("DS_Value_Add: Value range (?-?) : "
                       "DS_Value_Add: Add order ( 0:croissant | 1:decroissant) ? "
                       "DS_Value_Add: Adding from: (1)   to: (3)    order: (1)...\n"),
              std::string::npos);
}

// A list relabelled SORTED keeps its order, so the library's sorted search, which stops at the
// first greater value, misses values that such a list holds. DS_Value_Remove frees the values it
// removes: each must first be gone from every index, or the next insertion reads freed memory.
TEST(CommandLoop, RemoveUnlinksFromAListRelabelledSorted)
{
    const char *input = "DS_Open\nIndex_List_Open 0-1\nDS_Value_Add 1-5 1\n"
                        "Index_List_SubType_Set 1-1 2\nDS_Value_Remove 1-2 0\n";
    FILE *in = fmemopen(const_cast<char *>(input), std::strlen(input), "r");
    FILE *out = std::fopen("/dev/null", "w");
    TR_Root *root = nullptr;
    Command_Loop(&root, out, in, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 3);
    ASSERT_EQ(root->Index_Tab[1].Node_Number, 3) << "a freed value is still linked";
    std::string ids;
    for (TR_Node *n = root->Index_Tab[1].Head; n != nullptr; n = n->Right)
        ids += std::to_string(static_cast<Module_Value *>(n->Value)->Id) + " ";
    EXPECT_EQ(ids, "5 4 3 ") << "the relabelled list keeps its order";
    EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    std::fclose(out);
    std::fclose(in);
}

// A session whose structure the test inspects: the loop over Input, output to /dev/null.
TR_Root *Session_Root(const char *Input)
{
    FILE *in = fmemopen(const_cast<char *>(Input), std::strlen(Input), "r");
    FILE *out = std::fopen("/dev/null", "w");
    TR_Root *root = nullptr;
    Command_Loop(&root, out, in, 0);
    std::fclose(out);
    std::fclose(in);
    return root;
}

std::string Ids(const TR_Root *Root, short Index)
{
    std::string ids;
    for (TR_Node *n = Root->Index_Tab[Index].Head; n != nullptr; n = n->Right)
        ids += std::to_string(static_cast<Module_Value *>(n->Value)->Id) + " ";
    return ids;
}

// Equal Ids in a list relabelled SORTED: the library's search by key would unlink the first
// value of Id 1 it meets in index 1 (1b, pushed first by LIFO) while 1a, the value found in
// index 0 and freed, stayed linked. And a relabelled list of exactly two nodes is out of order
// too: the sorted search for 1 in (2 1) stops at 2.
TEST(CommandLoop, RemoveFromARelabelledListUnlinksExactlyTheFreedValue)
{
    const struct {
        const char *Input;
        const char *Index_0; // Ids left in index 0, then in index 1
        const char *Index_1;
    } cases[] = {
        {"DS_Open\nIndex_List_Open 0-1\nIndex_List_SubType_Set 1-1 1\nDS_Value_Add 1-2 0\n"
         "DS_Value_Add 1-1 0\nIndex_List_SubType_Set 1-1 2\nDS_Value_Remove 1-1 0\n",
         "2 1 ", "1 2 "},
        {"DS_Open\nIndex_List_Open 0-1\nDS_Value_Add 1-2 1\nIndex_List_SubType_Set 1-1 2\n"
         "DS_Value_Remove 1-1 0\n",
         "2 ", "2 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Input);
        TR_Root *root = Session_Root(c.Input);
        ASSERT_NE(root, nullptr);
        int left = static_cast<int>(std::strlen(c.Index_0) / 2);
        EXPECT_EQ(root->Index_Tab[0].Node_Number, left);
        ASSERT_EQ(root->Index_Tab[1].Node_Number, left) << "a freed value is still linked";
        EXPECT_EQ(Ids(root, 0), c.Index_0);
        EXPECT_EQ(Ids(root, 1), c.Index_1) << "index 1 lost another value's node";
        int detected = 0, corrected = 0;
        FILE *sink = std::fopen("/dev/null", "w");
        TR_DataStruct_Check_I(root, &detected, &corrected, sink);
        std::fclose(sink);
        EXPECT_EQ(detected, 0);
        EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    }
}

// A command refused for want of a structure must still read the answers of its batch lines,
// or they run as commands: "1-10" and "1" choose DS_Open (command 1).
TEST(CommandLoop, RefusedCommandReadsItsAnswers)
{
    const struct {
        const char *Input;
        bool Open_Runs; // whether the DS_Open the answer line would choose runs
    } cases[] = {
        {"DS_Value_Add\n1-10\n", false},
        {"DS_Value_Remove\n1-3\n1\n", false},
        {"DS_Value_Remove 1-3\n1\n", false},
        {"Index_List_SubType_Set\n0-0\n1\n", false},
        {"Index_Check\n1-1\n", false},
        {"DS_Value_Find\n1-10\n", false},
        {"Index_List_Open\n1-1\n", false},
        {"DS_Value_Remove\n5\n1\n", false},        // a refused range reads its order too
        {"Index_Close\n0-40\n1\n", true},          // an index range past 31 is refused too
        {"DS_Value_Add 1-5\n1\n", true},           // the order of DS_Value_Add is the console's
        {"Index_Tree_SubType_Set 0-0\n1\n", true}, // ... as is the tree selection
        {"DS_Close\n1\n", true},                   // no question at all
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Input);
        std::string out = Session(c.Input);
        EXPECT_NE(out.find("No DataStructure is open !\n"), std::string::npos);
        EXPECT_EQ(out.find("DS_Open: Open DataStructure...") != std::string::npos, c.Open_Runs);
    }
}

// A range refused with a structure open reads the answer meant for its command as well: "2" and
// "1" would otherwise choose DS_Close and DS_Open, and the values would be lost.
TEST(CommandLoop, RefusedRangeReadsTheAnswerMeantForIt)
{
    const struct {
        const char *Input;
        bool Answer_Runs; // whether the answer line runs as DS_Open or DS_Close
    } cases[] = {
        {"Index_List_SubType_Set 0-40\n2\n", false}, // past the 32 indexes
        {"DS_Value_Remove 5-1\n1\n", false},
        {"DS_Value_Remove\n5-1\n1\n", false}, // the range itself an answer line
        {"Index_List_SubType_Set\n7\n2\n", false},
        {"DS_Value_Remove 5-1 1\n1\n", true},       // the order was on the line
        {"DS_Value_Add 5-1\n1\n", true},            // the order of DS_Value_Add is the console's
        {"Index_Tree_SubType_Set 0-40\n2\n", true}, // ... as is the tree selection
        {"Index_Close 0-40\n1\n", true},            // no second answer at all
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Input);
        std::string input = std::string("DS_Open\nIndex_List_Open 0-0\nDS_Value_Add 1-3 0\n") +
                            c.Input + "DS_Value_Print\n";
        std::string out = Session(input.c_str());
        EXPECT_NE(out.find("Invalit range"), std::string::npos);
        bool ran = Count(out, "DS_Open: Open DataStructure...") > 1 ||
                   out.find("DS_Close: Close DataStructure...") != std::string::npos;
        EXPECT_EQ(ran, c.Answer_Runs) << out;
        EXPECT_EQ(out.find("Id=3") != std::string::npos, !c.Answer_Runs) << out;
    }
}

// In the interactive mode the console is the loop's own input: a refused command asked nothing,
// so the line after it is the next command, never an answer to skip.
TEST(CommandLoop, RefusedCommandInteractiveKeepsTheNextCommand)
{
    for (const char *input : {"DS_Value_Remove 1-3\nDS_Open\n", "DS_Value_Remove\nDS_Open\n",
                              "DS_Open\nIndex_List_SubType_Set 0-40\nDS_Close\n",
                              "DS_Open\nDS_Value_Remove 5-1\nDS_Close\n"}) {
        SCOPED_TRACE(input);
        FILE *in = fmemopen(const_cast<char *>(input), std::strlen(input), "r");
        char *text = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&text, &size);
        TR_Root *root = nullptr;
        Console_Input_Set(in);
        Command_Loop(&root, out, in, 1);
        Console_Input_Set(nullptr);
        std::fclose(out);
        std::fclose(in);
        std::string printed(text, size);
        std::free(text);
        bool opened_last = std::strncmp(input, "DS_Open", 7) != 0;
        EXPECT_EQ(root != nullptr, opened_last);
        if (root != nullptr) TR_DataStruct_Close_I(root);
        EXPECT_NE(printed.find(opened_last ? "DS_Open: Completed" : "DS_Close: Completed"),
                  std::string::npos)
            << printed;
    }
}

// The library's default allocator, and one that refuses the Fail_At-th call from the time it is
// installed.
TR_Allocator_Func Default_Allocator = nullptr;
int Allocations = 0;
int Fail_At = 0;

int Failing_Allocator(size_t Size, void **Out, void *User)
{
    if (++Allocations == Fail_At) return TRD_STATUS_ERR_ALLOC;
    return Default_Allocator(Size, Out, User);
}

// Values the manager created and has not freed.
int Alive = 0;

int Counting_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command_Code, va_list Args)
{
    int status = Module_Manager(Root, Index, Node, Command_Code, Args);
    if (Command_Code == TRD_CMD_VALUE_ALLOC && status == TRD_STATUS_OK) Alive++;
    if (Command_Code == TRD_CMD_VALUE_FREE) Alive--;
    return status;
}

// A node allocation that fails for index 0 (the value in no index) or for index 1 (the value in
// index 0 only): the value is taken back and freed, the command stops with a message.
TEST(CommandLoop, FailedAddLeavesNoValueBehind)
{
    for (int fail_at : {1, 2, 5, 6}) {
        SCOPED_TRACE("node allocation " + std::to_string(fail_at) + " fails");
        TR_Root *root = Session_Root("DS_Open\nIndex_List_Open 0-0\nIndex_Tree_Open 1-1\n");
        ASSERT_NE(root, nullptr);
        Default_Allocator = root->Allocator_Ptr;
        root->Allocator_Ptr = Failing_Allocator;
        root->Manager_Ptr = Counting_Manager;
        Allocations = 0;
        Fail_At = fail_at;
        Alive = 0;

        std::string printed = Loop_Output(&root, "DS_Value_Add 1-5 0\n");

        int added = (fail_at - 1) / 2; // two nodes per value
        EXPECT_EQ(root->Index_Tab[0].Node_Number, added);
        EXPECT_EQ(root->Index_Tab[1].Node_Number, added);
        EXPECT_EQ(Alive, added) << "a value that failed to be added was not freed";
        char message[80];
        std::snprintf(message, sizeof message,
                      "DS_Value_Add: Add Failled, value (%d) not added !\n", added + 1);
        EXPECT_NE(printed.find(message), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Completed"), std::string::npos);

        root->Allocator_Ptr = Default_Allocator;
        EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
        EXPECT_EQ(Alive, 0);
    }
}

// An output stream that fails ends the loop: the lines after the failing command are not run.
TEST(CommandLoop, OutputErrorEndsTheRun)
{
    const char *input = "DS_Open\nIndex_List_Open 0-0\nDS_Value_Add 1-5 0\n";
    FILE *in = fmemopen(const_cast<char *>(input), std::strlen(input), "r");
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    TR_Root *root = nullptr;
    Command_Loop(&root, full, in, 0);
    EXPECT_TRUE(std::ferror(full));
    std::fclose(full);
    std::fclose(in);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Index_Tab[0].Type & TRD_INDEX_STATUS_MASK, TRD_INDEX_CLOSED);
    EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
}

TEST(BatchRun, NestingLimit)
{
    std::string out = Session("Batch_Run /nonexistent/file.trb\n");
    EXPECT_NE(out.find("Batch_Run: Can't open file (/nonexistent/file.trb)!\n"), std::string::npos);
}

// Batch files from memory: every name is a file that runs itself twice, so only the total bound
// ends the runs. The names asked for are recorded.
std::string Opened_Names;

FILE *Self_Twice(const char *Name)
{
    static char text[] = "Batch_Run self\nBatch_Run self\n";
    Opened_Names += std::string(Name) + "|";
    return fmemopen(text, std::strlen(text), "r");
}

TEST(BatchRun, TotalRunsAreBoundedPerOutermostRun)
{
    Batch_Opener_Set(Self_Twice);
    std::string out = Session("Batch_Run self\nBatch_Run self\n");
    Batch_Opener_Set(nullptr);
    // Each outermost run starts the count again.
    EXPECT_EQ(Count(out, "Batch_Run: Starting execution (self)...\n"), 2u * TRBENCH_BATCH_RUN_MAX);
    char message[80];
    std::snprintf(message, sizeof message,
                  "Batch_Run: Too many batch runs (%d), file (self) not run!\n",
                  TRBENCH_BATCH_RUN_MAX);
    EXPECT_GT(Count(out, message), 0u);
    EXPECT_EQ(Count(out, "Batch_Run: Ending execution (self)...\n"), 2u * TRBENCH_BATCH_RUN_MAX);
}

TEST(BatchRun, NameAskedOnTheConsoleLosesItsLineEnd)
{
    for (const char *console : {"self\n", "self\r\n", "self"}) {
        SCOPED_TRACE(console);
        Opened_Names.clear();
        Batch_Opener_Set(Self_Twice);
        Session("Batch_Run\nQuit\n", console);
        Batch_Opener_Set(nullptr);
        EXPECT_EQ(Opened_Names.substr(0, 5), "self|");
    }
}

// Batch files from memory that end at once; the names asked for are recorded.
FILE *Quit_File(const char *Name)
{
    static char text[] = "Quit\n";
    Opened_Names += std::string(Name) + "|";
    return fmemopen(text, std::strlen(text), "r");
}

// A name asked for on the console fits in one line of 98 characters, line end apart; a longer
// one is refused with the rest of its line, which is then neither another name nor a command.
TEST(BatchRun, NameAskedOnTheConsoleMustFitALine)
{
    const std::string n97(97, 'n'), n98(98, 'n'), n99(99, 'n'), n150(150, 'n');
    const struct {
        std::string Console;
        std::string Opened; // the names opened by the two runs
    } cases[] = {
        {n98 + "\nnext\n", n98 + "|next|"},
        {n98 + "\r\nnext\n", n98 + "|next|"},
        {n97 + "\r\nnext\n", n97 + "|next|"},
        {n97 + "\nnext\n", n97 + "|next|"}, // fills the line exactly, its line feed included
        {n98, n98 + "||"}, // the last text of the console, without a line end; then none
        {n99 + "\nnext\n", "next|"},
        {n98 + "\rx\nnext\n", "next|"},
        {n150 + "2.trb\nnext\n", "next|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Console);
        Opened_Names.clear();
        Batch_Opener_Set(Quit_File);
        std::string out = Session("Batch_Run\nBatch_Run\n", c.Console.c_str());
        Batch_Opener_Set(nullptr);
        EXPECT_EQ(Opened_Names, c.Opened);
        bool refused = c.Opened == "next|";
        EXPECT_EQ(Count(out, "Batch_Run: File name too long (over 98 characters), not run!\n"),
                  refused ? 1u : 0u)
            << out;
    }
}

// A name given on the choice line fits in its 32-character argument; a longer one is refused
// with the rest of its line, not cut into another file's name.
TEST(BatchRun, NameOnTheChoiceLineMustFitItsArgument)
{
    const std::string n32(32, 'n'), n33(33, 'n'), y88(88, 'y');
    const struct {
        std::string Input;
        std::string Opened;
        bool Open_Runs; // DS_Open, at the start of the line's second piece, runs
    } cases[] = {
        {"Batch_Run " + n32 + "\n", n32 + "|", false},
        {"Batch_Run " + n33 + "\n", "", false},
        {"Batch_Run " + n33 + " x\n", "", false},
        {"Batch_Run " + y88 + "DS_Open\n", "", false}, // a line of 105 characters
        {"Batch_Run " + n32 + " " + y88 + "\nDS_Open\n", n32 + "|", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Input);
        Opened_Names.clear();
        Batch_Opener_Set(Quit_File);
        std::string out = Session((c.Input + "DS_Value_Print\n").c_str());
        Batch_Opener_Set(nullptr);
        EXPECT_EQ(Opened_Names, c.Opened);
        EXPECT_EQ(Count(out, "Batch_Run: File name too long (over 32 characters), not run!\n"),
                  c.Opened.empty() ? 1u : 0u)
            << out;
        EXPECT_EQ(out.find("DS_Open: Open DataStructure...") != std::string::npos, c.Open_Runs);
        EXPECT_NE(out.find("DS_Value_Print: No DataStructure is open !") != std::string::npos,
                  c.Open_Runs)
            << "the line after the refused one was not run";
    }
}

// Where a line is read: a batch file (the loop without menu or prompt, the console questions
// read from a stream of their own) or the console itself (the interactive loop, whose console
// questions read the same stream as its choice lines).
enum class Place { Batch, Console };

// The loop over Input at Where, after three values are stored in a list, with the console of a
// batch reading Console_Text; what it printed. Batch files are opened by Quit_File, which records
// their names in Opened_Names. The structure left open is closed.
std::string Stored_Three_Then(Place Where, const std::string &Input,
                              const std::string &Console_Text = "")
{
    const std::string text = "DS_Open\nIndex_List_Open 0-0\nDS_Value_Add 1-3 0\n" + Input;
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    FILE *console = in;
    if (Where == Place::Batch)
        console = fmemopen(const_cast<char *>(Console_Text.data()), Console_Text.size(), "r");
    char *printed = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&printed, &size);
    Opened_Names.clear();
    Batch_Opener_Set(Quit_File);
    Console_Input_Set(console);
    TR_Root *root = nullptr;
    Command_Loop(&root, out, in, Where == Place::Console ? 1 : 0);
    Console_Input_Set(nullptr);
    Batch_Opener_Set(nullptr);
    if (root != nullptr) TR_DataStruct_Close_I(root);
    std::fclose(out);
    if (console != in) std::fclose(console);
    std::fclose(in);
    std::string result(printed, size);
    std::free(printed);
    return result;
}

// Only a line feed ends a line. A NUL byte ends the text that is parsed (the line's C string),
// and what follows it on its line is dropped with the line: it is never read as a line of its
// own, and the line after is read as it should be. Each line below follows three stored values
// and is followed by DS_Value_Print: the values must be printed (once, or twice when the line
// itself prints them), and no DS_Close hidden after a NUL may run.
TEST(ChoiceLines, NulBytesEndNoLine)
{
    const std::string nul(1, '\0'), n33(33, 'n');
    const struct {
        std::string Line;
        int Prints;          // times the three values are printed
        std::string Opened;  // the batch files opened, "|" after each
        const char *Printed; // a text the line prints, or nullptr
    } cases[] = {
        {nul + "DS_Close\n", 1, "", nullptr}, // at the start: an empty text, skipped silently
        {nul + "\n", 1, "", nullptr},
        {"DS_Value_Print" + nul + "DS_Close\n", 2, "", nullptr}, // in the middle: the text runs
        {"DS_Value_Print" + nul + "\n", 2, "", nullptr},         // at the end
        {"DS_Value_Print " + nul + "DS_Close 1-2 3\n", 2, "", nullptr},
        {"Batch_Run self" + nul + "DS_Close\n", 1, "self|", nullptr}, // in an argument
        // An answer line is read whole as well: the range, then nothing of its rest.
        {"Index_Check\n0-0" + nul + "DS_Close\n", 1, "", "Index_Check: Checking Index (0)...\n"},
        // A name cut at 32 characters is refused; its line ends at the line feed, not at the NUL.
        {"Batch_Run " + n33 + nul + "\n", 1, "", "File name too long (over 32 characters)"},
        // ... also when the line fills a piece exactly, its line feed included,
        {"Batch_Run " + n33 + nul + std::string(53, 'y') + "\n", 1, "",
         "File name too long (over 32 characters)"},
        // ... and the rest of a line longer than a piece goes with it.
        {"Batch_Run " + n33 + nul + std::string(60, 'y') + "DS_Close\n", 1, "",
         "File name too long (over 32 characters)"},
    };
    for (Place where : {Place::Batch, Place::Console}) {
        for (const auto &c : cases) {
            std::string shown = c.Line;
            std::replace(shown.begin(), shown.end(), '\0', '@');
            SCOPED_TRACE((where == Place::Batch ? "batch: " : "console: ") + shown);
            std::string out = Stored_Three_Then(where, c.Line + "DS_Value_Print\n");
            EXPECT_EQ(Count(out, "Id=3\t"), static_cast<size_t>(c.Prints)) << out;
            EXPECT_EQ(out.find("DS_Close: Close DataStructure"), std::string::npos) << out;
            EXPECT_EQ(out.find("Undefined choice"), std::string::npos) << out;
            EXPECT_EQ(Opened_Names, c.Opened);
            if (c.Printed != nullptr) {
                EXPECT_EQ(Count(out, c.Printed), 1u) << out;
            }
        }
    }
}

// A file name answered on the console is measured by the length read too: a NUL byte in it
// neither hides the length of a name too long for its line nor lets the rest of that line be
// read as the next line. In a batch the next console question would take that rest as its
// answer; on the console it would run as a choice line. The answer is followed by a second
// Batch_Run whose name is "next".
TEST(BatchRun, NulBytesInANameAskedOnTheConsole)
{
    const std::string nul(1, '\0'), n96(96, 'n');
    const std::string printer = "printer.trb" + nul;
    const struct {
        std::string Answer;
        std::string Opened; // the names opened by the two runs
    } cases[] = {
        // 106 characters: the name is refused and its whole line read with it.
        {printer + std::string(106 - printer.size() - 8, 'y') + "DS_Close\n", "next|"},
        {"self" + nul + "DS_Close\n", "self|next|"}, // the name is the text before the NUL
        {n96 + nul + "\n", n96 + "|next|"},          // fills the line exactly
        {n96 + nul + "yy\n", "next|"},               // one character over
        {nul + "DS_Close\n", "|next|"},              // an empty name
    };
    for (Place where : {Place::Batch, Place::Console}) {
        for (const auto &c : cases) {
            std::string shown = c.Answer;
            std::replace(shown.begin(), shown.end(), '\0', '@');
            SCOPED_TRACE((where == Place::Batch ? "batch: " : "console: ") + shown);
            std::string out =
                where == Place::Batch
                    ? Stored_Three_Then(where, "Batch_Run\nBatch_Run\nDS_Value_Print\n",
                                        c.Answer + "next\n")
                    : Stored_Three_Then(where, "Batch_Run\n" + c.Answer +
                                                   "Batch_Run\nnext\nDS_Value_Print\n");
            EXPECT_EQ(Opened_Names, c.Opened);
            EXPECT_EQ(Count(out, "Id=3\t"), 1u) << out;
            EXPECT_EQ(out.find("DS_Close: Close DataStructure"), std::string::npos) << out;
            bool refused = c.Opened == "next|";
            EXPECT_EQ(Count(out, "Batch_Run: File name too long (over 98 characters), not run!\n"),
                      refused ? 1u : 0u)
                << out;
        }
    }
}

// A batch stream that fails after its first line: the lines read are run, then the run ends with
// the read error reported.
struct Failing_Cookie {
    const char *Text;
    size_t Left;
};

ssize_t Failing_Read(void *Cookie, char *Buffer, size_t Size)
{
    Failing_Cookie *c = static_cast<Failing_Cookie *>(Cookie);
    if (c->Left == 0) {
        errno = EIO;
        return -1;
    }
    size_t n = Size < c->Left ? Size : c->Left;
    std::memcpy(Buffer, c->Text, n);
    c->Text += n;
    c->Left -= n;
    return static_cast<ssize_t>(n);
}

Failing_Cookie The_Failing_Cookie;

FILE *Failing_File(const char *)
{
    static const char text[] = "DS_Open\n";
    The_Failing_Cookie = Failing_Cookie{text, sizeof text - 1};
    cookie_io_functions_t functions{Failing_Read, nullptr, nullptr, nullptr};
    return fopencookie(&The_Failing_Cookie, "r", functions);
}

TEST(BatchRun, ReadErrorAfterTheFirstLineIsReported)
{
    Batch_Opener_Set(Failing_File);
    std::string out = Session("Batch_Run broken\n");
    Batch_Opener_Set(nullptr);
    EXPECT_NE(out.find("Batch_Run: Starting execution (broken)...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DS_Open: Completed"), std::string::npos) << out;
    EXPECT_NE(out.find("Batch_Run: Can't read file (broken)!\n\nBatch_Run: Ending execution "
                       "(broken)...\n"),
              std::string::npos)
        << out;
}

#ifndef TRBENCH_FUZZ
// A directory, or a file whose reading fails at once, is no batch file: the can't-open message
// alone, without the separator and the start and end lines.
TEST(BatchRun, UnreadableFileIsNotRun)
{
    for (const char *name : {".", "/proc/self/mem"}) {
        SCOPED_TRACE(name);
        std::string line = std::string("Batch_Run ") + name + "\n";
        std::string out = Session(line.c_str());
        EXPECT_NE(out.find(std::string("Batch_Run: Can't open file (") + name + ")!\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Starting execution"), std::string::npos);
    }
}

// The console's own file as batch file: its lines would be eaten by the console questions.
TEST(BatchRun, TheConsoleFileIsRefused)
{
    char name[] = "/tmp/trbench_console_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const char text[] = "DS_Open\nIndex_List_Open 0-0\nDS_Value_Add 1-3\nDS_Value_Print\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    FILE *console = std::fopen(name, "r");
    ASSERT_NE(console, nullptr);
    TR_Root *root = nullptr;
    std::string result = Loop_Output(&root, std::string("Batch_Run ") + name + "\n", console);
    std::fclose(console);
    std::remove(name);
    if (root != nullptr) TR_DataStruct_Close_I(root);
    EXPECT_NE(
        result.find(std::string("Batch_Run: File (") + name + ") is the console input, not run!\n"),
        std::string::npos)
        << result;
    EXPECT_EQ(result.find("Starting execution"), std::string::npos);
}

// The file the run writes to as batch file: it would read its own output back as commands
// ("DS_Open: Open DataStructure..." chooses DS_Open) for as long as it grows.
TEST(BatchRun, TheOutputFileIsRefused)
{
    char name[] = "/tmp/trbench_output_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const char text[] = "DS_Open\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    FILE *out = std::fopen(name, "a");
    ASSERT_NE(out, nullptr);
    std::string input = std::string("Batch_Run ") + name + "\n";
    FILE *in = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
    // Should the file be run, a write past 1 MiB fails and ends the run instead of the disk.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit bounded = saved;
    bounded.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &bounded);
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    TR_Root *root = nullptr;
    Command_Loop(&root, out, in, 0);
    std::signal(SIGXFSZ, handler);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::fclose(in);
    std::fclose(out);
    if (root != nullptr) TR_DataStruct_Close_I(root);
    std::string written;
    if (FILE *back = std::fopen(name, "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, back)) > 0 && written.size() < 100000)
            written.append(buffer, n);
        std::fclose(back);
    }
    std::remove(name);
    EXPECT_NE(written.find(std::string("Batch_Run: File (") + name +
                           ") is the program's output, not run!\n"),
              std::string::npos)
        << written.substr(0, 2000);
    EXPECT_EQ(written.find("Starting execution"), std::string::npos);
}
#endif

} // namespace
