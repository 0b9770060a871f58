// SPDX-License-Identifier: MIT
/**
 * @file trelm/iterator.hpp
 * @brief The iterator of one index (index_iterator) and one index seen as a range (index_view).
 */
#ifndef TRELM_TRELM_ITERATOR_HPP
#define TRELM_TRELM_ITERATOR_HPP

#include "trelm/detail/error_capture.hpp"
#include "trelm/detail/nodes.hpp"
#include "trelm/detail/indexes.hpp"
#include "trelm/detail/record.hpp"
#include "trelm/detail/type_name.hpp"
#include "trelm/index_def.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ranges>
#include <string>
#include <type_traits>
#include <utility>

#if defined(TRELM_ASSERTIONS) || defined(_GLIBCXX_ASSERTIONS)
/** @brief 1 when the debug switch is on (TRELM_ASSERTIONS or _GLIBCXX_ASSERTIONS defined): the
 * iterators then refuse stepping off their index and use after their index was closed. */
#define TRELM_ASSERTING 1
#else
/** @brief 0: the debug switch is off (see trelm.hpp, "Misuse"). */
#define TRELM_ASSERTING 0
#endif

namespace trelm {

namespace detail {

// Whether the checks that cost more than O(1) per call, or change an iterator's size, are
// compiled in (TRELM_ASSERTIONS, or _GLIBCXX_ASSERTIONS): they must be the same in every
// translation unit of a program.
inline constexpr bool asserting = TRELM_ASSERTING != 0;

// What an iterator keeps for the debug switch: the generation of its index (raised when the
// index is closed) and its value when the iterator was made. Without the switch, nothing.
struct iterator_stamp_on {
    iterator_stamp_on() noexcept = default;
    explicit iterator_stamp_on(const std::uint32_t *g) noexcept
        : generation(g), seen(g == nullptr ? 0 : *g)
    {
    }
    // An iterator of a structure (has_root), whose index was not closed since it was made,
    // and not at the end (has_node) when needs_node.
    void check(bool has_root, bool has_node, bool needs_node) const
    {
        if (!has_root) misuse("iterator: a singular iterator was used");
        check();
        if (needs_node && !has_node) misuse("iterator: the end was used");
    }
    void check() const
    {
        if (generation == nullptr || *generation != seen)
            misuse("iterator: its index was closed since it was made");
    }
    // A step back that found no value.
    static void check_step(bool found)
    {
        if (!found) misuse("iterator: stepped back before the first value");
    }
    const std::uint32_t *generation = nullptr;
    std::uint32_t seen = 0;
};
struct iterator_stamp_off {
    iterator_stamp_off() noexcept = default;
    explicit iterator_stamp_off(const std::uint32_t *) noexcept {}
    void check(bool, bool, bool) const noexcept {}
    void check() const noexcept {}
    static void check_step(bool) noexcept {}
};
using iterator_stamp = std::conditional_t<asserting, iterator_stamp_on, iterator_stamp_off>;

} // namespace detail

template <class T, class Allocator> class structure;

/**
 * @brief The iterator of one index: bidirectional, over const T, following the index's order.
 *
 * It holds the node of its value in its index, so it survives rebuilds, reorganisations and
 * conversions (which relink nodes without replacing them). The end iterator holds no node; it
 * can be decremented to the last value.
 */
template <class T> class index_iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag; /**< bidirectional */
    using iterator_concept = std::bidirectional_iterator_tag;  /**< bidirectional */
    using value_type = T;                                      /**< the stored type */
    using difference_type = std::ptrdiff_t;                    /**< distances */
    using pointer = const T *;                                 /**< values are read-only */
    using reference = const T &;                               /**< values are read-only */

    /** @brief A singular iterator. */
    index_iterator() noexcept = default;
    /** @brief The value (under the debug switch, the end iterator throws trelm::error). */
    reference operator*() const noexcept(!detail::asserting)
    {
        valid(true);
        return detail::value_of<T>(node_);
    }
    /** @brief The value's address. */
    pointer operator->() const noexcept(!detail::asserting) { return std::addressof(**this); }
    /** @brief Advances in index order. */
    index_iterator &operator++() noexcept(!detail::asserting)
    {
        valid(true);
        node_ = detail::step_next(root_->Index_Tab[index_], node_);
        return *this;
    }
    /** @brief Advances in index order, returning the former position. */
    index_iterator operator++(int) noexcept(!detail::asserting)
    {
        index_iterator old = *this;
        ++*this;
        return old;
    }
    /** @brief Steps back in index order; the end iterator steps to the last value. Under the
     * debug switch, stepping back from the first value throws trelm::error. */
    index_iterator &operator--() noexcept(!detail::asserting)
    {
        valid(false);
        TR_Node *n = node_ == nullptr ? detail::index_last(root_, index_)
                                      : detail::step_previous(root_->Index_Tab[index_], node_);
        detail::iterator_stamp::check_step(n != nullptr);
        node_ = n;
        return *this;
    }
    /** @brief Steps back, returning the former position. */
    index_iterator operator--(int) noexcept(!detail::asserting)
    {
        index_iterator old = *this;
        --*this;
        return old;
    }
    /** @brief Two iterators are equal when they designate the same node (or both the end). */
    friend bool operator==(const index_iterator &a, const index_iterator &b) noexcept
    {
        return a.node_ == b.node_;
    }
    /** @brief The index this iterator walks. */
    [[nodiscard]] short index() const noexcept { return index_; }
    /** @brief The library node it designates (NULL at the end). */
    [[nodiscard]] TR_Node *node() const noexcept { return node_; }

  private:
    template <class, class> friend class structure;
    template <class, class> friend class index_view;
    index_iterator(TR_Root *root, short index, TR_Node *node,
                   [[maybe_unused]] const std::uint32_t *generation) noexcept
        : root_(root), index_(index), node_(node), stamp_(generation)
    {
    }
    // The debug switch's check: an iterator of a structure, whose index has not been closed
    // since the iterator was made, and (when needs_value) not at the end.
    void valid(bool needs_value) const noexcept(!detail::asserting)
    {
        stamp_.check(root_ != nullptr, node_ != nullptr, needs_value);
    }
    TR_Root *root_ = nullptr;
    short index_ = 0;
    TR_Node *node_ = nullptr;
    [[no_unique_address]] detail::iterator_stamp stamp_;
};

/**
 * @brief One index of a structure, seen as a range: iteration and searches in that index.
 *
 * A light handle (a structure pointer and an index number); it stays usable as long as the
 * structure lives at the same address.
 */
template <class T, class Allocator> class index_view {
  public:
    using iterator = index_iterator<T>;                       /**< the index's iterator */
    using const_iterator = iterator;                          /**< the same: values are const */
    using reverse_iterator = std::reverse_iterator<iterator>; /**< reverse order */
    using size_type = std::size_t;                            /**< sizes */
    using value_type = T;                                     /**< the stored type */

    /** @brief A handle on nothing. */
    index_view() noexcept = default;

    /** @brief The first value in index order. Every member of a view throws trelm::error when
     * its structure was moved from or its index is closed. */
    [[nodiscard]] iterator begin() const
    {
        TR_Root *r = root();
        return at(r, detail::index_first(r, i_));
    }
    /** @brief Past the last value. */
    [[nodiscard]] iterator end() const { return at(nullptr); }
    /** @brief The last value, for reverse iteration. */
    [[nodiscard]] reverse_iterator rbegin() const { return reverse_iterator(end()); }
    /** @brief Before the first value, for reverse iteration. */
    [[nodiscard]] reverse_iterator rend() const { return reverse_iterator(begin()); }
    /** @brief The number of values linked in the index. */
    [[nodiscard]] size_type size() const
    {
        return static_cast<size_type>(root()->Index_Tab[i_].Node_Number);
    }
    /** @brief Whether the index holds no value. */
    [[nodiscard]] bool empty() const { return root()->Index_Tab[i_].Head == nullptr; }
    /** @brief The index number. */
    [[nodiscard]] short number() const noexcept { return i_; }
    /** @brief The index's current kind. */
    [[nodiscard]] kind index_kind() const { return rec().k; }
    /** @brief Whether the index refuses duplicate keys. */
    [[nodiscard]] bool is_unique() const { return rec().is_unique; }

    /** @brief The first value (in index order) whose key equals key; end() when none. Key is
     * the index's key type or T. Throws trelm::error for an index without a key. */
    template <class K> [[nodiscard]] iterator find(const K &key) const
    {
        const auto [root_ptr, r] = probed<K>(false);
        auto scope = s_->reading();
        return at(root_ptr, r.key->find(root_ptr->Index_Tab[i_], std::addressof(key), as_value<K>,
                                        is_ordered(r.k), r.is_unique));
    }
    /** @brief Whether a value with this key is stored. */
    template <class K> [[nodiscard]] bool contains(const K &key) const
    {
        return find(key) != end();
    }
    /** @brief The number of values with this key. */
    template <class K> [[nodiscard]] size_type count(const K &key) const
    {
        const auto [root_ptr, r] = probed<K>(false);
        if (is_ordered(r.k)) {
            auto [lo, hi] = equal_range(key);
            return static_cast<size_type>(std::distance(lo, hi));
        }
        auto scope = s_->reading();
        std::size_t n = 0;
        (void)r.key->scan(root_ptr->Index_Tab[i_].Head, std::addressof(key), as_value<K>, &n);
        return n;
    }
    /** @brief The first value whose key is not lower than key (ordered indexes only). */
    template <class K> [[nodiscard]] iterator lower_bound(const K &key) const
    {
        const auto [root_ptr, r] = probed<K>(true);
        auto scope = s_->reading();
        return at(root_ptr,
                  r.key->bound(root_ptr->Index_Tab[i_], std::addressof(key), as_value<K>, false));
    }
    /** @brief The first value whose key is greater than key (ordered indexes only). */
    template <class K> [[nodiscard]] iterator upper_bound(const K &key) const
    {
        const auto [root_ptr, r] = probed<K>(true);
        auto scope = s_->reading();
        return at(root_ptr,
                  r.key->bound(root_ptr->Index_Tab[i_], std::addressof(key), as_value<K>, true));
    }
    /** @brief The values whose key equals key, as [lower_bound, upper_bound). */
    template <class K> [[nodiscard]] std::pair<iterator, iterator> equal_range(const K &key) const
    {
        return {lower_bound(key), upper_bound(key)};
    }

  private:
    template <class, class> friend class structure;
    template <class K> static constexpr bool as_value = std::same_as<K, T>;

    index_view(const detail::index_table<T> *s, short i) noexcept : s_(s), i_(i) {}
    // The structure's root, once the view is known to designate an opened index of a
    // structure that was not moved from (a move assignment may have left fewer slots). Every
    // member checks this once (a search runs once per value in a loop: the check is inlined,
    // the messages are built out of line).
    TR_Root *root() const
    {
        if (s_ == nullptr) [[unlikely]]
            no_structure();
        TR_Root *r = s_->live_root();
        if (i_ < 0 || i_ >= r->Index_Nb || !s_->rec(i_).is_open) [[unlikely]]
            not_opened(i_);
        return r;
    }
    // The index's record, once root() has checked the view.
    const detail::index_record<T> &record() const noexcept { return s_->rec(i_); }
    const detail::index_record<T> &rec() const
    {
        (void)root();
        return record();
    }
    // An iterator of the index at n, r being the root root() returned.
    iterator at(TR_Root *r, TR_Node *n) const noexcept
    {
        return iterator(r, i_, n, &record().generation);
    }
    iterator at(TR_Node *n) const { return at(root(), n); }
    // The root and the record of the index a K may search (ordered_only: a bound), checked
    // once.
    struct probe_target {
        TR_Root *root;
        const detail::index_record<T> &rec;
    };
    template <class K> probe_target probed(bool ordered_only) const
    {
        TR_Root *root_ptr = root();
        const auto &r = record();
        check_probe<K>(r, ordered_only);
        return {root_ptr, r};
    }
    // Whether a K may search the index r (its record, root() having checked the view).
    template <class K> void check_probe(const detail::index_record<T> &r, bool ordered_only) const
    {
        if (!r.keyed) [[unlikely]]
            no_key(i_);
        if (ordered_only && !is_ordered(r.k)) [[unlikely]]
            detail::misuse("lower_bound, upper_bound and equal_range need an ordered index");
        if (!as_value<K> && !r.key->template takes<K>()) [[unlikely]]
            wrong_key(i_, typeid(K), r.key->key_type());
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void no_structure()
    {
        detail::misuse("an index view on no structure was used");
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void not_opened(short i)
    {
        detail::misuse("index " + std::to_string(i) + " is not an opened index");
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void no_key(short i)
    {
        detail::misuse("the index " + std::to_string(i) + " has no key to search by");
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void
    wrong_key(short i, const std::type_info &given, const std::type_info &wanted)
    {
        detail::misuse("the key given to index " + std::to_string(i) + " is a " +
                       detail::type_name(given) + ", not the index's key type, " +
                       detail::type_name(wanted) + " (nor a whole value)");
    }
    const detail::index_table<T> *s_ = nullptr; // the structure, seen through its index table
    short i_ = 0;
};

namespace detail {
/** A search key of type U that a typed handle of key type K (over values T) would convert only by
 * narrowing (a double or a long for an int key): it would search for another key than the one
 * written. */
template <class U, class K, class T>
concept narrowing_key =
    !std::same_as<std::remove_cvref_t<U>, K> && !std::same_as<std::remove_cvref_t<U>, T> &&
    std::convertible_to<const U &, K> && !requires(const U &u)
{
    K{u};
};
} // namespace detail

/**
 * @brief One index seen as a range whose searches take the index's key type K (or a whole T),
 * checked by the compiler: what open_index() and structure::index_as() return.
 *
 * find("nut") on an index keyed by a std::string converts the text; a key that converts to K
 * only by narrowing (find(2.9) on an int key) or not at all does not compile (the overloads
 * that would take it are deleted). The run-time check of the untyped index_view stays for index(i).
 */

template <class T, class Allocator, class K> class typed_index : public index_view<T, Allocator> {
    using base = index_view<T, Allocator>;
    template <class U> static constexpr bool narrowing_key = detail::narrowing_key<U, K, T>;

  public:
    using key_type = K;                           /**< the index's key type */
    using iterator = typename base::iterator;     /**< the index's iterator */
    using size_type = typename base::size_type;   /**< sizes */
    using value_type = typename base::value_type; /**< the stored type */

    /** @brief A handle on nothing. */
    typed_index() noexcept = default;

    /** @brief The first value (in index order) whose key equals key; end() when none. */
    [[nodiscard]] iterator find(const K &key) const { return base::template find<K>(key); }
    /** @brief The first value whose key equals value's. */
    [[nodiscard]] iterator find(const T &value) const requires(!std::same_as<K, T>)
    {
        return base::template find<T>(value);
    }
    /** @brief Whether a value with this key is stored. */
    [[nodiscard]] bool contains(const K &key) const { return base::template contains<K>(key); }
    /** @brief The number of values with this key. */
    [[nodiscard]] size_type count(const K &key) const { return base::template count<K>(key); }
    /** @brief The first value whose key is not lower than key (ordered indexes only). */
    [[nodiscard]] iterator lower_bound(const K &key) const
    {
        return base::template lower_bound<K>(key);
    }
    /** @brief The first value whose key is greater than key (ordered indexes only). */
    [[nodiscard]] iterator upper_bound(const K &key) const
    {
        return base::template upper_bound<K>(key);
    }
    /** @brief The values whose key equals key, as [lower_bound, upper_bound). */
    [[nodiscard]] std::pair<iterator, iterator> equal_range(const K &key) const
    {
        return base::template equal_range<K>(key);
    }

    /// @cond
    // A key that reaches K only by narrowing would search for another key than the one written:
    // these overloads take it, and are deleted, so that it does not compile (and a concept that
    // asks whether the handle searches by it answers no).
    template <class U>
    requires narrowing_key<U> iterator find(const U &)
    const = delete;
    template <class U>
    requires narrowing_key<U>
    bool contains(const U &) const = delete;
    template <class U>
    requires narrowing_key<U> size_type count(const U &)
    const = delete;
    template <class U>
    requires narrowing_key<U> iterator lower_bound(const U &)
    const = delete;
    template <class U>
    requires narrowing_key<U> iterator upper_bound(const U &)
    const = delete;
    template <class U>
    requires narrowing_key<U> std::pair<iterator, iterator> equal_range(const U &)
    const = delete;
    /// @endcond

  private:
    template <class, class> friend class structure;
    explicit typed_index(base view) noexcept : base(view) {}
};

static_assert(std::bidirectional_iterator<index_iterator<int>>);

} // namespace trelm

/// @cond
// An index view is a handle: copying it is cheap and its iterators outlive it.
template <class T, class A>
inline constexpr bool std::ranges::enable_view<trelm::index_view<T, A>> = true;
template <class T, class A>
inline constexpr bool std::ranges::enable_borrowed_range<trelm::index_view<T, A>> = true;
template <class T, class A, class K>
inline constexpr bool std::ranges::enable_view<trelm::typed_index<T, A, K>> = true;
template <class T, class A, class K>
inline constexpr bool std::ranges::enable_borrowed_range<trelm::typed_index<T, A, K>> = true;
/// @endcond

#endif /* TRELM_TRELM_ITERATOR_HPP */
