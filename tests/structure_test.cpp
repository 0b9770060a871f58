// SPDX-License-Identifier: MIT
// Structure and index lifecycle: opening from a type list, the primary-first rule, refused opens
// that give the root back, filling a secondary from the primary, flush and close orders.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace trt;

namespace {

// Takes structures through open, fill, flush and close, and checks statuses, root fields, error
// text and the commands the manager receives. Open_Raw hands back the status instead of asserting
// on it, so refused opens can be tested too. Recorded calls are cleared just before the step under
// test, so that a Sent string such as "7@1 4@0" (command@index) covers that step alone. A
// structure left in root is verified and closed by the fixture's teardown; one held in a local
// pointer is closed by its own test.
int Open_Raw(TR_Root **Root, const std::vector<int> &Types, Counting_Allocator *Alloc,
             const char *Manager_Name = "Test_Manager", const char *Allocator_Name = "Counting",
             const char *Desallocator_Name = "Counting")
{
    return TR_DataStruct_Open_I(Root, static_cast<short>(Types.size()), Types.data(), Manager_Name,
                                Test_Manager, Allocator_Name, Counting_Alloc, Desallocator_Name,
                                Counting_Free, 3, Alloc);
}

class Structure : public Structure_Test {};

TEST_F(Structure, OpensEachIndexAsTheTypeListSays)
{
    ASSERT_EQ(Open_Raw(&root, {Fifo, TRD_INDEX_CLOSED, Balanced}, &alloc), TRD_STATUS_OK);
    ASSERT_EQ(alloc.Sizes.size(), 1u);
    // The root and its whole table of indexes share one block, closed indexes included, so three
    // type words cost a single allocator call.
    EXPECT_EQ(alloc.Sizes[0], sizeof(TR_Root) + 3 * sizeof(TR_Index));
    EXPECT_EQ(root->Index_Nb, 3);
    EXPECT_EQ(root->Index_Open_Count, 2);
    EXPECT_EQ(root->Own_Value, 3);
    EXPECT_EQ(root->User_Ptr, &alloc);
    EXPECT_STREQ(root->Manager_Name, "Test_Manager");
    EXPECT_EQ(root->Index_Tab[0].Type, Fifo);
    EXPECT_EQ(root->Index_Tab[1].Type, TRD_INDEX_CLOSED);
    EXPECT_EQ(root->Index_Tab[2].Type, Balanced);
    for (short i = 0; i < 3; ++i) {
        const TR_Index &d = root->Index_Tab[i];
        EXPECT_EQ(d.Node_Number, 0);
        // While an index is empty its minimum depth is above its maximum, so the two do not form a
        // usable range yet.
        EXPECT_EQ(d.Min_Depth, 16777215);
        EXPECT_EQ(d.Max_Depth, 0);
        EXPECT_EQ(d.Max_Dif, 100);
        EXPECT_EQ(d.Nb_Equ, 0);
        EXPECT_EQ(d.Head, nullptr);
        EXPECT_EQ(d.Tail, nullptr);
        EXPECT_EQ(d.Save, nullptr);
    }
    EXPECT_EQ(Current().Commands(), "") << "opening asks the manager nothing";
}

TEST_F(Structure, NullCallbacksGetTheDefaultsAndTheirNames)
{
    // A local pointer is used because this structure is closed inside the test, and root is needed
    // afterwards for the second open.
    TR_Root *r = nullptr;
    int types[] = {Fifo};
    ASSERT_EQ(TR_DataStruct_Open_I(&r, 1, types, "ignored", nullptr, "ignored", nullptr, "ignored",
                                   nullptr, 0, nullptr),
              TRD_STATUS_OK);
    EXPECT_EQ(r->Manager_Ptr, TR_Default_Manager);
    // A name passed along with a null callback is dropped: "ignored" must not show up in any of
    // the three name fields.
    EXPECT_STREQ(r->Manager_Name, "TR_Default_Manager");
    EXPECT_EQ(r->Allocator_Ptr, TR_Default_Allocator);
    EXPECT_STREQ(r->Allocator_Name, "TR_Default_Allocator");
    EXPECT_EQ(r->Desallocator_Ptr, TR_Default_Desallocator);
    EXPECT_STREQ(r->Desallocator_Name, "TR_Default_Desallocator");
    EXPECT_EQ(TR_DataStruct_Close_C(r), TRD_STATUS_OK) << "an empty structure closes without the "
                                                          "default manager's value commands";

    // A function given without a name is recorded with an empty one.
    ASSERT_EQ(Open_Raw(&root, {Fifo}, &alloc, nullptr), TRD_STATUS_OK);
    EXPECT_STREQ(root->Manager_Name, "");
}

TEST_F(Structure, NoIndexAndAllClosed)
{
    ASSERT_EQ(Open_Raw(&root, {}, &alloc), TRD_STATUS_OK);
    // With a count of zero there is no index table, so the block is exactly the size of the bare
    // root.
    EXPECT_EQ(alloc.Sizes[0], sizeof(TR_Root));
    EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    // Teardown closes any structure still in root, so the pointer has to be cleared after a close
    // made here, or the freed block would be used again.
    root = nullptr;

    // None of these three words opens an index, and each is stored as plain TRD_INDEX_CLOSED, not
    // as given. An index closed later behaves differently and keeps its type bits.
    ASSERT_EQ(Open_Raw(&root, {0x110, 0x522, 0}, &alloc), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Open_Count, 0);
    for (short i = 0; i < 3; ++i)
        EXPECT_EQ(root->Index_Tab[i].Type, TRD_INDEX_CLOSED) << i;
}

TEST_F(Structure, RefusedOpensGiveTheRootBack)
{
    // The two sides of the name limit: 64 characters are accepted, 65 are refused, tried for each
    // of the three names in turn.
    std::string name64(64, 'm'), name65(65, 'm');
    struct Case {
        std::vector<int> Types;
        const char *Names[3];
        const char *Message; // nullptr: none, the buffer is untouched
    } cases[] = {
        {{TRD_INDEX_CLOSED, Fifo},
         {"m", "a", "d"},
         "Error TR_Index_Open_I: fist opened index should be the primary"},
        {{Fifo}, {name65.c_str(), "a", "d"}, nullptr},
        {{Fifo}, {"m", name65.c_str(), "d"}, nullptr},
        {{Fifo}, {"m", "a", name65.c_str()}, nullptr},
    };
    for (const Case &c : cases) {
        // A known text is planted first, so a refusal that writes no message can be told from one
        // that does.
        std::strcpy(TR_Error_Msg, "untouched");
        // The pointer starts out non-null on purpose: finding nullptr afterwards proves that the
        // refused open wrote it.
        TR_Root *r = reinterpret_cast<TR_Root *>(&alloc);
        EXPECT_EQ(Open_Raw(&r, c.Types, &alloc, c.Names[0], c.Names[1], c.Names[2]),
                  TRD_STATUS_ERR_API);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(alloc.Outstanding, 0) << "the root went back to the desallocator";
        EXPECT_STREQ(TR_Error_Msg, c.Message ? c.Message : "untouched");
    }
    ASSERT_EQ(Open_Raw(&root, {Fifo}, &alloc, name64.c_str(), name64.c_str(), name64.c_str()),
              TRD_STATUS_OK);
    // The longest accepted name must come back whole, with no character cut off.
    EXPECT_EQ(std::string(root->Desallocator_Name), name64);
}

TEST_F(Structure, AllocatorFailureAndNegativeCount)
{
    // Only the first allocator call fails, since Persistent stays false. The odd status -7 shows
    // that the open passes the allocator's own answer through unchanged.
    alloc.Fail_At = 1;
    alloc.Fail_Status = -7;
    TR_Root *r = reinterpret_cast<TR_Root *>(&alloc);
    EXPECT_EQ(Open_Raw(&r, {Fifo}, &alloc), -7);
    EXPECT_EQ(r, nullptr);

    r = reinterpret_cast<TR_Root *>(&alloc);
    int types[] = {Fifo};
    // The failed open above has already been counted, so the check compares with this figure and
    // not with zero.
    long calls = alloc.Calls;
    EXPECT_EQ(TR_DataStruct_Open_C(&r, -1, types, "m", Test_Manager, "a", Counting_Alloc, "d",
                                   Counting_Free, 0, &alloc),
              TRD_STATUS_ERR_API);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(alloc.Calls, calls) << "refused before anything is obtained";
    EXPECT_STREQ(TR_Error_Msg, "Error TR_DataStruct_Open : the number of indexes (-1) is negative");
}

TEST_F(Structure, IndexOpenKeepsTheLowSixteenBitsAndForcesOpened)
{
    ASSERT_EQ(Open_Raw(&root, {Fifo, TRD_INDEX_CLOSED}, &alloc), TRD_STATUS_OK);
    // 0x70112 loses its high part and becomes 0x0112, the word of a closed FIFO list; setting the
    // opened state then gives Fifo.
    ASSERT_EQ(TR_Index_Open_C(root, 1, 0x70112), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[1].Type, Fifo);
    EXPECT_EQ(root->Index_Open_Count, 2);
}

TEST_F(Structure, SecondaryIsFilledFromThePrimaryInItsOrder)
{
    ASSERT_EQ(Open_Raw(&root, {Balanced, TRD_INDEX_CLOSED}, &alloc), TRD_STATUS_OK);
    std::vector<Val *> v = Add_Keys(root, {3, 1, 4, 5, 2});
    Current().Calls.clear();
    ASSERT_EQ(TR_Index_Open_I(root, 1, Fifo), TRD_STATUS_OK);
    // Command 6 is VALUE_ADD. Five of them and nothing else means that filling a FIFO secondary
    // asks for no comparison.
    EXPECT_EQ(Current().Sent(), "6@1 6@1 6@1 6@1 6@1");
    EXPECT_EQ(Keys(root, 1), (std::vector<int>{1, 2, 3, 4, 5})) << "the primary's in-order";
    EXPECT_EQ(root->Index_Tab[1].Node_Number, 5);
    // The smallest key, 1, was added second, so the first value sent to the new index is v[1] and
    // not v[0].
    EXPECT_EQ(Current().Calls[0].Item1, v[1]);
}

TEST_F(Structure, SecondaryThatCannotBeFilledStaysOpenedWithWhatItGot)
{
    ASSERT_EQ(Open_Raw(&root, {Fifo, TRD_INDEX_CLOSED, TRD_INDEX_CLOSED}, &alloc), TRD_STATUS_OK);
    Add_Keys(root, {1, 2, 3, 4});
    int adds = 0;
    // Installed after the primary is filled, so the count covers only the adds for index 1. The
    // third is answered 0, and every other command keeps its default answer.
    Current().Answer = [&adds](const Call &c) {
        return c.Command == TRD_CMD_VALUE_ADD && ++adds == 3 ? 0 : Keep;
    };
    EXPECT_EQ(TR_Index_Open_I(root, 1, Sorted), TRD_STATUS_KO);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Open_I: can't add value");
    EXPECT_EQ(root->Index_Tab[1].Type, Sorted);
    EXPECT_EQ(root->Index_Open_Count, 2);
    // Two accepted nodes plus the refused one make three; the fourth value is never tried.
    EXPECT_EQ(root->Index_Tab[1].Node_Number, 3) << "the refused node stays linked";
    // The hook holds a reference to the local counter, and the next fill needs the manager's
    // default answers.
    Current().Answer = nullptr;

    // A secondary of no known type gets the per-index report first, then the same refusal.
    EXPECT_EQ(TR_Index_Open_I(root, 2, 0x001), TRD_STATUS_KO);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Open_I: can't add value");
    // Even an open that ends in KO counts as opened, so the count goes from 2 to 3.
    EXPECT_EQ(root->Index_Open_Count, 3);
    root->Index_Tab[2].Type = Fifo; // empty, and a type the teardown can verify
}

TEST_F(Structure, FlushSendsRemoveForSecondariesThenFreeForThePrimary)
{
    ASSERT_EQ(Open_Raw(&root, {Fifo, Unbalanced, TRD_INDEX_CLOSED, Sorted}, &alloc), TRD_STATUS_OK);
    std::vector<Val *> v = Add_Keys(root, {2, 1, 3});
    Current().Calls.clear();
    long frees = alloc.Frees;
    ASSERT_EQ(TR_DataStruct_Flush_C(root), TRD_STATUS_OK);
    // Indexes are flushed from the last to the first: 3, then 1, then 0, with closed index 2
    // sending nothing. Secondaries send 7 (VALUE_REMOVE) because they only share the values; the
    // primary goes last and sends 4 (VALUE_FREE).
    EXPECT_EQ(Current().Sent(), "7@3 7@3 7@3 7@1 7@1 7@1 4@0 4@0 4@0");
    // Calls 0 to 2 belong to index 3, so call 3 is the first one of the tree. Its smallest key, 1,
    // is v[1].
    EXPECT_EQ(Current().Calls[3].Item1, v[1]) << "each index in its own order (tree in-order)";
    // The primary is a FIFO list, so its first free is for the value added first, v[0] with key 2.
    EXPECT_EQ(Current().Calls[6].Item1, v[0]);
    // Three values linked in three opened indexes make nine nodes. The values do not come from
    // this allocator and are counted by the recorder instead.
    EXPECT_EQ(alloc.Frees - frees, 9);
    EXPECT_EQ(Current().Frees, 3);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(root->Index_Tab[i].Node_Number, 0);
        EXPECT_EQ(root->Index_Tab[i].Head, nullptr);
        EXPECT_TRUE(TR_Type_Is_Opened(root->Index_Tab[i].Type)) << root->Index_Tab[i].Type;
    }
}

TEST_F(Structure, CloseFlushesLastIndexFirstThenGivesTheRootBack)
{
    ASSERT_EQ(Open_Raw(&root, {Fifo, Balanced, Fifo}, &alloc), TRD_STATUS_OK);
    Add_Keys(root, {1, 2});
    Current().Calls.clear();
    ASSERT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    root = nullptr;
    // Closing sends the same commands as a flush, from index 2 down to the primary, before the
    // root block is released.
    EXPECT_EQ(Current().Sent(), "7@2 7@2 7@1 7@1 4@0 4@0");
    EXPECT_EQ(alloc.Outstanding, 0);
}

// Releases the block properly, so the outstanding count stays right, but replaces the status with
// 7. It serves both the nodes and the root.
int Answer_Seven(void *Block, void *User)
{
    Counting_Free(Block, User);
    return 7;
}

TEST_F(Structure, CloseReturnsTheDesallocatorsAnswer)
{
    TR_Root *r = nullptr;
    int types[] = {Fifo};
    ASSERT_EQ(TR_DataStruct_Open_I(&r, 1, types, "m", Test_Manager, "a", Counting_Alloc, "seven",
                                   Answer_Seven, 0, &alloc),
              TRD_STATUS_OK);
    Add_Keys(r, {1, 2});
    // The 7 returned here is the answer to the last release, that of the root block.
    EXPECT_EQ(TR_DataStruct_Close_I(r), 7) << "node frees answering 7 do not stop the flush";
    EXPECT_EQ(alloc.Outstanding, 0);
}

TEST_F(Structure, ARefusedFlushStopsAtThatNodeAndCloseKeepsTheRoot)
{
    ASSERT_EQ(Open_Raw(&root, {Fifo}, &alloc), TRD_STATUS_OK);
    std::vector<Val *> v = Add_Keys(root, {1, 2, 3, 4, 5});
    int frees = 0;
    // Only VALUE_FREE is counted, and the third one is refused with 0.
    Current().Answer = [&frees](const Call &c) {
        return c.Command == TRD_CMD_VALUE_FREE && ++frees == 3 ? 0 : Keep;
    };
    EXPECT_EQ(TR_Index_Flush_C(root, 0), TRD_STATUS_KO);
    // Keys 1 and 2 are gone, while the node whose free was refused is still linked at the front
    // with the rest behind it.
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 3);

    // With the count restarted, the close frees 3 and 4 and is refused at 5, which leaves that
    // single node.
    frees = 0;
    EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_KO);
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{5})) << "the root stays; the caller may retry";
    // Without this the teardown's close would still call a hook that refers to a local variable of
    // this test.
    Current().Answer = nullptr;
}

TEST_F(Structure, PrimaryIsTheLastClosedAndTheFirstOpened)
{
    ASSERT_EQ(Open_Raw(&root, {Fifo, Fifo}, &alloc), TRD_STATUS_OK);
    Add_Keys(root, {1, 2});
    Current().Calls.clear();
    EXPECT_EQ(TR_Index_Close_C(root, 0), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Close_I: the primary should be the last closed");
    // The refusal comes before any flush, so the manager hears nothing and both nodes stay.
    EXPECT_EQ(Current().Commands(), "");
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 2);

    ASSERT_EQ(TR_Index_Close_I(root, 1), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[1].Type, 0x112) << "a closed FIFO list keeps its type bits";
    ASSERT_EQ(TR_Index_Close_I(root, 0), TRD_STATUS_OK);
    // The first pair comes from closing the secondary, the second from closing the primary, which
    // alone frees the values.
    EXPECT_EQ(Current().Sent(), "7@1 7@1 4@0 4@0");
    EXPECT_EQ(root->Index_Open_Count, 0);
    // With no index opened any more, the primary-first rule applies again, just as it does for a
    // new structure.
    EXPECT_EQ(TR_Index_Open_I(root, 1, Fifo), TRD_STATUS_ERR_API);
    EXPECT_STREQ(TR_Error_Msg, "Error TR_Index_Open_I: fist opened index should be the primary");
    // The primary may come back with another type than it had before, here a tree in place of a
    // list.
    EXPECT_EQ(TR_Index_Open_C(root, 0, Unbalanced), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[0].Type, Unbalanced);
    EXPECT_EQ(TR_Index_Flush_I(root, 1), TRD_STATUS_OK) << "a closed index flushes to nothing";
}

TEST_F(Structure, DefaultManagerStructureRefusesValueCommands)
{
    TR_Root *r = nullptr;
    int types[] = {Fifo};
    ASSERT_EQ(TR_DataStruct_Open_I(&r, 1, types, nullptr, nullptr, nullptr, Counting_Alloc, nullptr,
                                   Counting_Free, 0, &alloc),
              TRD_STATUS_OK);
    Val *v = New_Val(1);
    // The default manager reports unknown commands on standard output, so its text is captured and
    // compared.
    Stdout_Capture out;
    out.Start();
    int status = TR_DataStruct_Value_Add_I(r, v);
    EXPECT_EQ(out.Stop(), "Default_Manager() called with an undefined command 6\n");
    EXPECT_EQ(status, TRD_STATUS_ERR_API) << "the manager's answer to VALUE_ADD";
    // The node is linked even though the manager refused the command, so the value is now held by
    // the structure.
    EXPECT_EQ(r->Index_Tab[0].Node_Number, 1);
    out.Start();
    // The refused free stops the close before the root is released, so r is still valid for the
    // second close below.
    EXPECT_EQ(TR_DataStruct_Close_I(r), TRD_STATUS_ERR_API) << "VALUE_FREE refused too";
    EXPECT_EQ(out.Stop(), "Default_Manager() called with an undefined command 4\n");
    r->Manager_Ptr = Test_Manager; // now let it go
    EXPECT_EQ(TR_DataStruct_Close_I(r), TRD_STATUS_OK);
}

} // namespace
