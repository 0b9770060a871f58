// SPDX-License-Identifier: MIT
// assertions_cpp_test.cpp - the checks trelm.hpp compiles in under TRELM_ASSERTIONS: iterator
// misuse that would read freed memory or step off an index is refused with trelm::error.
#define TRELM_ASSERTIONS 1
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Item {
    int id;
    int key;
};

template <class Call> std::string refusal(Call call)
{
    try {
        call();
    } catch (const trelm::error &e) {
        EXPECT_EQ(e.status(), TRD_STATUS_ERR_API);
        return e.what();
    }
    return "accepted";
}

TEST(CppAssertions, IteratorsStepOffNoIndex)
{
    static_assert(trelm::detail::asserting);
    trelm::structure<Item> s{trelm::balanced_tree(&Item::id), trelm::fifo(), trelm::closed()};
    for (int i = 0; i < 10; ++i)
        s.emplace(i, i);
    for (short i : {short{0}, short{1}}) {
        auto first = s.index(i).begin();
        EXPECT_EQ(refusal([&] { --first; }),
                  "trelm: iterator: stepped back before the first value");
        EXPECT_EQ(first, s.index(i).begin()); // left where it was
        auto end = s.index(i).end();
        EXPECT_EQ(refusal([&] { (void)*end; }), "trelm: iterator: the end was used");
        EXPECT_EQ(refusal([&] { ++end; }), "trelm: iterator: the end was used");
        EXPECT_EQ((--end)->id, 9); // the end still steps back to the last value
    }
    trelm::structure<Item> empty{trelm::fifo()};
    auto none = empty.end();
    EXPECT_EQ(refusal([&] { --none; }), "trelm: iterator: stepped back before the first value");
    trelm::structure<Item>::iterator singular;
    EXPECT_EQ(refusal([&] { ++singular; }), "trelm: iterator: a singular iterator was used");
}

TEST(CppAssertions, IteratorsOfAClosedIndexAreRefused)
{
    trelm::structure<Item> s{trelm::fifo(&Item::id), trelm::closed()};
    for (int i = 0; i < 10; ++i)
        s.emplace(i, i);
    s.open_index(1, trelm::balanced_tree(&Item::key));
    auto it = s.index(1).find(4);
    auto end = s.index(1).end();
    auto primary = s.index(0).find(4);
    s.close_index(1);
    const std::string stale = "trelm: iterator: its index was closed since it was made";
    EXPECT_EQ(refusal([&] { (void)*it; }), stale);
    EXPECT_EQ(refusal([&] { ++it; }), stale);
    EXPECT_EQ(refusal([&] { --end; }), stale);
    // Reopening the slot does not make the old iterators valid again.
    s.open_index(1, trelm::sorted_list(&Item::key));
    EXPECT_EQ(refusal([&] { --it; }), stale);
    EXPECT_EQ(refusal([&] { s.erase(it); }), stale);
    EXPECT_EQ(primary->id, 4); // the primary's iterators are not touched
    EXPECT_EQ(std::next(s.index(1).find(4))->id, 5);
    EXPECT_TRUE(s.verify());
}

} // namespace
