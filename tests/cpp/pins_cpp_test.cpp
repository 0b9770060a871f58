// SPDX-License-Identifier: MIT
// pins_cpp_test.cpp - behaviours of trelm.hpp that a broken line of its code would change while
// the main suite still passed: memory given back after a throwing constructor, blocks sized and
// aligned for values of any size, the root given back with its own size after a move, the order
// and the exceptions of a merging range insertion, verify() on a unique index, the text of a
// refusal, a key probed from another shared object, and the tag words that tell value blocks
// from node blocks.
//
// Most cases run over a ledger allocator that records every block it hands out: it checks that
// each block given back is one of its own, given back once and with the size it was handed out
// with, can say whether an address range lies inside a live block, and can fill each new block
// with a pattern so that no field the layer forgets to write reads as a friendly value.
#include "cpp_fixtures.hpp"
#include "cpp_support.hpp"
#include "pins_plugin.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using cpp_fixtures::Rec; // a record that counts its live instances
using cpp_support::snapshot;
using trelm::kind;

// --- the ledger allocator -------------------------------------------------------------------

enum class fill {
    none,
    ones,     // every byte 0xFF
    tag_words // every word 1: the word the layer puts before a separate node
};

struct Ledger {
    struct block {
        void *address;
        std::size_t bytes;
        std::size_t align;
    };
    std::map<std::uintptr_t, block> live;
    std::vector<std::string> faults; // deallocations that were not of a live block and its size
    std::size_t handed = 0;
    fill pattern = fill::none;

    Ledger() = default;
    Ledger(const Ledger &) = delete;
    Ledger &operator=(const Ledger &) = delete;
    ~Ledger()
    {
        for (const auto &entry : live)
            ::operator delete (entry.second.address, std::align_val_t{entry.second.align});
    }
    // Whether [p, p + n) lies inside one live block.
    [[nodiscard]] bool holds(const void *p, std::size_t n) const
    {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        auto it = live.upper_bound(a);
        if (it == live.begin()) return false;
        --it;
        return a + n <= it->first + it->second.bytes;
    }
};

template <class U> struct LedgerAlloc {
    using value_type = U;
    Ledger *ledger;
    explicit LedgerAlloc(Ledger *l) noexcept : ledger(l) {}
    template <class V> LedgerAlloc(const LedgerAlloc<V> &o) noexcept : ledger(o.ledger) {}
    U *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(U);
        void *p = ::operator new (bytes, std::align_val_t{alignof(U)});
        auto *b = static_cast<unsigned char *>(p);
        if (ledger->pattern == fill::ones) {
            std::memset(b, 0xFF, bytes);
        } else if (ledger->pattern == fill::tag_words) {
            const std::uintptr_t one = 1;
            for (std::size_t at = 0; at + sizeof one <= bytes; at += sizeof one)
                std::memcpy(b + at, &one, sizeof one);
        }
        ledger->live.emplace(reinterpret_cast<std::uintptr_t>(p),
                             Ledger::block{p, bytes, alignof(U)});
        ++ledger->handed;
        return static_cast<U *>(p);
    }
    void deallocate(U *p, std::size_t n) noexcept
    {
        auto it = ledger->live.find(reinterpret_cast<std::uintptr_t>(p));
        if (it == ledger->live.end()) {
            // Not a block of this ledger (or given back twice): never handed to the heap.
            ledger->faults.push_back("a block that is not live was given back");
            return;
        }
        if (it->second.bytes != n * sizeof(U))
            ledger->faults.push_back("a block of " + std::to_string(it->second.bytes) +
                                     " bytes given back as " + std::to_string(n * sizeof(U)));
        ::operator delete (p, std::align_val_t{it->second.align});
        ledger->live.erase(it);
    }
    template <class V> bool operator==(const LedgerAlloc<V> &o) const noexcept
    {
        return ledger == o.ledger;
    }
};

// --- a constructor that throws --------------------------------------------------------------

// Every construction counts down once armed; the one that reaches 0 throws.
struct Bomb {
    int id;
    int key;
    static inline int live = 0;
    static inline long countdown = 0; // 0: never throws
    static void tick()
    {
        if (countdown != 0 && --countdown == 0) throw std::runtime_error("construction refused");
    }
    Bomb(int i, int k) : id(i), key(k)
    {
        tick();
        ++live;
    }
    Bomb(const Bomb &o) : id(o.id), key(o.key)
    {
        tick();
        ++live;
    }
    // May throw, on purpose: insert(T &&) constructs the stored value through it.
    // NOLINTNEXTLINE(bugprone-exception-escape,performance-noexcept-move-constructor)
    Bomb(Bomb &&o) : id(o.id), key(o.key)
    {
        tick();
        ++live;
    }
    Bomb &operator=(const Bomb &) = delete;
    ~Bomb() { --live; }
};

// A constructor that throws inside emplace, insert, insert_range, assign or the range
// constructor: the block already taken for the value goes back, so do the values constructed
// before it in a range, and the structure is as before. Run over the standard allocator (a
// block kept would be a leak for LSan in the sanitizer build) and over the ledger (its count
// of live blocks, in every build).
template <class S, class... Extra> void throwing_constructions(const Extra &...extra)
{
    S s{extra..., trelm::balanced_tree(&Bomb::id, trelm::unique), trelm::sorted_list(&Bomb::key),
        trelm::fifo(), trelm::closed()};
    for (int i = 0; i < 50; ++i)
        s.emplace(i, i % 7);
    s.open_index(3, trelm::unbalanced_tree(&Bomb::key));
    const auto before = snapshot(s);
    const Bomb one(100, 3);
    std::vector<Bomb> five;
    five.reserve(5);
    for (int i = 0; i < 5; ++i)
        five.emplace_back(200 + i, i);
    using op = std::function<void()>;
    const struct {
        const char *name;
        long throw_at; // the construction that throws
        op call;
    } cases[] = {
        {"emplace", 1, [&] { s.emplace(100, 3); }},
        {"insert a copy", 1, [&] { s.insert(one); }},
        {"insert moved", 2, [&] { s.insert(Bomb(101, 4)); }},
        {"insert(first, last), first value", 1, [&] { s.insert(five.begin(), five.end()); }},
        {"insert(first, last), third value", 3, [&] { s.insert(five.begin(), five.end()); }},
        {"insert(first, last), last value", 5, [&] { s.insert(five.begin(), five.end()); }},
        {"insert_range", 4, [&] { s.insert_range(five); }},
        {"assign", 2, [&] { s.assign(five); }},
        {"the range constructor", 3,
         [&] {
             S t{extra..., trelm::from_range, five, trelm::fifo()};
         }},
    };
    for (const auto &c : cases) {
        Bomb::countdown = c.throw_at;
        EXPECT_THROW(c.call(), std::runtime_error) << c.name;
        EXPECT_EQ(Bomb::countdown, 0) << c.name; // it was that construction that threw
        Bomb::countdown = 0;
        EXPECT_EQ(snapshot(s), before) << c.name;
        EXPECT_EQ(static_cast<std::size_t>(Bomb::live), s.size() + 1 + five.size()) << c.name;
        EXPECT_TRUE(s.verify()) << c.name;
    }
}

TEST(CppPins, ThrowingConstructorsGiveTheirBlocksBack)
{
    throwing_constructions<trelm::structure<Bomb>>();
    EXPECT_EQ(Bomb::live, 0);

    Ledger ledger;
    {
        using S = trelm::structure<Bomb, LedgerAlloc<Bomb>>;
        LedgerAlloc<Bomb> alloc(&ledger);
        throwing_constructions<S>(std::allocator_arg, alloc);
    }
    EXPECT_TRUE(ledger.live.empty()) << ledger.live.size() << " blocks kept";
    EXPECT_TRUE(ledger.faults.empty()) << ledger.faults.front();
    EXPECT_EQ(Bomb::live, 0);
}

// The same, counted while the structure lives: after every throw, exactly its blocks.
TEST(CppPins, ThrowingConstructorsKeepTheBlockCount)
{
    Ledger ledger;
    {
        LedgerAlloc<Bomb> alloc(&ledger);
        trelm::structure<Bomb, LedgerAlloc<Bomb>> s{std::allocator_arg, alloc,
                                                    trelm::balanced_tree(&Bomb::key)};
        for (int i = 0; i < 20; ++i)
            s.emplace(i, i);
        EXPECT_EQ(ledger.live.size(), 1u + 20u);
        std::vector<Bomb> three{{30, 1}, {31, 2}, {32, 3}};
        Bomb::countdown = 1;
        EXPECT_THROW(s.emplace(40, 4), std::runtime_error);
        Bomb::countdown = 3;
        EXPECT_THROW(s.insert(three.begin(), three.end()), std::runtime_error);
        Bomb::countdown = 0;
        EXPECT_EQ(ledger.live.size(), 1u + 20u);
        EXPECT_EQ(Bomb::live, 20 + 3);
    }
    EXPECT_TRUE(ledger.live.empty());
    EXPECT_TRUE(ledger.faults.empty());
}

// --- values of every size and alignment -----------------------------------------------------

struct Three { // 12 bytes, aligned to 4
    int id;
    int key;
    int extra;
    bool operator==(const Three &) const = default;
};
static_assert(sizeof(Three) == 12);
struct alignas(32) Aligned32 {
    int id;
    int key;
    bool operator==(const Aligned32 &) const = default;
};
static_assert(sizeof(Aligned32) == 32);

// How each value type is made, named and keyed.
template <class T> struct value_traits;
template <> struct value_traits<int> {
    static int make(int id, int key) { return id * 1000 + key; }
    static int id(int v) { return v / 1000; }
    static int key(int v) { return v % 1000; }
    static void rekey(int &v, int key) { v = id(v) * 1000 + key; }
};
template <> struct value_traits<Three> {
    static Three make(int id, int key) { return {id, key, ~id}; }
    static int id(const Three &v) { return v.id; }
    static int key(const Three &v) { return v.key; }
    static void rekey(Three &v, int key) { v.key = key; }
};
template <> struct value_traits<Aligned32> {
    static Aligned32 make(int id, int key) { return {id, key}; }
    static int id(const Aligned32 &v) { return v.id; }
    static int key(const Aligned32 &v) { return v.key; }
    static void rekey(Aligned32 &v, int key) { v.key = key; }
};

template <class T> class EverySize : public ::testing::Test {
};
using value_types = ::testing::Types<int, Three, Aligned32>;
TYPED_TEST_SUITE(EverySize, value_types);

// Every value and every node lies inside a block the allocator handed out, each value at its
// alignment and holding what was stored, through insertion, an index opened later (separate
// nodes), modify, erase, extract, conversion, a merging range insertion and clear. In the
// sanitizer build every byte of each value is also written and read inside its block.
TYPED_TEST(EverySize, BlocksHoldTheirValuesAndNodes)
{
    using T = TypeParam;
    using V = value_traits<T>;
    Ledger ledger;
    {
        LedgerAlloc<T> alloc(&ledger);
        auto by_id = [](const T &v) { return V::id(v); };
        auto by_key = [](const T &v) { return V::key(v); };
        trelm::structure<T, LedgerAlloc<T>> s{std::allocator_arg, alloc,
                                              trelm::balanced_tree(by_id, trelm::unique),
                                              trelm::sorted_list(by_key), trelm::closed()};
        auto inside = [&](const char *phase) {
            for (short i = 0; i < s.index_count(); ++i) {
                if (!s.is_open(i)) continue;
                for (TR_Node *n = trelm::detail::index_first(s.c_root(), i); n != nullptr;
                     n = trelm::detail::node_next(n)) {
                    ASSERT_TRUE(ledger.holds(n, sizeof(TR_Node))) << phase << " index " << i;
                    ASSERT_TRUE(ledger.holds(n->Value, sizeof(T))) << phase << " index " << i;
                    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(n->Value) % alignof(T), 0u) << phase;
                }
                for (const T &v : s.index(i)) {
                    const T copy = v; // reads every byte
                    ASSERT_EQ(V::make(V::id(copy), V::key(copy)), copy) << phase;
                }
            }
            ASSERT_TRUE(s.verify()) << phase;
        };
        for (int id = 0; id < 200; ++id)
            s.emplace(V::make(id, (id * 37) % 101));
        inside("emplace");
        s.open_index(2, trelm::unbalanced_tree(by_key));
        for (int id = 200; id < 260; ++id)
            s.insert(V::make(id, (id * 37) % 101));
        inside("open_index");
        for (int id = 0; id < 260; id += 3)
            ASSERT_TRUE(s.modify(s.index(0).find(V::make(id, 0)),
                                 [](T &v) { V::rekey(v, 100 - V::key(v)); }));
        inside("modify");
        for (int id = 1; id < 260; id += 4)
            s.erase(s.index(0).find(V::make(id, 0)));
        EXPECT_EQ(V::id(s.extract(s.index(0).find(V::make(2, 0)))), 2);
        inside("erase");
        s.convert(2, kind::fifo);
        s.convert(1, kind::balanced);
        inside("convert");
        std::vector<T> more;
        for (int id = 300; id < 400; ++id)
            more.push_back(V::make(id, 50));
        s.insert(more.begin(), more.end());
        inside("insert(first, last)");
        s.clear();
        EXPECT_EQ(ledger.live.size(), 1u); // the root
        for (int id = 0; id < 10; ++id)
            s.emplace(V::make(id, id));
        inside("after clear");
    }
    EXPECT_TRUE(ledger.live.empty()) << ledger.live.size() << " blocks kept";
    EXPECT_TRUE(ledger.faults.empty()) << ledger.faults.front();
}

// --- the root after a move ------------------------------------------------------------------

// A structure's root holds one descriptor per index slot: structures with different slot counts
// have roots of different sizes, and each is given back with the size it was handed out with,
// whichever structure holds it then (moved into, assigned into, swapped, or assigned back into
// after it was moved from).
TEST(CppPins, MovedRootsGoBackWithTheirOwnSize)
{
    Ledger ledger;
    {
        using S = trelm::structure<Rec, LedgerAlloc<Rec>>;
        LedgerAlloc<Rec> alloc(&ledger);
        S one{std::allocator_arg, alloc, trelm::fifo(&Rec::id)};
        S five{std::allocator_arg, alloc,         trelm::balanced_tree(&Rec::id),
               trelm::fifo(),      trelm::lifo(), trelm::sorted_list(&Rec::key),
               trelm::closed()};
        one.emplace(1, 1);
        five.emplace(2, 2);

        S moved(std::move(five)); // moved into
        EXPECT_EQ(moved.index_count(), 5);
        S target{std::allocator_arg, alloc, trelm::fifo(), trelm::fifo()};
        target = std::move(moved); // assigned into: its own two-slot root goes first
        EXPECT_TRUE(ledger.faults.empty()) << ledger.faults.front();
        moved = std::move(one); // a moved-from structure assigned into
        EXPECT_EQ(moved.index_count(), 1);
        moved.swap(target);
        EXPECT_EQ(moved.index_count(), 5);
        EXPECT_EQ(target.index_count(), 1);
        EXPECT_TRUE(moved.verify());
        EXPECT_TRUE(target.verify());
        S last(std::move(target));
        EXPECT_EQ(last.size(), 1u);
    }
    EXPECT_TRUE(ledger.faults.empty()) << ledger.faults.front();
    EXPECT_TRUE(ledger.live.empty());
    EXPECT_EQ(Rec::live, 0);
}

// --- the merge of a range insertion ---------------------------------------------------------

// A key function whose calls are counted, and that throws at its Nth call once armed.
struct CountedKey {
    static inline long calls = 0;
    static inline long throw_at = 0;
    int operator()(const Rec &r) const
    {
        if (++calls == throw_at) throw std::runtime_error("comparison refused");
        return r.key;
    }
};

class MergeKind : public ::testing::TestWithParam<kind> {};

// Stored values with equal keys stay before the inserted values of the same key, as one
// insertion after another would leave them (equal keys go right), when insert(first, last)
// merges sorted input into a tree.
TEST_P(MergeKind, StoredValuesStayBeforeEqualInsertedOnes)
{
    const auto def = [](kind k) {
        return k == kind::balanced ? trelm::balanced_tree(&Rec::key)
                                   : trelm::unbalanced_tree(&Rec::key);
    };
    trelm::structure<Rec> merged{def(GetParam()), trelm::fifo(&Rec::id)};
    trelm::structure<Rec> fed{def(GetParam()), trelm::fifo(&Rec::id)};
    const int stored_keys[] = {1, 1, 2, 2, 2, 3, 5, 5};
    for (int id = 0; id < 8; ++id) {
        merged.emplace(id, stored_keys[id]);
        fed.emplace(id, stored_keys[id]);
    }
    const std::vector<Rec> input{{10, 0}, {11, 1}, {12, 2}, {13, 2}, {14, 4}, {15, 5}};
    const std::size_t before = merged.library_comparisons();
    merged.insert(input.begin(), input.end());
    // The merge did run: one build's order check, no descent per value.
    EXPECT_EQ(merged.library_comparisons() - before, 8u + 6u - 1u);
    for (const Rec &r : input)
        fed.insert(r);
    std::vector<int> ids;
    for (const Rec &r : merged.index(0))
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<int>{10, 0, 1, 11, 2, 3, 4, 12, 13, 5, 14, 6, 7, 15}));
    EXPECT_EQ(snapshot(merged), snapshot(fed));
    EXPECT_EQ(merged.c_root()->Index_Tab[0].Type, trelm::type_word(GetParam()));
    EXPECT_TRUE(merged.verify());
}

// An exception from the key function at any of its calls in insert(first, last), those of the
// final conversion that builds the tree again included, reaches the caller; the structure is
// then sound (every index in order and in its kind, values counted, nothing leaked) and takes
// more values without a stale exception.
TEST_P(MergeKind, EveryComparatorThrowReachesTheCaller)
{
    const auto def = [](kind k) {
        return k == kind::balanced ? trelm::balanced_tree(CountedKey{})
                                   : trelm::unbalanced_tree(CountedKey{});
    };
    auto make = [&] {
        auto s = std::make_unique<trelm::structure<Rec>>(def(GetParam()), trelm::fifo(&Rec::id));
        for (int i = 0; i < 40; ++i)
            s->emplace(i, 2 * i);
        return s;
    };
    std::vector<Rec> input;
    input.reserve(40);
    for (int i = 0; i < 40; ++i)
        input.emplace_back(100 + i, 2 * i + 1);
    long total = 0;
    {
        auto s = make();
        CountedKey::calls = 0;
        CountedKey::throw_at = 0;
        s->insert(input.begin(), input.end());
        total = CountedKey::calls;
        ASSERT_TRUE(s->verify());
    }
    // The last calls are the conversion's order check: one comparison (two calls) per pair.
    ASSERT_GT(total, 2 * (80 - 1));
    for (long at = 1; at <= total; ++at) {
        auto s = make();
        CountedKey::calls = 0;
        CountedKey::throw_at = at;
        EXPECT_THROW(s->insert(input.begin(), input.end()), std::runtime_error) << "call " << at;
        CountedKey::throw_at = 0;
        ASSERT_TRUE(s->verify()) << "call " << at;
        EXPECT_EQ(s->c_root()->Index_Tab[0].Type, trelm::type_word(GetParam())) << at;
        EXPECT_EQ(static_cast<std::size_t>(Rec::live), s->size() + input.size()) << at;
        EXPECT_GE(s->size(), 40u) << at;
        EXPECT_TRUE(s->emplace(1000, -1).second) << at;
        EXPECT_TRUE(s->verify()) << at;
    }
    EXPECT_EQ(static_cast<std::size_t>(Rec::live), input.size());
}

INSTANTIATE_TEST_SUITE_P(Trees, MergeKind, ::testing::Values(kind::unbalanced, kind::balanced),
                         [](const auto &info) {
                             return std::string(trelm::kind_name(info.param));
                         });

// --- verify() on a unique index -------------------------------------------------------------

// Two equal keys in a unique index, in order (the library's check sees nothing wrong), are
// found by verify(); the same keys in an index that is not unique are sound.
TEST(CppPins, VerifyFindsEqualKeysInAUniqueIndex)
{
    const struct {
        kind k;
        bool unique;
        bool sound;
    } cases[] = {
        {kind::sorted, true, false}, {kind::unbalanced, true, false}, {kind::balanced, true, false},
        {kind::sorted, false, true}, {kind::unbalanced, false, true}, {kind::balanced, false, true},
    };
    for (const auto &c : cases) {
        const trelm::index_def<int Rec::*> def{c.k, c.unique, true, &Rec::key};
        trelm::structure<Rec> s{trelm::fifo(&Rec::id), def};
        for (int i = 0; i < 15; ++i)
            s.emplace(i, 10 * i);
        ASSERT_TRUE(s.verify());
        // The value at the index's head (a list's first, a tree's top) takes the key of the
        // value after it: still in order, but two equal keys.
        TR_Node *head = s.c_root()->Index_Tab[1].Head;
        auto &value = *static_cast<Rec *>(head->Value);
        const auto at = s.index(1).find(value.key);
        ASSERT_NE(std::next(at), s.index(1).end());
        value.key = std::next(at)->key;
        EXPECT_EQ(s.check().detected, 0) << trelm::kind_name(c.k);
        EXPECT_EQ(s.verify(), c.sound) << trelm::kind_name(c.k) << (c.unique ? " unique" : "");
    }
    EXPECT_EQ(Rec::live, 0);
}

// --- the text of a refusal ------------------------------------------------------------------

// A call that printed a message and succeeded (the check reports an index of unknown type and
// goes on) leaves nothing behind in the next refusal's text: what() is that refusal's message
// alone. Both messages reach the error stream set through trelm::set_error_stream, in order.
TEST(CppPins, ARefusalAfterAPrintingSuccessCarriesOnlyItsOwnText)
{
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    trelm::set_error_stream(stream);
    {
        trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::fifo(&Rec::key)};
        s.emplace(1, 1);
        s.c_root()->Index_Tab[1].Type = 0x141; // neither list nor tree bits
        const trelm::check_report report = s.check();
        EXPECT_EQ(report.detected, 1);
        std::string what;
        try {
            s.reorganise(1);
        } catch (const trelm::error &e) {
            EXPECT_EQ(e.status(), TRD_STATUS_ERR_API);
            what = e.what();
        }
        char own[160];
        std::snprintf(own, sizeof own,
                      "Error TR_DataStruct_Reorg : unknown structure type (321) in structure "
                      "(%p:1)",
                      static_cast<void *>(s.c_root()));
        EXPECT_EQ(what, own);
        s.c_root()->Index_Tab[1].Type = 0x111;
        EXPECT_TRUE(s.verify());
    }
    trelm::set_error_stream(nullptr);
    const std::string text = trelm::detail::read_all(stream);
    std::fclose(stream);
    const std::size_t check = text.find("Error TR_DataStruct_Check : unknown structure type (321)");
    const std::size_t reorg = text.find("Error TR_DataStruct_Reorg : unknown structure type (321)");
    EXPECT_NE(check, std::string::npos) << text;
    EXPECT_NE(reorg, std::string::npos) << text;
    EXPECT_LT(check, reorg) << text;
}

// --- a key probed from another shared object ------------------------------------------------

// A plugin built on its own (a MODULE library, loaded with dlopen) searches a structure this
// program made, by a key of a class type: its typeid(Tag) is another object than this program's,
// and the key is recognised by the type, not by the object's address. A key of another type is
// still refused there.
TEST(CppPins, AKeyProbedFromAPluginIsTheSameKeyType)
{
    void *plugin = dlopen(TRELM_PINS_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto probe = reinterpret_cast<pins::probe_fn>(dlsym(plugin, pins::probe_symbol));
    ASSERT_NE(probe, nullptr) << dlerror();
    {
        pins::tagged_structure s{trelm::fifo(&pins::Tagged::id),
                                 trelm::balanced_tree(&pins::Tagged::tag, trelm::unique)};
        for (int i = 0; i < 30; ++i)
            s.emplace(i, pins::Tag{3 * i});
        pins::probe_answers found;
        probe(&s, 21, &found);
        ASSERT_NE(found.tag_type, nullptr);
        // The case this pins: the two objects differ, their types are one.
        EXPECT_NE(found.tag_type, &typeid(pins::Tag));
        EXPECT_TRUE(*found.tag_type == typeid(pins::Tag));
        EXPECT_EQ(found.found_id, 7) << found.message;
        EXPECT_EQ(found.typed_id, 7) << found.message;
        EXPECT_TRUE(found.int_refused);
        pins::probe_answers missing;
        probe(&s, 22, &missing);
        EXPECT_EQ(missing.found_id, -2) << missing.message;
        EXPECT_EQ(missing.typed_id, -2) << missing.message;
    }
    EXPECT_EQ(dlclose(plugin), 0);
}

// --- the tag words of the blocks ------------------------------------------------------------

// Each block the layer takes, a value's block and a separate node's block, gets the word that
// tells the two apart written, whatever the memory held: handed out filled with 0xFF bytes (no
// block would look separate without its tag) or with words of 1 (every block would), every
// separate node goes back once, no slot is given back as a node, and nothing is kept.
TEST(CppPins, TagWordsAreWrittenOnEveryBlock)
{
    for (fill pattern : {fill::ones, fill::tag_words}) {
        const char *name = pattern == fill::ones ? "0xFF bytes" : "words of 1";
        Ledger ledger;
        ledger.pattern = pattern;
        {
            LedgerAlloc<Rec> alloc(&ledger);
            trelm::structure<Rec, LedgerAlloc<Rec>> s{std::allocator_arg,
                                                      alloc,
                                                      trelm::balanced_tree(&Rec::id, trelm::unique),
                                                      trelm::sorted_list(&Rec::key),
                                                      trelm::closed(),
                                                      trelm::closed()};
            for (int id = 0; id < 40; ++id)
                s.emplace(id, id % 6);
            s.open_index(2, trelm::fifo(&Rec::id)); // 40 separate nodes
            s.open_index(3, trelm::unbalanced_tree(&Rec::key));
            EXPECT_EQ(ledger.live.size(), 1u + 40u + 80u) << name;
            for (int id = 0; id < 40; id += 3) // values with separate nodes, and their slots
                s.erase(s.index(0).find(id));
            EXPECT_EQ(ledger.live.size(), 1u + 26u + 52u) << name;
            for (int id = 40; id < 50; ++id) // values whose slots are linked everywhere
                s.emplace(id, id % 6);
            for (int id = 40; id < 50; id += 2)
                s.erase(s.index(0).find(id));
            EXPECT_EQ(ledger.live.size(), 1u + 31u + 52u) << name;
            s.close_index(2);
            EXPECT_EQ(ledger.live.size(), 1u + 31u + 26u) << name;
            EXPECT_TRUE(s.verify()) << name;
            EXPECT_TRUE(ledger.faults.empty()) << name << ": " << ledger.faults.front();
        } // the rest goes with the structure: values, separate nodes, the root
        EXPECT_TRUE(ledger.live.empty()) << name << ": " << ledger.live.size() << " kept";
        EXPECT_TRUE(ledger.faults.empty()) << name << ": " << ledger.faults.front();
    }
    EXPECT_EQ(Rec::live, 0);
}

} // namespace
