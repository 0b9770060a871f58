// SPDX-License-Identifier: MIT
// hardening_cpp_test.cpp - trelm.hpp where careless and hostile programs take it: structures
// of hundreds of index slots, a key that lives inside a value the erasure destroys, value and
// key types whose unary operator& is deleted, values whose destructor calls back into their
// structure, and the projection of an end iterator.
#include "cpp_support.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using cpp_support::max_depth;
using trelm::kind;

// A value that counts its live instances, so that a value lost or destroyed twice shows.
struct Item {
    int id;
    int key;
    static inline int live = 0;
    Item(int i, int k) : id(i), key(k) { ++live; }
    Item(const Item &o) : id(o.id), key(o.key) { ++live; }
    Item &operator=(const Item &) = default;
    ~Item() { --live; }
};

constexpr kind every_kind[] = {kind::fifo, kind::lifo, kind::sorted, kind::unbalanced,
                               kind::balanced};

// An index of kind k keyed by Item::key (a closed slot when open is false).
trelm::index_def<int Item::*> keyed(kind k, bool unique = false, bool open = true)
{
    return {k, unique, open, &Item::key};
}

// --- any number of index slots -------------------------------------------------------------------

// The values of a structure as they arrived: a FIFO index holds them in this order, a LIFO
// index in the reverse order, an ordered one in key order (the keys are distinct).
struct ArrivalModel {
    std::vector<std::pair<int, int>> values; // (id, key)
    std::set<int> keys;
    int next_id = 0;

    void add(int key)
    {
        values.emplace_back(next_id++, key);
        keys.insert(key);
    }
    void rekey(int id, int key)
    {
        auto &v = *std::find_if(values.begin(), values.end(),
                                [id](const auto &x) { return x.first == id; });
        keys.erase(v.second);
        v.second = key;
        keys.insert(key);
    }
    void remove(int id)
    {
        auto it = std::find_if(values.begin(), values.end(),
                               [id](const auto &x) { return x.first == id; });
        keys.erase(it->second);
        values.erase(it);
    }
    int key_of(int id) const
    {
        return std::find_if(values.begin(), values.end(),
                            [id](const auto &x) { return x.first == id; })
            ->second;
    }
    // Every opened index of s in the order its current kind gives.
    void expect_in(const trelm::structure<Item> &s, const char *step) const
    {
        std::vector<int> fifo_ids;
        fifo_ids.reserve(values.size());
        for (const auto &v : values)
            fifo_ids.push_back(v.first);
        const std::vector<int> lifo_ids(fifo_ids.rbegin(), fifo_ids.rend());
        auto by_key = values;
        std::sort(by_key.begin(), by_key.end(),
                  [](const auto &a, const auto &b) { return a.second < b.second; });
        std::vector<int> key_ids;
        key_ids.reserve(values.size());
        for (const auto &v : by_key)
            key_ids.push_back(v.first);
        ASSERT_EQ(s.size(), values.size()) << step;
        for (short i = 0; i < s.index_count(); ++i) {
            if (!s.is_open(i)) continue;
            const kind k = s.index(i).index_kind();
            std::vector<int> got;
            for (const Item &x : s.index(i))
                got.push_back(x.id);
            ASSERT_EQ(got, k == kind::fifo   ? fifo_ids
                           : k == kind::lifo ? lifo_ids
                                             : key_ids)
                << step << ": slot " << i << " (" << trelm::kind_name(k) << ")";
        }
    }
};

// Slot i is of the kind every_kind[i % 5]; the last one is a unique BALANCED tree.
template <std::size_t... I> trelm::structure<Item> wide_structure(std::index_sequence<I...>)
{
    return trelm::structure<Item>{keyed(every_kind[I % 5], I + 1 == sizeof...(I))...};
}

// The C library takes any number of indexes a short holds, and so does the layer: a structure
// of 320 slots, 64 of each kind, goes through insertion (one by one and merged from a range),
// modify (every ordered index relinks the value), a clash in its last slot, conversions,
// closing and reopening, every form of erasure, assign and destruction, every index checked
// against the model after each step.
TEST(CppHardening, HundredsOfSlotsOfEveryKind)
{
    constexpr std::size_t slots = 320;
    {
        trelm::structure<Item> s = wide_structure(std::make_index_sequence<slots>{});
        ASSERT_EQ(s.index_count(), static_cast<short>(slots));
        ArrivalModel m;
        std::mt19937 rng(2024);
        auto fresh_key = [&] {
            int key;
            do
                key = static_cast<int>(rng() % 100000);
            while (m.keys.count(key) != 0);
            return key;
        };
        for (int n = 0; n < 80; ++n) {
            const int key = fresh_key();
            ASSERT_TRUE(s.emplace(m.next_id, key).second);
            m.add(key);
        }
        // A range in key order, merged into every tree along a list.
        std::vector<int> range_keys;
        while (range_keys.size() < 40) {
            const int key = fresh_key();
            if (std::find(range_keys.begin(), range_keys.end(), key) == range_keys.end())
                range_keys.push_back(key);
        }
        std::sort(range_keys.begin(), range_keys.end());
        std::vector<Item> range;
        for (int key : range_keys) {
            range.emplace_back(m.next_id, key);
            m.add(key);
        }
        s.insert_range(range);
        m.expect_in(s, "insertion");
        ASSERT_TRUE(s.verify());

        for (int n = 0; n < 200; ++n) {
            const int id = m.values[rng() % m.values.size()].first;
            const int key = fresh_key();
            ASSERT_TRUE(s.modify(s.index(0).find(m.key_of(id)), [key](Item &x) { x.key = key; }))
                << n;
            m.rekey(id, key);
        }
        m.expect_in(s, "modify");
        ASSERT_TRUE(s.verify());
        // A key already stored clashes in the unique last slot only: the rollback undoes it.
        const int taken = m.values[7].second, own = m.values[8].second;
        EXPECT_FALSE(s.modify(
            s.index(0).find(own), [taken](Item &x) { x.key = taken; },
            [own](Item &x) { x.key = own; }));
        EXPECT_FALSE(s.emplace(m.next_id, taken).second);
        m.expect_in(s, "clash");

        const std::pair<short, kind> conversions[] = {{300, kind::balanced},
                                                      {301, kind::unbalanced},
                                                      {302, kind::balanced},
                                                      {303, kind::sorted},
                                                      {304, kind::sorted}};
        for (const auto &[slot, target] : conversions)
            s.convert(slot, target);
        s.close_index(305);
        s.close_index(309);
        (void)s.open_index(305, keyed(kind::balanced));
        for (int n = 0; n < 20; ++n) {
            const int key = fresh_key();
            ASSERT_TRUE(s.emplace(m.next_id, key).second);
            m.add(key);
            const int id = m.values[rng() % m.values.size()].first;
            const int rekey = fresh_key();
            ASSERT_TRUE(
                s.modify(s.index(0).find(m.key_of(id)), [rekey](Item &x) { x.key = rekey; }));
            m.rekey(id, rekey);
        }
        const short reorganised[] = {297, 298, 299, 302}; // sorted, unbalanced, balanced, converted
        for (short slot : reorganised)
            s.reorganise(slot);
        m.expect_in(s, "conversions");
        ASSERT_TRUE(s.verify());

        // Erasure in every form, through slots past the 32nd.
        for (int n = 0; n < 20; ++n) {
            const int id = m.values[rng() % m.values.size()].first;
            s.erase(s.index(318).find(m.key_of(id)));
            m.remove(id);
        }
        for (short slot = 40; slot < 45; ++slot) {
            const int id = m.values[rng() % m.values.size()].first;
            EXPECT_EQ(s.erase(slot, m.key_of(id)), 1u) << slot;
            m.remove(id);
        }
        for (int n = 0; n < 5; ++n) {
            const int id = m.values[rng() % m.values.size()].first;
            const Item out = s.extract(s.index(317).find(m.key_of(id)));
            EXPECT_EQ(out.id, id);
            m.remove(id);
        }
        auto first = s.index(316).begin(); // a LIFO list: the newest values
        auto last = std::next(first, 5);
        std::vector<int> gone;
        for (auto it = first; it != last; ++it)
            gone.push_back(it->id);
        s.erase(first, last);
        for (int id : gone)
            m.remove(id);
        m.expect_in(s, "erasure");
        ASSERT_TRUE(s.verify());

        ArrivalModel fresh;
        std::vector<Item> values;
        for (int n = 0; n < 30; ++n) {
            values.emplace_back(fresh.next_id, 1000 - n);
            fresh.add(1000 - n);
        }
        s.assign(values);
        fresh.expect_in(s, "assign");
        EXPECT_FALSE(s.is_open(309));
        ASSERT_TRUE(s.verify());
    }
    EXPECT_EQ(Item::live, 0);
}

// Slot 0 and the slots listed are BALANCED trees of the same key, the others closed.
template <std::size_t... I> trelm::structure<Item> sparse_balanced(std::index_sequence<I...>)
{
    auto balanced = [](std::size_t i) {
        return i == 0 || i == 32 || i == 63 || i == 64 || i == 69;
    };
    return trelm::structure<Item>{keyed(kind::balanced, false, balanced(I))...};
}

// A BALANCED index in any slot meets the balancing rule as slot 0 does, its AVL state kept in
// the value blocks' balance words past the first (slot 69's is the 18th word). Trees given the
// same 4,096 ascending values (one by one: rotations; or as a range: one build), then 2,000
// erasures of slot 0's root (each takes its successor's place and rebalances), have the same
// rebuild count, depth figures and depth in every slot, within the AVL bound and without a
// rebuild. (A slot whose state were read from another slot's field would rotate differently.)
TEST(CppHardening, BalancedSlotsPastTheThirtySecondMeetTheBalancingRule)
{
    const short watched[] = {32, 63, 64, 69};
    for (bool as_range : {false, true}) {
        const char *const how = as_range ? "range" : "one by one";
        trelm::structure<Item> s = sparse_balanced(std::make_index_sequence<70>{});
        if (as_range) {
            std::vector<Item> values;
            values.reserve(4096);
            for (int key = 0; key < 4096; ++key)
                values.emplace_back(key, key);
            s.insert_range(values);
        } else {
            for (int key = 0; key < 4096; ++key)
                s.emplace(key, key);
        }
        const TR_Index *tab = s.c_root()->Index_Tab;
        const int loaded = tab[0].Nb_Equ;
        for (short j : watched) {
            EXPECT_EQ(tab[j].Nb_Equ, tab[0].Nb_Equ) << how << ", slot " << j;
            EXPECT_EQ(tab[j].Max_Dif, tab[0].Max_Dif) << how << ", slot " << j;
        }
        for (int n = 0; n < 2000; ++n) {
            const int key = static_cast<const Item *>(tab[0].Head->Value)->key;
            s.erase(s.index(0).find(key));
        }
        EXPECT_EQ(tab[0].Nb_Equ, loaded) << how; // the removals rebuilt nothing
        EXPECT_LE(max_depth(s, 0), 15) << how;   // the AVL bound of 2,096 values
        EXPECT_EQ(max_depth(s, 0), tab[0].Max_Depth) << how;
        for (short j : watched) {
            EXPECT_EQ(tab[j].Nb_Equ, tab[0].Nb_Equ) << how << ", slot " << j;
            EXPECT_EQ(max_depth(s, j), max_depth(s, 0)) << how << ", slot " << j;
            EXPECT_EQ(tab[j].Max_Depth, tab[0].Max_Depth) << how << ", slot " << j;
            EXPECT_EQ(tab[j].Min_Depth, tab[0].Min_Depth) << how << ", slot " << j;
        }
        EXPECT_TRUE(s.verify()) << how;
    }
}

// --- erasing by a key that lives in a stored value -----------------------------------------------

// A key that knows whether it is alive: a comparison that reads a destroyed one is counted
// (AddressSanitizer sees it as a use after free; a release build reads it unnoticed).
struct LiveKey {
    int v;
    static inline std::set<const LiveKey *> alive;
    static inline int dead_reads = 0;
    explicit LiveKey(int x) : v(x) { alive.insert(this); }
    LiveKey(const LiveKey &o) : v(o.v) { alive.insert(this); }
    LiveKey &operator=(const LiveKey &) = default;
    ~LiveKey() { alive.erase(this); }
    friend std::strong_ordering operator<=>(const LiveKey &a, const LiveKey &b)
    {
        if (alive.count(&a) == 0 || alive.count(&b) == 0) ++dead_reads;
        return a.v <=> b.v;
    }
    friend bool operator==(const LiveKey &a, const LiveKey &b) { return (a <=> b) == 0; }
};
struct Keyed {
    int id;
    LiveKey key;
    Keyed(int i, int k) : id(i), key(k) {}
};

// erase(i, key) where key is a reference into one of the values it erases (the first, the
// middle or the last of three equal ones in index order, by its key member or as a whole
// value): every kind erases all three and no other, and never reads a destroyed key.
TEST(CppHardening, EraseByAKeyInsideAnErasedValue)
{
    for (kind k : every_kind) {
        for (std::size_t which = 0; which < 3; ++which) {
            for (bool whole : {false, true}) {
                const std::string name = std::string(trelm::kind_name(k)) + ", value " +
                                         std::to_string(which) + (whole ? ", whole" : ", key");
                LiveKey::dead_reads = 0;
                {
                    trelm::structure<Keyed> s{trelm::fifo(), trelm::index_def<LiveKey Keyed::*>{
                                                                 k, false, true, &Keyed::key}};
                    const int keys[] = {5, 1, 5, 7, 5, 3, 9, 2};
                    for (int id = 0; id < 8; ++id)
                        s.emplace(id, keys[id]);
                    std::vector<const Keyed *> equal;
                    for (const Keyed &x : s.index(1))
                        if (x.key == LiveKey(5)) equal.push_back(&x);
                    ASSERT_EQ(equal.size(), 3u) << name;
                    const Keyed &held = *equal[which];
                    const std::size_t n = whole ? s.erase(1, held) : s.erase(1, held.key);
                    EXPECT_EQ(n, 3u) << name;
                    EXPECT_EQ(LiveKey::dead_reads, 0) << name;
                    EXPECT_EQ(s.index(1).count(LiveKey(5)), 0u) << name;
                    std::vector<int> ids;
                    for (const Keyed &x : s)
                        ids.push_back(x.id);
                    EXPECT_EQ(ids, (std::vector<int>{1, 3, 5, 6, 7})) << name;
                    EXPECT_TRUE(s.verify()) << name;
                }
                EXPECT_TRUE(LiveKey::alive.empty()) << name;
            }
        }
    }
}

// --- a value type without operator& --------------------------------------------------------------

// A key and a value whose unary operator& is deleted: the layer takes the addresses of values,
// keys and the functions it is given with std::addressof only.
struct SealedKey {
    int v;
    friend auto operator<=>(const SealedKey &, const SealedKey &) = default;
    SealedKey *operator&() = delete;
    const SealedKey *operator&() const = delete;
};
struct Sealed {
    int id;
    int key;
    Sealed(int i, int k) : id(i), key(k) {}
    Sealed *operator&() = delete;
    const Sealed *operator&() const = delete;
};
struct BySealedKey {
    SealedKey operator()(const Sealed &s) const { return {s.key}; }
};
// A modify function and a rollback without operator& either.
struct SealedRekey {
    int key;
    void operator()(Sealed &x) const { x.key = key; }
    SealedRekey *operator&() = delete;
    const SealedRekey *operator&() const = delete;
};
struct SealedOrder {
    std::weak_ordering operator()(const Sealed &a, const Sealed &b) const
    {
        return a.key <=> b.key;
    }
};

} // namespace

// Every member that is not a template, compiled for them.
template class trelm::structure<Sealed>;
template class trelm::index_iterator<Sealed>;
template class trelm::index_view<Sealed, std::allocator<Sealed>>;
template class trelm::typed_index<Sealed, std::allocator<Sealed>, SealedKey>;
template class trelm::typed_index<Sealed, std::allocator<Sealed>, Sealed>;

namespace {

// The member templates, called: a key function's key, a comparator's whole values and a
// member key, in lists and trees, through every member that takes or hands out a value.
TEST(CppHardening, ValueAndKeyTypesWithoutOperatorAddress)
{
    std::vector<Sealed> start;
    start.reserve(10);
    for (int i = 0; i < 10; ++i)
        start.emplace_back(i, (i * 7) % 10);
    trelm::structure<Sealed> s{trelm::from_range,
                               start,
                               trelm::fifo(&Sealed::id),
                               trelm::balanced_tree(BySealedKey{}, trelm::unique),
                               trelm::sorted_list(SealedOrder{}),
                               trelm::lifo(BySealedKey{}),
                               trelm::closed()};
    EXPECT_EQ(s.begin()->id, 0);
    EXPECT_EQ(s.rbegin()->id, 9);
    EXPECT_TRUE(s.emplace(10, 10).second);
    EXPECT_FALSE(s.insert(Sealed(11, 10)).second);
    const Sealed copy(12, 12);
    EXPECT_TRUE(s.insert(copy).second);
    std::vector<Sealed> more{Sealed(13, 13), Sealed(14, 14)};
    s.insert(more.begin(), more.end());
    s.insert_range(std::vector<Sealed>{Sealed(15, 15)});
    EXPECT_EQ(s.size(), 15u);

    auto by_key = s.index_as<SealedKey>(1);
    auto by_order = s.index_as<Sealed>(2);
    EXPECT_EQ(by_key.find(SealedKey{3})->id, 9);
    EXPECT_EQ(by_key.find(Sealed(0, 3))->id, 9);
    EXPECT_TRUE(by_key.contains(SealedKey{4}));
    EXPECT_EQ(by_key.count(SealedKey{4}), 1u);
    EXPECT_EQ(by_key.lower_bound(SealedKey{11})->key, 12);
    EXPECT_EQ(by_key.upper_bound(SealedKey{12})->key, 13);
    EXPECT_EQ(std::distance(by_order.equal_range(Sealed(0, 5)).first,
                            by_order.equal_range(Sealed(0, 5)).second),
              1);
    EXPECT_EQ(s.index(3).find(SealedKey{5})->key, 5);
    EXPECT_EQ(s.index(3).count(SealedKey{5}), 1u);
    EXPECT_EQ(s.index(0).find(3)->key, 1);
    EXPECT_EQ(s.project(by_key.find(SealedKey{2}), 0)->id, 6);

    EXPECT_TRUE(s.modify(by_key.find(SealedKey{2}), [](Sealed &x) { x.key = 20; }));
    EXPECT_FALSE(s.modify(by_key.find(SealedKey{1}), SealedRekey{20}, SealedRekey{1}));
    EXPECT_EQ(s.extract(by_key.find(SealedKey{20})).id, 6);
    s.erase(by_key.find(SealedKey{0}));
    EXPECT_EQ(s.erase(1, SealedKey{4}), 1u);
    EXPECT_EQ(s.erase(2, Sealed(0, 5)), 1u);
    EXPECT_EQ(s.erase(3, SealedKey{7}), 1u);
    EXPECT_EQ(s.erase(0, 9), 1u);
    auto a = by_order.lower_bound(Sealed(0, 12));
    s.erase(a, by_order.end());
    EXPECT_EQ(s.size(), 5u);

    auto opened = s.open_index(4, trelm::unbalanced_tree(BySealedKey{}));
    EXPECT_EQ(opened.find(SealedKey{8})->id, 4);
    s.convert(3, kind::balanced);
    s.reorganise(2);
    s.reorganise();
    s.close_index(4);
    EXPECT_TRUE(s.verify());
    EXPECT_EQ(s.check().detected, 0);
    std::ostringstream info;
    s.print_info(info);
    EXPECT_NE(info.str().find("5 values"), std::string::npos);
    std::vector<int> ids;
    for (const Sealed &x : s.index(1))
        ids.push_back(x.id);
    EXPECT_EQ(ids, (std::vector<int>{3, 8, 4, 7, 10}));
    s.assign(more.begin(), more.end());
    s.assign(std::vector<Sealed>{Sealed(1, 1)});
    s.clear();
    EXPECT_TRUE(s.empty());
}

// --- T's destructor during clear() and the structure's own destruction ---------------------------

// A value whose destructor, while armed, tries to insert into its structure and to clear it,
// and counts what was accepted and what refused.
struct Haunting {
    int id;
    static inline trelm::structure<Haunting> *target = nullptr;
    static inline int accepted = 0;
    static inline int refused = 0;
    static inline int live = 0;
    explicit Haunting(int i) : id(i) { ++live; }
    Haunting(const Haunting &o) : id(o.id) { ++live; }
    Haunting &operator=(const Haunting &) = default;
    ~Haunting()
    {
        --live;
        // A value inserted from here (accepted without the refusal) tries nothing itself.
        if (target == nullptr || id >= 1000) return;
        try {
            target->emplace(id + 1000);
            ++accepted;
        } catch (const trelm::error &) {
            ++refused;
        }
        try {
            target->clear();
            ++accepted;
        } catch (const trelm::error &) {
            ++refused;
        }
    }
};

// Every way a structure destroys all its values at once runs T's destructor inside a call:
// a modifying call on the structure from there is refused, as from any of its callbacks.
TEST(CppHardening, DestructorsCannotModifyTheStructureDestroyingThem)
{
    using S = trelm::structure<Haunting>;
    auto fill = [](S &s) {
        for (int i = 0; i < 10; ++i)
            s.emplace(i);
    };
    struct Way {
        const char *name;
        void (*run)(std::unique_ptr<S> &s);
    };
    const Way ways[] = {
        {"clear", [](std::unique_ptr<S> &s) { s->clear(); }},
        {"destructor", [](std::unique_ptr<S> &s) { s.reset(); }},
        {"move assignment", [](std::unique_ptr<S> &s) { *s = S{trelm::fifo()}; }},
        {"assign", [](std::unique_ptr<S> &s) { s->assign(std::vector<Haunting>{}); }},
    };
    for (const Way &way : ways) {
        Haunting::accepted = Haunting::refused = 0;
        auto s = std::make_unique<S>(trelm::fifo(), trelm::balanced_tree(&Haunting::id));
        fill(*s);
        Haunting::target = s.get();
        way.run(s);
        Haunting::target = nullptr;
        EXPECT_EQ(Haunting::accepted, 0) << way.name;
        EXPECT_EQ(Haunting::refused, 20) << way.name;
        if (s) {
            EXPECT_TRUE(s->empty()) << way.name;
            EXPECT_TRUE(s->verify()) << way.name;
            fill(*s); // the structure is as usable as before
            EXPECT_EQ(s->size(), 10u) << way.name;
        }
        s.reset();
        EXPECT_EQ(Haunting::live, 0) << way.name;
    }
}

// --- projecting an end iterator ------------------------------------------------------------------

// The end of an index is a position: projected, it is the end of the other index (its
// predecessor is that index's last value). What projection still refuses is an iterator of
// another structure and a slot that is not opened.
TEST(CppHardening, ProjectingAnEndGivesTheOtherIndexEnd)
{
    trelm::structure<Item> s{keyed(kind::fifo), keyed(kind::balanced), keyed(kind::lifo),
                             keyed(kind::sorted, false, false)};
    trelm::structure<Item> other{keyed(kind::fifo), keyed(kind::fifo)};
    for (short i = 0; i < 3; ++i)
        EXPECT_EQ(s.project(s.index(i).end(), 1).index(), 1) << i; // empty
    const int keys[] = {4, 9, 1, 7};
    for (int id = 0; id < 4; ++id)
        s.emplace(id, keys[id]);
    const int last_of[] = {3, 1, 0}; // ids: arrival, key order, reverse arrival
    for (short i = 0; i < 3; ++i)
        for (short j = 0; j < 3; ++j) {
            const auto end = s.project(s.index(i).end(), j);
            EXPECT_EQ(end.index(), j) << i << " to " << j;
            EXPECT_EQ(end, s.index(j).end()) << i << " to " << j;
            EXPECT_EQ(std::prev(end)->id, last_of[j]) << i << " to " << j;
        }
    EXPECT_THROW((void)s.project(s.end(), 3), trelm::error);
    EXPECT_THROW((void)s.project(other.end(), 1), trelm::error);
    EXPECT_THROW((void)s.project(trelm::structure<Item>::iterator{}, 1), trelm::error);
    EXPECT_EQ(Item::live, 4);
}

} // namespace
