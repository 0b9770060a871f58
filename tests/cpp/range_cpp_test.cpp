// SPDX-License-Identifier: MIT
// range_cpp_test.cpp - range insertion: the bulk load of the range constructor and assign()
// (ordered input built along a list in one pass, duplicates of a unique index skipped), the
// range constructor's allocator, insert(first, last) of sorted input merged along a list, and a
// merge that throws midway leaving what it inserted, every index sound, nothing leaked.
#include "cpp_fixtures.hpp"
#include "cpp_support.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace cpp_fixtures; // Rec, its callbacks and allocators, trelm::kind
using namespace cpp_support;  // snapshot, depths, library_sound

// Bulk load: ascending input goes into a BALANCED tree through a list and one build; the
// one-by-one feed costs many rebuilds. The exact counts are the library's comparisons.
TEST(CppRange, BulkLoadOfOrderedInputIsLinear)
{
    constexpr int n = 20000;
    std::vector<Rec> input;
    input.reserve(n);
    for (int i = 0; i < n; ++i)
        input.emplace_back(i, i / 3);
    trelm::structure<Rec> loaded{trelm::from_range, input,
                                 trelm::balanced_tree(&Rec::id, trelm::unique),
                                 trelm::balanced_tree(&Rec::key)};
    EXPECT_EQ(loaded.size(), static_cast<std::size_t>(n));
    // One sort check per tree when it is built from the list, nothing else.
    EXPECT_EQ(loaded.library_comparisons(), 2u * (n - 1));
    EXPECT_TRUE(loaded.verify());
    EXPECT_TRUE(std::ranges::equal(loaded.index(0), input, {}, &Rec::id, &Rec::id));

    trelm::structure<Rec> fed{trelm::balanced_tree(&Rec::id, trelm::unique),
                              trelm::balanced_tree(&Rec::key)};
    for (const Rec &r : input)
        fed.insert(r);
    EXPECT_GT(fed.library_comparisons(), 10u * loaded.library_comparisons());
    EXPECT_EQ(snapshot(fed), snapshot(loaded));

    // Unordered input with duplicate ids: the duplicates are skipped, the rest in key order.
    std::vector<Rec> mixed{{5, 1}, {3, 2}, {5, 3}, {1, 4}, {3, 5}};
    loaded.assign(mixed);
    EXPECT_EQ(snapshot(loaded)[0], (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(loaded.verify());
    // The iterator-pair form, over the first three ids (5, 3, 5): the second 5 is skipped.
    fed.assign(mixed.begin(), mixed.begin() + 3);
    EXPECT_EQ(snapshot(fed)[0], (std::vector<int>{3, 5}));
    EXPECT_EQ(Rec::live, static_cast<int>(input.size() + mixed.size() + fed.size() + 3));
}

// Ordered input with a duplicate key into unique trees goes through the list route: the
// duplicate is skipped, and the trees are sound.
TEST(CppRange, BulkLoadOfOrderedInputSkipsDuplicates)
{
    for (kind k : {kind::unbalanced, kind::balanced}) {
        std::vector<Rec> input{{1, 1}, {2, 2}, {2, 3}, {3, 4}};
        trelm::structure<Rec> s{trelm::from_range, input,
                                trelm::index_def<int Rec::*>{k, true, true, &Rec::id},
                                trelm::sorted_list(&Rec::key)};
        EXPECT_EQ(s.size(), 3u);
        EXPECT_EQ(snapshot(s)[0], (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(s.index(1).count(3), 0u); // the second 2 was the one skipped
        EXPECT_TRUE(s.verify());
    }
}

// Every constructor takes an allocator, the range one included.
TEST(CppRange, RangeConstructorTakesAnAllocator)
{
    AllocState state;
    state.fail_at = -1; // counts every call
    {
        std::vector<Rec> input{{1, 1}, {2, 2}, {3, 3}};
        FailingAlloc<Rec> alloc(&state);
        trelm::structure<Rec, FailingAlloc<Rec>> s{std::allocator_arg, alloc, trelm::from_range,
                                                   input, trelm::balanced_tree(&Rec::id)};
        EXPECT_EQ(s.size(), 3u);
        EXPECT_EQ(state.calls, 1 + 3); // the root and three blocks, each with its node
        EXPECT_EQ(state.live, 4);
        EXPECT_TRUE(s.verify());
    }
    EXPECT_EQ(state.live, 0);
}

// insert(first, last) of input in key order into a non-empty structure is a merge along a
// list: the library compares only for the one build (2n values: 2n - 1 comparisons, the order
// check), where the same values fed one by one cost a descent each and the rebuilds of sorted
// input. A key index the input does not follow takes each value by a descent.
TEST(CppRange, RangeInsertOfSortedInputIsLinear)
{
    constexpr int n = 20000;
    auto stored = [](auto... more) {
        auto s = std::make_unique<trelm::structure<Rec>>(
            trelm::balanced_tree(&Rec::id, trelm::unique), trelm::fifo(), more...);
        for (int i = 0; i < n; ++i) // even ids
            s->emplace(2 * i, (i * 7919) % n);
        return s;
    };
    std::vector<Rec> odd;
    odd.reserve(n + 2);
    for (int i = 0; i < n; ++i)
        odd.emplace_back(2 * i + 1, (i * 104729) % n);
    odd.emplace_back(2 * n - 1, -2); // a duplicate of the input's last id
    odd.emplace_back(2 * n + 10, -3);

    auto merged = stored();
    auto iterators = std::vector{merged->index(0).find(0), merged->index(0).find(2 * n - 2)};
    const std::size_t before = merged->library_comparisons();
    merged->insert(odd.begin(), odd.end());
    EXPECT_EQ(merged->library_comparisons() - before, static_cast<std::size_t>(2 * n + 1 - 1));
    EXPECT_EQ(merged->size(), static_cast<std::size_t>(2 * n + 1));
    EXPECT_TRUE(merged->verify());
    EXPECT_EQ(iterators[0]->id, 0); // the stored values' iterators stay valid
    EXPECT_EQ(std::next(iterators[1])->id, 2 * n - 1);
    EXPECT_NE(merged->index(0).find(2 * n - 1)->key, -2); // the duplicate was refused
    EXPECT_EQ(merged->c_root()->Index_Tab[0].Type, trelm::type_word(kind::balanced));
    std::vector<int> ids;
    for (const Rec &r : merged->index(0))
        ids.push_back(r.id);
    EXPECT_TRUE(std::ranges::is_sorted(ids));
    EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());

    auto fed = stored();
    const std::size_t fed_before = fed->library_comparisons();
    for (const Rec &r : odd)
        fed->insert(r);
    EXPECT_GT(fed->library_comparisons() - fed_before, 5u * (2 * n));
    EXPECT_EQ(snapshot(*fed), snapshot(*merged));

    // With a key index the input does not follow: the same build, plus one descent per value
    // in the key index (the two structures agree value for value).
    auto both = stored(trelm::balanced_tree(&Rec::key));
    auto both_fed = stored(trelm::balanced_tree(&Rec::key));
    both->insert(odd.begin(), odd.end());
    for (const Rec &r : odd)
        both_fed->insert(r);
    EXPECT_EQ(snapshot(*both), snapshot(*both_fed));
    EXPECT_TRUE(both->verify());
}

// A throw in the middle of a merge leaves every value inserted before it, every index in order
// and in its kind, and nothing leaked.
TEST(CppRange, RangeInsertFailingMidwayStaysSound)
{
    {
        for (long fail = 1; fail < 400; fail += 13) {
            trelm::structure<Rec> s{trelm::balanced_tree(ThrowingKey{}), trelm::fifo(&Rec::id)};
            for (int i = 0; i < 100; ++i)
                s.emplace(i, 2 * i);
            std::vector<Rec> input;
            input.reserve(100);
            for (int i = 0; i < 100; ++i)
                input.emplace_back(100 + i, 2 * i + 1);
            Faults::arm(fail);
            bool threw = false;
            try {
                s.insert(input.begin(), input.end());
            } catch (const std::runtime_error &) {
                threw = true;
            }
            Faults::arm(0);
            ASSERT_TRUE(s.verify()) << fail;
            EXPECT_EQ(static_cast<std::size_t>(Rec::live), s.size() + input.size()) << fail;
            EXPECT_EQ(s.c_root()->Index_Tab[0].Type, trelm::type_word(kind::balanced)) << fail;
            if (!threw) {
                EXPECT_EQ(s.size(), 200u);
                break;
            }
            EXPECT_GE(s.size(), 100u);
        }
    }
    EXPECT_EQ(Rec::live, 0);
}

} // namespace
