// SPDX-License-Identifier: MIT
// exceptions_cpp_test.cpp - the guarantees when a callback or the allocator fails: a key
// function, a comparison or an allocator armed to throw (or to answer a null block) at its Nth
// call, for every N until the operation completes, through insertion, erasure, modify with a
// rollback, assign, opening, conversion and reorganisation; each failing operation leaves every
// index exactly as it was and no value lost or leaked, and a modify without a rollback erases the
// value it could not relink.
#include "cpp_fixtures.hpp"
#include "cpp_support.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using namespace cpp_fixtures; // Rec, its callbacks and allocators, trelm::kind
using namespace cpp_support;  // snapshot, depths, library_sound

// One workload step under fault injection: run op with faults armed at N = 1, 2, ... until it
// completes; every failure must leave the snapshot unchanged and the structure sound.
// An operation that calls no armed code (calls_armed false) must complete at N = 1; any other
// must throw at N = 1, so that a fault that never fires cannot pass for a sound operation.
template <class S, class Op, class Arm>
void every_fault(S &s, Op op, Arm arm, const char *what, bool calls_armed = true)
{
    for (long n = 1;; ++n) {
        auto before = snapshot(s);
        std::size_t size = s.size();
        int live = Rec::live;
        arm(n);
        bool threw = false;
        try {
            op();
        } catch (const std::runtime_error &) {
            threw = true;
        } catch (const std::bad_alloc &) {
            threw = true;
        }
        arm(0);
        ASSERT_TRUE(s.verify()) << what << " N=" << n;
        if (n == 1) {
            ASSERT_EQ(threw, calls_armed) << what << ": the first armed call";
        }
        if (!threw) return;
        ASSERT_EQ(snapshot(s), before) << what << " N=" << n;
        ASSERT_EQ(s.size(), size) << what << " N=" << n;
        ASSERT_EQ(Rec::live, live) << what << " N=" << n;
        ASSERT_LT(n, 100000) << what;
    }
}

TEST(CppExceptions, ThrowingKeyFunctionLeavesTheStructureAsBefore)
{
    {
        trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::balanced_tree(ThrowingKey{}),
                                trelm::sorted_list(ThrowingOrder{}, trelm::unique),
                                trelm::closed()};
        auto arm = [](long n) { Faults::arm(n); };
        for (int i = 0; i < 70; ++i) // ascending keys: the BALANCED index rotates
            every_fault(
                s, [&] { s.emplace(i, 3 * i); }, arm, "emplace", i > 0);
        every_fault(
            s, [&] { s.emplace(500, 3 * 7); }, arm, "emplace a duplicate");
        every_fault(
            s, [&] { s.erase(s.index(0).find(5)); }, arm, "erase", false);
        for (int i = 10; i < 25; ++i)
            every_fault(
                s,
                [&] {
                    s.modify(
                        s.index(0).find(i), [](Rec &r) { r.key = 1000 - r.key; },
                        [](Rec &r) { r.key = 1000 - r.key; });
                },
                arm, "modify with rollback");
        every_fault(
            s, [&] { s.open_index(3, trelm::balanced_tree(ThrowingKey{})); }, arm, "open_index");
        s.close_index(3);
        // A FIFO list in random order: its conversion sorts, and a throw mid-sort is undone.
        s.open_index(3, trelm::fifo(ThrowingKey{}));
        every_fault(
            s, [&] { s.reorganise(3); }, arm, "reorganise a FIFO list");
        s.close_index(3);
        s.open_index(3, trelm::lifo(ThrowingKey{}));
        every_fault(
            s, [&] { s.convert(3, kind::balanced); }, arm, "convert a LIFO list");
        every_fault(
            s, [&] { s.convert(1, kind::fifo); }, arm, "convert a tree to a list", false);
        every_fault(
            s, [&] { s.convert(1, kind::balanced); }, arm, "convert back");
        every_fault(
            s, [&] { s.reorganise(); }, arm, "reorganise all");
        // Without a rollback, a failing modify erases the value (the documented rule).
        std::size_t size = s.size();
        Faults::arm(1);
        EXPECT_THROW(s.modify(s.index(0).find(50), [](Rec &r) { r.key = -1; }), std::runtime_error);
        Faults::arm(0);
        EXPECT_EQ(s.size(), size - 1);
        EXPECT_FALSE(s.index(0).contains(50));
        EXPECT_TRUE(s.verify());
    }
    EXPECT_EQ(Rec::live, 0);
}

TEST(CppExceptions, ThrowingAllocatorLeavesTheStructureAsBefore)
{
    AllocState state;
    {
        FailingAlloc<Rec> alloc(&state);
        trelm::structure<Rec, FailingAlloc<Rec>> s{std::allocator_arg,
                                                   alloc,
                                                   trelm::balanced_tree(&Rec::id, trelm::unique),
                                                   trelm::sorted_list(&Rec::key),
                                                   trelm::lifo(),
                                                   trelm::closed()};
        auto arm = [&](long n) {
            state.calls = 0;
            state.fail_at = n;
        };
        for (int i = 0; i < 60; ++i)
            every_fault(
                s, [&] { s.emplace(i, i % 5); }, arm, "emplace");
        every_fault(
            s, [&] { s.open_index(3, trelm::fifo(&Rec::id)); }, arm, "open_index");
        every_fault(
            s, [&] { s.emplace(100, 2); }, arm, "emplace with four indexes");
        every_fault(
            s, [&] { s.erase(s.index(1).find(3)); }, arm, "erase", false);
        std::vector<Rec> more{{200, 1}, {201, 2}, {202, 3}};
        every_fault(
            s, [&] { s.assign(more); }, arm, "assign");
        EXPECT_EQ(s.size(), 3u);
        // A structure that cannot even get its root throws from the constructor.
        arm(1);
        EXPECT_THROW(
            (trelm::structure<Rec, FailingAlloc<Rec>>{std::allocator_arg, alloc, trelm::fifo()}),
            std::bad_alloc);
        arm(0);
    }
    EXPECT_EQ(Rec::live, 0);
    EXPECT_EQ(state.live, 0); // every block, node and root given back
}

// An allocator that answers a null block refuses as one that throws: std::bad_alloc, nothing
// changed, nothing leaked.
TEST(CppExceptions, AllocatorAnsweringNullIsARefusal)
{
    AllocState state;
    state.answer_null = true;
    {
        FailingAlloc<Rec> alloc(&state);
        auto arm = [&](long n) {
            state.calls = 0;
            state.fail_at = n;
        };
        arm(1);
        EXPECT_THROW(
            (trelm::structure<Rec, FailingAlloc<Rec>>{std::allocator_arg, alloc, trelm::fifo()}),
            std::bad_alloc);
        arm(0);
        trelm::structure<Rec, FailingAlloc<Rec>> s{std::allocator_arg, alloc,
                                                   trelm::balanced_tree(&Rec::id, trelm::unique),
                                                   trelm::sorted_list(&Rec::key), trelm::closed()};
        for (int i = 0; i < 30; ++i)
            every_fault(
                s, [&] { s.emplace(i, i % 4); }, arm, "emplace");
        every_fault(
            s, [&] { s.open_index(2, trelm::fifo()); }, arm, "open_index");
        std::vector<Rec> more{{200, 1}, {201, 2}};
        every_fault(
            s, [&] { s.assign(more); }, arm, "assign");
    }
    EXPECT_EQ(state.live, 0);
    EXPECT_EQ(Rec::live, 0);
}

} // namespace
