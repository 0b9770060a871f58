// SPDX-License-Identifier: MIT
// modify_cpp_test.cpp - changing a stored value in place: modify keeps every unique index
// unique wherever the clashing key lies (a table of moves over the ordered kinds, with and
// without a rollback: erased or restored), also once the unique index is an unordered list; and
// the relinking plan against the comparisons the library asks for when a node is relinked after
// its key changed.
#include "cpp_fixtures.hpp"
#include "cpp_support.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace {

using namespace cpp_fixtures; // Rec, its callbacks and allocators, trelm::kind
using namespace cpp_support;  // snapshot, depths, library_sound

// modify keeps a unique index unique wherever the clashing key lies: beside the value, past
// a different key, at either end, in each ordered kind; the value is erased (no rollback) or
// restored (rollback), and a key that clashes with nothing is taken.
TEST(CppModify, ModifyNeverBreaksUniqueness)
{
    struct Case {
        int from, to;
        bool clash;
    };
    const Case cases[] = {{4, 5, true},   {4, 6, true},  {4, 7, true}, {4, 1, true},
                          {1, 7, true},   {7, 1, true},  {4, 3, true}, {4, 4, false},
                          {4, 10, false}, {4, 0, false}, {1, 8, false}};
    for (kind k : {kind::sorted, kind::unbalanced, kind::balanced}) {
        for (const Case &c : cases) {
            for (bool rollback : {false, true}) {
                trelm::structure<Rec> s{trelm::fifo(&Rec::id),
                                        trelm::index_def<int Rec::*>{k, true, true, &Rec::key}};
                for (int key = 1; key <= 7; ++key)
                    s.emplace(key * 100, key);
                auto before = snapshot(s);
                auto it = s.index(1).find(c.from);
                const int to = c.to;
                bool done = rollback ? s.modify(
                                           it, [to](Rec &r) { r.key = to; },
                                           [&c](Rec &r) { r.key = c.from; })
                                     : s.modify(it, [to](Rec &r) { r.key = to; });
                SCOPED_TRACE(testing::PrintToString(k) + " " + std::to_string(c.from) + "->" +
                             std::to_string(c.to) + (rollback ? " rollback" : ""));
                EXPECT_EQ(done, !c.clash);
                EXPECT_TRUE(s.verify());
                EXPECT_EQ(s.index(1).count(c.to), 1u);
                if (c.clash && rollback) {
                    EXPECT_EQ(snapshot(s), before);
                } else if (c.clash) {
                    EXPECT_EQ(s.size(), 6u);
                    EXPECT_FALSE(s.index(0).contains(c.from * 100));
                } else {
                    EXPECT_EQ(s.size(), 7u);
                }
            }
        }
    }
    EXPECT_EQ(Rec::live, 0);
}

// A unique index converted to a FIFO list keeps refusing a modify that would duplicate a key.
TEST(CppModify, ModifyOnAUniqueIndexConvertedToAList)
{
    trelm::structure<Rec> s{trelm::fifo(&Rec::key), trelm::balanced_tree(&Rec::id, trelm::unique)};
    for (int i = 0; i < 10; ++i)
        s.emplace(i, i);
    s.convert(1, kind::fifo);
    EXPECT_FALSE(s.modify(
        s.index(0).find(3), [](Rec &r) { r.id = 8; }, [](Rec &r) { r.id = 3; }));
    EXPECT_EQ(s.index(1).count(8), 1u);
    EXPECT_TRUE(s.modify(s.index(0).find(3), [](Rec &r) { r.id = 30; }));
    EXPECT_TRUE(s.modify(s.index(0).find(3), [](Rec &r) { r.key = 99; })); // its own id kept
    EXPECT_EQ(s.index(1).count(30), 1u);
    EXPECT_TRUE(s.verify());
}

// The removal shape the relinking plan assumes is the library's: relinking a node by the C
// entries after its key changed asks exactly the planned comparisons, with the planned answers.
TEST(CppModify, RelinkPlanFollowsTheLibrary)
{
    trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::unbalanced_tree(RecordingOrder{1}),
                            trelm::sorted_list(RecordingOrder{2})};
    std::mt19937 rng(5);
    for (int id = 0; id < 300; ++id)
        s.emplace(id, static_cast<int>(rng() % 1000));
    trelm::detail::key_impl<Rec, KeyOrder> plan_key{KeyOrder{}};
    for (int round = 0; round < 300; ++round) {
        const int id = static_cast<int>(rng() % 300);
        Rec &value = const_cast<Rec &>(*s.index(0).find(id));
        value.key = static_cast<int>(rng() % 1000);
        for (short i = 1; i <= 2; ++i) {
            TR_Node *n = s.project(s.index(0).find(id), i).node();
            TR_Node *lower = nullptr;
            auto plan =
                trelm::detail::plan_relink(plan_key, i, s.c_root()->Index_Tab[i], n, value, lower);
            g_asked[i].clear();
            ASSERT_EQ(TR_Index_Node_Remove_I(n), TRD_STATUS_OK);
            ASSERT_EQ(TR_Index_Node_Add_I(s.c_root(), i, n), TRD_STATUS_OK);
            ASSERT_EQ(g_asked[i].size(), plan.answers.size()) << "index " << i;
            for (std::size_t k = 0; k < plan.answers.size(); ++k) {
                const Rec &other = *s.index(0).find(g_asked[i][k].second);
                EXPECT_EQ(plan.answers[k] == TRD_COMP_LOWER, value.key < other.key);
            }
            auto it = s.project(s.index(0).find(id), i);
            ASSERT_EQ(it == s.index(i).begin() ? nullptr : std::prev(it).node(), lower);
        }
    }
    EXPECT_TRUE(s.verify());
}

} // namespace
