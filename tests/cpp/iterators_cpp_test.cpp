// SPDX-License-Identifier: MIT
// iterators_cpp_test.cpp - iterators and views: bidirectional iterators that the standard
// algorithms and ranges accept, reverse iteration of every kind mirroring the forward order,
// iterators kept valid across conversions, reorganisations and the erasure of other values, and
// typed index handles that take their index's key type (a wrong one does not compile, index_as
// refuses it at run time).
#include "cpp_fixtures.hpp"
#include "cpp_support.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace cpp_fixtures; // Rec, its callbacks and allocators, trelm::kind
using namespace cpp_support;  // snapshot, depths, library_sound

// Iterators are bidirectional and the standard algorithms accept the indexes.
TEST(CppIterators, IteratorsWorkWithTheStandardAlgorithms)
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

// Iterators survive rebuilds, conversions and reorganisations of their index.
TEST(CppIterators, IteratorsStayValidAcrossRebuildsAndConversions)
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

TEST(CppIterators, TypedIndexesTakeTheirKeyType)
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

INSTANTIATE_TEST_SUITE_P(CppIterators, EveryKind, ::testing::ValuesIn(every_kind), kind_case_name);

} // namespace
