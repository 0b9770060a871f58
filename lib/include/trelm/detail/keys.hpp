// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/keys.hpp
 * @brief The type-erased key of an index: comparisons and the inlined searches, compiled for the
 * key's type (internal to the C++ layer: no stable interface).
 */
#ifndef TRELM_TRELM_DETAIL_KEYS_HPP
#define TRELM_TRELM_DETAIL_KEYS_HPP

#include "trelm/detail/nodes.hpp"
#include "trelm/detail/plan.hpp"
#include "trelm/index_def.hpp"

#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace trelm {

namespace detail {

// What the comparisons the library asks for report back to their structure: the count and an
// exception (called while it is being handled).
struct compare_sink {
    std::size_t comparisons = 0;
    void *owner = nullptr;
    void (*thrown)(void *owner) noexcept = nullptr;
};

// The type-erased key of one index. Each search is one virtual call whose loop, comparisons
// included, is compiled for the key's own type.
template <class T> struct key_base {
    explicit key_base(const std::type_info &type) noexcept : type_(&type) {}
    virtual ~key_base() = default;
    // Whether a probe of type K may be given to the searches: one pointer comparison in the
    // common case, the full type_info comparison only when the addresses differ.
    template <class K> [[nodiscard]] bool takes() const noexcept
    {
        return type_ == &typeid(K) || *type_ == typeid(K);
    }
    [[nodiscard]] virtual std::unique_ptr<key_base> clone() const = 0;
    [[nodiscard]] virtual bool keyed() const noexcept = 0;
    [[nodiscard]] virtual const std::type_info &key_type() const noexcept = 0;
    // a against b: negative, zero or positive.
    [[nodiscard]] virtual int compare(const T &a, const T &b) const = 0;
    // The library's answer for the values a and b (TRD_COMP_LOWER when a is lower ...), counted
    // in sink. When the comparison throws, sink.thrown is called and the answer
    // is TRD_COMP_EQUAL.
    [[nodiscard]] virtual int answer(const void *a, const void *b,
                                     compare_sink &sink) const noexcept = 0;
    // probe is a key_type (as_value false) or a T (as_value true). first_not_before: the
    // first node whose value is not lower (upper: not lower nor equal) in an ordered index.
    [[nodiscard]] virtual TR_Node *bound(const TR_Index &ix, const void *probe, bool as_value,
                                         bool upper) const = 0;
    // The first node (index order) whose value equals probe, or NULL: bound() and the equality
    // test of an ordered index, scan() of any other, in one call. distinct: the index holds no
    // two equal keys (a unique index), so a tree descent may stop at the first equal node.
    [[nodiscard]] virtual TR_Node *find(const TR_Index &ix, const void *probe, bool as_value,
                                        bool ordered, bool distinct) const = 0;
    // The first node from start on (list order) whose value equals probe; with count, the
    // number of such nodes from start to the end (result then unused).
    [[nodiscard]] virtual TR_Node *scan(TR_Node *start, const void *probe, bool as_value,
                                        std::size_t *count) const = 0;
    // The planner's walk (trelm/detail/plan.hpp) for value in the ordered index ix, compiled for
    // the key, with the comparator called as the library's manager calls it: the new value
    // first, the stored one second. skip: the node being relinked (a modified value's), or NULL
    // for a new value. answers, when given, receives the library's answer for each comparison,
    // in order (TRD_COMP_LOWER, or TRD_COMP_GREATER for any other). An empty index computes
    // nothing (no user code).
    virtual void place(const TR_Index &ix, const TR_Node *skip, const T &value,
                       insertion_place &out, std::vector<int> *answers) const = 0;

  private:
    const std::type_info *type_;
};

template <class T> struct no_key_impl final : key_base<T> {
    no_key_impl() noexcept : key_base<T>(typeid(no_key)) {}
    std::unique_ptr<key_base<T>> clone() const override { return std::make_unique<no_key_impl>(); }
    bool keyed() const noexcept override { return false; }
    const std::type_info &key_type() const noexcept override { return typeid(no_key); }
    int compare(const T &, const T &) const override { return 0; }
    int answer(const void *, const void *, compare_sink &) const noexcept override
    {
        return TRD_COMP_EQUAL;
    }
    TR_Node *bound(const TR_Index &, const void *, bool, bool) const override { return nullptr; }
    TR_Node *find(const TR_Index &, const void *, bool, bool, bool) const override
    {
        return nullptr;
    }
    TR_Node *scan(TR_Node *, const void *, bool, std::size_t *) const override { return nullptr; }
    // Every answer EQUAL: a tree descent goes right all the way, a SORTED scan stops at Tail.
    void place(const TR_Index &ix, const TR_Node *skip, const T &, insertion_place &out,
               std::vector<int> *answers) const override
    {
        plan_place<T>(ix, skip, out, answers,
                      [](const T &) { return std::weak_ordering::equivalent; });
    }
};

template <class T, class Key, bool Projects> struct key_type_of {
    using type = T;
};
template <class T, class Key> struct key_type_of<T, Key, true> {
    using type = std::remove_cvref_t<std::invoke_result_t<const Key &, const T &>>;
};

template <class T, class Key> struct key_impl final : key_base<T> {
    static constexpr bool by_comparator = !member_key<Key, T> && !key_function<Key, T>;
    using key_type_t = typename key_type_of<T, Key, !by_comparator>::type;

    explicit key_impl(Key k) : key_base<T>(typeid(key_type_t)), key(std::move(k)) {}
    Key key;

    // value against probe.
    std::weak_ordering weigh(const T &v, const void *probe, bool as_value) const
    {
        if constexpr (by_comparator) {
            (void)as_value;
            return std::weak_ordering(std::invoke(key, v, *static_cast<const T *>(probe)));
        } else if (as_value) {
            return std::compare_weak_order_fallback(
                std::invoke(key, v), std::invoke(key, *static_cast<const T *>(probe)));
        } else {
            return std::compare_weak_order_fallback(std::invoke(key, v),
                                                    *static_cast<const key_type_t *>(probe));
        }
    }
    int order(const T &v, const void *probe, bool as_value) const
    {
        return sign(weigh(v, probe, as_value));
    }
    static int sign(std::weak_ordering o) noexcept { return o < 0 ? -1 : o > 0 ? 1 : 0; }

    std::unique_ptr<key_base<T>> clone() const override { return std::make_unique<key_impl>(key); }
    bool keyed() const noexcept override { return true; }
    const std::type_info &key_type() const noexcept override { return typeid(key_type_t); }
    int compare(const T &a, const T &b) const override { return order(a, std::addressof(b), true); }
    // Whether comparing two values can throw: when it cannot, answer() has no handler at all.
    static constexpr bool nothrow = [] {
        if constexpr (by_comparator)
            return std::is_nothrow_invocable_v<const Key &, const T &, const T &>;
        else
            return std::is_nothrow_invocable_v<const Key &, const T &> &&noexcept(
                std::compare_weak_order_fallback(std::declval<const key_type_t &>(),
                                                 std::declval<const key_type_t &>()));
    }();
    static int answer_of(std::weak_ordering o) noexcept
    {
        return o < 0 ? TRD_COMP_LOWER : o > 0 ? TRD_COMP_GREATER : TRD_COMP_EQUAL;
    }
    int answer(const void *a, const void *b, compare_sink &sink) const noexcept override
    {
        int x;
        if constexpr (nothrow) {
            x = answer_of(weigh(*static_cast<const T *>(a), b, true));
        } else {
            try {
                x = answer_of(weigh(*static_cast<const T *>(a), b, true));
            } catch (...) {
                sink.thrown(sink.owner);
                return TRD_COMP_EQUAL;
            }
        }
        ++sink.comparisons;
        return x;
    }
    // A probe key of a small trivially copyable type is copied into the search (a register),
    // a member pointer too; anything else is used in place.
    static constexpr bool small_key =
        !by_comparator && std::is_trivially_copyable_v<key_type_t> && sizeof(key_type_t) <= 16;
    template <bool AsValue> decltype(auto) probe_key(const void *probe) const
    {
        if constexpr (AsValue)
            return std::invoke(key, *static_cast<const T *>(probe));
        else
            return *static_cast<const key_type_t *>(probe);
    }
    // Calls walk with the comparison of a stored value against probe (a weak ordering).
    template <bool AsValue, class Walk> TR_Node *with_probe(const void *probe, Walk walk) const
    {
        if constexpr (by_comparator) {
            const T &p = *static_cast<const T *>(probe);
            return walk([&](const T &v) { return std::weak_ordering(std::invoke(key, v, p)); });
        } else {
            using hold = std::conditional_t<small_key, const key_type_t, const key_type_t &>;
            hold pk = probe_key<AsValue>(probe);
            if constexpr (std::is_member_object_pointer_v<Key>) {
                const Key field = key;
                return walk([&, field](const T &v) {
                    return std::compare_weak_order_fallback(v.*field, pk);
                });
            } else {
                return walk([&](const T &v) {
                    return std::compare_weak_order_fallback(std::invoke(key, v), pk);
                });
            }
        }
    }
    // The tree descent of the bounds: lower keys to the left, equal and greater to the right,
    // a binary search over the in-order sequence whatever side a rebuild put equal keys on.
    // With Prefetch each level asks for both children while its own value is compared:
    // whichever way the answer goes, the next node is already on its way, and a level costs
    // about one memory latency instead of two (node, then value).
    template <bool Upper, bool Prefetch, class Cmp> static TR_Node *descend(TR_Node *n, Cmp cmp)
    {
        TR_Node *result = nullptr;
        while (n != nullptr) {
            TR_Node *left = n->Left, *right = n->Right;
            if constexpr (Prefetch) {
                prefetch_node(left);
                prefetch_node(right);
            }
            std::weak_ordering c = cmp(value_of<T>(n));
            if (Upper ? c <= 0 : c < 0) {
                n = right;
            } else {
                result = n;
                n = left;
            }
        }
        return result;
    }
    // The descent of a tree without equal keys: it ends at the equal node when there is one.
    template <bool Prefetch, class Cmp> static TR_Node *descend_distinct(TR_Node *n, Cmp cmp)
    {
        while (n != nullptr) {
            TR_Node *left = n->Left, *right = n->Right;
            if constexpr (Prefetch) {
                prefetch_node(left);
                prefetch_node(right);
            }
            std::weak_ordering c = cmp(value_of<T>(n));
            if (c == 0) return n;
            n = c < 0 ? right : left;
        }
        return nullptr;
    }
    // bound(), compiled once per probe kind and bound side so that the loop holds nothing but
    // the inlined comparison.
    template <bool AsValue, bool Upper>
    TR_Node *bound_of(const TR_Index &ix, const void *probe) const
    {
        return with_probe<AsValue>(probe, [&](auto cmp) -> TR_Node * {
            if ((ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE) {
                if (ix.Node_Number >= prefetch_from) return descend<Upper, true>(ix.Head, cmp);
                return descend<Upper, false>(ix.Head, cmp);
            }
            for (TR_Node *n = ix.Head; n != nullptr; n = n->Right) {
                std::weak_ordering c = cmp(value_of<T>(n));
                if (c > 0 || (!Upper && c == 0)) return n;
            }
            return nullptr;
        });
    }
    TR_Node *bound(const TR_Index &ix, const void *probe, bool as_value, bool upper) const override
    {
        if (as_value)
            return upper ? bound_of<true, true>(ix, probe) : bound_of<true, false>(ix, probe);
        return upper ? bound_of<false, true>(ix, probe) : bound_of<false, false>(ix, probe);
    }
    template <bool AsValue>
    TR_Node *find_of(const TR_Index &ix, const void *probe, bool ordered, bool distinct) const
    {
        if ((ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE) {
            return with_probe<AsValue>(probe, [&](auto cmp) -> TR_Node * {
                const bool far = ix.Node_Number >= prefetch_from;
                if (distinct)
                    return far ? descend_distinct<true>(ix.Head, cmp)
                               : descend_distinct<false>(ix.Head, cmp);
                TR_Node *n =
                    far ? descend<false, true>(ix.Head, cmp) : descend<false, false>(ix.Head, cmp);
                return n != nullptr && cmp(value_of<T>(n)) == 0 ? n : nullptr;
            });
        }
        if (!ordered) return scan_of<AsValue>(ix.Head, probe, nullptr);
        TR_Node *n = bound_of<AsValue, false>(ix, probe);
        return n != nullptr && weigh(value_of<T>(n), probe, AsValue) == 0 ? n : nullptr;
    }
    TR_Node *find(const TR_Index &ix, const void *probe, bool as_value, bool ordered,
                  bool distinct) const override
    {
        return as_value ? find_of<true>(ix, probe, ordered, distinct)
                        : find_of<false>(ix, probe, ordered, distinct);
    }
    template <bool AsValue>
    TR_Node *scan_of(TR_Node *start, const void *probe, std::size_t *count) const
    {
        for (TR_Node *n = start; n != nullptr; n = n->Right) {
            if (weigh(value_of<T>(n), probe, AsValue) != 0) continue;
            if (count == nullptr) return n;
            ++*count;
        }
        return nullptr;
    }
    TR_Node *scan(TR_Node *start, const void *probe, bool as_value,
                  std::size_t *count) const override
    {
        return as_value ? scan_of<true>(start, probe, count) : scan_of<false>(start, probe, count);
    }
    // Calls f with the order of a stored value against value, the comparator called as the
    // library's manager calls it (the new value first).
    template <class F> void with_value(const T &value, F f) const
    {
        if constexpr (by_comparator) {
            f([&](const T &v) { return 0 <=> std::weak_ordering(std::invoke(key, value, v)); });
        } else {
            (void)with_probe<true>(std::addressof(value), [&](auto cmp) -> TR_Node * {
                f(cmp);
                return nullptr;
            });
        }
    }
    void place(const TR_Index &ix, const TR_Node *skip, const T &value, insertion_place &out,
               std::vector<int> *answers) const override
    {
        if (ix.Head == nullptr) {
            out = insertion_place{};
            return;
        }
        with_value(value, [&](auto cmp) { plan_place<T>(ix, skip, out, answers, cmp); });
    }
    // The node value would follow if it were inserted now (NULL: first), and in path the nodes
    // the library would compare it with, in order: the planner's walk, kept for the tests that
    // hold the plan against the library's own descent.
    TR_Node *insertion_lower(const TR_Index &ix, const T &value, std::vector<TR_Node *> *path) const
    {
        insertion_place p;
        with_value(value, [&](auto cmp) {
            plan_walk<T>(ix, nullptr, p, cmp, [path](const TR_Node *x, int) {
                if (path != nullptr) path->push_back(const_cast<TR_Node *>(x));
            });
        });
        return p.lower;
    }
};

// The key type the searches of an index defined with a key of type Key take: the key's result
// for a member pointer or a key function, T for a comparator, no_key without a key.
template <class T, class Key> struct search_key {
    using type = typename key_impl<T, Key>::key_type_t;
};
template <class T> struct search_key<T, no_key> {
    using type = no_key;
};

template <class T, class Key> std::unique_ptr<key_base<T>> make_key(Key key)
{
    if constexpr (std::same_as<Key, no_key>)
        return std::make_unique<no_key_impl<T>>();
    else
        return std::make_unique<key_impl<T, Key>>(std::move(key));
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_KEYS_HPP */
