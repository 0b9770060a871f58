// SPDX-License-Identifier: MIT
// cpp_target.cpp - fuzz target 4: trelm::structure (trelm.hpp) driven by a byte stream decoded
// into operations, against a model, with verify(), the library's check through c_root() and the
// structural verifier after every operation.
//
// Only public members of trelm.hpp and the C entries are used, so that the target keeps working
// whatever the layer does inside.
//
// Input format. The first twelve bytes define the six index slots, two bytes each: the kind
// (0 FIFO, 1 LIFO, 2 SORTED, 3 UNBALANCED, 4 BALANCED, 5 closed; slot 0 is never closed) and a
// key byte (bit 0 unique, (byte >> 1) % 3 the field, bit 3 a descending comparator). The key
// of each slot has a type of its own: slot 0 and 5 a key function (the field halved), 1 and 3 a
// member pointer, 2 a comparator, 4 no key (FIFO or LIFO only). Then each byte that is an
// operation letter starts an operation and the bytes after it are its arguments; any other byte
// is skipped. An argument byte that is a digit counts as its value, a lower-case letter as 10 to
// 35, any other byte as itself, taken modulo the argument's range; a missing byte reads 0. A
// position p is two such bytes, taken modulo the size of the index it picks from.
//
//   I f..  insert(const T &)                 E f..  emplace            W f..  insert(T &&)
//   R n f..  insert(first, last)             Q n f..  insert_range     S n f..  assign
//   B n m s  a bulk range of 8(n + 1) values from the seed byte s (m: bit 0 ascending ids,
//          bit 1 insert(first, last) rather than insert_range); S's n values are followed by
//          a byte choosing assign(first, last) or assign(range)
//   X i p  erase(it)        G i p n  erase(first, last)          K i k w  erase(i, key)
//   T i p  extract(it)      J i p j  project(it, j)              F i k w  searches
//   M i p f v r  modify setting a field (r: with rollback)
//   N i p f v r  modify whose function sets a field and throws
//   U i p q r    modify copying the fields of the primary's value q (clashes in unique indexes)
//   O i t k u    open_index(i, def): key type t, kind k, key byte u as in the header
//   C i  close_index        V i k  convert              Z i  reorganise (6: every index)
//   L    clear              P w    a misuse, refused (6 and 7: a modify whose function calls
//                                  the structure's emplace, without and with rollback)
//   H i p  hold the iterator at p of index i: from then on, while its value stays linked there,
//          it must designate it and step to the model's neighbours
//   A h l  arm: the next operation's user code throws at its (36h + l + 1)th call
//   @ h l  the same, but when that call is the allocator's it answers NULL
//
// The key k of K and F is an int, or (w odd, and always for the comparator) a whole value
// whose key field is k; F searches through index_as<key type>(i) when w & 2.
//
// f.. are the three fields of a value: id (0 to 35), a (0 to 7) and b (0 to 3). A value also
// carries a serial that no operation changes, by which the model knows it.
//
// The model. Each slot keeps its values in navigation order: FIFO appends, LIFO pushes, the
// ordered kinds put a value after the equal keys already stored (a modify keeps a value in
// place while its neighbours still bound it, else relinks it after the equal keys). Where the
// layer leaves the order of equal keys open (a sort: conversion to an ordered kind,
// reorganisation; the basic guarantee of a range insertion that threw) the model checks the
// key order and the set of values, then adopts the structure's order. After every operation:
// the outcome (done, refused with trelm::error, or the armed exception), verify(), the library's
// check of the structure (nothing detected or corrected), the structural verifier of every
// opened index with that index's keys, the forward and backward walks of every index against
// the model, sizes, each value's fields, and the number of live values. At the end the
// structure is destroyed and every value and block must have been given back.
//
// The armed exception is thrown by the key functions, comparators, copy and move constructors
// and the allocator at their nth call after 'A' (for the next operation only; after '@' an
// allocator's call answers NULL, which the layer turns into std::bad_alloc), and the model
// applies the operation's guarantee: strong ones leave everything as it was, modify without
// rollback erases the value, a range insertion keeps the values inserted before the throw, an
// erasure by key keeps those erased before it.
#include "fuzz_support.h"
#include "trelm.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr int Slots = 6;
constexpr int Max_Values = 1200;
constexpr int Max_Steps = 400;

// --- user code that can be armed to throw -----------------------------------------------------

struct Boom {};
int Arm = -1;          // calls of user code left before the throw; -1 disarmed
bool Arm_Null = false; // the allocator answers that call with NULL instead of throwing
long Live = 0;         // values constructed and not destroyed
long Blocks = 0;       // blocks from the allocator not given back
void Tick()
{
    if (Arm > 0 && --Arm == 0) throw Boom{};
}
// The allocator's Tick: true when it is to answer NULL.
bool Tick_Null()
{
    if (Arm > 0 && --Arm == 0) {
        if (Arm_Null) return true;
        throw Boom{};
    }
    return false;
}

using Fields = std::array<int, 3>; // id, a, b

struct Rec {
    int serial;
    int id, a, b;
    Rec(int Serial, Fields F) : serial(Serial), id(F[0]), a(F[1]), b(F[2]) { ++Live; }
    Rec(const Rec &o) : serial(o.serial), id(o.id), a(o.a), b(o.b)
    {
        Tick();
        ++Live;
    }
    // Throws when armed, as a copy does: extract's guarantee rests on that case.
    // NOLINTNEXTLINE(performance-noexcept-move-constructor,bugprone-exception-escape)
    Rec(Rec &&o) : serial(o.serial), id(o.id), a(o.a), b(o.b)
    {
        Tick();
        ++Live;
    }
    Rec &operator=(const Rec &) = default;
    Rec &operator=(Rec &&) = default; // NOLINT(performance-noexcept-move-constructor)
    ~Rec() { --Live; }
    [[nodiscard]] Fields fields() const { return {id, a, b}; }
    [[nodiscard]] int get(int Field) const { return Field == 0 ? id : Field == 1 ? a : b; }
    int &get(int Field) { return Field == 0 ? id : Field == 1 ? a : b; }
};

int Rec::*Member_Of(int Field)
{
    return Field == 0 ? &Rec::id : Field == 1 ? &Rec::a : &Rec::b;
}

// The key function of slots 0 and 5: a field halved, so that keys repeat more.
struct Coarse {
    int field;
    int operator()(const Rec &r) const
    {
        Tick();
        return r.get(field) / 2;
    }
};
// The comparator of slot 2, ascending or descending on a field.
struct Order {
    int field;
    bool desc;
    std::weak_ordering operator()(const Rec &x, const Rec &y) const
    {
        Tick();
        const int p = x.get(field), q = y.get(field);
        return desc ? q <=> p : p <=> q;
    }
};

template <class U> struct Alloc {
    using value_type = U;
    Alloc() = default;
    template <class V> Alloc(const Alloc<V> & /* other */) noexcept {}
    U *allocate(std::size_t n)
    {
        if (Tick_Null()) return nullptr;
        ++Blocks;
        return static_cast<U *>(::operator new(n * sizeof(U), std::align_val_t(alignof(U))));
    }
    void deallocate(U *p, std::size_t /* n */) noexcept
    {
        --Blocks;
        ::operator delete(p, std::align_val_t(alignof(U)));
    }
    template <class V> bool operator==(const Alloc<V> & /* other */) const noexcept { return true; }
};

using Structure = trelm::structure<Rec, Alloc<Rec>>;
using Iterator = Structure::iterator;
using trelm::kind;

// --- the model -------------------------------------------------------------------------------

enum class Key_Type { None, Member, Function, Comparator };

struct Key_Desc {
    Key_Type type = Key_Type::None;
    int field = 0;
    bool desc = false;
};

// The key of a value under a slot's key, as a number that ascends in the index's order.
long Key_Of(const Key_Desc &K, const Fields &F)
{
    const int v = F[static_cast<std::size_t>(K.field)];
    switch (K.type) {
    case Key_Type::Function:
        return v / 2;
    case Key_Type::Comparator:
        return K.desc ? -v : v;
    default:
        return v;
    }
}

// How a slot's order is judged at the next check.
enum class Looseness {
    Exact,           // the model's order exactly
    Sorted_Any,      // in key order, equal keys in any order: the structure's order is adopted
    Before_Or_Sorted // the model's order, or in key order (a reorganisation that may have run)
};

struct Slot {
    bool open = false;
    kind k = kind::fifo;
    bool unique = false;
    Key_Desc key;
    std::vector<int> seq; // serials in navigation order
    Looseness loose = Looseness::Exact;
};

struct Model {
    std::map<int, Fields> vals;
    std::array<Slot, Slots> slots;

    [[nodiscard]] long Key(std::size_t I, int Serial) const
    {
        return Key_Of(slots[I].key, vals.at(Serial));
    }

    // The stored value (other than Self) that fields F clash with in the first unique index
    // holding their key, or -1.
    [[nodiscard]] int Clash(const Fields &F, int Self = -1) const
    {
        for (std::size_t i = 0; i < Slots; ++i) {
            const Slot &s = slots[i];
            if (!s.open || !s.unique) continue;
            const long key = Key_Of(s.key, F);
            for (int v : s.seq)
                if (v != Self && Key(i, v) == key) return v;
        }
        return -1;
    }
    void Link(std::size_t I, int Serial)
    {
        Slot &s = slots[I];
        if (s.k == kind::fifo) {
            s.seq.push_back(Serial);
        } else if (s.k == kind::lifo) {
            s.seq.insert(s.seq.begin(), Serial);
        } else {
            const long key = Key(I, Serial);
            auto at = std::upper_bound(s.seq.begin(), s.seq.end(), key,
                                       [&](long k, int v) { return k < Key(I, v); });
            s.seq.insert(at, Serial);
        }
    }
    // Inserts a value unless it clashes: the serial it clashes with, or -1 when inserted.
    int Insert(int Serial, const Fields &F)
    {
        const int clash = Clash(F);
        if (clash >= 0) return clash;
        vals[Serial] = F;
        for (std::size_t i = 0; i < Slots; ++i)
            if (slots[i].open) Link(i, Serial);
        return -1;
    }
    void Erase(int Serial)
    {
        for (Slot &s : slots)
            s.seq.erase(std::remove(s.seq.begin(), s.seq.end(), Serial), s.seq.end());
        vals.erase(Serial);
    }
    // The value Serial takes the fields F and is relinked where its neighbours no longer bound
    // it, after the equal keys.
    void Rekey(int Serial, const Fields &F)
    {
        vals[Serial] = F;
        for (std::size_t i = 0; i < Slots; ++i) {
            Slot &s = slots[i];
            if (!s.open || !trelm::is_ordered(s.k)) continue;
            auto at = std::find(s.seq.begin(), s.seq.end(), Serial);
            const long key = Key(i, Serial);
            const bool below = at == s.seq.begin() || Key(i, *(at - 1)) <= key;
            const bool above = at + 1 == s.seq.end() || Key(i, *(at + 1)) >= key;
            if (below && above) continue;
            s.seq.erase(at);
            Link(i, Serial);
        }
    }
    // Slot I may have been sorted (Before_Or_Sorted: its order is kept as it was, to be
    // compared first) or was sorted (Sorted_Any).
    void Sort(std::size_t I, Looseness How)
    {
        Slot &s = slots[I];
        if (How == Looseness::Sorted_Any)
            std::stable_sort(s.seq.begin(), s.seq.end(),
                             [&](int x, int y) { return Key(I, x) < Key(I, y); });
        if (s.loose != Looseness::Sorted_Any) s.loose = How;
    }
    void Clear()
    {
        vals.clear();
        for (Slot &s : slots) {
            s.seq.clear();
            s.loose = Looseness::Exact;
        }
    }
};

// --- the input -------------------------------------------------------------------------------

// The shared byte reader, with the decodings of this target.
struct Reader : Fuzz_Reader {
    int Pos(int Size)
    {
        const int hi = Arg(256);
        const int lo = Arg(256);
        return Size <= 0 ? 0 : (hi * 36 + lo) % Size;
    }
    Fields Values() { return {Arg(36), Arg(8), Arg(4)}; }
};

enum class Outcome { Done, Refused, Boom };

// The key of the slot whose order the structural verifier is checking.
const Key_Desc *Verified_Key = nullptr;
long Verified_Key_Of(const void *Value)
{
    return Key_Of(*Verified_Key, static_cast<const Rec *>(Value)->fields());
}

const char *Outcome_Name(Outcome O)
{
    return O == Outcome::Done ? "done" : O == Outcome::Refused ? "refused" : "the armed exception";
}

// A definition of the slot kind k with the key type t (the open_index form of any slot).
template <class Call> void With_Def(Key_Type T, kind K, bool Unique, const Key_Desc &Key, Call call)
{
    switch (T) {
    case Key_Type::None:
        return call(trelm::index_def<trelm::no_key>{K, Unique, true, {}});
    case Key_Type::Member:
        return call(trelm::index_def<int Rec::*>{K, Unique, true, Member_Of(Key.field)});
    case Key_Type::Function:
        return call(trelm::index_def<Coarse>{K, Unique, true, Coarse{Key.field}});
    case Key_Type::Comparator:
        break;
    }
    call(trelm::index_def<Order>{K, Unique, true, Order{Key.field, Key.desc}});
}

// The key types of the slots as the structure is constructed.
constexpr Key_Type Slot_Keys[Slots] = {Key_Type::Function, Key_Type::Member, Key_Type::Comparator,
                                       Key_Type::Member,   Key_Type::None,   Key_Type::Function};

struct Harness {
    Reader In{{nullptr, nullptr}};
    Model M;
    std::optional<Structure> S;
    int Serial = 0;
    int Step = 0;
    char Op = 0;
    int Pending_Arm = -1;
    bool Armed = false;
    Outcome Last = Outcome::Done;                            // of the last call, for the trace
    bool Trace = std::getenv("TRELM_FUZZ_TRACE") != nullptr; // one line per step on stderr
    // An iterator held across operations ('H'): it must keep designating its value while the
    // value stays linked in its index and the index stays open.
    struct Held_Iterator {
        Iterator It;
        short Index;
        int Serial;
    };
    std::optional<Held_Iterator> Held;
    std::string Verdict;

    void Fail(const std::string &What)
    {
        if (Verdict.empty())
            Verdict = "step " + std::to_string(Step) + " op '" + std::string(1, Op) + "': " + What;
    }
    // Runs one call of the structure, armed when 'A' came before it.
    template <class F> Outcome Run(F &&Call)
    {
        Armed = Pending_Arm > 0;
        Arm = Pending_Arm;
        Pending_Arm = -1;
        Outcome o = Outcome::Done;
        try {
            Call();
        } catch (const Boom &) {
            o = Outcome::Boom;
        } catch (const std::bad_alloc &) {
            // What the layer makes of an allocator's NULL: the armed failure all the same.
            if (!Arm_Null) Fail("std::bad_alloc from an allocator that never answers NULL");
            o = Outcome::Boom;
        } catch (const trelm::error &) {
            o = Outcome::Refused;
        } catch (const std::exception &e) {
            Fail(std::string("unexpected exception: ") + e.what());
            o = Outcome::Refused;
        }
        Arm = -1;
        Last = o;
        return o;
    }
    // Whether the outcome is the one predicted; an armed exception is handled by the caller
    // before this.
    bool Expect(Outcome Got, Outcome Want)
    {
        if (Got == Want) return true;
        Fail(std::string("outcome ") + Outcome_Name(Got) + ", expected " + Outcome_Name(Want));
        return false;
    }
    bool Boomed(Outcome Got) const { return Got == Outcome::Boom && Armed; }

    // The model as it is, for an operation that the armed exception may undo (an empty model
    // otherwise: the copy would cost a walk of every index).
    [[nodiscard]] Model Save() const { return Pending_Arm > 0 ? M : Model{}; }
    [[nodiscard]] bool Full() const { return M.vals.size() >= Max_Values; }
    // An opened slot from the input (the primary when the one read is closed).
    short Open_Slot()
    {
        const int i = In.Arg(Slots);
        return static_cast<short>(M.slots[static_cast<std::size_t>(i)].open ? i : 0);
    }
    const std::vector<int> &Seq(short I) const { return M.slots[static_cast<std::size_t>(I)].seq; }
    // The iterator of index I at position P of its model (P may be the size: the end), reached
    // forward from begin() or backward from end().
    Iterator At(short I, int P)
    {
        const auto &seq = Seq(I);
        const int n = static_cast<int>(seq.size());
        auto view = S->index(I);
        Iterator it;
        if (P <= n / 2) {
            it = view.begin();
            for (int k = 0; k < P; ++k)
                ++it;
        } else {
            it = view.end();
            for (int k = n; k > P; --k)
                --it;
        }
        if (P < n && it->serial != seq[static_cast<std::size_t>(P)])
            Fail("index " + std::to_string(I) + ": the value at position " + std::to_string(P) +
                 " is not the model's");
        return it;
    }
    std::set<int> Stored() const
    {
        std::set<int> out;
        for (const Rec &r : *S)
            out.insert(r.serial);
        return out;
    }
    void Mark_Ordered_Loose()
    {
        for (Slot &s : M.slots)
            if (s.open && trelm::is_ordered(s.k)) s.loose = Looseness::Sorted_Any;
    }

    // --- operations ------------------------------------------------------------------------

    void Op_Insert(int How)
    {
        const Fields f = In.Values();
        if (Full()) return;
        const int serial = ++Serial;
        const Model before = Save();
        const int clash = M.Insert(serial, f);
        std::pair<Iterator, bool> r;
        Outcome o;
        if (How == 1) {
            o = Run([&] { r = S->emplace(serial, f); });
        } else {
            Rec v(serial, f);
            o = How == 0 ? Run([&] { r = S->insert(v); })
                         : Run([&] { r = S->insert(std::move(v)); });
        }
        if (Boomed(o)) {
            M = before;
            return;
        }
        if (!Expect(o, Outcome::Done)) return;
        if (r.second != (clash < 0))
            return Fail(clash < 0 ? "a value was refused that clashes with nothing"
                                  : "a value clashing in a unique index was inserted");
        if (r.first == S->end() || r.first.index() != 0 ||
            r.first->serial != (clash < 0 ? serial : clash))
            Fail("insert did not answer the primary iterator of the right value");
    }

    // The values of a range: n of them from the input, or a bulk from a seed; Mode is read
    // when Form is negative (a bulk's second bit, or assign's byte), else it is Form.
    std::vector<Rec> Range_Of(bool Bulk, int Form, int &Mode)
    {
        std::vector<Rec> values;
        if (!Bulk) {
            const int n = In.Arg(9);
            Mode = Form >= 0 ? Form : In.Arg(2);
            values.reserve(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k)
                values.emplace_back(++Serial, In.Values());
            return values;
        }
        int n = (In.Arg(36) + 1) * 8;
        Mode = In.Arg(4);
        std::uint32_t seed = static_cast<std::uint32_t>(In.Byte()) * 2654435761U + 1;
        n = std::min(n, Max_Values - static_cast<int>(M.vals.size()));
        values.reserve(static_cast<std::size_t>(std::max(n, 0)));
        const int base = static_cast<int>(seed % 64);
        for (int k = 0; k < n; ++k) {
            seed = seed * 1103515245U + 12345U;
            const int id = (Mode & 1) != 0 ? base + k : static_cast<int>((seed >> 8) % 4096);
            values.emplace_back(++Serial, Fields{id, static_cast<int>((seed >> 20) % 8),
                                                 static_cast<int>((seed >> 24) % 4)});
        }
        Mode >>= 1;
        return values;
    }
    // Form: 1 insert(first, last), 0 insert_range(), -1 a bulk that chooses.
    void Op_Range(bool Bulk, int Form)
    {
        int mode = 0;
        std::vector<Rec> values = Range_Of(Bulk, Form, mode);
        if (M.vals.size() + values.size() > Max_Values) return;
        const Model before = Save();
        for (const Rec &v : values)
            (void)M.Insert(v.serial, v.fields());
        const Outcome o = mode != 0 ? Run([&] { S->insert(values.begin(), values.end()); })
                                    : Run([&] { S->insert_range(values); });
        if (Boomed(o)) {
            // Basic: the values inserted before the throw stay, in input order; no other.
            const std::set<int> stored = Stored();
            M = before;
            bool stopped = false;
            for (const Rec &v : values) {
                if (stored.count(v.serial) != 0) {
                    if (stopped || M.Insert(v.serial, v.fields()) >= 0)
                        return Fail("a range insertion that threw kept values that are not the "
                                    "ones inserted before the throw");
                } else if (M.Clash(v.fields()) < 0) {
                    stopped = true;
                }
            }
            Mark_Ordered_Loose();
            return;
        }
        (void)Expect(o, Outcome::Done);
    }

    void Op_Assign()
    {
        int mode = 0;
        std::vector<Rec> values = Range_Of(false, -1, mode);
        const Model before = Save();
        M.Clear();
        for (const Rec &v : values)
            (void)M.Insert(v.serial, v.fields());
        const Outcome o = mode != 0 ? Run([&] { S->assign(values.begin(), values.end()); })
                                    : Run([&] { S->assign(values); });
        if (Boomed(o)) {
            M = before;
            return;
        }
        if (Expect(o, Outcome::Done)) Held.reset(); // assign invalidates every iterator
    }

    void Op_Erase()
    {
        const short i = Open_Slot();
        const int size = static_cast<int>(Seq(i).size());
        const int p = In.Pos(size);
        if (size == 0) return;
        Iterator it = At(i, p);
        int next = -1; // the serial erase's answer designates; -1 the end
        const Outcome o = Run([&] {
            const Iterator r = S->erase(it);
            if (r != S->index(i).end()) next = r->serial;
        });
        if (!Expect(o, Outcome::Done)) return;
        M.Erase(Seq(i)[static_cast<std::size_t>(p)]);
        const bool last = p == static_cast<int>(Seq(i).size());
        if (next != (last ? -1 : Seq(i)[static_cast<std::size_t>(p)]))
            Fail("erase did not answer the next iterator");
    }

    void Op_Erase_Range()
    {
        const short i = Open_Slot();
        const int size = static_cast<int>(Seq(i).size());
        const int p = In.Pos(size + 1);
        const int q = std::min(size, p + In.Arg(36));
        Iterator first = At(i, p), last = At(i, q);
        Iterator r;
        const Outcome o = Run([&] { r = S->erase(first, last); });
        if (!Expect(o, Outcome::Done)) return;
        const std::vector<int> gone(Seq(i).begin() + p, Seq(i).begin() + q);
        for (int v : gone)
            M.Erase(v);
        if (r != last) Fail("erase(first, last) did not answer last");
    }

    // erase(i, key) with an int key, or a whole value whose key field is k (model_key is the
    // probe's key as the model orders keys); refused for a closed index or one without a key.
    void Op_Erase_Key()
    {
        const auto i = static_cast<short>(In.Arg(Slots));
        const int k = In.Arg(36);
        const bool whole = In.Arg(2) != 0;
        const Slot &s = M.slots[static_cast<std::size_t>(i)];
        const Key_Desc key = s.key;
        const bool use_whole = whole || key.type == Key_Type::Comparator;
        Fields probe_fields{};
        probe_fields[static_cast<std::size_t>(key.field)] = k;
        const long model_key = use_whole ? Key_Of(key, probe_fields) : k;
        const bool refused = !s.open || key.type == Key_Type::None;
        std::vector<int> matches;
        if (!refused)
            for (int v : s.seq)
                if (M.Key(static_cast<std::size_t>(i), v) == model_key) matches.push_back(v);
        const Model before = Save();
        Rec probe(0, probe_fields);
        std::size_t n = 0;
        const Outcome o =
            use_whole ? Run([&] { n = S->erase(i, probe); }) : Run([&] { n = S->erase(i, k); });
        if (Boomed(o)) {
            // The values erased before the throw stay erased: the first ones of the index.
            const std::set<int> stored = Stored();
            std::size_t erased = 0;
            for (int v : matches)
                if (stored.count(v) == 0) ++erased;
            for (std::size_t j = 0; j < matches.size(); ++j)
                if ((stored.count(matches[j]) == 0) != (j < erased))
                    return Fail("an erasure by key that threw erased other values than its first");
            if (stored.size() + erased != before.vals.size())
                return Fail("an erasure by key that threw erased values without that key");
            for (std::size_t j = 0; j < erased; ++j)
                M.Erase(matches[j]);
            return;
        }
        if (!Expect(o, refused ? Outcome::Refused : Outcome::Done) || refused) return;
        if (n != matches.size()) Fail("erase(i, key) answered a wrong count");
        for (int v : matches)
            M.Erase(v);
    }

    void Op_Extract()
    {
        const short i = Open_Slot();
        const int size = static_cast<int>(Seq(i).size());
        const int p = In.Pos(size);
        if (size == 0) return;
        Iterator it = At(i, p);
        int got = -1;
        const Outcome o = Run([&] {
            Rec out = S->extract(it);
            got = out.serial;
        });
        if (Boomed(o)) return; // strong: nothing changed
        if (!Expect(o, Outcome::Done)) return;
        const int want = Seq(i)[static_cast<std::size_t>(p)];
        if (got != want) Fail("extract handed out another value");
        M.Erase(want);
    }

    void Op_Project()
    {
        const short i = Open_Slot();
        const int size = static_cast<int>(Seq(i).size());
        const int p = In.Pos(size);
        const auto j = static_cast<short>(In.Arg(Slots));
        if (size == 0) return;
        Iterator it = At(i, p);
        Iterator r;
        const Outcome o = Run([&] { r = S->project(it, j); });
        const bool open = M.slots[static_cast<std::size_t>(j)].open;
        if (!Expect(o, open ? Outcome::Done : Outcome::Refused) || !open) return;
        const int serial = Seq(i)[static_cast<std::size_t>(p)];
        if (r == S->index(j).end() || r.index() != j || r->serial != serial)
            return Fail("project designates another value");
        // It walks index j: its next value is the one after the value there.
        const auto &seq = Seq(j);
        const auto at = std::find(seq.begin(), seq.end(), serial);
        ++r;
        if (at + 1 == seq.end() ? r != S->index(j).end()
                                : r == S->index(j).end() || r->serial != *(at + 1))
            Fail("project's iterator does not step through index j");
    }

    void Op_Search()
    {
        const auto i = static_cast<short>(In.Arg(Slots));
        const int k = In.Arg(36);
        const int w = In.Arg(4);
        const bool whole = (w & 1) != 0, typed = (w & 2) != 0;
        const Slot &s = M.slots[static_cast<std::size_t>(i)];
        const bool use_whole = whole || s.key.type == Key_Type::Comparator;
        Fields probe_fields{};
        probe_fields[static_cast<std::size_t>(s.key.field)] = k;
        const long model_key = use_whole ? Key_Of(s.key, probe_fields) : k;
        const bool refused = !s.open || s.key.type == Key_Type::None;
        const bool ordered = trelm::is_ordered(s.k);
        Rec probe(0, probe_fields);
        std::size_t count = 0;
        bool contains = false;
        Iterator found, lo, hi, er_lo, er_hi;
        // Through the index's view, or (typed) through index_as with the key's own type.
        auto search = [&](const auto &key) {
            auto run = [&](const auto &view) {
                count = view.count(key);
                contains = view.contains(key);
                found = view.find(key);
                if (!ordered) return;
                lo = view.lower_bound(key);
                hi = view.upper_bound(key);
                std::tie(er_lo, er_hi) = view.equal_range(key);
            };
            using Probe = std::remove_cvref_t<decltype(key)>;
            // A typed handle takes its key type only: an int, or a whole value for the
            // comparator (a whole value on an int key goes through the view).
            if (typed && (std::same_as<Probe, int> || s.key.type == Key_Type::Comparator))
                return run(S->index_as<Probe>(i));
            run(S->index(i));
        };
        const Outcome o = use_whole ? Run([&] { search(probe); }) : Run([&] { search(k); });
        if (Boomed(o)) return;
        if (!Expect(o, refused ? Outcome::Refused : Outcome::Done) || refused) return;
        std::vector<std::size_t> at;
        for (std::size_t j = 0; j < s.seq.size(); ++j)
            if (M.Key(static_cast<std::size_t>(i), s.seq[j]) == model_key) at.push_back(j);
        const Iterator end = S->index(i).end();
        auto designates = [&](const Iterator &it, std::size_t pos) {
            return pos == s.seq.size() ? it == end : it != end && it->serial == s.seq[pos];
        };
        if (count != at.size() || contains != !at.empty())
            return Fail("count or contains differs from the model");
        if (!designates(found, at.empty() ? s.seq.size() : at.front()))
            return Fail("find designates another value than the first of its key");
        if (!ordered) return;
        std::size_t below = 0;
        while (below < s.seq.size() && M.Key(static_cast<std::size_t>(i), s.seq[below]) < model_key)
            ++below;
        if (!designates(lo, below) || !designates(hi, below + at.size()) || er_lo != lo ||
            er_hi != hi)
            Fail("lower_bound, upper_bound or equal_range differs from the model");
    }

    // M: a field set; N: a field set, then the function throws; U: the fields of another value.
    void Op_Modify(char How)
    {
        const short i = Open_Slot();
        const int size = static_cast<int>(Seq(i).size());
        const int p = In.Pos(size);
        int field = 0, value = 0, other = -1;
        if (How == 'U') {
            other = In.Pos(static_cast<int>(Seq(0).size()));
        } else {
            field = In.Arg(3);
            value = In.Arg(36);
        }
        const bool rollback = In.Arg(2) != 0;
        if (size == 0) return;
        Iterator it = At(i, p);
        const int serial = Seq(i)[static_cast<std::size_t>(p)];
        const Fields old = M.vals.at(serial);
        Fields now = old;
        if (How == 'U')
            now = M.vals.at(Seq(0)[static_cast<std::size_t>(other)]);
        else
            now[static_cast<std::size_t>(field)] = value;
        const bool clash = M.Clash(now, serial) >= 0;
        auto fn = [&](Rec &r) {
            r.id = now[0];
            r.a = now[1];
            r.b = now[2];
            if (How == 'N') throw Boom{};
        };
        auto undo = [&](Rec &r) {
            r.id = old[0];
            r.a = old[1];
            r.b = old[2];
        };
        bool result = false;
        const Outcome o = rollback ? Run([&] { result = S->modify(it, fn, undo); })
                                   : Run([&] { result = S->modify(it, fn); });
        if (o == Outcome::Boom && (Armed || How == 'N')) {
            if (!rollback) M.Erase(serial);
            return;
        }
        if (!Expect(o, Outcome::Done)) return;
        if (result == clash)
            return Fail(clash ? "modify accepted a key that clashes in a unique index"
                              : "modify refused a key that clashes with nothing");
        if (!result) {
            if (!rollback) M.Erase(serial);
            return;
        }
        M.Rekey(serial, now);
    }

    // A modifying call from inside a callback of the same structure is refused, which fails the
    // modify that ran it.
    void Op_Reentrant(bool Rollback)
    {
        if (Seq(0).empty()) return;
        Iterator it = S->begin();
        const int serial = it->serial;
        auto fn = [&](Rec & /* r */) { (void)S->emplace(++Serial, Fields{0, 0, 0}); };
        auto undo = [](Rec & /* r */) {};
        const Outcome o = Rollback ? Run([&] { (void)S->modify(it, fn, undo); })
                                   : Run([&] { (void)S->modify(it, fn); });
        if (Boomed(o)) {
            if (!Rollback) M.Erase(serial);
            return;
        }
        if (!Expect(o, Outcome::Refused)) return;
        if (!Rollback) M.Erase(serial);
    }

    void Op_Misuse()
    {
        const int which = In.Arg(11);
        Outcome o = Outcome::Done;
        switch (which) {
        case 0:
            o = Run([&] { (void)S->erase(S->end()); });
            break;
        case 1:
            o = Run([&] { S->close_index(0); });
            break;
        case 2:
            o = Run([&] { (void)S->index(Slots); });
            break;
        case 3:
            o = Run([&] { (void)S->modify(S->end(), [](Rec &) {}); });
            break;
        case 4:
            o = Run([&] { (void)S->extract(S->index(0).end()); });
            break;
        case 5:
            o = Run([&] { S->convert(-1, kind::fifo); });
            break;
        case 6:
            return Op_Reentrant(false);
        case 7:
            return Op_Reentrant(true);
        case 8: {
            // Every member but destruction and assignment refuses a moved-from structure.
            Held.reset();
            Structure away(std::move(*S));
            o = Run([&] { (void)S->emplace(++Serial, Fields{0, 0, 0}); });
            *S = std::move(away);
            break;
        }
        default: {
            // Iterators of another structure are refused, alone or as the end of a range.
            Structure other(std::allocator_arg, Alloc<Rec>(), trelm::fifo());
            (void)other.emplace(0, Fields{0, 0, 0});
            o = which == 9 ? Run([&] { (void)S->erase(other.begin()); })
                           : Run([&] { (void)S->erase(S->begin(), other.end()); });
            break;
        }
        }
        (void)Expect(o, Outcome::Refused);
    }

    void Op_Open()
    {
        const auto i = static_cast<short>(In.Arg(Slots));
        const auto t = static_cast<Key_Type>(In.Arg(4));
        const auto k = static_cast<kind>(In.Arg(5));
        const int u = In.Arg(16);
        const bool unique = (u & 1) != 0;
        const Key_Desc key{t, (u >> 1) % 3, t == Key_Type::Comparator && (u & 8) != 0};
        const Slot &s = M.slots[static_cast<std::size_t>(i)];
        bool refused = i == 0 || s.open || (unique && !trelm::is_ordered(k)) ||
                       (trelm::is_ordered(k) && t == Key_Type::None);
        Slot fresh{true, k, unique, key, {}, Looseness::Exact};
        if (!refused) {
            Model m = M;
            m.slots[static_cast<std::size_t>(i)] = fresh;
            for (int v : Seq(0))
                m.Link(static_cast<std::size_t>(i), v);
            if (unique) {
                std::set<long> keys;
                for (int v : Seq(0))
                    if (!keys.insert(m.Key(static_cast<std::size_t>(i), v)).second) refused = true;
            }
            if (!refused) fresh = m.slots[static_cast<std::size_t>(i)];
        }
        short number = -1;
        std::size_t size = 0;
        const Outcome o = Run([&] {
            With_Def(t, k, unique, key, [&](auto def) {
                auto view = S->open_index(i, std::move(def));
                number = view.number();
                size = view.size();
            });
        });
        if (Boomed(o)) return; // strong: the slot stays closed
        if (!Expect(o, refused ? Outcome::Refused : Outcome::Done) || refused) return;
        M.slots[static_cast<std::size_t>(i)] = fresh;
        if (number != i || size != fresh.seq.size()) Fail("open_index answered another index");
    }

    void Op_Close()
    {
        const auto i = static_cast<short>(In.Arg(Slots));
        Slot &s = M.slots[static_cast<std::size_t>(i)];
        const bool refused = i == 0 || !s.open;
        const Outcome o = Run([&] { S->close_index(i); });
        if (Boomed(o)) return Fail("close_index ran user code");
        if (!Expect(o, refused ? Outcome::Refused : Outcome::Done) || refused) return;
        s.open = false;
        s.seq.clear();
        s.loose = Looseness::Exact;
        if (Held && Held->Index == i) Held.reset();
    }

    void Op_Convert()
    {
        const auto i = static_cast<short>(In.Arg(Slots));
        const auto k = static_cast<kind>(In.Arg(5));
        Slot &s = M.slots[static_cast<std::size_t>(i)];
        const bool refused = !s.open || (trelm::is_ordered(k) && s.key.type == Key_Type::None) ||
                             (trelm::is_tree(s.k) && trelm::is_tree(k));
        const Outcome o = Run([&] { S->convert(i, k); });
        if (Boomed(o)) return; // strong: the same values in the same order
        if (!Expect(o, refused ? Outcome::Refused : Outcome::Done) || refused) return;
        const bool sorts = trelm::is_ordered(k) && !trelm::is_tree(s.k);
        s.k = k;
        if (sorts) M.Sort(static_cast<std::size_t>(i), Looseness::Sorted_Any);
    }

    // What a reorganisation of an opened slot does to the model.
    void Reorganised(std::size_t I, Looseness How)
    {
        const Slot &s = M.slots[I];
        if (s.k == kind::sorted || (s.key.type == Key_Type::None && !trelm::is_tree(s.k))) return;
        M.Sort(I, How);
    }
    void Op_Reorganise()
    {
        const int which = In.Arg(Slots + 1);
        if (which == Slots) {
            const Model before = Save();
            const Outcome o = Run([&] { S->reorganise(); });
            if (Boomed(o)) {
                // The indexes before the one that threw may have been reorganised.
                M = before;
                for (std::size_t i = 0; i < Slots; ++i)
                    if (M.slots[i].open) Reorganised(i, Looseness::Before_Or_Sorted);
                return;
            }
            if (!Expect(o, Outcome::Done)) return;
            for (std::size_t i = 0; i < Slots; ++i)
                if (M.slots[i].open) Reorganised(i, Looseness::Sorted_Any);
            return;
        }
        const auto i = static_cast<short>(which);
        const bool refused = !M.slots[static_cast<std::size_t>(i)].open;
        const Outcome o = Run([&] { S->reorganise(i); });
        if (Boomed(o)) return; // strong
        if (!Expect(o, refused ? Outcome::Refused : Outcome::Done) || refused) return;
        Reorganised(static_cast<std::size_t>(i), Looseness::Sorted_Any);
    }

    void Op_Clear()
    {
        const Outcome o = Run([&] { S->clear(); });
        if (Boomed(o)) return Fail("clear ran user code");
        if (!Expect(o, Outcome::Done)) return;
        M.Clear();
        Held.reset();
    }

    void Op_Hold()
    {
        const short i = Open_Slot();
        const int size = static_cast<int>(Seq(i).size());
        const int p = In.Pos(size);
        if (size == 0) return;
        Held = Held_Iterator{At(i, p), i, Seq(i)[static_cast<std::size_t>(p)]};
    }

    // --- after every operation -----------------------------------------------------------

    void Check_Held()
    {
        if (!Held) return;
        const Slot &s = M.slots[static_cast<std::size_t>(Held->Index)];
        const auto at = std::find(s.seq.begin(), s.seq.end(), Held->Serial);
        if (!s.open || at == s.seq.end()) {
            Held.reset(); // its value went: the iterator is invalid
            return;
        }
        const Iterator end = S->index(Held->Index).end();
        Iterator next = Held->It, previous = Held->It;
        ++next;
        if (Held->It->serial != Held->Serial)
            return Fail("a held iterator designates another value");
        if (next == end ? at + 1 != s.seq.end()
                        : at + 1 == s.seq.end() || next->serial != *(at + 1))
            return Fail("a held iterator steps forward to another value than the model's next");
        if (at != s.seq.begin() && (--previous)->serial != *(at - 1))
            return Fail("a held iterator steps back to another value than the model's previous");
    }

    void Compare(short I)
    {
        Slot &s = M.slots[static_cast<std::size_t>(I)];
        const std::string where = "index " + std::to_string(I) + ": ";
        auto view = S->index(I);
        std::vector<int> got, back;
        for (const Rec &r : view)
            got.push_back(r.serial);
        for (auto it = view.rbegin(); it != view.rend(); ++it)
            back.push_back(it->serial);
        std::reverse(back.begin(), back.end());
        if (back != got) return Fail(where + "the backward walk differs from the forward walk");
        // The library's own navigation over c_root() sees the same values.
        std::vector<int> c_walk;
        TR_Node *n = nullptr;
        (void)TR_Index_Node_First_Get_I(&n, S->c_root(), I);
        while (n != nullptr && c_walk.size() <= got.size()) {
            c_walk.push_back(static_cast<const Rec *>(n->Value)->serial);
            TR_Node *step = nullptr;
            (void)TR_Index_Node_Next_Get_I(&step, n);
            n = step;
        }
        if (c_walk != got) return Fail(where + "the library's navigation differs from the view's");
        if (view.size() != s.seq.size() || got.size() != s.seq.size())
            return Fail(where + "holds " + std::to_string(got.size()) + " values, the model " +
                        std::to_string(s.seq.size()));
        if (s.loose == Looseness::Exact ||
            (s.loose == Looseness::Before_Or_Sorted && got == s.seq)) {
            if (got != s.seq) return Fail(where + "the order differs from the model");
        } else {
            std::vector<int> a = got, b = s.seq;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b) return Fail(where + "the values differ from the model");
            for (std::size_t j = 1; j < got.size(); ++j)
                if (M.Key(static_cast<std::size_t>(I), got[j - 1]) >
                    M.Key(static_cast<std::size_t>(I), got[j]))
                    return Fail(where + "not in key order after a sort");
            s.seq = got;
        }
        s.loose = Looseness::Exact;
        if (s.unique)
            for (std::size_t j = 1; j < got.size(); ++j)
                if (M.Key(static_cast<std::size_t>(I), got[j - 1]) ==
                    M.Key(static_cast<std::size_t>(I), got[j]))
                    return Fail(where + "a unique index holds a key twice");
    }

    void Check_All()
    {
        if (!Verdict.empty()) return;
        TR_Root *root = S->c_root();
        if (Live != static_cast<long>(M.vals.size()))
            return Fail(std::to_string(Live) + " values alive, the model holds " +
                        std::to_string(M.vals.size()));
        if (S->size() != M.vals.size() || S->empty() != M.vals.empty())
            return Fail("size() or empty() differs from the model");
        int opened = 0;
        for (short i = 0; i < Slots; ++i) {
            const Slot &s = M.slots[static_cast<std::size_t>(i)];
            if (S->is_open(i) != s.open) return Fail("is_open(" + std::to_string(i) + ")");
            if (!s.open) {
                if (root->Index_Tab[i].Head != nullptr || root->Index_Tab[i].Node_Number != 0)
                    return Fail("closed index " + std::to_string(i) + " holds nodes");
                continue;
            }
            ++opened;
            Verified_Key = &s.key;
            const std::string e =
                trt::Verify_Index(root, i, Verified_Key_Of, trt::Key_Order::Ties_Either_Side);
            if (!e.empty()) return Fail("verifier, index " + std::to_string(i) + ": " + e);
        }
        if (root->Index_Open_Count != opened) return Fail("Index_Open_Count");
        int detected = 0, corrected = 0; // the check adds to them
        const int status = TR_DataStruct_Check_I(root, &detected, &corrected, Fuzz_Sink());
        if (status != TRD_STATUS_OK || detected != 0 || corrected != 0)
            return Fail("the library's check found " + std::to_string(detected) + " errors");
        bool sound = false;
        try {
            sound = S->verify();
        } catch (const std::exception &e) {
            return Fail(std::string("verify() threw: ") + e.what());
        }
        if (!sound) return Fail("verify() found the structure unsound");
        for (short i = 0; i < Slots && Verdict.empty(); ++i)
            if (M.slots[static_cast<std::size_t>(i)].open) Compare(i);
        for (const Rec &r : *S)
            if (M.vals.count(r.serial) == 0 || M.vals.at(r.serial) != r.fields())
                return Fail("a value's fields differ from the model");
        Check_Held();
    }

    // --- the run -----------------------------------------------------------------------------

    bool Construct()
    {
        std::array<std::pair<kind, bool>, Slots> shapes{};
        for (std::size_t i = 0; i < Slots; ++i) {
            int k = In.Arg(6);
            const int u = In.Arg(16);
            if (i == 0) k %= 5;
            Slot &s = M.slots[i];
            s.open = k != 5;
            s.k = s.open ? static_cast<kind>(k) : kind::fifo;
            s.key = {Slot_Keys[i], (u >> 1) % 3, Slot_Keys[i] == Key_Type::Comparator && (u & 8)};
            if (s.key.type == Key_Type::None && trelm::is_ordered(s.k)) s.k = kind::fifo;
            s.unique = s.open && trelm::is_ordered(s.k) && (u & 1) != 0;
            if (!s.open) s.key.type = Key_Type::None;
            shapes[i] = {s.k, s.unique};
        }
        auto def = [&](std::size_t i, auto key) {
            using D = trelm::index_def<decltype(key)>;
            return D{shapes[i].first, shapes[i].second, M.slots[i].open, key};
        };
        auto field = [&](std::size_t i) { return M.slots[i].key.field; };
        try {
            S.emplace(std::allocator_arg, Alloc<Rec>(), def(0, Coarse{field(0)}),
                      def(1, Member_Of(field(1))), def(2, Order{field(2), M.slots[2].key.desc}),
                      def(3, Member_Of(field(3))), def(4, trelm::no_key{}),
                      def(5, Coarse{field(5)}));
        } catch (const std::exception &e) {
            Fail(std::string("the structure was not constructed: ") + e.what());
            return false;
        }
        return true;
    }

    void Run_All()
    {
        if (!Construct()) return;
        Check_All();
        while (In.More() && Verdict.empty() && Step < Max_Steps) {
            const char letter = static_cast<char>(In.Byte());
            Op = letter;
            switch (letter) {
            case 'I':
                Op_Insert(0);
                break;
            case 'E':
                Op_Insert(1);
                break;
            case 'W':
                Op_Insert(2);
                break;
            case 'R':
                Op_Range(false, 1);
                break;
            case 'Q':
                Op_Range(false, 0);
                break;
            case 'B':
                Op_Range(true, -1);
                break;
            case 'S':
                Op_Assign();
                break;
            case 'X':
                Op_Erase();
                break;
            case 'G':
                Op_Erase_Range();
                break;
            case 'K':
                Op_Erase_Key();
                break;
            case 'T':
                Op_Extract();
                break;
            case 'J':
                Op_Project();
                break;
            case 'F':
                Op_Search();
                break;
            case 'M':
            case 'N':
            case 'U':
                Op_Modify(letter);
                break;
            case 'O':
                Op_Open();
                break;
            case 'C':
                Op_Close();
                break;
            case 'V':
                Op_Convert();
                break;
            case 'Z':
                Op_Reorganise();
                break;
            case 'L':
                Op_Clear();
                break;
            case 'H':
                Op_Hold();
                break;
            case 'P':
                Op_Misuse();
                break;
            case 'A':
            case '@':
                Pending_Arm = In.Arg(36) * 36 + In.Arg(36) + 1;
                Arm_Null = letter == '@';
                continue;
            default:
                continue;
            }
            ++Step;
            Pending_Arm = -1;
            Check_All();
            if (Trace)
                std::fprintf(stderr, "step %d '%c'%s: %s, %zu values\n", Step, letter,
                             Armed ? " armed" : "", Outcome_Name(Last), M.vals.size());
            Last = Outcome::Done;
            Armed = false;
        }
    }
};

} // namespace

std::string Fuzz_Cpp_One(const uint8_t *Data, size_t Size)
{
    Live = 0;
    Blocks = 0;
    Arm = -1;
    trelm::set_error_stream(Fuzz_Sink());
    auto *h = new Harness;
    h->In = Reader{{Data, Data + Size}};
    h->Run_All();
    std::string verdict = h->Verdict;
    if (verdict.empty()) {
        h->Op = '$';
        h->S.reset();
        if (Live != 0) h->Fail(std::to_string(Live) + " values left alive by the destructor");
        if (Blocks != 0) h->Fail(std::to_string(Blocks) + " allocator blocks not given back");
        verdict = h->Verdict;
        delete h;
    }
    // A structure found damaged is not walked again: it is left as it is.
    trelm::set_error_stream(nullptr);
    return verdict;
}
