// SPDX-License-Identifier: MIT
// erasure_cpp_test.cpp - erasure and balancing: random inserts, erasures and re-keyings on every
// kind against plain models (a list in arrival order, a vector kept in key order with equal keys
// after the stored ones), whole traversals compared and the library's soundness checked after
// each step; extract, clear and moves, each value destroyed once; BALANCED indexes balancing
// locally (the AVL rule) on random and ascending input, with the cost of a refused duplicate,
// and a unique tree converted to a list still refusing duplicates; the rule's table of
// scenarios (rebuilds and depths), and the rule kept however an index became BALANCED (opened
// later, converted, reorganised, repaired by the check).
#include "cpp_fixtures.hpp"
#include "cpp_support.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <utility>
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

// Ownership: extract hands a value out, moves transfer everything, each value dies once.
TEST(CppErasure, OwnershipExtractAndMove)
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

// A BALANCED index of the layer balances locally: random and ascending input both keep the tree
// within the AVL bound without a single rebuild, ascending input costs a descent of that depth
// per insertion, and a refused duplicate costs one descent.
TEST(CppErasure, BalancedIndexesFollowTheirInput)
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

TEST(CppErasure, BalancedRuleScenarios)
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
TEST(CppErasure, BalancedRuleFollowsOpeningAndConversion)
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

INSTANTIATE_TEST_SUITE_P(CppErasure, EveryKind, ::testing::ValuesIn(every_kind), kind_case_name);

} // namespace
