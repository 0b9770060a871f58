// SPDX-License-Identifier: MIT
// rebuild_failure_cpp_test.cpp - a library rebuild of a BALANCED index that fails under
// trelm.hpp. The layer's BALANCED indexes never rebuild by themselves (they rotate); a
// reorganisation asks the library for one, and so does an opening, whose library insertions
// follow the library's own rule. The rebuild sorts when the key order has changed under the
// tree, and the sort's block comes from malloc: this program links the library statically and
// refuses that block through the linker's --wrap.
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
        constexpr int n = 1000;
        for (int i = 0; i < n; ++i)
            s.emplace(i, (i * 7919) % n);
        const int rebuilds = ix.Nb_Equ;
        // Under the turned order the tree is out of order: the rebuild's order check fails and
        // it sorts, whose block is refused.
        g_sign = -1;
        g_refuse_malloc = true;
        try {
            s.reorganise(1);
            ADD_FAILURE() << "the reorganisation succeeded";
        } catch (const trelm::error &e) {
            EXPECT_EQ(e.status(), TRD_STATUS_ERR_ALLOC);
        }
        g_refuse_malloc = false;
        g_sign = 1;
        EXPECT_EQ(s.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(Item::live, n);
        EXPECT_TRUE(s.verify());
        // The index is a BALANCED tree again, its values in their order, its depth figures
        // those of its shape, and takes more values and erasures by its rule.
        EXPECT_EQ(ix.Type, trelm::type_word(trelm::kind::balanced));
        EXPECT_EQ(ix.Nb_Equ, rebuilds);
        EXPECT_TRUE(std::ranges::is_sorted(s.index(1), {}, &Item::key));
        const int max_depth = ix.Max_Depth, min_depth = ix.Min_Depth;
        EXPECT_EQ(s.check().detected, 0);
        EXPECT_EQ(ix.Max_Depth, max_depth);
        EXPECT_EQ(ix.Min_Depth, min_depth);
        for (int i = 0; i < 100; ++i)
            s.emplace(n + i, n + i);
        for (int i = 0; i < n; i += 2)
            s.erase(s.index(0).find(i));
        EXPECT_TRUE(s.verify());
        EXPECT_LE(ix.Max_Depth, 14); // the AVL bound of 600 values
        EXPECT_EQ(s.index(1).size(), static_cast<std::size_t>(n / 2 + 100));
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
