// SPDX-License-Identifier: MIT
/**
 * @file trelm/index_def.hpp
 * @brief Index definitions: the five kinds, the key concepts, index_def and the functions that make
 * one (fifo() to closed()).
 */
#ifndef TRELM_TRELM_INDEX_DEF_HPP
#define TRELM_TRELM_INDEX_DEF_HPP

#include "trelm.h"

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace trelm {

/** @brief The five index kinds of the library. */
enum class kind {
    fifo,       /**< list, new values after the tail */
    lifo,       /**< list, new values before the head */
    sorted,     /**< list in key order */
    unbalanced, /**< search tree never reshaped by insertion */
    balanced    /**< search tree rebuilt when its depth spread exceeds its limit */
};

/** @brief Whether an index of this kind keeps its values in key order. */
[[nodiscard]] constexpr bool is_ordered(kind k) noexcept
{
    return k >= kind::sorted; // sorted, unbalanced, balanced
}

/** @brief Whether an index of this kind is a tree. */
[[nodiscard]] constexpr bool is_tree(kind k) noexcept
{
    return k == kind::unbalanced || k == kind::balanced;
}

/** @brief The opened type word of the library for an index kind (trelm.h's whole type words,
 * TRD_INDEX_OPENED_FIFO_LIST .. TRD_INDEX_OPENED_BALANCED_TREE). */
[[nodiscard]] constexpr int type_word(kind k) noexcept
{
    switch (k) {
    case kind::fifo:
        return TRD_INDEX_OPENED_FIFO_LIST;
    case kind::lifo:
        return TRD_INDEX_OPENED_LIFO_LIST;
    case kind::sorted:
        return TRD_INDEX_OPENED_SORTED_LIST;
    case kind::unbalanced:
        return TRD_INDEX_OPENED_UNBALANCED_TREE;
    case kind::balanced:
        break;
    }
    return TRD_INDEX_OPENED_BALANCED_TREE;
}

/** @brief The kind's name: "fifo", "lifo", "sorted", "unbalanced" or "balanced". */
[[nodiscard]] constexpr const char *kind_name(kind k) noexcept
{
    switch (k) {
    case kind::fifo:
        return "fifo";
    case kind::lifo:
        return "lifo";
    case kind::sorted:
        return "sorted";
    case kind::unbalanced:
        return "unbalanced";
    case kind::balanced:
        break;
    }
    return "balanced";
}

/** @brief The tag that declares an ordered index unique. */
struct unique_t {
    /** @brief Constructs the tag (use trelm::unique). */
    explicit unique_t() = default;
};
/** @brief Declares an ordered index unique: balanced_tree(&E::id, trelm::unique). */
inline constexpr unique_t unique{};

/** @brief The tag of the range constructor: structure<T> s{trelm::from_range, values, defs}. */
struct from_range_t {
    /** @brief Constructs the tag (use trelm::from_range). */
    explicit from_range_t() = default;
};
/** @brief Selects the range constructor of trelm::structure. */
inline constexpr from_range_t from_range{};

/** @brief The key of an index that has none (fifo() and lifo() without a key). */
struct no_key {};

/**
 * @brief A key type the layer can order: one with operator<=>, or with operator< and operator==
 * (compared then as std::compare_weak_order_fallback does: equal, else lower, else greater).
 */
template <class K>
concept orderable = std::three_way_comparable<K> || requires(const K &a, const K &b)
{
    {
        a < b
        } -> std::convertible_to<bool>;
    {
        a == b
        } -> std::convertible_to<bool>;
};

/**
 * @brief A member pointer usable as a key of T: &T::field with an orderable type.
 */
template <class K, class T>
concept member_key =
    std::is_member_object_pointer_v<K> && std::is_invocable_v<const K &, const T &> &&
    orderable<std::remove_cvref_t<std::invoke_result_t<const K &, const T &>>>;

/**
 * @brief A key function of T: callable on a const T &, returning an orderable key (a member
 * pointer is not counted here).
 */
template <class K, class T>
concept key_function = !std::is_member_object_pointer_v<K> &&
                       std::is_invocable_v<const K &, const T &> && std::copy_constructible<K> &&
                       orderable<std::remove_cvref_t<std::invoke_result_t<const K &, const T &>>>;

/**
 * @brief A comparator of T: callable on two const T &, returning std::weak_ordering or
 * std::strong_ordering (anything convertible to std::weak_ordering).
 */
template <class K, class T>
concept value_comparator =
    std::is_invocable_v<const K &, const T &, const T &> && std::copy_constructible<K> &&
    std::convertible_to<std::invoke_result_t<const K &, const T &, const T &>, std::weak_ordering>;

/** @brief What an index definition may be given as key: a member pointer, a key function or a
 * comparator. */
template <class K, class T>
concept key_for = member_key<K, T> || key_function<K, T> || value_comparator<K, T>;

/**
 * @brief The description of one index: its kind, its uniqueness and its key.
 *
 * Made by fifo(), lifo(), sorted_list(), unbalanced_tree(), balanced_tree() and closed(); the
 * structure checks when it is constructed that Key is a key of its value type.
 */
template <class Key> struct index_def {
    kind k;         /**< the index kind */
    bool is_unique; /**< refuse values whose key is already stored */
    bool is_open;   /**< false for closed(): a slot opened later with open_index() */
    Key key;        /**< the key: no_key, a member pointer, a key function or a comparator */
};

/** @brief A FIFO list without a key: values in arrival order; no searches. */
[[nodiscard]] inline index_def<no_key> fifo()
{
    return {kind::fifo, false, true, {}};
}
/** @brief A FIFO list with a key used by its linear searches. */
template <class Key> [[nodiscard]] index_def<Key> fifo(Key key)
{
    return {kind::fifo, false, true, std::move(key)};
}
/** @brief A LIFO list without a key: the newest value first; no searches. */
[[nodiscard]] inline index_def<no_key> lifo()
{
    return {kind::lifo, false, true, {}};
}
/** @brief A LIFO list with a key used by its linear searches. */
template <class Key> [[nodiscard]] index_def<Key> lifo(Key key)
{
    return {kind::lifo, false, true, std::move(key)};
}
/** @brief A list in key order (insertion scans from the tail: ascending input is linear). */
template <class Key> [[nodiscard]] index_def<Key> sorted_list(Key key)
{
    return {kind::sorted, false, true, std::move(key)};
}
/** @brief A unique list in key order. */
template <class Key> [[nodiscard]] index_def<Key> sorted_list(Key key, unique_t)
{
    return {kind::sorted, true, true, std::move(key)};
}
/** @brief A search tree that insertion never reshapes. */
template <class Key> [[nodiscard]] index_def<Key> unbalanced_tree(Key key)
{
    return {kind::unbalanced, false, true, std::move(key)};
}
/** @brief A unique search tree that insertion never reshapes. */
template <class Key> [[nodiscard]] index_def<Key> unbalanced_tree(Key key, unique_t)
{
    return {kind::unbalanced, true, true, std::move(key)};
}
/** @brief A search tree rebuilt into a balanced shape when its depth spread grows too large. */
template <class Key> [[nodiscard]] index_def<Key> balanced_tree(Key key)
{
    return {kind::balanced, false, true, std::move(key)};
}
/** @brief A unique balanced search tree. */
template <class Key> [[nodiscard]] index_def<Key> balanced_tree(Key key, unique_t)
{
    return {kind::balanced, true, true, std::move(key)};
}
/** @brief A closed secondary slot, to be opened later with structure::open_index(). */
[[nodiscard]] inline index_def<no_key> closed()
{
    return {kind::fifo, false, false, {}};
}

/** @brief Anything shaped as an index definition (a kind and a key), whatever its key. */
template <class S>
concept index_def_shaped = requires(const std::remove_cvref_t<S> &s)
{
    {
        s.k
        } -> std::convertible_to<kind>;
    s.key;
};

/** @brief An index definition whose key suits the value type T (or that has no key). */
template <class S, class T>
concept index_def_for = requires(const std::remove_cvref_t<S> &s)
{
    {
        s.k
        } -> std::convertible_to<kind>;
    s.key;
}
&&(std::same_as<decltype(std::remove_cvref_t<S>::key), no_key> ||
   key_for<decltype(std::remove_cvref_t<S>::key), T>);

namespace detail {

/**
 * @brief Stops the compilation, in one line that says what to change, when the definition S does
 * not suit the value type T: the structure's constructors and open_index() take any definition
 * and instantiate this, so that a mistake is not a page of failed constraints.
 */
template <class S, class T> constexpr void check_definition() noexcept
{
    using key = std::remove_cvref_t<decltype(std::remove_cvref_t<S>::key)>;
    if constexpr (!std::same_as<key, no_key>) {
        if constexpr (std::is_member_object_pointer_v<key>) {
            static_assert(std::is_invocable_v<const key &, const T &>,
                          "trelm: the member pointer given as a key is not a member of the "
                          "structure's value type");
            if constexpr (std::is_invocable_v<const key &, const T &>)
                static_assert(
                    orderable<std::remove_cvref_t<std::invoke_result_t<const key &, const T &>>>,
                    "trelm: the member's type has no ordering: define operator<=> for it, or "
                    "operator< and operator==");
        } else if constexpr (std::is_invocable_v<const key &, const T &>) {
            static_assert(
                orderable<std::remove_cvref_t<std::invoke_result_t<const key &, const T &>>>,
                "trelm: the key function returns a type with no ordering: define operator<=> for "
                "it, or operator< and operator==");
            static_assert(std::copy_constructible<key>, "trelm: a key function must be copyable");
        } else if constexpr (std::is_invocable_v<const key &, const T &, const T &>) {
            static_assert(
                std::convertible_to<std::invoke_result_t<const key &, const T &, const T &>,
                                    std::weak_ordering>,
                "trelm: a comparator of two values must return std::weak_ordering or "
                "std::strong_ordering (a bool \"less\" comparator is not one: compare with <=>)");
            static_assert(std::copy_constructible<key>, "trelm: a comparator must be copyable");
        } else {
            static_assert(std::is_invocable_v<const key &, const T &>,
                          "trelm: an index's key is none of a member pointer of the value type, "
                          "a function of a const value or a comparator of two values");
        }
    }
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_INDEX_DEF_HPP */
