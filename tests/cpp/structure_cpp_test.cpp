// SPDX-License-Identifier: MIT
// structure_cpp_test.cpp - trelm.hpp against standard-container models, and its guarantees.
//
// The random tests run the same operations on a trelm::structure and on plain models (a list in
// arrival order, a vector kept in key order with equal keys after the stored ones) and compare
// whole traversals after each step. The guarantee tests arm a key function or an allocator to
// throw at its Nth call, for every N until the operation completes, and check that a throwing
// operation leaves every index exactly as it was and that no value is lost or leaked.
#include "cpp_fixtures.hpp"
#include "cpp_support.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <list>
#include <map>
#include <new>
#include <numeric>
#include <random>
#include <sstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace cpp_fixtures; // Rec, its callbacks and allocators, trelm::kind
using namespace cpp_support;  // snapshot, depths, library_sound

// The ordered model: (key, id) in key order, a new key after the equal ones.
struct OrderedModel {
    std::vector<std::pair<int, int>> v;
    void insert(int key, int id)
    {
        auto at = std::upper_bound(v.begin(), v.end(), std::pair{key, 0},
                                   [](auto a, auto b) { return a.first < b.first; });
        v.insert(at, {key, id});
    }
    void erase(int id)
    {
        std::erase_if(v, [id](auto p) { return p.second == id; });
    }
    // In place when its neighbours still bound it; otherwise it goes after its equals.
    void rekey(int id, int key)
    {
        auto at = std::find_if(v.begin(), v.end(), [id](auto p) { return p.second == id; });
        bool low_ok = at == v.begin() || std::prev(at)->first <= key;
        bool high_ok = std::next(at) == v.end() || key <= std::next(at)->first;
        if (low_ok && high_ok) {
            at->first = key;
            return;
        }
        v.erase(at);
        insert(key, id);
    }
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (auto p : v)
            out.push_back(p.second);
        return out;
    }
};

// Random inserts, erasures and re-keyings with few distinct keys (many equal ones), index 0 a
// FIFO list by id, index 1 of the kind under test; both compared with their model every step,
// and the searches compared with counts taken from the model.
TEST_P(EveryKind, RandomOperationsAgreeWithTheModels)
{
    const kind k = GetParam();
    std::mt19937 rng(1234 + static_cast<int>(k));
    {
        trelm::structure<Rec> s{trelm::fifo(&Rec::id), def_of(k)};
        std::list<int> arrival;    // index 0
        std::list<int> lifo;       // index 1 when LIFO
        OrderedModel ordered;      // index 1 when ordered
        std::map<int, int> key_of; // id -> key
        int next_id = 0;
        for (int step = 0; step < 3000; ++step) {
            int op = static_cast<int>(rng() % 10);
            if (op < 5 || key_of.empty()) {
                int key = static_cast<int>(rng() % 20);
                auto [it, added] = s.emplace(next_id, key);
                ASSERT_TRUE(added);
                ASSERT_EQ(it->id, next_id);
                arrival.push_back(next_id);
                lifo.push_front(next_id);
                ordered.insert(key, next_id);
                key_of[next_id++] = key;
            } else if (op < 8) {
                auto pick = std::next(key_of.begin(), static_cast<long>(rng() % key_of.size()));
                int id = pick->first;
                auto it = s.index(0).find(id);
                ASSERT_NE(it, s.index(0).end());
                s.erase(it);
                arrival.remove(id);
                lifo.remove(id);
                ordered.erase(id);
                key_of.erase(pick);
            } else {
                auto pick = std::next(key_of.begin(), static_cast<long>(rng() % key_of.size()));
                int id = pick->first, key = static_cast<int>(rng() % 20);
                ASSERT_TRUE(s.modify(s.index(0).find(id), [key](Rec &r) { r.key = key; }));
                ordered.rekey(id, key);
                pick->second = key;
            }
            ASSERT_TRUE(library_sound(s)) << step;
            auto got = snapshot(s);
            ASSERT_EQ(got[0], std::vector<int>(arrival.begin(), arrival.end())) << step;
            if (k == kind::fifo)
                ASSERT_EQ(got[1], std::vector<int>(arrival.begin(), arrival.end())) << step;
            else if (k == kind::lifo)
                ASSERT_EQ(got[1], std::vector<int>(lifo.begin(), lifo.end())) << step;
            else
                ASSERT_EQ(got[1], ordered.ids()) << step;
            if (step % 97 == 0) {
                ASSERT_TRUE(s.verify()) << step;
                std::multiset<int> keys;
                for (auto [id, key] : key_of)
                    keys.insert(key);
                for (int key = -1; key <= 20; ++key) {
                    ASSERT_EQ(s.index(1).count(key), keys.count(key)) << key;
                    ASSERT_EQ(s.index(1).contains(key), keys.count(key) > 0);
                    auto f = s.index(1).find(key);
                    if (f != s.index(1).end()) {
                        ASSERT_EQ(f->key, key);
                    }
                    if (trelm::is_ordered(k)) {
                        auto lo = s.index(1).lower_bound(key), hi = s.index(1).upper_bound(key);
                        if (keys.count(key) > 0) {
                            ASSERT_EQ(lo, f);
                        } else {
                            ASSERT_EQ(f, s.index(1).end());
                        }
                        std::size_t before = static_cast<std::size_t>(
                            std::distance(keys.begin(), keys.lower_bound(key)));
                        ASSERT_EQ(static_cast<std::size_t>(std::distance(s.index(1).begin(), lo)),
                                  before);
                        ASSERT_EQ(static_cast<std::size_t>(std::distance(lo, hi)), keys.count(key));
                    }
                }
            }
        }
        EXPECT_EQ(static_cast<std::size_t>(Rec::live), key_of.size());
        EXPECT_EQ(s.size(), key_of.size());
    }
    EXPECT_EQ(Rec::live, 0); // the destructor destroyed every value once
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(every_kind), kind_case_name);

// Iterators are bidirectional and the standard algorithms accept the indexes.
TEST(CppStructure, IteratorsWorkWithTheStandardAlgorithms)
{
    static_assert(std::bidirectional_iterator<trelm::structure<Rec>::iterator>);
    static_assert(std::ranges::bidirectional_range<trelm::structure<Rec>::index_type>);
    static_assert(trelm::index_def_for<decltype(trelm::sorted_list(&Rec::key)), Rec>);
    static_assert(trelm::index_def_for<decltype(trelm::balanced_tree(ThrowingOrder{})), Rec>);
    static_assert(!trelm::index_def_for<decltype(trelm::sorted_list(42)), Rec>);
    static_assert(!trelm::index_def_for<decltype(trelm::sorted_list(&std::string::size)), Rec>);

    trelm::structure<Rec> s{trelm::balanced_tree(&Rec::id, trelm::unique),
                            trelm::sorted_list([](const Rec &r) { return -r.key; })};
    for (int i = 0; i < 50; ++i)
        s.emplace(i, i % 7);
    EXPECT_TRUE(std::ranges::is_sorted(s.index(0), {}, &Rec::id));
    EXPECT_TRUE(std::ranges::is_sorted(s.index(1), std::greater<>{}, &Rec::key));
    EXPECT_EQ(std::ranges::distance(s.index(1)), 50);
    std::vector<int> backwards;
    for (auto it = s.index(0).rbegin(); it != s.index(0).rend(); ++it)
        backwards.push_back(it->id);
    EXPECT_TRUE(std::ranges::is_sorted(backwards, std::greater<>{}));
    EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const Rec &r) { return r.key == 3; }), 7);
    EXPECT_EQ(s.index(1).count(-3), 7u);
    EXPECT_EQ(&*std::prev(s.index(0).end()), &*s.index(0).rbegin());
    // A key of the wrong type, or an ordered search on an unordered index, is refused.
    EXPECT_THROW((void)s.index(0).find(3L), trelm::error);
    trelm::structure<Rec> f{trelm::fifo()};
    EXPECT_THROW((void)f.index(0).find(1), trelm::error);
}

// A duplicate key of any unique index is refused and the value is linked nowhere.
TEST(CppStructure, UniqueIndexesRefuseDuplicatesEverywhere)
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

// A BALANCED index of the layer balances locally: random and ascending input both keep the tree
// within the AVL bound without a single rebuild, ascending input costs a descent of that depth
// per insertion, and a refused duplicate costs one descent.
TEST(CppStructure, BalancedIndexesFollowTheirInput)
{
    constexpr int n = 20000;
    std::vector<int> ids(n);
    for (int i = 0; i < n; ++i)
        ids[static_cast<std::size_t>(i)] = i;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
    {
        trelm::structure<Rec> s{trelm::balanced_tree(&Rec::id, trelm::unique), trelm::fifo()};
        for (int id : ids)
            s.emplace(id, id);
        const TR_Index &ix = s.c_root()->Index_Tab[0];
        EXPECT_EQ(ix.Nb_Equ, 0);
        // A balanced tree of 20000 values is 15 levels deep, an AVL tree at most 20; left
        // alone (the library's limit of 100), this input grows leaves 31 levels deep.
        int deepest = max_depth(s, 0);
        EXPECT_LE(deepest, avl_bound(n));
        EXPECT_EQ(deepest, ix.Max_Depth);
        const int rebuilds = ix.Nb_Equ;
        const std::size_t before = s.library_comparisons();
        for (int id : {ids[0], ids[n / 2], ids[n - 1]})
            EXPECT_FALSE(s.emplace(id, -1).second);
        EXPECT_LE(s.library_comparisons() - before, 3u * static_cast<std::size_t>(deepest));
        EXPECT_EQ(ix.Nb_Equ, rebuilds);
        EXPECT_EQ(s.size(), static_cast<std::size_t>(n));
        EXPECT_TRUE(s.verify());
    }
    {
        // Ascending: rotations on the right spine, no rebuild. The library's own rule rebuilds
        // every Max_Dif insertions here, about 161 comparisons per insertion at this size.
        trelm::structure<Rec> s{trelm::balanced_tree(&Rec::id)};
        for (int i = 0; i < n; ++i)
            s.emplace(i, i);
        EXPECT_LT(s.library_comparisons(), 15u * n);
        EXPECT_EQ(s.c_root()->Index_Tab[0].Nb_Equ, 0);
        EXPECT_LE(max_depth(s, 0), avl_bound(n));
        EXPECT_TRUE(library_sound(s));
        EXPECT_TRUE(s.verify());
    }
    {
        // A unique index converted to an unordered list still refuses duplicates (it makes no
        // comparison while linking, so it is scanned).
        trelm::structure<Rec> s{trelm::fifo(), trelm::balanced_tree(&Rec::id, trelm::unique)};
        for (int i = 0; i < 50; ++i)
            s.emplace(i, i);
        s.convert(1, kind::fifo);
        EXPECT_FALSE(s.emplace(17, 0).second);
        EXPECT_TRUE(s.emplace(50, 0).second);
        s.convert(1, kind::sorted);
        EXPECT_FALSE(s.emplace(17, 0).second);
        EXPECT_EQ(s.size(), 51u);
        EXPECT_TRUE(s.verify());
    }
    EXPECT_EQ(Rec::live, 0);
}

// Bulk load: ascending input goes into a BALANCED tree through a list and one build; the
// one-by-one feed costs many rebuilds. The exact counts are the library's comparisons.
TEST(CppStructure, BulkLoadOfOrderedInputIsLinear)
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

// Secondary indexes opened and closed at run time are filled from the primary.
TEST(CppStructure, SecondariesOpenAndCloseAtRunTime)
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

// Iterators survive rebuilds, conversions and reorganisations of their index.
TEST(CppStructure, IteratorsStayValidAcrossRebuildsAndConversions)
{
    trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::balanced_tree(&Rec::key)};
    std::vector<trelm::structure<Rec>::iterator> its;
    its.reserve(3000);
    for (int i = 0; i < 3000; ++i)
        its.push_back(s.project(s.emplace(i, i).first, 1));
    // Ascending input: rotated on the way, never rebuilt.
    ASSERT_EQ(s.c_root()->Index_Tab[1].Nb_Equ, 0);
    ASSERT_LE(max_depth(s, 1), avl_bound(3000));
    auto check = [&] {
        for (std::size_t i = 0; i < its.size(); ++i) {
            ASSERT_EQ(its[i]->id, static_cast<int>(i));
            auto next = std::next(its[i]);
            if (i + 1 < its.size())
                ASSERT_EQ(next, its[i + 1]);
            else
                ASSERT_EQ(next, s.index(1).end());
        }
    };
    check();
    s.convert(1, kind::fifo);
    check();
    s.convert(1, kind::sorted);
    check();
    s.convert(1, kind::unbalanced);
    check();
    s.reorganise(1);
    check();
    // Erasing one value leaves the others' iterators alone.
    s.erase(its[10]);
    its.erase(its.begin() + 10);
    for (std::size_t i = 0; i < its.size(); ++i)
        ASSERT_EQ(std::next(its[i]) == s.index(1).end() ? -1 : std::next(its[i])->id,
                  i + 1 < its.size() ? its[i + 1]->id : -1);
    EXPECT_THROW(s.convert(1, kind::balanced), trelm::error); // tree to tree: refused
    EXPECT_TRUE(s.verify());
}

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

TEST(CppStructure, ThrowingKeyFunctionLeavesTheStructureAsBefore)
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

TEST(CppStructure, ThrowingAllocatorLeavesTheStructureAsBefore)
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

// A library refusal becomes trelm::error with the library's text, and the error stream set
// through trelm::set_error_stream keeps receiving the library's messages.
TEST(CppStructure, LibraryRefusalsBecomeErrorsWithTheMessage)
{
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    trelm::set_error_stream(stream);
    trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::fifo(&Rec::key)};
    s.emplace(1, 1);
    s.c_root()->Index_Tab[1].Type = 0x141; // neither list nor tree bits
    try {
        s.reorganise(1);
        ADD_FAILURE() << "no error";
    } catch (const trelm::error &e) {
        EXPECT_EQ(e.status(), TRD_STATUS_ERR_API);
        EXPECT_NE(
            std::string(e.what()).find("Error TR_DataStruct_Reorg : unknown structure type (321)"),
            std::string::npos)
            << e.what();
    }
    s.c_root()->Index_Tab[1].Type = 0x111;
    // The library's own stream is the caller's again: a C-level failure prints there.
    EXPECT_EQ(TR_Index_Open_C(nullptr, 0, 0x111), TRD_STATUS_ERR_API);
    std::string text = trelm::detail::read_all(stream);
    EXPECT_NE(text.find("unknown structure type (321)"), std::string::npos) << text;
    EXPECT_NE(text.find("Error TR_Index_Open_C: structure root is null"), std::string::npos)
        << text;
    trelm::set_error_stream(nullptr);
    std::fclose(stream);
    try {
        s.convert(0, kind::sorted);
        s.convert(0, kind::balanced);
        s.convert(0, kind::unbalanced);
        ADD_FAILURE() << "tree to tree accepted";
    } catch (const trelm::error &e) {
        EXPECT_EQ(e.status(), TRD_STATUS_KO);
    }
    EXPECT_TRUE(s.verify());
}

// check() reports the library's counts; verify() also sees an order the links do not show.
TEST(CppStructure, DiagnosticsReportAndVerifyOrder)
{
    trelm::structure<Rec> s{trelm::balanced_tree(&Rec::id, trelm::unique),
                            trelm::sorted_list(&Rec::key)};
    for (int i = 0; i < 20; ++i)
        s.emplace(i, i);
    auto report = s.check();
    EXPECT_EQ(report.detected, 0);
    EXPECT_EQ(report.corrected, 0);
    EXPECT_FALSE(report.text.empty());
    EXPECT_TRUE(s.verify());
    std::ostringstream info;
    s.print_info(info);
    EXPECT_NE(info.str().find("index 0: balanced unique, 20 values"), std::string::npos)
        << info.str();
    EXPECT_NE(info.str().find("index 1: sorted, 20 values"), std::string::npos);
    const_cast<Rec &>(*s.index(1).find(5)).key = 50; // behind the container's back
    EXPECT_EQ(s.check().detected, 0);
    EXPECT_FALSE(s.verify());
}

// Ownership: extract hands a value out, moves transfer everything, each value dies once.
TEST(CppStructure, OwnershipExtractAndMove)
{
    {
        trelm::structure<Rec> a{trelm::balanced_tree(&Rec::id), trelm::fifo()};
        for (int i = 0; i < 10; ++i)
            a.emplace(i, i);
        Rec out = a.extract(a.index(0).find(4));
        EXPECT_EQ(out.id, 4);
        EXPECT_EQ(a.size(), 9u);
        EXPECT_EQ(Rec::live, 10);
        trelm::structure<Rec> b(std::move(a));
        EXPECT_EQ(b.size(), 9u);
        b.emplace(42, 0); // the callbacks follow the move
        trelm::structure<Rec> c{trelm::fifo()};
        c.emplace(1, 1);
        c = std::move(b);
        EXPECT_EQ(c.size(), 10u);
        EXPECT_TRUE(c.verify());
        EXPECT_EQ(Rec::live, 11);
        c.clear();
        EXPECT_TRUE(c.empty());
        EXPECT_EQ(Rec::live, 1);
    }
    EXPECT_EQ(Rec::live, 0);
}

// Reverse iteration of every kind: --end() is the last value, and walking back from the end
// meets every value once, in the reverse of the forward order.
TEST_P(EveryKind, ReverseIterationMirrorsTheForwardOrder)
{
    trelm::structure<Rec> s{trelm::fifo(&Rec::id), def_of(GetParam())};
    for (int i = 0; i < 40; ++i)
        s.emplace(i, (i * 7) % 11);
    for (short i : {short{0}, short{1}}) {
        std::vector<int> forward, backward;
        for (const Rec &r : s.index(i))
            forward.push_back(r.id);
        for (auto it = s.index(i).end(); it != s.index(i).begin();)
            backward.push_back((--it)->id);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, forward) << i;
        EXPECT_EQ(std::prev(s.index(i).end())->id, forward.back());
        EXPECT_EQ(std::ranges::distance(s.index(i).rbegin(), s.index(i).rend()), 40);
    }
}

// modify keeps a unique index unique wherever the clashing key lies: beside the value, past
// a different key, at either end, in each ordered kind; the value is erased (no rollback) or
// restored (rollback), and a key that clashes with nothing is taken.
TEST(CppStructure, ModifyNeverBreaksUniqueness)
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
TEST(CppStructure, ModifyOnAUniqueIndexConvertedToAList)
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

// Ordered input with a duplicate key into unique trees goes through the list route: the
// duplicate is skipped, and the trees are sound.
TEST(CppStructure, BulkLoadOfOrderedInputSkipsDuplicates)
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

// Structures a callback can reach from inside its own calls.
trelm::structure<Rec> *g_reentered = nullptr;
enum class Reentry { none, insert, erase, modify, read };
Reentry g_reentry = Reentry::none;
int g_reads = 0;
struct ReenteringKey {
    int operator()(const Rec &r) const
    {
        switch (std::exchange(g_reentry, Reentry::none)) {
        case Reentry::insert:
            g_reentered->emplace(r.id + 1000, r.key);
            break;
        case Reentry::erase:
            g_reentered->erase(g_reentered->begin());
            break;
        case Reentry::modify:
            g_reentered->modify(g_reentered->begin(), [](Rec &x) { x.key = -x.key; });
            break;
        case Reentry::read:
            g_reads += static_cast<int>(g_reentered->size());
            break;
        case Reentry::none:
            break;
        }
        return r.key;
    }
};

// A modifying call made from inside one of the structure's own callbacks (a key function, a
// comparator, modify's function) is refused with trelm::error: the outer operation fails as
// when its callback throws, and the structure is as before. Reading calls are allowed.
TEST(CppStructure, CallbacksCannotModifyTheirOwnStructure)
{
    {
        trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::balanced_tree(ReenteringKey{}),
                                trelm::sorted_list(&Rec::key)};
        g_reentered = &s;
        for (int i = 0; i < 50; ++i)
            s.emplace(i, (i * 13) % 50);
        auto before = snapshot(s);
        const std::pair<Reentry, const char *> attempts[] = {
            {Reentry::insert, "insert"}, {Reentry::erase, "erase"}, {Reentry::modify, "modify"}};
        for (const auto &attempt : attempts) {
            const Reentry how = attempt.first;
            const char *const name = attempt.second;
            // From a comparison the library asks for while inserting.
            g_reentry = how;
            EXPECT_THROW(s.emplace(100, 25), trelm::error) << name;
            EXPECT_EQ(snapshot(s), before) << name;
            EXPECT_TRUE(s.verify()) << name;
            // From a search of the layer's own.
            g_reentry = how;
            EXPECT_THROW((void)s.index(1).find(Rec(0, 13)), trelm::error) << name;
            EXPECT_EQ(snapshot(s), before) << name;
            // From modify's function, with and without a rollback.
            EXPECT_THROW(s.modify(
                             s.index(0).find(7),
                             [&](Rec &) {
                                 g_reentry = how;
                                 (void)ReenteringKey{}(Rec(0, 0));
                             },
                             [](Rec &) {}),
                         trelm::error)
                << name;
            EXPECT_EQ(snapshot(s), before) << name;
            EXPECT_TRUE(s.verify()) << name;
        }
        g_reentry = Reentry::read;
        EXPECT_TRUE(s.emplace(100, 25).second);
        EXPECT_EQ(g_reads, 51); // the primary FIFO list was linked first
        g_reentered = nullptr;
    }
    EXPECT_EQ(Rec::live, 0);
}

// An allocator that answers a null block refuses as one that throws: std::bad_alloc, nothing
// changed, nothing leaked.
TEST(CppStructure, AllocatorAnsweringNullIsARefusal)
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

// Misuse that costs O(1) to see is refused with trelm::error (TRD_STATUS_ERR_API), and the
// structure is left as it was.
TEST(CppStructure, MisuseIsRefused)
{
    trelm::structure<Rec> a{trelm::balanced_tree(&Rec::id, trelm::unique), trelm::fifo(),
                            trelm::closed()};
    trelm::structure<Rec> b{trelm::balanced_tree(&Rec::id, trelm::unique), trelm::fifo()};
    for (int i = 0; i < 5; ++i) {
        a.emplace(i, i);
        b.emplace(i, i);
    }
    auto before = snapshot(a);
    auto of_b = b.index(0).find(2);
    const trelm::index_def<int Rec::*> unique_fifo{kind::fifo, true, true, &Rec::id};
    const trelm::index_def<int Rec::*> unique_lifo{kind::lifo, true, true, &Rec::id};
    const std::pair<const char *, std::function<void()>> misuses[] = {
        {"index(-1)", [&] { (void)a.index(-1); }},
        {"index(count)", [&] { (void)a.index(a.index_count()); }},
        {"index(40)", [&] { (void)a.index(40).size(); }},
        {"a closed slot's view", [&] { (void)a.index(2).size(); }},
        {"erase(end())", [&] { a.erase(a.end()); }},
        {"erase(end() of index 1)", [&] { a.erase(a.index(1).end()); }},
        {"extract(end())", [&] { (void)a.extract(a.end()); }},
        {"modify(end())", [&] { a.modify(a.end(), [](Rec &) {}); }},
        {"project(end()) to a closed slot", [&] { (void)a.project(a.end(), 2); }},
        {"project to a closed slot", [&] { (void)a.project(a.begin(), 2); }},
        {"project to slot 9", [&] { (void)a.project(a.begin(), 9); }},
        {"erase(b's iterator)", [&] { a.erase(of_b); }},
        {"erase(b's range)", [&] { a.erase(of_b, b.end()); }},
        {"extract(b's iterator)", [&] { (void)a.extract(of_b); }},
        {"modify(b's iterator)", [&] { a.modify(of_b, [](Rec &r) { r.id = 9; }); }},
        {"project(b's iterator)", [&] { (void)a.project(of_b, 1); }},
        {"erase(a singular iterator)", [&] { a.erase(trelm::structure<Rec>::iterator{}); }},
        {"a unique FIFO", [&] { trelm::structure<Rec> x{unique_fifo}; }},
        {"a unique LIFO",
         [&] {
             trelm::structure<Rec> x{trelm::fifo(), unique_lifo};
         }},
        {"open a unique LIFO", [&] { a.open_index(2, unique_lifo); }},
        {"reorganise(index_count())", [&] { a.reorganise(a.index_count()); }},
        {"reorganise(-1)", [&] { a.reorganise(-1); }},
        {"convert(index_count())", [&] { a.convert(a.index_count(), kind::fifo); }},
        {"close the primary", [&] { a.close_index(0); }},
    };
    for (const auto &[what, call] : misuses) {
        try {
            call();
            ADD_FAILURE() << what << ": accepted";
        } catch (const trelm::error &e) {
            EXPECT_EQ(e.status(), TRD_STATUS_ERR_API) << what;
            EXPECT_EQ(std::string(e.what()).rfind("trelm: ", 0), 0u) << what << ": " << e.what();
        }
        EXPECT_EQ(snapshot(a), before) << what;
        EXPECT_EQ(b.size(), 5u) << what;
    }
    // With four slots the table ends where a slot past the last would be read.
    trelm::structure<Rec> four{trelm::fifo(), trelm::fifo(), trelm::fifo(), trelm::fifo()};
    EXPECT_THROW(four.reorganise(4), trelm::error);
    EXPECT_THROW(four.convert(4, kind::lifo), trelm::error);
    EXPECT_FALSE(a.is_open(2));
    EXPECT_FALSE(a.is_open(-1));
    EXPECT_FALSE(a.is_open(3));
    EXPECT_TRUE(a.verify());
    EXPECT_TRUE(b.verify());

    // The primary cannot be closed even when it is the only opened index.
    trelm::structure<Rec> alone{trelm::fifo(), trelm::closed()};
    alone.emplace(1, 1);
    EXPECT_THROW(alone.close_index(0), trelm::error);
    EXPECT_EQ(alone.size(), 1u);
    EXPECT_TRUE(alone.verify());

    // A moved-from structure refuses everything but destruction and assignment; a view taken
    // before the move refuses too.
    auto view = a.index(0);
    trelm::structure<Rec> c(std::move(a));
    // NOLINTBEGIN(bugprone-use-after-move): the uses after the move are what is tested
    const std::pair<const char *, std::function<void()>> moved[] = {
        {"size", [&] { (void)a.size(); }},
        {"empty", [&] { (void)a.empty(); }},
        {"begin", [&] { (void)a.begin(); }},
        {"index_count", [&] { (void)a.index_count(); }},
        {"emplace", [&] { a.emplace(9, 9); }},
        {"clear", [&] { a.clear(); }},
        {"verify", [&] { (void)a.verify(); }},
        {"reorganise", [&] { a.reorganise(); }},
        {"project", [&] { (void)a.project(trelm::structure<Rec>::iterator{}, 0); }},
        {"an old view's size", [&] { (void)view.size(); }},
        {"an old view's find", [&] { (void)view.find(3); }},
    };
    for (const auto &[what, call] : moved)
        EXPECT_THROW(call(), trelm::error) << what;
    // NOLINTEND(bugprone-use-after-move)
    EXPECT_EQ(c.size(), 5u);
    a = std::move(c);
    EXPECT_EQ(a.size(), 5u);
}

// Every member of an index view checks the view once: a view on no structure, and a view of an
// index closed since it was taken (whose slot still holds the key), refuse every search and
// walk; a keyless index refuses searches, an unordered one the bounds.
TEST(CppStructure, IndexViewsRefuseEveryMemberOnceStale)
{
    using view = trelm::structure<Rec>::index_type;
    trelm::structure<Rec> s{trelm::fifo(), trelm::balanced_tree(&Rec::key), trelm::fifo(&Rec::id)};
    for (int i = 0; i < 5; ++i)
        s.emplace(i, i);
    const view closed = s.index(1);
    s.close_index(1);
    const std::pair<const char *, view> stale[] = {{"no structure", view{}}, {"closed", closed}};
    // What each member needs of its index: a key (a search), an order (a bound).
    struct member {
        const char *name;
        bool search, bound;
        std::function<void(const view &)> call;
    };
    const member members[] = {
        {"find", true, false, [](const view &v) { (void)v.find(2); }},
        {"find(T)", true, false, [](const view &v) { (void)v.find(Rec(0, 2)); }},
        {"contains", true, false, [](const view &v) { (void)v.contains(2); }},
        {"count", true, false, [](const view &v) { (void)v.count(2); }},
        {"lower_bound", true, true, [](const view &v) { (void)v.lower_bound(2); }},
        {"upper_bound", true, true, [](const view &v) { (void)v.upper_bound(2); }},
        {"equal_range", true, true, [](const view &v) { (void)v.equal_range(2); }},
        {"begin", false, false, [](const view &v) { (void)v.begin(); }},
        {"end", false, false, [](const view &v) { (void)v.end(); }},
        {"size", false, false, [](const view &v) { (void)v.size(); }},
    };
    const auto refused = [](const member &m, const view &v) {
        try {
            m.call(v);
        } catch (const trelm::error &e) {
            return e.status() == TRD_STATUS_ERR_API;
        }
        return false;
    };
    for (const auto &[state, v] : stale)
        for (const member &m : members)
            EXPECT_TRUE(refused(m, v)) << state << " " << m.name;
    for (const member &m : members) {
        EXPECT_EQ(refused(m, s.index(0)), m.search) << "keyless " << m.name;
        EXPECT_EQ(refused(m, s.index(2)), m.bound) << "unordered " << m.name;
    }
    EXPECT_EQ(s.index(2).count(3), 1u);
    EXPECT_EQ(s.size(), 5u);
    EXPECT_TRUE(s.verify());
}

// A refusal the library gives without a message (a tree converted to a tree) gets the layer's
// own text, on what() and on the error stream; so does a misuse the layer sees.
TEST(CppStructure, RefusalsWithoutALibraryMessageAreReported)
{
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    trelm::set_error_stream(stream);
    trelm::structure<Rec> s{trelm::balanced_tree(&Rec::id)};
    s.emplace(1, 1);
    std::string what;
    try {
        s.convert(0, kind::unbalanced);
    } catch (const trelm::error &e) {
        EXPECT_EQ(e.status(), TRD_STATUS_KO);
        what = e.what();
    }
    EXPECT_EQ(what, "trelm: TR_Index_Convert_I refused (status 0)");
    EXPECT_THROW((void)s.index(5), trelm::error);
    trelm::set_error_stream(nullptr);
    std::string text = trelm::detail::read_all(stream);
    std::fclose(stream);
    EXPECT_EQ(text, "trelm: TR_Index_Convert_I refused (status 0)\n"
                    "trelm: index(5): the structure has 1 index slots\n");
    EXPECT_TRUE(s.verify());
}

// The balancing rule of a BALANCED index (AVL), pinned on a table of scenarios: the rebuilds
// (the descriptor's count: only an explicit reorganisation rebuilds) and the deepest node met
// at ten checkpoints of each scenario, always within the AVL bound of the most values the
// structure held. The rule that came before (the library's rebuilds on insertion with a limit
// the layer tuned, and rebuilds after removals) rebuilt 3 to 54 times per scenario and went 82
// levels deep on ascending input, 108 on descending.
struct ShapeRun {
    trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::balanced_tree(&Rec::key)};
    std::mt19937 rng{77};
    int next_id = 0;
    int deepest = 0;
    std::size_t most = 0; // the most values held at a look
    int rebuilds() const { return s.c_root()->Index_Tab[1].Nb_Equ; }
    void look()
    {
        deepest = std::max(deepest, max_depth(s, 1));
        most = std::max(most, s.size());
    }
    void add(int key) { s.emplace(next_id++, key); }
    void fill(int count)
    {
        for (int key : shuffled(0, count))
            add(key);
    }
    // Keys in random order, every n / 10 operations a look at the depth.
    std::vector<int> shuffled(int from, int count)
    {
        std::vector<int> keys(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            keys[static_cast<std::size_t>(i)] = from + i;
        std::shuffle(keys.begin(), keys.end(), rng);
        return keys;
    }
    template <class Op> void steps(int count, Op op)
    {
        const int every = std::max(count / 10, 1);
        for (int i = 0; i < count; ++i) {
            op(i);
            if ((i + 1) % every == 0) look();
        }
    }
    void erase_random(int count)
    {
        std::vector<int> ids;
        for (const Rec &r : s.index(0))
            ids.push_back(r.id);
        std::shuffle(ids.begin(), ids.end(), rng);
        steps(count, [&](int i) { s.erase(s.index(0).find(ids[static_cast<std::size_t>(i)])); });
    }
};

TEST(CppStructure, BalancedRuleScenarios)
{
    constexpr int n = 4096;
    struct Scenario {
        const char *name;
        void (*run)(ShapeRun &);
        int rebuilds;
        int deepest;
    };
    const Scenario table[] = {
        {"random",
         [](ShapeRun &r) {
             auto keys = r.shuffled(0, n);
             r.steps(n, [&](int i) { r.add(keys[static_cast<std::size_t>(i)]); });
         },
         0, 14},
        {"ascending", [](ShapeRun &r) { r.steps(n, [&](int i) { r.add(i); }); }, 0, 12},
        {"descending", [](ShapeRun &r) { r.steps(n, [&](int i) { r.add(n - i); }); }, 0, 12},
        {"random then ascending",
         [](ShapeRun &r) {
             auto keys = r.shuffled(0, n / 2);
             r.steps(n / 2, [&](int i) { r.add(keys[static_cast<std::size_t>(i)]); });
             r.steps(n / 2, [&](int i) { r.add(n + i); });
         },
         0, 14},
        {"erase-all random",
         [](ShapeRun &r) {
             r.fill(n);
             r.erase_random(n);
         },
         0, 14},
        {"erase-all random, 1000 values",
         [](ShapeRun &r) {
             r.fill(1000);
             r.erase_random(1000);
         },
         0, 12},
        {"erase 10 % of 100000 random",
         [](ShapeRun &r) {
             r.fill(100000);
             r.erase_random(10000);
         },
         0, 20},
        {"erase half then insert",
         [](ShapeRun &r) {
             r.fill(n);
             r.erase_random(n / 2);
             auto keys = r.shuffled(n, n / 2);
             r.steps(n / 2, [&](int i) { r.add(keys[static_cast<std::size_t>(i)]); });
         },
         0, 14},
        {"modify storm",
         [](ShapeRun &r) {
             r.fill(n);
             r.steps(4 * n, [&](int) {
                 int id = static_cast<int>(r.rng() % n);
                 int key = static_cast<int>(r.rng() % (4UL * n));
                 ASSERT_TRUE(r.s.modify(r.s.index(0).find(id), [key](Rec &v) { v.key = key; }));
             });
         },
         0, 15},
        {"clear and reuse",
         [](ShapeRun &r) {
             r.fill(n);
             r.s.clear();
             auto keys = r.shuffled(0, n);
             r.steps(n, [&](int i) { r.add(keys[static_cast<std::size_t>(i)]); });
         },
         0, 15},
        {"reorganise rounds",
         [](ShapeRun &r) {
             r.fill(n);
             for (int round = 0; round < 3; ++round) {
                 r.erase_random(n / 8);
                 r.s.reorganise(1);
                 r.look();
             }
         },
         3, 14},
        {"erase half of 70000 random",
         [](ShapeRun &r) {
             auto keys = r.shuffled(0, 70000);
             r.steps(70000, [&](int i) { r.add(keys[static_cast<std::size_t>(i)]); });
             r.erase_random(35000);
         },
         0, 19},
    };
    for (const Scenario &sc : table) {
        ShapeRun r;
        sc.run(r);
        ASSERT_TRUE(r.s.verify()) << sc.name;
        ASSERT_TRUE(library_sound(r.s)) << sc.name;
        EXPECT_EQ(r.rebuilds(), sc.rebuilds) << sc.name;
        EXPECT_EQ(r.deepest, sc.deepest) << sc.name;
        EXPECT_LE(r.deepest, avl_bound(r.most)) << sc.name;
    }
}

// The balancing rule follows the index's kind, however it became BALANCED: made so, opened as
// such later over stored values (the library's own insertions build it, and the layer rebuilds
// it once into the rule), converted from a list, reorganised, or repaired by the check: after
// each, the AVL state is made true again, and erasing half of the tree, then inserting, keeps
// the rule, the true depth figures and the rebuild count. A state left stale would mislead the
// rotations (the check of the rule fails, or the depths do).
TEST(CppStructure, BalancedRuleFollowsOpeningAndConversion)
{
    constexpr int n = 4096;
    struct Case {
        const char *name;
        bool made_fifo; // index 1 is made a FIFO list, else BALANCED
        void (*make)(trelm::structure<Rec> &);
    };
    const Case cases[] = {
        {"made BALANCED", false, [](trelm::structure<Rec> &) {}},
        {"opened BALANCED after a close", false,
         [](trelm::structure<Rec> &s) {
             s.close_index(1);
             s.open_index(1, trelm::balanced_tree(&Rec::key));
         }},
        {"converted from a FIFO list", true,
         [](trelm::structure<Rec> &s) { s.convert(1, kind::balanced); }},
        {"reorganised", false, [](trelm::structure<Rec> &s) { s.reorganise(1); }},
        {"repaired by the check", false,
         [](trelm::structure<Rec> &s) {
             // A subtree left parked in Save, as an interrupted removal leaves it: the check
             // links its top again by a descent, which breaks the rule.
             TR_Index &ix = s.c_root()->Index_Tab[1];
             TR_Node *top = ix.Head->Left;
             ix.Head->Left = nullptr;
             top->Parent = nullptr;
             TR_Node *lowest = ix.Head->Right;
             while (lowest->Left != nullptr)
                 lowest = lowest->Left;
             top->Root = nullptr;
             ix.Save = top;
             --ix.Node_Number;
             (void)lowest;
             EXPECT_GT(s.check().detected, 0);
         }},
    };
    for (const Case &c : cases) {
        trelm::structure<Rec> s =
            c.made_fifo
                ? trelm::structure<Rec>{trelm::fifo(&Rec::id), trelm::fifo(&Rec::key)}
                : trelm::structure<Rec>{trelm::fifo(&Rec::id), trelm::balanced_tree(&Rec::key)};
        std::mt19937 rng{11};
        std::vector<int> keys(n);
        std::iota(keys.begin(), keys.end(), 0);
        std::shuffle(keys.begin(), keys.end(), rng);
        for (int i = 0; i < n; ++i)
            s.emplace(i, keys[static_cast<std::size_t>(i)]);
        c.make(s);
        ASSERT_TRUE(library_sound(s)) << c.name;
        std::shuffle(keys.begin(), keys.end(), rng);
        const int before = s.c_root()->Index_Tab[1].Nb_Equ;
        for (int i = 0; i < n / 2; ++i)
            s.erase(s.index(0).find(keys[static_cast<std::size_t>(i)]));
        ASSERT_TRUE(library_sound(s)) << c.name;
        for (int i = 0; i < n / 2; ++i)
            s.emplace(n + i, n + i);
        ASSERT_TRUE(library_sound(s)) << c.name;
        EXPECT_EQ(s.c_root()->Index_Tab[1].Nb_Equ, before) << c.name;
        EXPECT_LE(max_depth(s, 1), avl_bound(s.size())) << c.name;
        EXPECT_TRUE(s.verify()) << c.name;
    }
}

// The layer plans an insertion by the library's rules (trelm.h, "Rules of the indexes"): the
// nodes its plan passes are the nodes the library then compares the new value with, in the
// same order, in a tree (descent from Head) and in a SORTED list (scan from Tail).
TEST(CppStructure, InsertionPlanFollowsTheLibrary)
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

// The removal shape the relinking plan assumes is the library's: relinking a node by the C
// entries after its key changed asks exactly the planned comparisons, with the planned answers.
TEST(CppStructure, RelinkPlanFollowsTheLibrary)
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

// Adding a value asks the allocator for its block only, rebuilds included: the library asks
// for exactly one node per opened index while the value is added (before its descent), and
// that node is the value's own slot, so each index links a node inside the block. A second
// request in one add would be a block of its own, and a node taken elsewhere would lie outside
// the block. A duplicate refused by a unique index is never linked: no comparison by the
// library, no rebuild, and the rebuild limit is left as it was.
TEST(CppStructure, InsertionAllocatesOneNodePerIndexAndPlansUniqueness)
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

// An index opened over stored values gets a node block of its own for each of them; a value
// added later has its node in its own block. Each step gives back exactly what it should: a
// separate node when its index closes or its value goes, a value's block once, with the value
// (also when the library releases it: clear, destruction), never a node inside a block.
TEST(CppStructure, NodesOfAnIndexOpenedLaterAreBlocksOfTheirOwn)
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
TEST(CppStructure, OverAlignedValuesKeepTheirAlignment)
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

// A typed index handle takes its index's key type: a text converts to a std::string key, a
// key of another type does not compile; index_as refuses a key type the index does not have.
struct Named {
    int id;
    std::string name;
};
template <class H, class K>
concept searchable_by = requires(const H &h, const K &k)
{
    h.find(k);
};

TEST(CppStructure, TypedIndexesTakeTheirKeyType)
{
    trelm::structure<Named> s{trelm::balanced_tree(&Named::id, trelm::unique), trelm::closed()};
    for (int i = 0; i < 20; ++i)
        s.emplace(i, "n" + std::to_string(i));
    auto names = s.open_index(1, trelm::sorted_list(&Named::name, trelm::unique));
    static_assert(std::same_as<decltype(names)::key_type, std::string>);
    static_assert(searchable_by<decltype(names), const char *>);
    static_assert(searchable_by<decltype(names), std::string>);
    static_assert(!searchable_by<decltype(names), int>);
    static_assert(std::ranges::bidirectional_range<decltype(names)>);
    EXPECT_EQ(names.find("n7")->id, 7);
    EXPECT_TRUE(names.contains("n12"));
    EXPECT_EQ(names.count("nut"), 0u);
    EXPECT_EQ(names.lower_bound("n2")->name, "n2");
    EXPECT_EQ(std::ranges::distance(names), 20);
    // The untyped view keeps its run-time check: a text is not a std::string.
    EXPECT_THROW((void)s.index(1).find("n7"), trelm::error);

    auto ids = s.index_as<int>(0);
    static_assert(!searchable_by<decltype(ids), std::string>);
    EXPECT_EQ(ids.find(3)->name, "n3");
    EXPECT_EQ(ids.find(Named{4, ""})->name, "n4"); // a whole value
    auto [lo, hi] = ids.equal_range(5);
    EXPECT_EQ(std::distance(lo, hi), 1);
    EXPECT_THROW((void)s.index_as<long>(0), trelm::error);
    EXPECT_THROW((void)s.index_as<std::string>(0), trelm::error);
    trelm::structure<Named> plain{trelm::fifo()};
    EXPECT_THROW((void)plain.index_as<int>(0), trelm::error);
}

// Every constructor takes an allocator, the range one included.
TEST(CppStructure, RangeConstructorTakesAnAllocator)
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
TEST(CppStructure, RangeInsertOfSortedInputIsLinear)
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
TEST(CppStructure, RangeInsertFailingMidwayStaysSound)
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
