// SPDX-License-Identifier: MIT
// Differential tests: seeded random adds, removes and finds on every index kind, and on one
// structure of several kinds, checked after each step against a plain model (a sequence in
// list order, a multiset for trees) by whole traversals and the structural verifier.
//
// Keys are drawn from a small range so that equal values are common: that is where linking
// order, search results and the choice of the node a removal takes differ between kinds. The
// BALANCED indexes run with a small Max_Dif so that rebuilds happen all the time.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace trt;

namespace {

constexpr int Key_Range = 40;
constexpr int Small_Max_Dif = 3;

// What one index must hold: the exact list order, or the values of a tree in any order.
struct Model {
    int Type;
    std::vector<Val *> Seq;

    bool List() const { return TR_Type_Is_List(Type); }

    void Add(Val *V)
    {
        switch (TR_Type_Subtype(Type)) {
        case TRD_INDEX_LIFO:
            Seq.insert(Seq.begin(), V);
            break;
        case TRD_INDEX_SORTED: // after every value that is not greater
            Seq.insert(std::upper_bound(Seq.begin(), Seq.end(), V,
                                        [](Val *a, Val *b) { return a->Key < b->Key; }),
                       V);
            break;
        default:
            Seq.push_back(V);
            break;
        }
    }

    void Erase(Val *V) { Seq.erase(std::find(Seq.begin(), Seq.end(), V)); }

    // Lists: the node a search yields, the first equal one from Head.
    Val *First_Equal(int Key) const
    {
        for (Val *v : Seq)
            if (v->Key == Key) return v;
        return nullptr;
    }

    bool Has_Key(int Key) const
    {
        return std::any_of(Seq.begin(), Seq.end(), [Key](Val *v) { return v->Key == Key; });
    }
};

std::vector<Val *> Values(TR_Root *Root, short Index)
{
    std::vector<Val *> out;
    TR_Node *n = nullptr;
    for (TR_Index_Node_First_Get_I(&n, Root, Index); n != nullptr; TR_Index_Node_Next_Get_I(&n, n))
        out.push_back(static_cast<Val *>(n->Value));
    return out;
}

std::vector<int> Keys_Of(const std::vector<Val *> &Seq)
{
    std::vector<int> keys;
    keys.reserve(Seq.size());
    for (Val *v : Seq)
        keys.push_back(v->Key);
    return keys;
}

// "" when index I of Root matches the model, else what differs.
std::string Compare(TR_Root *Root, short I, const Model &M)
{
    std::vector<Val *> got = Values(Root, I);
    std::string where = "index " + std::to_string(I) + ": ";
    if (M.List()) {
        if (got != M.Seq) return where + "list order differs";
    } else {
        std::vector<int> expected = Keys_Of(M.Seq);
        std::sort(expected.begin(), expected.end());
        if (Keys_Of(got) != expected) return where + "in-order keys differ";
        std::vector<Val *> a = got, b = M.Seq;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b) return where + "tree holds other values";
    }
    if (Root->Index_Tab[I].Node_Number != static_cast<int>(M.Seq.size()))
        return where + "Node_Number";
    return Verify(Root, I, Key_Order::Ties_Either_Side);
}

struct Kind_Case {
    const char *Name;
    int Type;
    unsigned Seed;
};

class Differential : public ::testing::TestWithParam<Kind_Case> {};

TEST_P(Differential, OneIndexFollowsItsModel)
{
    const Kind_Case &c = GetParam();
    Recorder_Scope scope;
    Current().Record = false;
    Counting_Allocator alloc;
    TR_Root *root = Open({c.Type}, &alloc);
    if (c.Type == Balanced) root->Index_Tab[0].Max_Dif = Small_Max_Dif;
    Model m{c.Type, {}};
    std::mt19937 rng(c.Seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    for (int step = 0; step < 3000; ++step) {
        int op = pick(100);
        int key = pick(Key_Range);
        if (op < 45 || m.Seq.empty()) {
            Val *v = New_Val(key);
            ASSERT_EQ(TR_DataStruct_Value_Add_I(root, v), TRD_STATUS_OK);
            m.Add(v);
        } else if (op < 65) {
            Val *v = m.Seq[static_cast<size_t>(pick(static_cast<int>(m.Seq.size())))];
            ASSERT_EQ(TR_DataStruct_Value_Remove_I(root, v), TRD_STATUS_OK);
            m.Erase(v);
            Free_Val(v);
        } else if (op < 80) {
            // A value never stored: the node the search yields goes.
            Val probe{key, 0};
            std::vector<Val *> before = Values(root, 0);
            ASSERT_EQ(TR_Index_Value_Remove_I(root, 0, &probe), TRD_STATUS_OK);
            std::vector<Val *> after = Values(root, 0);
            if (!m.Has_Key(key)) {
                ASSERT_EQ(after, before) << "step " << step;
                continue;
            }
            Val *gone = nullptr;
            if (m.List()) {
                gone = m.First_Equal(key);
            } else {
                std::sort(before.begin(), before.end());
                std::sort(after.begin(), after.end());
                std::vector<Val *> diff;
                std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                                    std::back_inserter(diff));
                ASSERT_EQ(diff.size(), 1u) << "step " << step;
                gone = diff[0];
                ASSERT_EQ(gone->Key, key) << "step " << step;
            }
            m.Erase(gone);
            Free_Val(gone);
        } else {
            Val probe{key, 0};
            TR_Node *node = reinterpret_cast<TR_Node *>(&alloc);
            ASSERT_EQ(TR_Index_Node_Find_I(&node, root, 0, &probe), TRD_STATUS_OK);
            if (!m.Has_Key(key)) {
                ASSERT_EQ(node, nullptr) << "step " << step;
            } else if (m.List()) {
                ASSERT_NE(node, nullptr) << "step " << step;
                ASSERT_EQ(node->Value, m.First_Equal(key)) << "step " << step;
            } else {
                ASSERT_NE(node, nullptr) << "step " << step;
                ASSERT_EQ(static_cast<Val *>(node->Value)->Key, key) << "step " << step;
            }
        }
        ASSERT_EQ(Compare(root, 0, m), "") << "step " << step << " op " << op;
    }
    if (c.Type == Balanced) {
        EXPECT_GT(root->Index_Tab[0].Nb_Equ, 10) << "rebuilds were tried";
    }
    long frees = Current().Frees;
    ASSERT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    EXPECT_EQ(Current().Frees - frees, static_cast<long>(m.Seq.size()));
    EXPECT_EQ(alloc.Outstanding, 0);
}

void PrintTo(const Kind_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Differential,
                         ::testing::Values(Kind_Case{"Fifo", Fifo, 11}, Kind_Case{"Lifo", Lifo, 12},
                                           Kind_Case{"Sorted", Sorted, 13},
                                           Kind_Case{"Unbalanced", Unbalanced, 14},
                                           Kind_Case{"Balanced", Balanced, 15},
                                           Kind_Case{"BalancedOtherSeed", Balanced, 99}),
                         Case_Name());

// One structure of every kind: structure-level adds and removes of stored values (equal keys
// abound, so each index must let go of the very value given, or the caller's free leaves a
// dangling value behind for ASan to find), value searches, per-index searches, and secondary
// indexes closed and opened again, filled from the primary.
TEST(Differential_Structure, EveryIndexFollowsItsModel)
{
    Recorder_Scope scope;
    Current().Record = false;
    Counting_Allocator alloc;
    const std::vector<int> types = {Fifo, Sorted, Balanced, Lifo, Unbalanced, Balanced};
    TR_Root *root = Open(types, &alloc);
    root->Index_Tab[2].Max_Dif = Small_Max_Dif;
    std::vector<Model> models;
    models.reserve(types.size());
    for (int t : types)
        models.push_back(Model{t, {}});
    std::mt19937 rng(2024);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const short n = static_cast<short>(types.size());
    int reopened = 0;

    for (int step = 0; step < 2500; ++step) {
        int op = pick(100);
        int key = pick(Key_Range);
        std::vector<Val *> &primary = models[0].Seq;
        if (op < 45 || primary.empty()) {
            Val *v = New_Val(key);
            ASSERT_EQ(TR_DataStruct_Value_Add_I(root, v), TRD_STATUS_OK);
            for (short i = 0; i < n; ++i)
                if (root->Index_Tab[i].Type & TRD_INDEX_OPENED) models[i].Add(v);
        } else if (op < 70) {
            Val *v = primary[static_cast<size_t>(pick(static_cast<int>(primary.size())))];
            ASSERT_EQ(TR_DataStruct_Value_Remove_I(root, v), TRD_STATUS_OK);
            for (short i = 0; i < n; ++i)
                if (root->Index_Tab[i].Type & TRD_INDEX_OPENED) models[i].Erase(v);
            Free_Val(v);
        } else if (op < 85) {
            Val probe{key, 0};
            void *value = &alloc;
            ASSERT_EQ(TR_DataStruct_Value_Find_I(&value, root, &probe), TRD_STATUS_OK);
            ASSERT_EQ(value, models[0].First_Equal(key)) << "step " << step;
            short i = static_cast<short>(1 + pick(n - 1));
            TR_Node *node = nullptr;
            ASSERT_EQ(TR_Index_Node_Find_I(&node, root, i, &probe), TRD_STATUS_OK);
            if (!(root->Index_Tab[i].Type & TRD_INDEX_OPENED) || !models[i].Has_Key(key)) {
                ASSERT_EQ(node, nullptr) << "step " << step;
            } else {
                ASSERT_NE(node, nullptr) << "step " << step;
                ASSERT_EQ(static_cast<Val *>(node->Value)->Key, key) << "step " << step;
            }
        } else if (op < 95) {
            // Close a secondary; or reopen it, filled from the primary in the primary's order.
            short i = static_cast<short>(1 + pick(n - 1));
            if (root->Index_Tab[i].Type & TRD_INDEX_OPENED) {
                ASSERT_EQ(TR_Index_Close_C(root, i), TRD_STATUS_OK);
                models[i].Seq.clear();
            } else {
                ASSERT_EQ(TR_Index_Open_C(root, i, types[static_cast<size_t>(i)]), TRD_STATUS_OK);
                if (i == 2) root->Index_Tab[2].Max_Dif = Small_Max_Dif;
                for (Val *v : primary)
                    models[i].Add(v);
                ++reopened;
            }
        }
        for (short i = 0; i < n; ++i) {
            if (!(root->Index_Tab[i].Type & TRD_INDEX_OPENED)) continue;
            ASSERT_EQ(Compare(root, i, models[i]), "") << "step " << step << " op " << op;
        }
        ASSERT_EQ(Verify_All(root, Key_Order::Ties_Either_Side), "") << "step " << step;
    }
    EXPECT_GT(reopened, 20);
    long frees = Current().Frees;
    ASSERT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    EXPECT_EQ(Current().Frees - frees, static_cast<long>(models[0].Seq.size()));
    EXPECT_EQ(alloc.Outstanding, 0);
}

} // namespace
