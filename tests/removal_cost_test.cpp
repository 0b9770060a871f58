// SPDX-License-Identifier: MIT
// removal_cost_test.cpp - what a removal by value costs in comparisons, as the header states it:
// a walk along the run of equal values for the given pointer (all of it for a key that is not
// itself linked), a pointer-only walk to Tail in FIFO and LIFO lists, and none at all when the
// stored value is found first and that pointer removed.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace trt;

constexpr int N = 1000;

enum class Target {
    Unlinked_Key,    // a value equal to all, linked nowhere
    First_Added,     // the stored value added first
    Found_Then_Taken // TR_Index_Node_Find_I, then the found node's own value
};

struct Cost_Case {
    const char *Name;
    int Type;
    Target What;
    long Comparisons; // for the one removal (and its search), N equal keys
};

// Equal keys may lie either side of a tree node once the tree has been rebuilt.
class Removal_Cost : public Structure_Test, public ::testing::WithParamInterface<Cost_Case> {
  protected:
    Removal_Cost() { End_Order = Key_Order::Ties_Either_Side; }
};

TEST_P(Removal_Cost, OfOneValueAmongEqualKeys)
{
    const Cost_Case &c = GetParam();
    Current().Record = false;
    root = Open({c.Type}, &alloc);
    std::vector<Val *> values;
    for (int i = 0; i < N; ++i) {
        values.push_back(New_Val(7));
        ASSERT_EQ(TR_Index_Value_Add_I(root, 0, values.back()), TRD_STATUS_OK);
    }
    Val key{7, -1};
    long before = Current().Comparisons;
    void *target = values[0];
    if (c.What == Target::Unlinked_Key) target = &key;
    if (c.What == Target::Found_Then_Taken) {
        TR_Node *found = nullptr;
        ASSERT_EQ(TR_Index_Node_Find_I(&found, root, 0, &key), TRD_STATUS_OK);
        ASSERT_NE(found, nullptr);
        target = found->Value;
    }
    // The value whose node goes: the target, or the first equal one for a key linked nowhere.
    void *gone = target;
    if (c.What == Target::Unlinked_Key) {
        TR_Node *first = nullptr;
        ASSERT_EQ(TR_Index_Node_Find_I(&first, root, 0, &key), TRD_STATUS_OK);
        gone = first->Value;
        before = Current().Comparisons;
    }
    ASSERT_EQ(TR_Index_Value_Remove_I(root, 0, target), TRD_STATUS_OK);
    EXPECT_EQ(Current().Comparisons - before, c.Comparisons);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, N - 1);
    for (TR_Node *n : Nodes(root, 0))
        EXPECT_NE(n->Value, gone);
    Free_Val(gone);
    // Verified and closed by the fixture.
}

void PrintTo(const Cost_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Costs, Removal_Cost,
    ::testing::Values(
        // The whole run, then the first equal node is taken.
        Cost_Case{"BalancedUnlinkedKey", Balanced, Target::Unlinked_Key, N},
        Cost_Case{"SortedUnlinkedKey", Sorted, Target::Unlinked_Key, N},
        // The search stops at the tree's root (the middle of the run after a rebuild); the
        // first value added lies at the far left: the forward walk goes over the right half
        // for nothing before the backward one reaches it.
        Cost_Case{"BalancedFirstAdded", Balanced, Target::First_Added, N - 1},
        // The FIFO search stops at Head; for a key linked nowhere, the walk to Tail compares
        // pointers only.
        Cost_Case{"FifoUnlinkedKey", Fifo, Target::Unlinked_Key, 1},
        Cost_Case{"LifoUnlinkedKey", Lifo, Target::Unlinked_Key, 1},
        // Found first, then removed: one comparison for the find, one for the removal's own
        // search, and no walk.
        Cost_Case{"BalancedFoundThenTaken", Balanced, Target::Found_Then_Taken, 2},
        Cost_Case{"SortedFoundThenTaken", Sorted, Target::Found_Then_Taken, 2},
        Cost_Case{"FifoFoundThenTaken", Fifo, Target::Found_Then_Taken, 2}),
    Case_Name());

} // namespace
