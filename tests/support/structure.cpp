// SPDX-License-Identifier: MIT
// structure.cpp - fixtures that open, fill and close structures through the public entries, and
// the fixture base. Kept apart from fixtures.cpp so that suites of the frame alone link without
// the structure code.
#include "fixtures.h"

#include <gtest/gtest.h>

namespace trt {

// Opens, fills, walks and closes structures for the tests, mostly through the library's public
// entries. Opening with an allocator installs both counting callbacks and passes the allocator as
// their user pointer; without one, all of these are null. Teardown relies on that pairing when it
// expects no outstanding blocks.
TR_Root *Open(const std::vector<int> &Types, Counting_Allocator *Alloc)
{
    TR_Root *root = nullptr;
    int status = TR_DataStruct_Open_I(
        &root, static_cast<short>(Types.size()), Types.data(), "Test_Manager", Test_Manager,
        Alloc ? "Counting_Alloc" : nullptr, Alloc ? Counting_Alloc : nullptr,
        Alloc ? "Counting_Free" : nullptr, Alloc ? Counting_Free : nullptr, 0, Alloc);
    EXPECT_EQ(status, TRD_STATUS_OK);
    return root;
}

std::vector<Val *> Add_Keys(TR_Root *Root, const std::vector<int> &Keys)
{
    std::vector<Val *> values;
    for (int k : Keys) {
        Val *v = New_Val(k);
        // EXPECT_EQ does not stop the loop, so the result has one value per key even after a
        // failed add.
        EXPECT_EQ(TR_DataStruct_Value_Add_I(Root, v), TRD_STATUS_OK) << "key " << k;
        values.push_back(v);
    }
    return values;
}

void Structure_Test::TearDown()
{
    // The hook goes first, since it could refuse the requests made while closing or refer to
    // locals of the finished test.
    Current().Answer = nullptr;
    if (root != nullptr) {
        if (End_Verify) {
            EXPECT_EQ(Verify_All(root, End_Order), "");
        }
        EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
        root = nullptr;
    }
    EXPECT_EQ(alloc.Outstanding, 0);
}

std::vector<TR_Node *> Nodes(TR_Root *Root, short Index)
{
    std::vector<TR_Node *> nodes;
    TR_Node *node = nullptr;
    TR_Index_Node_First_Get_I(&node, Root, Index);
    while (node != nullptr) {
        nodes.push_back(node);
        // Starting from null ends the walk if the getter stores nothing.
        TR_Node *next = nullptr;
        TR_Index_Node_Next_Get_I(&next, node);
        node = next;
    }
    return nodes;
}

std::vector<int> Keys(TR_Root *Root, short Index)
{
    std::vector<int> keys;
    for (TR_Node *node : Nodes(Root, Index))
        keys.push_back(static_cast<int>(Val_Key(node->Value)));
    return keys;
}

std::vector<Val *> Chain(TR_Root *Root, short Index, int Count, bool Ascending)
{
    std::vector<Val *> values(static_cast<size_t>(Count));
    TR_Node *last = nullptr;
    for (int i = 0; i < Count; ++i) {
        // Keys follow insertion order, while values are stored by key: with Count 3 descending,
        // keys 3, 2, 1 fill slots 2, 1, 0.
        int key = Ascending ? i + 1 : Count - i;
        Val *v = New_Val(key);
        values[static_cast<size_t>(key - 1)] = v;
        TR_Node *node = nullptr;
        EXPECT_EQ(TR_Node_Alloc(Root, &node), TRD_STATUS_OK);
        node->Value = v;
        // The first node goes into the index's Head; each later one goes below the previous node,
        // at depth i + 1, so the root has depth 1.
        TR_Node **slot = last == nullptr ? &Root->Index_Tab[Index].Head
                         : Ascending     ? &last->Right
                                         : &last->Left;
        // The slot is empty, so the descent lands at once at the chain's end.
        TR_Tree_Node_Recursive_Add(Root, Index, last, slot, i + 1, node);
        last = node;
    }
    return values;
}

} // namespace trt
