// SPDX-License-Identifier: MIT
// insertion_cpp_test.cpp - adding values to a trelm::structure, and the unique indexes: a
// duplicate key of any unique index refused and linked nowhere (by insert, by emplace, and by
// modify's clash, which erases or rolls back); the layer's insertion plan against the
// comparisons the library then asks for, in a tree and in a SORTED list; one allocation per
// value, every index's node inside the value's block, and a refused duplicate never linked (no
// comparison, no rebuild); secondary indexes opened and closed at run time and filled from the
// primary, their nodes blocks of their own, each given back once; over-aligned values kept at
// their alignment in every path that makes or moves nodes.
#include "cpp_fixtures.hpp"
#include "cpp_support.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace cpp_fixtures; // Rec, its callbacks and allocators, trelm::kind
using namespace cpp_support;  // snapshot, depths, library_sound

// A duplicate key of any unique index is refused and the value is linked nowhere.
TEST(CppInsertion, UniqueIndexesRefuseDuplicatesEverywhere)
{
    {
        trelm::structure<Rec> s{trelm::fifo(), trelm::sorted_list(&Rec::key, trelm::unique),
                                trelm::balanced_tree(&Rec::id, trelm::unique)};
        ASSERT_TRUE(s.emplace(1, 10).second);
        ASSERT_TRUE(s.emplace(2, 20).second);
        auto before = snapshot(s);
        auto [it, added] = s.emplace(3, 10); // key clash in index 1, refused in index 0 too
        EXPECT_FALSE(added);
        EXPECT_EQ(it->id, 1);
        EXPECT_EQ(it.index(), 0);
        auto [it2, added2] = s.insert(Rec(2, 99)); // id clash in index 2
        EXPECT_FALSE(added2);
        EXPECT_EQ(it2->id, 2);
        EXPECT_EQ(snapshot(s), before);
        EXPECT_EQ(Rec::live, 2);

        // modify: a clash erases the value (no rollback), or undoes it (rollback).
        auto one = s.index(2).find(1);
        EXPECT_FALSE(s.modify(
            one, [](Rec &r) { r.key = 20; }, [](Rec &r) { r.key = 10; }));
        EXPECT_EQ(snapshot(s), before);
        EXPECT_FALSE(s.modify(s.index(2).find(1), [](Rec &r) { r.key = 20; }));
        EXPECT_EQ(s.size(), 1u);
        EXPECT_FALSE(s.index(2).contains(1));
        EXPECT_TRUE(s.modify(s.index(2).find(2), [](Rec &r) { r.key = 5; }));
        EXPECT_TRUE(s.verify());
    }
    EXPECT_EQ(Rec::live, 0);
}

// The layer plans an insertion by the library's rules (trelm.h, "Rules of the indexes"): the
// nodes its plan passes are the nodes the library then compares the new value with, in the
// same order, in a tree (descent from Head) and in a SORTED list (scan from Tail).
TEST(CppInsertion, InsertionPlanFollowsTheLibrary)
{
    trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::unbalanced_tree(RecordingOrder{1}),
                            trelm::sorted_list(RecordingOrder{2}),
                            trelm::balanced_tree(RecordingOrder{3})};
    trelm::detail::key_impl<Rec, KeyOrder> plan_key{KeyOrder{}};
    std::mt19937 rng(99);
    int compared = 0;
    for (int id = 0; id < 600; ++id) {
        const Rec value(id, static_cast<int>(rng() % 200));
        std::vector<TR_Node *> path[4];
        TR_Node *lower[4] = {};
        for (short i = 1; i <= 3; ++i) {
            lower[i] = plan_key.insertion_lower(s.c_root()->Index_Tab[i], value, &path[i]);
            g_asked[i].clear();
        }
        const int rebuilds = s.c_root()->Index_Tab[3].Nb_Equ;
        s.emplace(value);
        ASSERT_TRUE(library_sound(s)) << id;
        for (short i = 1; i <= 3; ++i) {
            std::vector<std::pair<int, int>> planned;
            for (TR_Node *n : path[i])
                planned.emplace_back(id, trelm::detail::value_of<Rec>(n).id);
            std::vector<std::pair<int, int>> asked = g_asked[i];
            // A BALANCED rebuild's order check follows the descent.
            if (i == 3 && s.c_root()->Index_Tab[3].Nb_Equ != rebuilds)
                asked.resize(std::min(asked.size(), planned.size()));
            ASSERT_EQ(asked, planned) << "index " << i << ", value " << id;
            compared += static_cast<int>(planned.size());
            // The planned lower neighbour is the value's predecessor once it is linked.
            auto it = s.project(s.index(0).find(id), i);
            ASSERT_EQ(it == s.index(i).begin() ? nullptr : std::prev(it).node(), lower[i]);
        }
    }
    EXPECT_GT(compared, 600 * 3);
    EXPECT_TRUE(s.verify());
}

// Adding a value asks the allocator for its block only, rebuilds included: the library asks
// for exactly one node per opened index while the value is added (before its descent), and
// that node is the value's own slot, so each index links a node inside the block. A second
// request in one add would be a block of its own, and a node taken elsewhere would lie outside
// the block. A duplicate refused by a unique index is never linked: no comparison by the
// library, no rebuild, and the rebuild limit is left as it was.
TEST(CppInsertion, InsertionAllocatesOneNodePerIndexAndPlansUniqueness)
{
    AllocState state;
    state.fail_at = -1; // counts every call, never fails
    FailingAlloc<Rec> alloc(&state);
    trelm::structure<Rec, FailingAlloc<Rec>> s{std::allocator_arg,
                                               alloc,
                                               trelm::balanced_tree(&Rec::id, trelm::unique),
                                               trelm::sorted_list(&Rec::key),
                                               trelm::fifo(),
                                               trelm::closed()};
    const TR_Index &ix = s.c_root()->Index_Tab[0];
    for (int id = 0; id < 500; ++id) { // ascending ids: the BALANCED index rotates
        state.calls = 0;
        auto it = s.emplace(id, id % 7).first;
        ASSERT_EQ(state.calls, 1) << id;
        std::set<std::uintptr_t> nodes;
        for (short i = 0; i < 3; ++i) {
            const auto n = reinterpret_cast<std::uintptr_t>(s.project(it, i).node());
            ASSERT_GE(n, state.last) << id << " index " << i;
            ASSERT_LE(n + sizeof(TR_Node), state.last + state.last_bytes) << id << " index " << i;
            nodes.insert(n);
        }
        ASSERT_EQ(nodes.size(), 3u) << id;
    }
    ASSERT_LE(ix.Max_Depth, avl_bound(500));
    const int rebuilds = ix.Nb_Equ, limit = ix.Max_Dif;
    const std::size_t comparisons = s.library_comparisons();
    const long live = state.live;
    for (int id : {0, 250, 499}) {
        state.calls = 0;
        EXPECT_FALSE(s.emplace(id, -1).second);
        EXPECT_EQ(state.calls, 1); // the value's block only, given back
        EXPECT_EQ(state.live, live);
    }
    EXPECT_EQ(s.library_comparisons(), comparisons);
    EXPECT_EQ(ix.Nb_Equ, rebuilds);
    EXPECT_EQ(ix.Max_Dif, limit);
    EXPECT_EQ(s.size(), 500u);
    EXPECT_TRUE(s.verify());
}

// Secondary indexes opened and closed at run time are filled from the primary.
TEST(CppInsertion, SecondariesOpenAndCloseAtRunTime)
{
    trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::closed(), trelm::closed()};
    for (int i = 0; i < 200; ++i)
        s.emplace(i, (i * 37) % 50);
    EXPECT_FALSE(s.is_open(1));
    s.open_index(1, trelm::balanced_tree(&Rec::key));
    EXPECT_TRUE(std::ranges::is_sorted(s.index(1), {}, &Rec::key));
    EXPECT_EQ(s.index(1).size(), 200u);
    s.emplace(1000, 25);
    EXPECT_EQ(s.index(1).count(25), 5u);
    // Equal keys keep the primary's order.
    auto [lo, hi] = s.index(1).equal_range(25);
    EXPECT_TRUE(std::is_sorted(lo, hi, [](const Rec &a, const Rec &b) { return a.id < b.id; }));
    // A unique index over duplicate keys cannot open; the slot stays closed.
    EXPECT_THROW(s.open_index(2, trelm::sorted_list(&Rec::key, trelm::unique)), trelm::error);
    EXPECT_FALSE(s.is_open(2));
    s.open_index(2, trelm::sorted_list(&Rec::id, trelm::unique));
    EXPECT_TRUE(s.verify());
    s.close_index(1);
    EXPECT_THROW(s.close_index(1), trelm::error);
    EXPECT_THROW(s.close_index(0), trelm::error);
    s.erase(s.index(2).find(7));
    s.open_index(1, trelm::lifo());
    EXPECT_EQ(s.index(1).begin()->id, 1000); // filled in the primary's order, LIFO
    EXPECT_TRUE(s.verify());
    EXPECT_EQ(Rec::live, 200);
}

// An index opened over stored values gets a node block of its own for each of them; a value
// added later has its node in its own block. Each step gives back exactly what it should: a
// separate node when its index closes or its value goes, a value's block once, with the value
// (also when the library releases it: clear, destruction), never a node inside a block.
TEST(CppInsertion, NodesOfAnIndexOpenedLaterAreBlocksOfTheirOwn)
{
    AllocState state;
    state.fail_at = -1; // counts every call, never fails
    {
        FailingAlloc<Rec> alloc(&state);
        using S = trelm::structure<Rec, FailingAlloc<Rec>>;
        S s{std::allocator_arg, alloc, trelm::balanced_tree(&Rec::id, trelm::unique),
            trelm::sorted_list(&Rec::key), trelm::closed()};
        for (int id = 0; id < 40; ++id)
            s.emplace(id, id % 9);
        EXPECT_EQ(state.live, 1 + 40); // the root and one block per value
        s.open_index(2, trelm::unbalanced_tree(&Rec::key));
        EXPECT_EQ(state.live, 1 + 40 + 40);
        for (int id = 40; id < 60; ++id)
            s.emplace(id, id % 9);
        EXPECT_EQ(state.live, 1 + 60 + 40);
        // A relinking moves nodes between positions, not between blocks.
        for (int id : {3, 45, 7, 52})
            EXPECT_TRUE(s.modify(s.index(0).find(id), [](Rec &r) { r.key += 100; }));
        EXPECT_EQ(state.live, 1 + 60 + 40);
        EXPECT_TRUE(s.verify());
        s.erase(s.index(2).find(5));  // a value with a separate node
        s.erase(s.index(0).find(50)); // one without
        EXPECT_EQ(s.extract(s.index(1).find(8)).id, 8);
        EXPECT_EQ(state.live, 1 + 57 + 38);
        s.close_index(2);
        EXPECT_EQ(state.live, 1 + 57);
        s.erase(s.index(0).find(9)); // its index-2 node is gone with the index
        s.erase(s.index(0).find(55));
        EXPECT_EQ(state.live, 1 + 55);
        s.open_index(2, trelm::fifo());
        EXPECT_EQ(state.live, 1 + 55 + 55);
        EXPECT_TRUE(s.verify());

        S t{std::allocator_arg, alloc, trelm::fifo(), trelm::closed()};
        t.emplace(1, 1);
        s.swap(t);
        EXPECT_EQ(state.live, 1 + 55 + 55 + 1 + 1);
        t.clear();
        EXPECT_EQ(state.live, 1 + 1 + 1);
        EXPECT_EQ(Rec::live, 1);
        for (int id = 0; id < 10; ++id)
            t.emplace(id, id);
        EXPECT_EQ(state.live, 1 + 10 + 1 + 1);
        EXPECT_TRUE(t.verify());
        S u(std::move(t));
        EXPECT_TRUE(u.verify());
        EXPECT_EQ(u.size(), 10u);
    }
    EXPECT_EQ(state.live, 0);
    EXPECT_EQ(Rec::live, 0);
}

// A value whose alignment is above the nodes' keeps it in its block, in every path that makes
// or moves nodes.
struct alignas(64) Wide {
    int id;
    int key;
};
TEST(CppInsertion, OverAlignedValuesKeepTheirAlignment)
{
    AllocState state;
    state.fail_at = -1;
    {
        FailingAlloc<Wide> alloc(&state);
        trelm::structure<Wide, FailingAlloc<Wide>> s{
            std::allocator_arg, alloc, trelm::balanced_tree(&Wide::id),
            trelm::sorted_list(&Wide::key), trelm::closed()};
        for (int id = 0; id < 100; ++id)
            s.emplace(id, (id * 37) % 101);
        s.open_index(2, trelm::fifo());
        for (int id = 100; id < 150; ++id)
            s.emplace(id, (id * 37) % 101);
        for (int id = 0; id < 150; id += 7)
            s.modify(s.index(0).find(id), [](Wide &w) { w.key = -w.key; });
        for (int id = 1; id < 150; id += 5)
            s.erase(s.index(0).find(id));
        for (short i = 0; i < 3; ++i)
            for (const Wide &w : s.index(i))
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(&w) % alignof(Wide), 0u) << w.id;
        EXPECT_TRUE(s.verify());
    }
    EXPECT_EQ(state.live, 0);
}

} // namespace
