// SPDX-License-Identifier: MIT
// rebuild_failure_cpp_test.cpp - a BALANCED rebuild that fails inside an insertion or an
// opening made through trelm.hpp. The rebuild sorts when the key order has changed under the tree,
// and the sort's block comes from malloc: this program links the library statically and refuses
// that block through the linker's --wrap.
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
bool g_refuse_malloc = false;
int g_sign = 1;
} // namespace

extern "C" void *__real_malloc(std::size_t Size);
extern "C" void *__wrap_malloc(std::size_t Size)
{
    return g_refuse_malloc ? nullptr : __real_malloc(Size);
}

namespace {

struct Item {
    int id;
    int key;
    static inline int live = 0;
    Item(int i, int k) : id(i), key(k) { ++live; }
    Item(const Item &o) : id(o.id), key(o.key) { ++live; }
    ~Item() { --live; }
    Item &operator=(const Item &) = delete;
};

// A key whose order the test turns around: a tree built under one sign is out of order under
// the other, so that its next rebuild has to sort.
struct SignedKey {
    int operator()(const Item &v) const { return g_sign * v.key; }
};

TEST(CppRebuildFailure, ARefusedSortLeavesTheStructureSound)
{
    {
        trelm::structure<Item> s{trelm::fifo(&Item::id), trelm::balanced_tree(SignedKey{})};
        const TR_Index &ix = s.c_root()->Index_Tab[1];
        // Ascending keys grow the right spine one level per insertion: stop when the next
        // insertion at its end will exceed the rebuild limit.
        int n = 0;
        while (n < 100000 && (n < 64 || ix.Max_Depth - ix.Min_Depth != ix.Max_Dif)) {
            s.emplace(n, n);
            ++n;
        }
        ASSERT_EQ(ix.Max_Depth - ix.Min_Depth, ix.Max_Dif);
        const int rebuilds = ix.Nb_Equ;
        // Under the turned order the new key is above every stored one: it goes to the end
        // of the spine, and the rebuild finds the tree out of order.
        g_sign = -1;
        g_refuse_malloc = true;
        try {
            s.emplace(-1, -1);
            ADD_FAILURE() << "the insertion succeeded";
        } catch (const trelm::error &e) {
            EXPECT_EQ(e.status(), TRD_STATUS_ERR_ALLOC);
        }
        g_refuse_malloc = false;
        g_sign = 1;
        EXPECT_EQ(s.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(Item::live, n);
        EXPECT_FALSE(s.index(0).contains(-1));
        EXPECT_TRUE(s.verify());
        // The index is a BALANCED tree again, its values in their order, and takes more.
        EXPECT_EQ(ix.Type, trelm::type_word(trelm::kind::balanced));
        EXPECT_EQ(ix.Nb_Equ, rebuilds);
        EXPECT_TRUE(std::ranges::is_sorted(s.index(1), {}, &Item::key));
        for (int i = 0; i < 100; ++i)
            s.emplace(n + i, n + i);
        EXPECT_TRUE(s.verify());
        EXPECT_EQ(s.index(1).size(), static_cast<std::size_t>(n + 100));
    }
    EXPECT_EQ(Item::live, 0);
}

// A key whose order turns around at its Nth call: a tree built before that call is out of
// order after it, so that its next rebuild has to sort.
struct TurningKey {
    static inline long calls = 0;
    static inline long turn_at = 0;
    int operator()(const Item &v) const
    {
        if (++calls == turn_at) g_sign = -g_sign;
        return g_sign * v.key;
    }
};

// The library refuses with status 0 (TRD_STATUS_KO) and a message of its own when an index
// being opened cannot take a value (here: its rebuild's sort is refused its block). The
// refusal carries that message, not the layer's "refused (status 0)", and the slot is closed
// again with nothing lost.
TEST(CppRebuildFailure, ARefusalWithStatusZeroCarriesTheLibrarysMessage)
{
    {
        trelm::structure<Item> s{trelm::fifo(&Item::id), trelm::closed()};
        constexpr int n = 200;
        for (int i = 0; i < n; ++i)
            s.emplace(i, i);
        FILE *stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        trelm::set_error_stream(stream);
        TurningKey::calls = 0;
        TurningKey::turn_at = 20; // a few values in, the order turns
        g_refuse_malloc = true;
        int status = 1;
        std::string what;
        try {
            s.open_index(1, trelm::balanced_tree(TurningKey{}));
        } catch (const trelm::error &e) {
            status = e.status();
            what = e.what();
        }
        g_refuse_malloc = false;
        g_sign = 1;
        trelm::set_error_stream(nullptr);
        const std::string text = trelm::detail::read_all(stream);
        std::fclose(stream);
        EXPECT_EQ(status, TRD_STATUS_KO);
        EXPECT_EQ(what, "Error TR_Index_Open_I: can't add value");
        EXPECT_EQ(text, "Error TR_Index_Open_I: can't add value\n");
        EXPECT_FALSE(s.is_open(1));
        EXPECT_EQ(s.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(Item::live, n);
        EXPECT_TRUE(s.verify());
        TurningKey::turn_at = 0;
        s.open_index(1, trelm::balanced_tree(TurningKey{}));
        EXPECT_TRUE(s.verify());
    }
    EXPECT_EQ(Item::live, 0);
}

} // namespace
