// SPDX-License-Identifier: MIT
// The library frame: lifecycle, the error stream and the error buffer, and the record layout (the
// ABI).
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

using namespace trt;

namespace {

// The error stream and TR_Error_Msg are globals of the library, so each test starts with no stream
// and an empty buffer. TearDown detaches the stream while the Stream member still exists;
// otherwise TR_Stderr could go on pointing at it after the fixture is destroyed.
struct Error_Stream : ::testing::Test {
    Mem_Stream Stream;
    void SetUp() override
    {
        TR_Library_Stderr_Set_I(nullptr);
        TR_Error_Msg[0] = '\0';
    }
    void TearDown() override { TR_Library_Stderr_Set_I(nullptr); }
};

TEST_F(Error_Stream, WithoutAStreamAFailedCheckIsOnlyRecorded)
{
    // The address 1 is only a marker and is never dereferenced: a write through the output
    // pointer, even of null, would show up in the comparison below.
    TR_Root *root = reinterpret_cast<TR_Root *>(0x1);
    EXPECT_EQ(TR_Node_Root_Get_C(&root, nullptr), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Node_Root_Get : node is null");
    EXPECT_EQ(root, reinterpret_cast<TR_Root *>(0x1)) << "the pointer to fill is left alone";
    EXPECT_EQ(Stream.Text(), "");
}

TEST_F(Error_Stream, SetStreamPrintsEachMessageWithOneLineEnd)
{
    TR_Library_Stderr_Set_I(Stream.File);
    // Root and value are both null here, so a check that went on after its first failure would
    // print a second line.
    EXPECT_EQ(TR_Value_Free_C(nullptr, nullptr), TRD_STATUS_ERR_API);
    EXPECT_EQ(Stream.Text(), "Error TR_Value_Free_C : structure root is null\n")
        << "only the first failed test is reported";
    TR_Library_Stderr_Set_I(nullptr);
    // A zeroed root with only a manager set gets past the root checks, which leaves the null value
    // as the first thing refused.
    TR_Root root{};
    root.Manager_Ptr = Test_Manager;
    EXPECT_EQ(TR_Value_Free_C(&root, nullptr), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Value_Free_C : the value to free is null");
    EXPECT_EQ(Stream.Text(), "Error TR_Value_Free_C : structure root is null\n")
        << "a NULL stream silences later messages";
}

TEST_F(Error_Stream, OpenModeOneChoosesStandardErrorAndOtherModesChangeNothing)
{
    TR_Library_Stderr_Set_I(Stream.File);
    EXPECT_EQ(TR_Library_Open_I(0), TRD_STATUS_OK);
    EXPECT_EQ(TR_Stderr, Stream.File);
    EXPECT_EQ(TR_Library_Open_C(7), TRD_STATUS_OK);
    EXPECT_EQ(TR_Stderr, Stream.File);
    EXPECT_EQ(TR_Library_Open_I(1), TRD_STATUS_OK);
    EXPECT_EQ(TR_Stderr, stderr);
    // The capture redirects the file descriptor behind stderr, so it works although TR_Stderr was
    // set to stderr beforehand.
    testing::internal::CaptureStderr();
    TR_Node_Root_Get_C(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error TR_Node_Root_Get : node is null\n");
    EXPECT_EQ(TR_Library_Close_I(), TRD_STATUS_OK);
    // A second close in a row must also succeed.
    EXPECT_EQ(TR_Library_Close_C(), TRD_STATUS_OK);
    EXPECT_EQ(TR_Stderr, stderr) << "closing leaves the stream alone";
    EXPECT_EQ(TR_Library_Stderr_Set_C(nullptr), TRD_STATUS_OK);
    EXPECT_EQ(TR_Stderr, nullptr);
}

TEST_F(Error_Stream, MessagesLongerThanTheBufferAreCut)
{
    std::string long_text(2000, 'x');
    // TR_Report returns the status it is given, so a caller can report and return in one
    // statement.
    EXPECT_EQ(TR_Report(-7, "%s", long_text.c_str()), -7);
    EXPECT_EQ(std::strlen(TR_Error_Msg), TRD_ERROR_MSG_LEN - 1u);
}

// The records are the ABI: field order, widths and offsets are fixed on LP64.
static_assert(sizeof(TR_Node) == 48);
static_assert(offsetof(TR_Node, Root) == 0);
// Index takes two bytes (asserted below), so six bytes of padding precede Parent at 16.
static_assert(offsetof(TR_Node, Index) == 8);
static_assert(offsetof(TR_Node, Parent) == 16);
static_assert(offsetof(TR_Node, Left) == 24);
static_assert(offsetof(TR_Node, Right) == 32);
static_assert(offsetof(TR_Node, Value) == 40);
static_assert(sizeof(TR_Index) == 48);
static_assert(offsetof(TR_Index, Type) == 0);
static_assert(offsetof(TR_Index, Node_Number) == 4);
static_assert(offsetof(TR_Index, Min_Depth) == 8);
static_assert(offsetof(TR_Index, Max_Depth) == 12);
static_assert(offsetof(TR_Index, Max_Dif) == 16);
static_assert(offsetof(TR_Index, Nb_Equ) == 20);
static_assert(offsetof(TR_Index, Head) == 24);
static_assert(offsetof(TR_Index, Tail) == 32);
static_assert(offsetof(TR_Index, Save) == 40);
static_assert(offsetof(TR_Root, Manager_Ptr) == 0);
static_assert(offsetof(TR_Root, Manager_Name) == 8);
// Each of the first two names has 72 bytes up to the next pointer: 8 + 72 = 80 and 88 + 72 = 160.
// No pointer follows the third, so Own_Value comes after 66: 168 + 66 = 234.
static_assert(offsetof(TR_Root, Allocator_Ptr) == 80);
static_assert(offsetof(TR_Root, Allocator_Name) == 88);
static_assert(offsetof(TR_Root, Desallocator_Ptr) == 160);
static_assert(offsetof(TR_Root, Desallocator_Name) == 168);
static_assert(offsetof(TR_Root, Own_Value) == 234);
static_assert(offsetof(TR_Root, User_Ptr) == 240);
static_assert(offsetof(TR_Root, Index_Nb) == 248);
static_assert(offsetof(TR_Root, Index_Open_Count) == 250);
static_assert(offsetof(TR_Root, Index_Tab) == 256);
// Index_Tab starts at 256, and one 48-byte TR_Index brings the record to 304.
static_assert(sizeof(TR_Root) == 304);
static_assert(sizeof(TR_Root::Manager_Name) == TRD_NAME_LEN + 1);
static_assert(sizeof(((TR_Node *)nullptr)->Index) == 2);
// The subtypes are consecutive numbers, not flags: SORTED (0x300) has the bits of both FIFO and
// LIFO, so a subtype must be compared as a whole field.
static_assert(TRD_INDEX_OPENED == 1 && TRD_INDEX_CLOSED == 2 && TRD_INDEX_LIST == 0x10 &&
              TRD_INDEX_TREE == 0x20 && TRD_INDEX_FIFO == 0x100 && TRD_INDEX_LIFO == 0x200 &&
              TRD_INDEX_SORTED == 0x300 && TRD_INDEX_UNBALANCED == 0x400 &&
              TRD_INDEX_BALANCED == 0x500);
// A full type is the sum of state, kind and subtype, as in 0x1 + 0x10 + 0x300 = 0x311.
static_assert(TRD_INDEX_OPENED_FIFO_LIST == 0x111 && TRD_INDEX_OPENED_LIFO_LIST == 0x211 &&
              TRD_INDEX_OPENED_SORTED_LIST == 0x311 && TRD_INDEX_OPENED_UNBALANCED_TREE == 0x421 &&
              TRD_INDEX_OPENED_BALANCED_TREE == 0x521);
static_assert(TRD_CMD_USER_TRAVERSE == 17 && TRD_CMD_INFO_PRINT == 10 && TRD_COMP_LOWER == 3 &&
              TRD_STATUS_ERR_API == -2);

} // namespace
