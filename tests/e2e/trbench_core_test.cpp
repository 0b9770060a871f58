// trbench_core_test.cpp - the parsers and the command loop of trbench_core, as tables of cases.
//
// The parsers are pure functions over buffers (no stream, no allocation), so each rule of the
// syntax is one row here: prefix matching, digits then letters, a leading blank, letter case,
// numbers out of range, the two blanks before an argument, argument cutting; ranges split at the
// first '-', leading-integer reading, the refusals. The same file is built against the fuzzing
// variant of the core (TRBENCH_FUZZ), where the value-range cap applies and batch runs are off.
#include "trbench.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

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
     nullptr}, // cut to 32 characters
    {"7 1-2 0123456789012345678901234567890123456789", 7, "1-2",
     "01234567890123456789012345678901"},
    {"24 1-2 0", 24, nullptr, nullptr}, // no arguments for an undefined choice
};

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

// The command loop runs over any stream: a whole session from memory, with the console
// questions answered from another memory stream.
std::string Session(const char *Input, const char *Console_Text = "")
{
    FILE *in = fmemopen(const_cast<char *>(Input), std::strlen(Input), "r");
    FILE *console = fmemopen(const_cast<char *>(Console_Text), std::strlen(Console_Text), "r");
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    TR_Root *root = nullptr;
    Console_Input_Set(console);
    Command_Loop(&root, out, in, 0);
    Console_Input_Set(nullptr);
    if (root != nullptr) TR_DataStruct_Close_I(root);
    std::fclose(out);
    std::fclose(in);
    std::fclose(console);
    std::string result(text, size);
    std::free(text);
    return result;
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

TEST(BatchRun, NestingLimit)
{
    std::string out = Session("Batch_Run /nonexistent/file.trb\n");
#if TRBENCH_BATCH_DEPTH_MAX == 0
    EXPECT_NE(out.find("Batch_Run: Too many nested batch runs (0), file (/nonexistent/file.trb) "
                       "not run!\n"),
              std::string::npos);
#else
    EXPECT_NE(out.find("Batch_Run: Can't open file (/nonexistent/file.trb)!\n"), std::string::npos);
#endif
}

} // namespace
