// SPDX-License-Identifier: MIT
/**
 * @file trelm/structure.hpp
 * @brief trelm::structure, the container, and check_report.
 */
#ifndef TRELM_TRELM_STRUCTURE_HPP
#define TRELM_TRELM_STRUCTURE_HPP

#include "trelm/detail/blocks.hpp"
#include "trelm/detail/callbacks.hpp"
#include "trelm/detail/diagnostics.hpp"
#include "trelm/detail/error_capture.hpp"
#include "trelm/detail/indexes.hpp"
#include "trelm/detail/keys.hpp"
#include "trelm/detail/link.hpp"
#include "trelm/detail/load.hpp"
#include "trelm/detail/nodes.hpp"
#include "trelm/detail/record.hpp"
#include "trelm/detail/relink.hpp"
#include "trelm/detail/reshape.hpp"
#include "trelm/error.hpp"
#include "trelm/index_def.hpp"
#include "trelm/iterator.hpp"

#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <ranges>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace trelm {

/**
 * @brief The report of structure::check(): the library's counts and the lines it wrote.
 */
struct check_report {
    int detected = 0;  /**< inconsistencies found by the library's check */
    int corrected = 0; /**< inconsistencies it repaired */
    std::string text;  /**< the repair and summary lines, one per line */
};

/**
 * @brief A container of values of type T kept in several indexes at once.
 *
 * Owns its values: they are constructed and destroyed with Allocator (rebound for the value
 * blocks, the library's nodes and its root). Move-only. Index 0, the primary, stays open for
 * the container's life. size() is the number of values; the structure-level iterator walks the
 * primary index.
 */
template <class T, class Allocator = std::allocator<T>> class structure {
    // Whether Defs are one or more index definitions for T. A list of the definitions, not a
    // fold over them: compilers limit a fold's nesting (clang++ to 256 by default), and a
    // structure takes any number of index slots.
    template <class... Defs>
    static constexpr bool defs_shaped =
        sizeof...(Defs) >= 1 && std::conjunction_v<std::bool_constant<index_def_shaped<Defs>>...>;
    template <class... Defs>
    static constexpr bool defs_for =
        sizeof...(Defs) >= 1 && std::conjunction_v<std::bool_constant<index_def_for<Defs, T>>...>;
    using blocks_type = detail::value_blocks<T, Allocator>;

  public:
    using value_type = T;                                     /**< the stored type */
    using allocator_type = Allocator;                         /**< the allocator */
    using size_type = std::size_t;                            /**< sizes */
    using difference_type = std::ptrdiff_t;                   /**< distances */
    using reference = const T &;                              /**< values are read-only */
    using const_reference = const T &;                        /**< values are read-only */
    using iterator = index_iterator<T>;                       /**< an iterator of some index */
    using const_iterator = iterator;                          /**< the same: values are const */
    using reverse_iterator = std::reverse_iterator<iterator>; /**< reverse order */
    using index_type = index_view<T, Allocator>;              /**< one index as a range */

    /** @brief A structure with one index per definition (index 0 first), empty. */
    template <class... Defs>
    requires defs_shaped<Defs...>
    explicit structure(Defs &&...defs)
        : structure(std::allocator_arg, Allocator(), std::forward<Defs>(defs)...)
    {
    }
    /** @brief A structure using alloc for its values, nodes and root. */
    template <class... Defs>
    requires defs_shaped<Defs...> structure(std::allocator_arg_t, const Allocator &alloc,
                                            Defs &&...defs)
        : blocks_(alloc)
    {
        // One message per unsuitable key, then nothing more of the body to fail.
        const bool checked[] = {(detail::check_definition<Defs, T>(), true)...};
        (void)checked;
        if constexpr (defs_for<Defs...>) {
            tab_.records.reserve(sizeof...(Defs));
            const bool added[] = {(tab_.add_record(std::forward<Defs>(defs)), true)...}; // in order
            (void)added;
            open_root();
        }
    }
    /** @brief A structure loaded from a range (see assign() for the cost). */
    template <std::ranges::input_range R, class... Defs>
    requires defs_shaped<Defs...> structure(from_range_t, R &&values, Defs &&...defs)
        : structure(std::allocator_arg, Allocator(), from_range, std::forward<R>(values),
                    std::forward<Defs>(defs)...)
    {
    }
    /** @brief A structure using alloc, loaded from a range. */
    template <std::ranges::input_range R, class... Defs>
    requires defs_shaped<Defs...> structure(std::allocator_arg_t, const Allocator &alloc,
                                            from_range_t, R &&values, Defs &&...defs)
        : structure(std::allocator_arg, alloc, std::forward<Defs>(defs)...)
    {
        if constexpr (defs_for<Defs...>) load(std::forward<R>(values));
    }

    structure(const structure &) = delete;
    structure &operator=(const structure &) = delete;
    /** @brief Takes other's values and indexes; other is left without a structure (only
     * destruction and assignment are then valid: every other member throws trelm::error). */
    structure(structure &&other) noexcept
        : blocks_(std::move(other.blocks_)), tab_(std::move(other.tab_)),
          places_(std::move(other.places_))
    {
        if (tab_.root != nullptr) tab_.root->User_Ptr = this;
    }
    /** @brief Destroys this structure's values, then takes other's. */
    structure &operator=(structure &&other) noexcept;
    /** @brief Closes the C structure: every value destroyed once, every node given back.
     * T's destructor may use other structures; a modifying call it makes on this one is
     * refused with trelm::error (which it must catch: a destructor does not throw), and it
     * reads nothing of this one, whose indexes are being emptied. The same holds during
     * clear(), assign() and a move assignment. */
    ~structure() { close_root(); }

    /** @brief Exchanges two structures' contents. */
    void swap(structure &other) noexcept
    {
        structure tmp(std::move(other));
        other = std::move(*this);
        *this = std::move(tmp);
    }

    /** @brief The allocator. */
    [[nodiscard]] allocator_type get_allocator() const { return blocks_.allocator(); }

    // --- indexes and iteration --------------------------------------------------------------

    /** @brief Index i as a range (0 is the primary). Throws trelm::error when i is not an
     * index slot (0 to index_count() - 1); a view of a closed slot throws when it is used. */
    [[nodiscard]] index_type index(short i) const
    {
        if (i < 0 || i >= tab_.live_root()->Index_Nb)
            detail::misuse("index(" + std::to_string(i) + "): the structure has " +
                           std::to_string(tab_.root->Index_Nb) + " index slots");
        return index_type(&tab_, i);
    }
    /**
     * @brief Index i as a range whose searches take the key type K (or a whole T), checked by
     * the compiler. Throws trelm::error when i is not an opened index, has no key, or its key
     * type is not K (for a comparator's index, K is T).
     */
    template <class K> [[nodiscard]] typed_index<T, Allocator, K> index_as(short i) const;
    /** @brief The number of index slots, opened or closed. */
    [[nodiscard]] short index_count() const { return tab_.live_root()->Index_Nb; }
    /** @brief Whether index slot i is opened (false when i is not a slot). */
    [[nodiscard]] bool is_open(short i) const
    {
        return i >= 0 && i < tab_.live_root()->Index_Nb && tab_.rec(i).is_open;
    }
    /** @brief The first value of the primary index. */
    [[nodiscard]] iterator begin() const
    {
        TR_Root *r = tab_.live_root(); // the primary is always opened
        return iterator(r, 0, detail::index_first(r, 0), tab_.generation_of(0));
    }
    /** @brief Past the last value of the primary index. */
    [[nodiscard]] iterator end() const { return index(0).end(); }
    /** @brief Reverse iteration of the primary index. */
    [[nodiscard]] reverse_iterator rbegin() const { return index(0).rbegin(); }
    /** @brief Reverse iteration of the primary index. */
    [[nodiscard]] reverse_iterator rend() const { return index(0).rend(); }
    /** @brief The number of values. */
    [[nodiscard]] size_type size() const
    {
        return static_cast<size_type>(tab_.live_root()->Index_Tab[0].Node_Number);
    }
    /** @brief Whether there is no value. */
    [[nodiscard]] bool empty() const { return tab_.live_root()->Index_Tab[0].Head == nullptr; }
    /** @brief The iterator of index j designating the same value as it; for the end of an
     * index, the end of index j. Throws trelm::error when it is not this structure's, or j not
     * an opened index. */
    [[nodiscard]] iterator project(iterator it, short j) const;

    // --- insertion ----------------------------------------------------------------------------

    /**
     * @brief Constructs a value from args and links it in every opened index.
     *
     * Refused when its key is already stored in a unique index: the value is destroyed and
     * linked nowhere, and the result is {the primary iterator of the stored value, false}.
     * Otherwise {its primary iterator, true}. Strong guarantee. Plan, then link: every unique
     * index is searched first by the layer's own descent, which follows the library's rules
     * (trelm.h, "Rules of the indexes"), so a refused value is never linked anywhere. Then the
     * value is linked index by index in ascending order at the place its descent found (the
     * other ordered indexes are descended right before their link), by trelm_nodes.h's
     * operations; a BALANCED tree is then rebalanced (at most two rotations). The comparator
     * is called as (new value, stored value), once per level.
     */
    template <class... Args> std::pair<iterator, bool> emplace(Args &&...args)
    {
        auto scope = tab_.entering("emplace");
        void *v = blocks_.make_value(std::forward<Args>(args)...);
        return link_new(v);
    }
    /** @brief Inserts a copy of value (see emplace()). */
    std::pair<iterator, bool> insert(const T &value) { return emplace(value); }
    /** @brief Inserts value, moved (see emplace()). */
    std::pair<iterator, bool> insert(T &&value) { return emplace(std::move(value)); }
    /**
     * @brief Inserts the values of a range, in order (see emplace(); a value refused by a
     * unique index is skipped).
     *
     * A tree index whose key order the input follows, and whose size is at most eight times
     * the input's, takes the values through a merge with its stored values along a list:
     * linear (one comparison per value and stored value) plus one build, instead of a descent
     * per value. Basic guarantee: on an
     * exception the values inserted before it stay, the others are destroyed, every index
     * stays in order.
     */
    template <std::ranges::input_range R> void insert_range(R &&values)
    {
        auto scope = tab_.entering("insert");
        load(std::forward<R>(values));
    }
    /** @brief Inserts the values of [first, last) (see insert_range()). */
    template <std::input_iterator It, std::sentinel_for<It> S> void insert(It first, S last)
    {
        auto scope = tab_.entering("insert");
        load(iterator_pair<It, S>{std::move(first), std::move(last)});
    }

    /**
     * @brief Replaces the contents with the values of a range. Strong guarantee.
     *
     * Values refused by a unique index are skipped. A tree index whose key order the input
     * already follows is loaded as a FIFO list and converted once (linear plus one build);
     * the other indexes take the values one by one.
     */
    template <std::ranges::input_range R> void assign(R &&values)
    {
        auto scope = tab_.entering("assign");
        structure fresh(clone_layout());
        fresh.load(std::forward<R>(values));
        swap(fresh);
    }
    /** @brief Replaces the contents with [first, last) (see the range form). */
    template <std::input_iterator It, std::sentinel_for<It> S> void assign(It first, S last)
    {
        assign(iterator_pair<It, S>{std::move(first), std::move(last)});
    }

    // --- removal ------------------------------------------------------------------------------

    /** @brief Unlinks the value of it from every index and destroys it; returns the next
     * iterator of it's index. Invalidates only the value's iterators. Throws trelm::error only
     * on misuse: it is an end iterator or another structure's, or the call is made from inside
     * one of this structure's callbacks. */
    iterator erase(iterator it)
    {
        auto scope = tab_.entering("erase");
        return erase_at(it, checked(it, "erase"));
    }
    /** @brief Erases [first, last) of one index; returns last. */
    iterator erase(iterator first, iterator last);
    /** @brief Erases every value whose key in index i equals key; returns how many. key may
     * be (or lie inside) one of the values erased: that value is erased last, after the
     * searches that read key. Only the comparator may throw; the values erased before it threw
     * stay erased. */
    template <class K> size_type erase(short i, const K &key);
    /** @brief Unlinks the value of it from every index and hands it out, moved. Strong if
     * T's move constructor throws; invalidates only the value's iterators. */
    [[nodiscard]] T extract(iterator it)
    {
        auto scope = tab_.entering("extract");
        T *v = static_cast<T *>(checked(it, "extract")->Value);
        T out(std::move(*v));
        links().destroy(v);
        return out;
    }
    /** @brief Destroys every value; the indexes stay as they are, empty. Throws trelm::error
     * only on misuse (a moved-from structure, a call from inside one of its callbacks). */
    void clear()
    {
        auto scope = tab_.entering("clear");
        (void)TR_DataStruct_Flush_I(tab_.root);
        measure_balanced();
    }

    // --- re-keying ----------------------------------------------------------------------------

    /**
     * @brief Applies fn to the value of it, then relinks it in the ordered indexes whose order
     * it no longer keeps.
     *
     * Rule on failure: when fn throws, when a comparator throws, or when the new key clashes
     * with another value in a unique index, the value is erased (its iterators become invalid);
     * exceptions are rethrown, a clash returns false. Basic guarantee. The relinking itself
     * calls no user code: the places are found first (one descent per index whose order the
     * value left), then the layer unlinks and links the value's node there.
     */
    template <class F>
    requires std::invocable<F &, T &>
    bool modify(iterator it, F fn)
    {
        auto scope = tab_.entering("modify");
        return modify_impl(checked(it, "modify"), fn, static_cast<no_rollback *>(nullptr));
    }
    /**
     * @brief modify() that undoes instead of erasing: on any failure rollback(value) is called
     * to give the value its former keys back and the container is as before (strong guarantee
     * when rollback does not throw). Returns false on a uniqueness clash.
     */
    template <class F, class R>
    requires std::invocable<F &, T &> && std::invocable<R &, T &>
    bool modify(iterator it, F fn, R rollback)
    {
        auto scope = tab_.entering("modify");
        return modify_impl(checked(it, "modify"), fn, std::addressof(rollback));
    }

    // --- indexes at run time ------------------------------------------------------------------

    /**
     * @brief Opens the closed slot i with def; the library fills it from the primary index.
     *
     * Throws trelm::error when i is opened, is 0, or when def is unique and the stored values
     * have duplicate keys (the slot is then closed again). Strong guarantee. Returns the index
     * as a typed_index, whose searches take the definition's key type.
     */
    template <class Def>
    requires index_def_for<Def, T>
        typed_index<T, Allocator,
                    typename detail::search_key<T, decltype(std::remove_cvref_t<Def>::key)>::type>
        open_index(short i, Def &&def);
    /** @brief Closes the secondary index i: its nodes go back, its iterators become invalid.
     * Throws trelm::error for the primary or a slot that is not opened. */
    void close_index(short i);
    /**
     * @brief Converts index i to another kind (list to tree, tree to list, list to list; tree
     * to tree is refused by the library with trelm::error). Strong guarantee: when the sort
     * throws, the index is given its former kind and order back without calling user code.
     */
    void convert(short i, kind target);
    /** @brief Reorganises index i: a FIFO or LIFO list is sorted (keeping its kind; a list
     * without a key is left alone), a tree rebuilt balanced. Strong guarantee as convert(). */
    void reorganise(short i)
    {
        auto scope = tab_.entering("reorganise");
        tab_.check_open(i);
        reorganise_at(i);
    }
    /** @brief Reorganises every opened index. */
    void reorganise()
    {
        auto scope = tab_.entering("reorganise");
        for (short i = 0; i < tab_.root->Index_Nb; ++i)
            if (tab_.rec(i).is_open) reorganise_at(i);
    }

    // --- diagnostics --------------------------------------------------------------------------

    /** @brief Runs the library's check and repair over every index; returns its counts and the
     * lines it wrote. */
    check_report check()
    {
        auto scope = tab_.entering("check");
        return check_at();
    }
    /**
     * @brief check() plus what the library's check does not look at: every ordered index in
     * key order (strictly for unique ones), every index holding size() values, and each value's
     * node in each index pointing back at it. True when all hold.
     */
    [[nodiscard]] bool verify();
    /** @brief Writes one line per index slot: number, kind, unique, values, tree depths and
     * rebuild count, from the library's descriptors. */
    void print_info(std::ostream &os) const { detail::print_indexes(os, tab_, size()); }
    /** @brief The library's own information print of the structure, on the standard output. */
    void print_info() const { (void)TR_DataStruct_Info_Print_I(stdout, tab_.live_root(), 3, 0, 0); }
    /** @brief The number of comparisons the library has asked of this structure's keys (the
     * searches of this header are not counted). */
    [[nodiscard]] std::size_t library_comparisons() const noexcept { return cb_.sink.comparisons; }
    /** @brief The C structure, for the C entries (do not close it, nor link or unlink nodes);
     * NULL for a moved-from structure. */
    [[nodiscard]] TR_Root *c_root() const noexcept { return tab_.root; }

  private:
    check_report check_at();

    // --- construction -------------------------------------------------------------------------

    struct layout_tag {};
    structure(layout_tag, const Allocator &alloc, std::vector<detail::index_record<T>> idx)
        : blocks_(alloc)
    {
        tab_.records = std::move(idx);
        open_root();
    }
    structure clone_layout() const;
    void open_root();
    // Destroys every value and gives the root back. T's destructors run in a call scope: a
    // modifying call they make on this structure is refused, as during clear().
    void close_root() noexcept
    {
        if (tab_.root == nullptr) return;
        const typename detail::index_table<T>::call_scope scope(tab_);
        (void)TR_DataStruct_Close_I(tab_.root);
        tab_.root = nullptr;
    }

    // The BALANCED indexes' AVL state made true again (index_table::measure_balanced()).
    void measure_balanced() noexcept
    {
        tab_.measure_balanced([this](short i) { return blocks_.state_of(i); }, cb_);
    }

    // --- what the generated callbacks call --------------------------------------------------

    friend struct detail::generated_callbacks<structure>;
    using callbacks = detail::generated_callbacks<structure>;

    // --- operations ---------------------------------------------------------------------------

    // The node of it, when it designates a value of an opened index of this structure (or,
    // when end_too, NULL for its end).
    TR_Node *checked(const iterator &it, const char *what, bool end_too = false) const;
    // Whether p points inside the value v.
    static bool holds(const void *v, const void *p) noexcept
    {
        const auto *first = static_cast<const unsigned char *>(v);
        const auto *at = static_cast<const unsigned char *>(p);
        return !std::less<>()(at, first) && std::less<>()(at, first + sizeof(T));
    }
    iterator erase_at(iterator it, TR_Node *n) noexcept
    {
        TR_Node *next = detail::node_next(n);
        links().destroy(n->Value);
        return iterator(tab_.root, it.index_, next, tab_.generation_of(it.index_));
    }
    void reorganise_at(short i)
    {
        if (!tab_.rec(i).keyed && !is_tree(tab_.rec(i).k)) return;
        detail::reshape(
            tab_, cb_, i, "TR_Index_Reorg_I", [&] { return TR_Index_Reorg_I(tab_.root, i); },
            [this] { measure_balanced(); });
        measure_balanced();
    }

    std::pair<iterator, bool> link_new(void *v)
    {
        if (void *other = links().add(v, nullptr))
            return {iterator(tab_.root, 0, blocks_.node_of(other, 0), tab_.generation_of(0)),
                    false};
        return {iterator(tab_.root, 0, blocks_.node_of(v, 0), tab_.generation_of(0)), true};
    }

    // Links the values of a range in every opened index (the constructors, assign, insert):
    // trelm/detail/load.hpp.
    template <class R> void load(R &&values)
    {
        detail::bulk_loader<T, blocks_type>(tab_, blocks_, cb_)
            .load(
                std::forward<R>(values),
                [this](void *v, const std::vector<short> *as_list) {
                    (void)links().add(v, as_list);
                },
                [this] { measure_balanced(); });
    }

    // [first, last) as a range for load() and assign() (std::ranges::subrange would do, but
    // clang 14 refuses it over libstdc++ 12's iterators).
    template <class It, class S> struct iterator_pair {
        It first;
        S last;
        It begin() { return std::move(first); }
        S end() { return last; }
    };
    struct no_rollback {};
    template <class F, class R> bool modify_impl(TR_Node *node, F &fn, R *rollback);
    // The links of one value, over this structure's parts (trelm/detail/link.hpp).
    detail::value_links<T, blocks_type> links() noexcept { return {tab_, blocks_, cb_, places_}; }

    blocks_type blocks_;
    detail::index_table<T> tab_;
    // The places an insertion planned, one per index slot (the unique indexes' plans wait there
    // for their links).
    std::vector<detail::insertion_place> places_;
    // The relinking plans of a modify, kept from one modify to the next with their answers'
    // capacity: a modify that moves a value allocates nothing once the first few have run.
    std::vector<detail::relink_plan> plans_;
    detail::callback_state cb_{callbacks::sink_of(this)};
};

/// @cond
// The members defined out of the class (each is documented at its declaration above).

template <class T, class Allocator>
structure<T, Allocator> &structure<T, Allocator>::operator=(structure &&other) noexcept
{
    if (this != &other) {
        close_root();
        blocks_ = std::move(other.blocks_);
        tab_ = std::move(other.tab_);
        places_ = std::move(other.places_);
        if (tab_.root != nullptr) tab_.root->User_Ptr = this;
    }
    return *this;
}

template <class T, class Allocator>
template <class K>
typed_index<T, Allocator, K> structure<T, Allocator>::index_as(short i) const
{
    index_type view = index(i);
    const auto &r = view.rec();
    if (!r.keyed) detail::misuse("index_as: index " + std::to_string(i) + " has no key");
    if (!std::same_as<K, T> && !r.key->template takes<K>())
        detail::misuse("index_as: the key type of index " + std::to_string(i) +
                       " is not the one asked for");
    return typed_index<T, Allocator, K>(view);
}

template <class T, class Allocator>
auto structure<T, Allocator>::project(iterator it, short j) const -> iterator
{
    (void)tab_.live_root();
    TR_Node *n = checked(it, "project", true);
    (void)index(j).root(); // throws unless j is an opened index
    if (n == nullptr) return index(j).end();
    return iterator(tab_.root, j, blocks_.node_of(n->Value, static_cast<std::size_t>(j)),
                    tab_.generation_of(j));
}

template <class T, class Allocator>
auto structure<T, Allocator>::erase(iterator first, iterator last) -> iterator
{
    auto scope = tab_.entering("erase");
    if (first != last) (void)checked(first, "erase");
    if (last.root_ != tab_.root || last.index_ != first.index_)
        detail::misuse("erase: the two iterators are not of the same index of this structure");
    while (first != last)
        first = erase_at(first, first.node_);
    return last;
}

template <class T, class Allocator>
template <class K>
auto structure<T, Allocator>::erase(short i, const K &key) -> size_type
{
    auto scope = tab_.entering("erase");
    index_type view = index(i);
    size_type n = 0;
    if (is_ordered(tab_.rec(i).k)) { // both bounds are found before anything is erased
        auto [lo, hi] = view.equal_range(key);
        while (lo != hi) {
            lo = erase_at(lo, lo.node_);
            ++n;
        }
        return n;
    }
    const void *probe = std::addressof(key);
    TR_Node *holder = nullptr; // the node of the value key lies in, when it is to be erased
    for (iterator it = view.find(key); it != view.end();) {
        TR_Node *next = tab_.rec(i).key->scan(it.node_->Right, probe, std::same_as<K, T>, nullptr);
        if (holds(it.node_->Value, probe))
            holder = it.node_;
        else
            (void)erase_at(it, it.node_);
        ++n;
        it = iterator(tab_.root, i, next, tab_.generation_of(i));
    }
    if (holder != nullptr) links().destroy(holder->Value);
    return n;
}

template <class T, class Allocator> void structure<T, Allocator>::close_index(short i)
{
    auto scope = tab_.entering("close_index");
    if (i <= 0 || i >= tab_.root->Index_Nb || !tab_.rec(i).is_open)
        detail::misuse("close_index: index " + std::to_string(i) +
                       " is not an opened secondary index");
    cb_.run("TR_Index_Close_I", [&] { return TR_Index_Close_I(tab_.root, i); });
    tab_.close_record(i);
}

template <class T, class Allocator> void structure<T, Allocator>::convert(short i, kind target)
{
    auto scope = tab_.entering("convert");
    tab_.check_open(i);
    if (is_ordered(target) && !tab_.rec(i).keyed)
        detail::misuse("convert: an ordered index needs a key");
    detail::reshape(
        tab_, cb_, i, "TR_Index_Convert_I",
        [&] { return TR_Index_Convert_I(tab_.root, i, type_word(target)); },
        [this] { measure_balanced(); });
    tab_.records[static_cast<std::size_t>(i)].k = target;
    measure_balanced();
}

template <class T, class Allocator> bool structure<T, Allocator>::verify()
{
    auto scope = tab_.entering("verify");
    check_report report = check_at();
    const bool sound = detail::indexes_sound<blocks_type>(tab_, size());
    return report.detected == 0 && sound;
}

template <class T, class Allocator> check_report structure<T, Allocator>::check_at()
{
    check_report report;
    FILE *out = std::tmpfile();
    if (out == nullptr) throw error(TRD_STATUS_ERR_ALLOC, "trelm: check: no scratch file");
    std::string text;
    const int status = detail::captured_call(
        [&] { return TR_DataStruct_Check_I(tab_.root, &report.detected, &report.corrected, out); },
        text);
    report.text = detail::read_all(out);
    std::fclose(out);
    // A repair may have moved nodes of a BALANCED tree (a parked subtree put back by a
    // descent); without one the check only wrote the depth figures the tree already had.
    if (report.detected != 0) measure_balanced();
    if (status <= 0) detail::refuse(status, text, "TR_DataStruct_Check_I");
    return report;
}

template <class T, class Allocator>
structure<T, Allocator> structure<T, Allocator>::clone_layout() const
{
    std::vector<detail::index_record<T>> idx;
    for (const auto &r : tab_.records)
        idx.push_back({r.k, r.is_unique, r.is_open, r.key->clone()});
    return structure(layout_tag{}, blocks_.allocator(), std::move(idx));
}

template <class T, class Allocator> void structure<T, Allocator>::open_root()
{
    blocks_.measure(tab_.records.size());
    places_.resize(
        tab_.records.size()); // before the C structure exists: nothing to close if it throws
    std::vector<int> types;
    for (const auto &r : tab_.records)
        types.push_back(r.is_open ? type_word(r.k) : TRD_INDEX_CLOSED);
    std::string text;
    const int status = detail::captured_call(
        [&] {
            return TR_DataStruct_Open_I(&tab_.root, static_cast<short>(tab_.records.size()),
                                        types.data(), "trelm_cpp_manager", &callbacks::manager,
                                        "trelm_cpp_allocator", &callbacks::allocate,
                                        "trelm_cpp_desallocator", &callbacks::desallocate, 0, this);
        },
        text);
    if (status <= 0) {
        tab_.root = nullptr;
        cb_.conclude(status, text, "TR_DataStruct_Open_I");
    }
    tab_.note_uniques();
    measure_balanced();
}

template <class T, class Allocator>
TR_Node *structure<T, Allocator>::checked(const iterator &it, const char *what, bool end_too) const
{
    if (it.root_ != tab_.root || it.index_ < 0 || it.index_ >= tab_.root->Index_Nb)
        detail::misuse(std::string(what) + ": the iterator is not one of this structure");
    if (it.node_ == nullptr && !end_too)
        detail::misuse(std::string(what) + ": given an end iterator");
    if (!tab_.rec(it.index_).is_open)
        detail::misuse(std::string(what) + ": the iterator's index is closed");
    it.stamp_.check();
    return it.node_;
}

template <class T, class Allocator>
template <class F, class R>
bool structure<T, Allocator>::modify_impl(TR_Node *node, F &fn, R *rollback)
{
    void *v = node->Value;
    T &value = *static_cast<T *>(v);
    auto fail = [&] {
        if constexpr (std::same_as<R, no_rollback>)
            links().destroy(v);
        else
            (*rollback)(value);
    };
    std::size_t planned = 0; // the plans of this modify: plans_[0, planned)
    try {
        fn(value);
        const bool clash = links().plan_moves(v, plans_, planned);
        if (clash) {
            fail();
            return false;
        }
    } catch (...) {
        fail();
        throw;
    }
    for (const detail::relink_plan &plan : std::span(plans_.data(), planned))
        links().relink(plan, v);
    return true;
}

template <class T, class Allocator> template <class Def>
requires index_def_for<Def, T>
auto structure<T, Allocator>::open_index(short i, Def &&def)
    -> typed_index<T, Allocator,
                   typename detail::search_key<T, decltype(std::remove_cvref_t<Def>::key)>::type>
{
    auto scope = tab_.entering("open_index");
    if (i <= 0 || i >= tab_.root->Index_Nb || tab_.rec(i).is_open)
        detail::misuse("open_index: slot " + std::to_string(i) + " is not a closed secondary slot");
    detail::index_record<T> r = detail::make_record<T>(std::forward<Def>(def));
    r.is_open = true;
    r.generation = tab_.rec(i).generation;
    tab_.records[static_cast<std::size_t>(i)] = std::move(r);
    std::string text;
    int status = detail::captured_call(
        [&] { return TR_Index_Open_I(tab_.root, i, type_word(tab_.rec(i).k)); }, text);
    bool duplicate = false;
    if (status > 0 && !cb_.pending && tab_.rec(i).is_unique) {
        try {
            duplicate = detail::has_duplicates(tab_, i);
        } catch (...) {
            cb_.set_pending(std::current_exception());
        }
    }
    if (status <= 0 || cb_.pending || duplicate) {
        std::string ignored;
        (void)detail::captured_call([&] { return TR_Index_Close_I(tab_.root, i); }, ignored);
        tab_.close_record(i);
        if (duplicate) // found with no exception pending: nothing else to report
            detail::raise(TRD_STATUS_KO,
                          "trelm: open_index: the values have duplicate keys for a unique index");
        cb_.conclude(status, text, "TR_Index_Open_I");
    }
    tab_.note_uniques();
    measure_balanced();
    using key = typename detail::search_key<T, decltype(std::remove_cvref_t<Def>::key)>::type;
    return typed_index<T, Allocator, key>(index_type(&tab_, i));
}
/// @endcond

} // namespace trelm

#endif /* TRELM_TRELM_STRUCTURE_HPP */
