// SPDX-License-Identifier: MIT
// The manager protocol's building blocks: executors, default callbacks, value creation and
// release through the manager, node memory.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace trt;

namespace {

// TR_Default_Manager takes a va_list, which has to be started inside a variadic function, hence
// this wrapper. Root and node are null and the index is fixed at 4, the number the index answer is
// checked against.
int Default_Manager_Call(int Command, ...)
{
    va_list args;
    va_start(args, Command);
    int status = TR_Default_Manager(nullptr, 4, nullptr, Command, args);
    va_end(args);
    return status;
}

TEST(Default_Manager, AnswersVersionAndIndexGetAndRefusesEverythingElseOnStdout)
{
    const char *text = nullptr;
    EXPECT_EQ(Default_Manager_Call(TRD_CMD_MANAGER_VERSION, &text), TRD_STATUS_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strncmp(text, "$Revision: ", 11), 0) << text;
    EXPECT_NE(std::strstr(text, "$Name: "), nullptr);
    EXPECT_NE(std::strstr(text, "$Date: "), nullptr);

    // Both start at 99, which differs from the expected answers, so a call that wrote nothing
    // would be noticed.
    short index = 99;
    int command = 99;
    EXPECT_EQ(
        Default_Manager_Call(TRD_CMD_INDEX_GET, &index, &command, TRD_CMD_VALUE_PRINT, (void *)0),
        TRD_STATUS_OK);
    EXPECT_EQ(index, 4) << "the index it was called with";
    EXPECT_EQ(command, TRD_CMD_VALUE_PRINT);

    TR_Error_Msg[0] = '\0';
    for (int code : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 18, -5}) {
        Stdout_Capture out;
        // The capture covers the call alone; it is stopped before the status is checked, so test
        // output is not swallowed.
        out.Start();
        int status = Default_Manager_Call(code, (void *)0, (void *)0, (void *)0);
        EXPECT_EQ(out.Stop(), "Default_Manager() called with an undefined command " +
                                  std::to_string(code) + "\n");
        EXPECT_EQ(status, TRD_STATUS_ERR_API) << code;
    }
    EXPECT_STREQ(TR_Error_Msg, "") << "the message does not touch the error buffer";
}

TEST(Default_Allocator, ObtainsAndGivesBackHeapBlocks)
{
    void *block = nullptr;
    ASSERT_EQ(TR_Default_Allocator(64, &block, nullptr), TRD_STATUS_OK);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xab, 64);
    EXPECT_EQ(TR_Default_Desallocator(block, nullptr), TRD_STATUS_OK);
    // Null is refused here, unlike free(), which accepts it.
    EXPECT_EQ(TR_Default_Desallocator(nullptr, nullptr), TRD_STATUS_ERR_API);
}

TEST(Executors, PassTheirArgumentsAndAnswersThrough)
{
    Counting_Allocator alloc;
    // The first allocation succeeds and the second fails with -9, a number the executor must hand
    // back without translating it.
    alloc.Fail_At = 2;
    alloc.Fail_Status = -9;
    // A non-null start value makes the clearing of the pointer visible; it is set again before the
    // failing call.
    void *block = &alloc;
    EXPECT_EQ(TR_Allocator_Exec_I(Counting_Alloc, &block, 24, &alloc), TRD_STATUS_OK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(alloc.Sizes.back(), 24u);
    EXPECT_EQ(TR_Desallocator_Exec_C(Counting_Free, block, &alloc), TRD_STATUS_OK);
    block = &alloc;
    EXPECT_EQ(TR_Allocator_Exec_C(Counting_Alloc, &block, 24, &alloc), -9)
        << "a failing allocator's own status comes back";
    EXPECT_EQ(block, nullptr) << "the pointer to fill is cleared even when the allocator fails";
    EXPECT_EQ(alloc.Outstanding, 0);

    Recorder_Scope scope;
    TR_Root root{};
    root.Manager_Ptr = Test_Manager;
    root.Index_Nb = 4; // the checked executor refuses an index number the structure lacks
    Current().Answer = [](const Call &c) { return c.Command == 12 ? 42 : 0x7fffffff; };
    Val v{7, 0};
    EXPECT_EQ(TR_Manager_Exec_C(&root, 3, nullptr, 12, &v), 42);
    ASSERT_EQ(Current().Calls.size(), 1u);
    EXPECT_EQ(Current().Calls[0].Index, 3);
    EXPECT_EQ(Current().Calls[0].Item1, &v);
}

TEST(Values, AllocAndFreeGoThroughTheManagerWithTheNestedList)
{
    Recorder_Scope scope;
    TR_Root root{};
    root.Manager_Ptr = Test_Manager;
    void *value = nullptr;
    ASSERT_EQ(TR_Value_Alloc_I(&root, &value, 42), TRD_STATUS_OK);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(static_cast<Val *>(value)->Key, 42);
    void *second = nullptr;
    ASSERT_EQ(TR_Value_Alloc_C(&root, &second, -3), TRD_STATUS_OK);
    EXPECT_EQ(static_cast<Val *>(second)->Key, -3);
    EXPECT_EQ(TR_Value_Free_I(&root, value), TRD_STATUS_OK);
    EXPECT_EQ(TR_Value_Free_C(&root, second), TRD_STATUS_OK);
    ASSERT_EQ(Current().Calls.size(), 4u);
    EXPECT_EQ(Current().Commands(), "3 3 4 4");
    // Calls counts from 0, so entries 2 and 3 are the two releases. A value command concerns no
    // index or node, hence -1 and null.
    EXPECT_EQ(Current().Calls[2].Index, -1);
    EXPECT_EQ(Current().Calls[2].Node, nullptr);
    EXPECT_EQ(Current().Calls[3].Item1, second);

    // Set only after the four calls are counted; from here the manager answers each call with -5,
    // which must reach the caller unchanged.
    Current().Answer = [](const Call &) { return -5; };
    EXPECT_EQ(TR_Value_Alloc_I(&root, &value, 1), -5) << "the manager's refusal comes back";
}

// With the default manager a structure cannot create values: command 3, the allocation, is refused
// and TR_Value_Alloc_I returns that refusal.
TEST(Values, DefaultManagerRefusesValueCommands)
{
    TR_Root root{};
    root.Manager_Ptr = TR_Default_Manager;
    void *value = nullptr;
    Stdout_Capture out;
    out.Start();
    int status = TR_Value_Alloc_I(&root, &value, 1);
    EXPECT_EQ(out.Stop(), "Default_Manager() called with an undefined command 3\n");
    EXPECT_EQ(status, TRD_STATUS_ERR_API);
}

// The root needs only the two memory callbacks and User_Ptr here; User_Ptr is how the callbacks
// reach the counting object.
TEST(Node_Memory, AllocGivesOneBlankNodeAndFreeGivesItBack)
{
    Counting_Allocator alloc;
    TR_Root root{};
    root.Allocator_Ptr = Counting_Alloc;
    root.Desallocator_Ptr = Counting_Free;
    root.User_Ptr = &alloc;
    TR_Node *node = nullptr;
    ASSERT_EQ(TR_Node_Alloc(&root, &node), TRD_STATUS_OK);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(alloc.Calls, 1);
    EXPECT_EQ(alloc.Sizes.back(), sizeof(TR_Node));
    EXPECT_EQ(node->Root, nullptr);
    // The blank mark is -1 and not 0, because 0 is the number of a real index.
    EXPECT_EQ(node->Index, -1);
    EXPECT_EQ(node->Parent, nullptr);
    EXPECT_EQ(node->Left, nullptr);
    EXPECT_EQ(node->Right, nullptr);
    EXPECT_EQ(node->Value, nullptr);
    // Preset to a real root so that the null answer must have been written by the call. Asking a
    // blank node for its owner still succeeds.
    TR_Root *owner = &root;
    EXPECT_EQ(TR_Node_Root_Get_I(&owner, node), TRD_STATUS_OK);
    EXPECT_EQ(owner, nullptr) << "a blank node belongs to no structure";
    EXPECT_EQ(TR_Node_Free(&root, node), TRD_STATUS_OK);
    EXPECT_EQ(alloc.Outstanding, 0);

    // One allocation has been counted already, so the next one is the second and fails. The preset
    // node pointer is not followed; it only shows that a failure clears it.
    alloc.Fail_At = 2;
    alloc.Fail_Status = -4;
    node = reinterpret_cast<TR_Node *>(&alloc);
    EXPECT_EQ(TR_Node_Alloc(&root, &node), -4);
    EXPECT_EQ(node, nullptr);
}

} // namespace
