// SPDX-License-Identifier: MIT
// threads_cpp_test.cpp - two threads, each on its own trelm::structure, under ThreadSanitizer.
//
// Each thread runs the calls that capture the library's messages (open_index, close_index,
// convert, reorganise, check, a refused conversion), misuse refusals of the layer's own, and
// plain insertions, searches, modifications and erasures, while the main thread sets the
// error stream; then two threads write refusals to one stream at once. The library and this
// program are built with -fsanitize=thread: a race on the library's one error stream (or
// anything else the two structures would share) fails the run.
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Item {
    int id;
    int key;
};

void work(unsigned seed, std::atomic<int> &refusals, std::atomic<bool> &failed)
{
    std::mt19937 rng(seed);
    trelm::structure<Item> s{trelm::balanced_tree(&Item::id, trelm::unique),
                             trelm::sorted_list(&Item::key), trelm::closed()};
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 100; ++i)
            s.emplace(round * 100 + i, static_cast<int>(rng() % 50));
        for (int i = 0; i < 50; ++i) {
            auto it = s.index(0).find(static_cast<int>(rng() % static_cast<unsigned>(s.size())));
            if (it != s.index(0).end()) {
                const int key = static_cast<int>(rng() % 50);
                (void)s.modify(it, [key](Item &v) { v.key = key; });
            }
        }
        s.open_index(2, trelm::fifo(&Item::key));
        s.reorganise(2);
        s.convert(2, trelm::kind::balanced);
        s.close_index(2);
        try {
            s.convert(0, trelm::kind::unbalanced); // tree to tree: refused, no library message
        } catch (const trelm::error &) {
            ++refusals;
        }
        try {
            (void)s.index(9);
        } catch (const trelm::error &) {
            ++refusals;
        }
        if (s.check().detected != 0 || !s.verify()) failed = true;
        for (int i = 0; i < 60; ++i) {
            auto it = s.index(1).lower_bound(static_cast<int>(rng() % 50));
            if (it != s.index(1).end()) s.erase(it);
        }
    }
}

TEST(CppThreads, TwoStructuresOnTwoThreads)
{
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::atomic<int> refusals{0};
    std::atomic<bool> failed{false};
    std::thread a(work, 1U, std::ref(refusals), std::ref(failed));
    std::thread b(work, 2U, std::ref(refusals), std::ref(failed));
    for (int i = 0; i < 200; ++i)
        trelm::set_error_stream(i % 2 == 0 ? stream : nullptr);
    a.join();
    b.join();
    trelm::set_error_stream(nullptr);
    std::fclose(stream);
    EXPECT_FALSE(failed);
    EXPECT_EQ(refusals, 2 * 40 * 2);
}

// Refusals of the layer's own written from two threads at once, while the main thread sets the
// stream again and again: each is written whole, under the stream's lock (a write that read the
// stream without it would race with set_error_stream, and two writes could mix their lines).
TEST(CppThreads, RefusalsFromTwoThreadsAreWrittenWhole)
{
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    trelm::set_error_stream(stream);
    constexpr int each = 2000;
    std::atomic<int> running{2};
    auto refuse = [&](short slot) {
        trelm::structure<Item> s{trelm::fifo(&Item::id)};
        for (int i = 0; i < each; ++i) {
            try {
                (void)s.index(slot);
            } catch (const trelm::error &) {
            }
        }
        --running;
    };
    std::thread a(refuse, short{7});
    std::thread b(refuse, short{9});
    while (running != 0)
        trelm::set_error_stream(stream);
    a.join();
    b.join();
    trelm::set_error_stream(nullptr);
    const std::string text = trelm::detail::read_all(stream);
    std::fclose(stream);
    int sevens = 0;
    int nines = 0;
    std::size_t from = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         from = end + 1, end = text.find('\n', from)) {
        const std::string line = text.substr(from, end - from);
        if (line == "trelm: index(7): the structure has 1 index slots")
            ++sevens;
        else if (line == "trelm: index(9): the structure has 1 index slots")
            ++nines;
        else
            ADD_FAILURE() << "a mixed line: " << line;
    }
    EXPECT_EQ(from, text.size());
    EXPECT_EQ(sevens, each);
    EXPECT_EQ(nines, each);
}

} // namespace
