// SPDX-License-Identifier: MIT
// cpp_fixtures.hpp - the values, callbacks and allocators the structure suites of the C++ layer
// share (insertion, modify, erasure, range, iterators, misuse and exceptions): a record that
// counts its live instances, a key function and a comparison that throw at their Nth call, an
// allocator that fails at its Nth allocation, an index of each kind over the record's key and
// the fixture whose cases run over every kind, and comparisons that record what the library
// asks of an index. Header-only; each suite is one source file (clang_build.cmake builds it
// alone).
#ifndef TRELM_TESTS_CPP_FIXTURES_HPP
#define TRELM_TESTS_CPP_FIXTURES_HPP

#include "trelm.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The kind's name, for the cases CTest lists and for Google Test's messages.
namespace trelm {
inline void PrintTo(kind Kind, std::ostream *Out)
{
    *Out << kind_name(Kind);
}
} // namespace trelm

namespace cpp_fixtures {

using trelm::kind;

// A record that counts its live instances, so that leaks and double destructions show.
struct Rec {
    int id;
    int key;
    static inline int live = 0;
    Rec(int i, int k) : id(i), key(k) { ++live; }
    Rec(const Rec &o) : id(o.id), key(o.key) { ++live; }
    Rec(Rec &&o) noexcept : id(o.id), key(o.key) { ++live; }
    Rec &operator=(const Rec &) = default;
    ~Rec() { --live; }
};

// A key function that throws at its Nth call once armed (0: never).
struct Faults {
    static inline long calls = 0;
    static inline long fail_at = 0;
    static void arm(long n)
    {
        calls = 0;
        fail_at = n;
    }
    static void tick()
    {
        if (fail_at != 0 && ++calls == fail_at) throw std::runtime_error("injected");
    }
};
struct ThrowingKey {
    int operator()(const Rec &r) const
    {
        Faults::tick();
        return r.key;
    }
};
struct ThrowingOrder {
    std::weak_ordering operator()(const Rec &a, const Rec &b) const
    {
        Faults::tick();
        return a.key <=> b.key;
    }
};

// An allocator that throws std::bad_alloc at the Nth allocation of any of its rebinds.
struct AllocState {
    long calls = 0;
    long fail_at = 0;
    long live = 0;
    bool answer_null = false; // refuse by answering a null block instead of throwing
    std::uintptr_t last = 0;  // the last block handed out, and its size
    std::size_t last_bytes = 0;
};
template <class U> struct FailingAlloc {
    using value_type = U;
    AllocState *state;
    explicit FailingAlloc(AllocState *s) : state(s) {}
    template <class V> FailingAlloc(const FailingAlloc<V> &o) : state(o.state) {}
    U *allocate(std::size_t n)
    {
        if (state->fail_at != 0 && ++state->calls == state->fail_at) {
            if (state->answer_null) return nullptr;
            throw std::bad_alloc();
        }
        ++state->live;
        U *p = std::allocator<U>().allocate(n);
        state->last = reinterpret_cast<std::uintptr_t>(p);
        state->last_bytes = n * sizeof(U);
        return p;
    }
    void deallocate(U *p, std::size_t n)
    {
        --state->live;
        std::allocator<U>().deallocate(p, n);
    }
    template <class V> bool operator==(const FailingAlloc<V> &o) const { return state == o.state; }
};

// An index of kind k over the record's key.
inline trelm::index_def<int Rec::*> def_of(kind k)
{
    switch (k) {
    case kind::fifo:
        return trelm::fifo(&Rec::key);
    case kind::lifo:
        return trelm::lifo(&Rec::key);
    case kind::sorted:
        return trelm::sorted_list(&Rec::key);
    case kind::unbalanced:
        return trelm::unbalanced_tree(&Rec::key);
    case kind::balanced:
        break;
    }
    return trelm::balanced_tree(&Rec::key);
}

// The fixture of the cases that run once per kind of index 1 (TEST_P(EveryKind, ...)), each
// suite instantiating it under its own name.
class EveryKind : public ::testing::TestWithParam<kind> {};
// The kinds its cases run over, and each case's name: the kind's.
inline constexpr kind every_kind[] = {kind::fifo, kind::lifo, kind::sorted, kind::unbalanced,
                                      kind::balanced};
inline std::string kind_case_name(const ::testing::TestParamInfo<kind> &Info)
{
    return ::testing::PrintToString(Info.param);
}

// The comparisons the library asks of an index, recorded: (the first value's id, the second
// value's id) for each, per index.
inline std::vector<std::pair<int, int>> g_asked[4];
struct RecordingOrder {
    int index;
    std::weak_ordering operator()(const Rec &a, const Rec &b) const
    {
        g_asked[index].emplace_back(a.id, b.id);
        return a.key <=> b.key;
    }
};
struct KeyOrder {
    std::weak_ordering operator()(const Rec &a, const Rec &b) const { return a.key <=> b.key; }
};

} // namespace cpp_fixtures

#endif // TRELM_TESTS_CPP_FIXTURES_HPP
