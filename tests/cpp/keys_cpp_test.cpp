// SPDX-License-Identifier: MIT
// keys_cpp_test.cpp - what a key may be and how a search key is taken: a key type ordered only
// by operator< and operator== works in every ordered kind; a typed handle takes widening keys
// and refuses narrowing ones at compile time; the untyped view's run-time refusal names both
// types. (The compile errors themselves are tested by diagnostics.cmake.)
#include <trelm.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A key with no operator<=>, as many existing key types are.
struct Money {
    long cents;
    bool operator<(const Money &o) const { return cents < o.cents; }
    bool operator==(const Money &o) const { return cents == o.cents; }
};
struct Payment {
    int id;
    Money amount;
};

template <class H, class K>
concept searchable_by = requires(const H &h, const K &k)
{
    h.find(k);
};

std::vector<int> ids_of(const trelm::structure<Payment> &s, short i)
{
    std::vector<int> ids;
    for (const Payment &p : s.index(i))
        ids.push_back(p.id);
    return ids;
}

} // namespace

TEST(CppKeys, LessAndEqualOrderEveryOrderedKind)
{
    trelm::structure<Payment> s{trelm::sorted_list(&Payment::amount),
                                trelm::unbalanced_tree(&Payment::amount),
                                trelm::balanced_tree(&Payment::amount)};
    const long cents[] = {500, 200, 500, 100, 200, 500};
    for (int id = 0; id < 6; ++id)
        s.emplace(id, Money{cents[id]});
    // Ascending amounts, equal amounts in their order of arrival, in every kind.
    const std::vector<int> expected{3, 1, 4, 0, 2, 5};
    for (short i = 0; i < 3; ++i) {
        EXPECT_EQ(ids_of(s, i), expected) << "index " << i;
        auto [lo, hi] = s.index(i).equal_range(Money{500});
        EXPECT_EQ(std::distance(lo, hi), 3) << "index " << i;
        EXPECT_EQ(s.index(i).lower_bound(Money{150})->id, 1) << "index " << i;
    }
    EXPECT_TRUE(s.verify());
}

TEST(CppKeys, TypedHandlesRefuseNarrowingKeys)
{
    struct Item {
        int id;
        std::string name;
    };
    trelm::structure<Item> s{trelm::balanced_tree(&Item::id), trelm::sorted_list(&Item::name)};
    s.emplace(3, "nut");
    auto ids = s.index_as<int>(0);
    auto names = s.index_as<std::string>(1);
    static_assert(!searchable_by<decltype(ids), double>);
    static_assert(!searchable_by<decltype(ids), long>);
    static_assert(searchable_by<decltype(ids), short>);
    static_assert(searchable_by<decltype(ids), int>);
    static_assert(searchable_by<decltype(names), const char *>);
    const short three = 3;
    EXPECT_EQ(ids.count(three), 1u);
    EXPECT_EQ(names.find("nut")->id, 3);
}

TEST(CppKeys, UntypedRefusalNamesBothTypes)
{
    trelm::structure<Payment> s{trelm::balanced_tree(&Payment::id)};
    s.emplace(1, Money{5});
    try {
        (void)s.index(0).find(2.5);
        FAIL() << "a double searched an int index";
    } catch (const trelm::error &e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("double"), std::string::npos) << text;
        EXPECT_NE(text.find("int"), std::string::npos) << text;
        EXPECT_EQ(e.status(), TRD_STATUS_ERR_API);
    }
}
