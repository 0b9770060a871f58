/**
 * @file trelm.hpp
 * @brief The C++20 interface of trelm: trelm::structure, a typed container of values with
 * several indexes, header-only over the C entries of trelm.h.
 *
 * The model
 * ---------
 * A trelm::structure<T> owns its values (constructed and destroyed through its allocator) and
 * keeps each of them in every opened index. Each index is given by a definition: fifo(), lifo(),
 * sorted_list(key), unbalanced_tree(key) or balanced_tree(key), where key is a member pointer
 * (&Employee::id), a key function (a callable from const T & to a three-way comparable key) or a
 * comparator (a callable on two const T & returning std::weak_ordering or
 * std::strong_ordering); an ordered index may be declared trelm::unique. Index 0 is the primary
 * index; secondaries may be opened (filled from the primary by the library) and closed at run
 * time, converted between kinds and reorganised.
 *
 * @code
 * struct Employee { int id; std::string name; int salary; };
 * trelm::structure<Employee> staff{trelm::balanced_tree(&Employee::id, trelm::unique),
 *                                  trelm::sorted_list(&Employee::salary), trelm::fifo()};
 * auto [it, added] = staff.emplace(7, "Ada", 5200);  // linked in every opened index
 * for (const Employee &e : staff.index(1)) { ... }    // salary order
 * auto [lo, hi] = staff.index(1).equal_range(5200);
 * staff.modify(it, [](Employee &e) { e.salary += 100; });
 * staff.erase(staff.index(0).find(7));
 * @endcode
 *
 * The structure's manager, allocator and desallocator are generated here: the C library calls
 * them with the structure's User_Ptr, which carries the container. Nobody sees a va_list, a
 * command number or a comparison answer. How it differs from std::multiset: equal keys go after
 * the equal keys already stored (in every ordered kind); a BALANCED tree is rebuilt whole, never
 * rotated; keys given to find, count, lower_bound, upper_bound and equal_range must have the
 * index's key type exactly (or be a whole T), which is checked when the call is made.
 *
 * BALANCED indexes: the layer sets each one's rebuild limit (the descriptor's Max_Dif, the depth
 * spread beyond which the library rebuilds the tree). It is 10 while rebuilds are rare, so that
 * random input keeps the tree about as shallow as a red-black tree (the library's own 100 lets
 * it grow a third deeper); it doubles, up to 100, while rebuilds come after fewer than size/8
 * insertions (sorted input then costs what it costs the library) and halves again when they
 * come after more than size/2; above 65536 values it is 100. A program that writes Max_Dif
 * itself sees it overwritten at the next insertion.
 *
 * Searches (find, contains, count, lower_bound, upper_bound, equal_range) read the public node
 * links (Left, Right, Value of TR_Node) with the key comparison inlined: one indirect call per
 * search, none per level. Their results follow the library's order: lower keys to the left,
 * equal and greater to the right; find returns the first equal value in index order.
 *
 * Iterators
 * ---------
 * Each index has its own bidirectional iterator (std::bidirectional_iterator) over const T. An
 * iterator stays valid, and keeps designating the same value, across insertions, erasures of
 * other values, rebuilds, reorganisations and conversions of its index, as long as its value is
 * linked in that index; erase and extract invalidate only the erased value's iterators; closing
 * an index invalidates that index's iterators; clear, assign and the destructor invalidate all.
 * modify keeps the iterators of the modified value valid (it may change its place).
 *
 * Exceptions
 * ----------
 * No exception crosses the C library: the generated callbacks catch what a comparator, a key
 * function or the allocator throws, answer harmlessly (a comparison answers EQUAL and no user
 * code runs again until the C call returns), the operation is undone and the exception rethrown
 * after the C call returns. A C status that is not positive becomes trelm::error. Per operation:
 * @verbatim
 *  operation                 guarantee  invalidates
 *  constructors              strong     -
 *  insert, emplace           strong     nothing
 *  erase, extract            nothrow*   the erased value's iterators (*extract: strong if T's
 *                                       move constructor throws; both throw on misuse)
 *  modify(it, f, rollback)   strong     nothing (the value may move)
 *  modify(it, f)             basic      on failure the value is erased: its iterators
 *  assign                    strong     all iterators, on success
 *  clear, destructor         nothrow*   all iterators (*clear throws on misuse)
 *  open_index                strong     nothing
 *  close_index               nothrow*   that index's iterators (*throws trelm::error on misuse)
 *  convert, reorganise       strong     nothing (the same values in the same order come back
 *                                       after a failure; a tree's shape may differ)
 *  find, count, bounds       strong     nothing (only the comparator may throw)
 *  check, verify, print_info strong     nothing
 * @endverbatim
 *
 * Misuse
 * ------
 * Misuse that costs O(1) to see is refused with trelm::error (#TRD_STATUS_ERR_API, a text of
 * the layer's own starting "trelm: ", also written on the error stream) and changes nothing: an
 * index number that is not a slot (index(i), reorganise, convert), a view of a closed slot, an
 * end iterator or another structure's iterator given to erase, extract, modify or project, a
 * unique FIFO or LIFO definition, closing the primary, any member of a moved-from structure
 * (only destruction and assignment stay valid). Stepping an iterator back from the first value,
 * using an end iterator's value or an iterator of an index closed since it was made stay
 * undefined, unless the program is compiled with TRELM_ASSERTIONS (or _GLIBCXX_ASSERTIONS):
 * then they are refused with trelm::error too, the iterators carry two more words and their
 * operations are no longer noexcept. The switch must be the same in every translation unit.
 *
 * Callbacks
 * ---------
 * The user code a structure runs (key functions, comparators, the function given to modify,
 * the constructors and destructor of T, the allocator) may read the values it is given, use
 * other structures freely, and call the const members of its own structure (searches, sizes,
 * iteration; an index being converted or reorganised may then be seen mid-way). A modifying
 * call on its own structure (insert, emplace, assign, erase, extract, clear, modify,
 * open_index, close_index, convert, reorganise, check, verify) is refused with trelm::error,
 * which fails the operation that ran the callback as any exception of a callback does. Moving,
 * swapping or destroying the structure from one of its callbacks is undefined.
 *
 * Error text: the library formats its messages into an internal buffer and prints them on its
 * error stream. To capture a message without losing it, the calls that can report one (open,
 * open_index, close_index, convert, reorganise, check) point the library's stream at a private
 * temporary file for the duration of the call, then restore the stream set through
 * trelm::set_error_stream() (initially none, as in the library) and copy the message there too.
 * A program that mixes both interfaces sets the stream through trelm::set_error_stream().
 *
 * An allocator that answers a null block (instead of throwing) is refused as one that throws:
 * std::bad_alloc, with the operation's guarantee.
 *
 * Threads: none; a structure is used from one thread at a time, and since the library's error
 * stream is shared, calls into the library are serialised by the program.
 */
#ifndef TRELM_HPP
#define TRELM_HPP

#include "trelm.h"

#include <algorithm>
#include <compare>
#include <concepts>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <ranges>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

/** @brief 1 where iterators check their steps (TRELM_ASSERTIONS or _GLIBCXX_ASSERTIONS set), else 0. */
#if defined(TRELM_ASSERTIONS) || defined(_GLIBCXX_ASSERTIONS)
#define TRELM_ASSERTING 1
#else
#define TRELM_ASSERTING 0
#endif

/** @brief The C++ interface of the trelm library. */
namespace trelm {

/**
 * @brief A C status that is not positive, with the library's message text.
 *
 * Thrown when a C entry refuses an operation for a reason of its own (not an exception of a
 * user callback, which is rethrown as it is), and for misuses the C++ layer detects (a key of
 * the wrong type, an ordered search on an unordered index), with #TRD_STATUS_ERR_API.
 */
class error : public std::runtime_error {
  public:
    /** @brief An error with the C status and the message text. */
    error(int status, const std::string &message) : std::runtime_error(message), status_(status) {}
    /** @brief The C status: #TRD_STATUS_KO, #TRD_STATUS_ERR_ALLOC, #TRD_STATUS_ERR_API or a
     * caller's own code. */
    [[nodiscard]] int status() const noexcept { return status_; }

  private:
    int status_;
};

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

/** @brief The opened type word of the library for an index kind (0x111, 0x211, 0x311, 0x421,
 * 0x521). */
[[nodiscard]] constexpr int type_word(kind k) noexcept
{
    switch (k) {
    case kind::fifo:
        return TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_FIFO;
    case kind::lifo:
        return TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_LIFO;
    case kind::sorted:
        return TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_SORTED;
    case kind::unbalanced:
        return TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_UNBALANCED;
    case kind::balanced:
        break;
    }
    return TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_BALANCED;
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
 * @brief A member pointer usable as a key of T: &T::field with a three-way comparable type.
 */
template <class K, class T>
concept member_key =
    std::is_member_object_pointer_v<K> && std::is_invocable_v<const K &, const T &> &&
    std::three_way_comparable<std::remove_cvref_t<std::invoke_result_t<const K &, const T &>>>;

/**
 * @brief A key function of T: callable on a const T &, returning a three-way comparable key
 * (a member pointer is not counted here).
 */
template <class K, class T>
concept key_function =
    !std::is_member_object_pointer_v<K> && std::is_invocable_v<const K &, const T &> &&
    std::copy_constructible<K> &&
    std::three_way_comparable<std::remove_cvref_t<std::invoke_result_t<const K &, const T &>>>;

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

/** @brief Makes Stream the library's error stream and remembers it, so that the C++ layer
 * restores it after capturing a message (see the file's notes). Cannot fail. */
inline void set_error_stream(FILE *Stream);

namespace detail {

inline FILE *&known_stream() noexcept
{
    static FILE *stream = nullptr;
    return stream;
}

// Points the library's error stream at a private temporary file for one C call and gives back
// what was printed there, copying it to the remembered stream as the library would have.
class message_capture {
  public:
    message_capture() noexcept : file_(scratch())
    {
        if (file_ != nullptr) {
            std::rewind(file_);
            TR_Library_Stderr_Set_I(file_);
        }
    }
    message_capture(const message_capture &) = delete;
    message_capture &operator=(const message_capture &) = delete;
    ~message_capture() { TR_Library_Stderr_Set_I(known_stream()); }

    // The text printed since construction, without its final line break.
    std::string text()
    {
        std::string out;
        if (file_ == nullptr) return out;
        long length = std::ftell(file_);
        if (length <= 0) return out;
        std::rewind(file_);
        out.resize(static_cast<std::size_t>(length));
        out.resize(std::fread(out.data(), 1, out.size(), file_));
        if (FILE *to = known_stream()) std::fputs(out.c_str(), to);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        std::rewind(file_);
        return out;
    }

  private:
    static FILE *scratch() noexcept
    {
        struct closer {
            FILE *file = std::tmpfile();
            ~closer()
            {
                if (file != nullptr) std::fclose(file);
            }
        };
        thread_local closer holder;
        return holder.file;
    }
    FILE *file_;
};

// Reads everything written to a scratch file opened for one report.
inline std::string read_all(FILE *file)
{
    std::string out;
    long length = std::ftell(file);
    if (length <= 0) return out;
    std::rewind(file);
    out.resize(static_cast<std::size_t>(length));
    out.resize(std::fread(out.data(), 1, out.size(), file));
    return out;
}

inline std::string status_text(const char *what, int status)
{
    return std::string("trelm: ") + what + " refused (status " + std::to_string(status) + ")";
}

// Whether the checks that cost more than O(1) per call, or change an iterator's size, are
// compiled in (TRELM_ASSERTIONS, or _GLIBCXX_ASSERTIONS): they must be the same in every
// translation unit of a program.
inline constexpr bool asserting = TRELM_ASSERTING != 0;

// A refusal of the layer's own: its text goes to the remembered error stream, as the library's
// messages do, and is thrown as trelm::error.
[[noreturn]] inline void raise(int status, const std::string &text)
{
    if (FILE *to = known_stream()) {
        std::fputs(text.c_str(), to);
        std::fputc('\n', to);
    }
    throw error(status, text);
}
// A refusal of the library: its own message when it printed one, the layer's text otherwise.
[[noreturn]] inline void refuse(int status, const std::string &library_text, const char *what)
{
    if (!library_text.empty()) throw error(status, library_text);
    raise(status, status_text(what, status));
}
[[noreturn]] inline void misuse(const std::string &text)
{
    raise(TRD_STATUS_ERR_API, "trelm: " + text);
}

inline int index_kind_bits(const TR_Root *root, short index) noexcept
{
    return root->Index_Tab[index].Type & TRD_INDEX_TYPE_MASK;
}

inline TR_Node *leftmost(TR_Node *n) noexcept
{
    while (n->Left != nullptr)
        n = n->Left;
    return n;
}
inline TR_Node *rightmost(TR_Node *n) noexcept
{
    while (n->Right != nullptr)
        n = n->Right;
    return n;
}
// In-order neighbours of a tree node by the Parent links: no recursion, any depth.
inline TR_Node *tree_next(TR_Node *n) noexcept
{
    if (n->Right != nullptr) return leftmost(n->Right);
    TR_Node *p = n->Parent;
    while (p != nullptr && n == p->Right) {
        n = p;
        p = p->Parent;
    }
    return p;
}
inline TR_Node *tree_previous(TR_Node *n) noexcept
{
    if (n->Left != nullptr) return rightmost(n->Left);
    TR_Node *p = n->Parent;
    while (p != nullptr && n == p->Left) {
        n = p;
        p = p->Parent;
    }
    return p;
}
inline TR_Node *node_next(TR_Node *n) noexcept
{
    return index_kind_bits(n->Root, n->Index) == TRD_INDEX_TREE ? tree_next(n) : n->Right;
}
inline TR_Node *node_previous(TR_Node *n) noexcept
{
    return index_kind_bits(n->Root, n->Index) == TRD_INDEX_TREE ? tree_previous(n) : n->Left;
}
// The same steps for a node known to be linked in ix: the kind is read from the descriptor,
// whose address does not depend on the node, so the test is off the chain of loads.
inline TR_Node *step_next(const TR_Index &ix, TR_Node *n) noexcept
{
    return (ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE ? tree_next(n) : n->Right;
}
inline TR_Node *step_previous(const TR_Index &ix, TR_Node *n) noexcept
{
    return (ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE ? tree_previous(n) : n->Left;
}

// Asks for the cache lines of the fields a search reads (Left, Right, Value: the last 24 of
// the node's 48 bytes). n may be NULL: the addresses only feed a hint, which never faults.
inline void prefetch_node(const TR_Node *n) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    const auto address = reinterpret_cast<std::uintptr_t>(n);
    // NOLINTBEGIN(performance-no-int-to-ptr): hint addresses, never dereferenced
    __builtin_prefetch(reinterpret_cast<const void *>(address + offsetof(TR_Node, Left)));
    __builtin_prefetch(reinterpret_cast<const void *>(address + sizeof(TR_Node) - 1));
    // NOLINTEND(performance-no-int-to-ptr)
#else
    (void)n;
#endif
}
inline TR_Node *index_first(const TR_Root *root, short index) noexcept
{
    const TR_Index &ix = root->Index_Tab[index];
    if (ix.Head == nullptr) return nullptr;
    return (ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE ? leftmost(ix.Head) : ix.Head;
}
inline TR_Node *index_last(const TR_Root *root, short index) noexcept
{
    const TR_Index &ix = root->Index_Tab[index];
    if (ix.Head == nullptr) return nullptr;
    return (ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE ? rightmost(ix.Head) : ix.Tail;
}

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

template <class T> const T &value_of(const TR_Node *n) noexcept
{
    return *static_cast<const T *>(n->Value);
}

// What the comparisons the library asks for report back to their structure: the count, an
// equal answer (which the structure looks at for unique indexes) and an exception (called
// while it is being handled).
struct compare_sink {
    std::size_t comparisons = 0;
    void *owner = nullptr;
    void (*equal)(void *owner, short index, const void *a, const void *b) noexcept = nullptr;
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
    // The library's answer for the values a and b in index (TRD_COMP_LOWER when a is lower
    // ...), reported to sink. When the comparison throws, sink.thrown is called and the answer
    // is TRD_COMP_EQUAL.
    [[nodiscard]] virtual int answer(short index, const void *a, const void *b,
                                     compare_sink &sink) const noexcept = 0;
    // v against probe (a key_type, or a T when as_value).
    [[nodiscard]] virtual int order_probe(const T &v, const void *probe, bool as_value) const = 0;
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

  private:
    const std::type_info *type_;
};

template <class T> struct no_key_impl final : key_base<T> {
    no_key_impl() noexcept : key_base<T>(typeid(no_key)) {}
    std::unique_ptr<key_base<T>> clone() const override { return std::make_unique<no_key_impl>(); }
    bool keyed() const noexcept override { return false; }
    const std::type_info &key_type() const noexcept override { return typeid(no_key); }
    int compare(const T &, const T &) const override { return 0; }
    int answer(short, const void *, const void *, compare_sink &) const noexcept override
    {
        return TRD_COMP_EQUAL;
    }
    int order_probe(const T &, const void *, bool) const override { return 0; }
    TR_Node *bound(const TR_Index &, const void *, bool, bool) const override { return nullptr; }
    TR_Node *find(const TR_Index &, const void *, bool, bool, bool) const override
    {
        return nullptr;
    }
    TR_Node *scan(TR_Node *, const void *, bool, std::size_t *) const override { return nullptr; }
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
    int compare(const T &a, const T &b) const override { return order(a, &b, true); }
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
    int answer(short index, const void *a, const void *b,
               compare_sink &sink) const noexcept override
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
        if (x != TRD_COMP_EQUAL) {
            ++sink.comparisons;
            return x;
        }
        sink.equal(sink.owner, index, a, b);
        return x;
    }
    int order_probe(const T &v, const void *probe, bool as_value) const override
    {
        return order(v, probe, as_value);
    }
    // Trees of at least this many nodes are searched with prefetches: below, they fit in the
    // caches and the prefetches would only take issue slots.
    static constexpr int prefetch_from = 1 << 14;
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
};

template <class T, class Key> std::unique_ptr<key_base<T>> make_key(Key key)
{
    if constexpr (std::same_as<Key, no_key>)
        return std::make_unique<no_key_impl<T>>();
    else
        return std::make_unique<key_impl<T, Key>>(std::move(key));
}

// What the structure keeps about each index slot.
// The rebuild limit (the descriptor's Max_Dif) given to a BALANCED index while its rebuilds are
// rare, and the most it is raised to when rebuilds come often (the library's own limit).
inline constexpr int least_spread = 10;
inline constexpr int most_spread = 100;
// Above this many values a BALANCED index keeps the library's limit: its rebuild would walk a
// tree that no longer fits in the caches, and costs more than the shallower tree saves.
inline constexpr int rebuild_cap = 1 << 16;

template <class T> struct index_record {
    index_record() = default;
    index_record(kind kd, bool uniq, bool open, std::unique_ptr<key_base<T>> ky)
        : k(kd), is_unique(uniq), is_open(open), keyed(ky->keyed()), key(std::move(ky))
    {
    }
    kind k = kind::fifo;
    bool is_unique = false;
    bool is_open = false;
    bool keyed = false; // key->keyed(), kept here for the searches' checks
    std::unique_ptr<key_base<T>> key;
    // BALANCED indexes: the limit in force, the rebuild count last seen and the insertions
    // since the last rebuild.
    int spread = least_spread;
    int seen_rebuilds = 0;
    std::size_t adds = 0;
    // Raised each time the slot is closed: iterators made before are stale (debug switch).
    std::uint32_t generation = 0;
};

} // namespace detail

inline void set_error_stream(FILE *Stream)
{
    detail::known_stream() = Stream;
    TR_Library_Stderr_Set_I(Stream);
}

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

/**
 * @brief The report of structure::check(): the library's counts and the lines it wrote.
 */
struct check_report {
    int detected = 0;  /**< inconsistencies found by the library's check */
    int corrected = 0; /**< inconsistencies it repaired */
    std::string text;  /**< the repair and summary lines, one per line */
};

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
    pointer operator->() const noexcept(!detail::asserting) { return &**this; }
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
    [[nodiscard]] iterator begin() const { return at(detail::index_first(root(), i_)); }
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
        check_probe<K>(false);
        auto scope = s_->reading();
        const auto &r = rec();
        return at(
            r.key->find(root()->Index_Tab[i_], &key, as_value<K>, is_ordered(r.k), r.is_unique));
    }
    /** @brief Whether a value with this key is stored. */
    template <class K> [[nodiscard]] bool contains(const K &key) const
    {
        return find(key) != end();
    }
    /** @brief The number of values with this key. */
    template <class K> [[nodiscard]] size_type count(const K &key) const
    {
        check_probe<K>(false);
        if (is_ordered(rec().k)) {
            auto [lo, hi] = equal_range(key);
            return static_cast<size_type>(std::distance(lo, hi));
        }
        auto scope = s_->reading();
        std::size_t n = 0;
        (void)rec().key->scan(root()->Index_Tab[i_].Head, &key, as_value<K>, &n);
        return n;
    }
    /** @brief The first value whose key is not lower than key (ordered indexes only). */
    template <class K> [[nodiscard]] iterator lower_bound(const K &key) const
    {
        check_probe<K>(true);
        auto scope = s_->reading();
        return at(rec().key->bound(root()->Index_Tab[i_], &key, as_value<K>, false));
    }
    /** @brief The first value whose key is greater than key (ordered indexes only). */
    template <class K> [[nodiscard]] iterator upper_bound(const K &key) const
    {
        check_probe<K>(true);
        auto scope = s_->reading();
        return at(rec().key->bound(root()->Index_Tab[i_], &key, as_value<K>, true));
    }
    /** @brief The values whose key equals key, as [lower_bound, upper_bound). */
    template <class K> [[nodiscard]] std::pair<iterator, iterator> equal_range(const K &key) const
    {
        return {lower_bound(key), upper_bound(key)};
    }

  private:
    template <class, class> friend class structure;
    template <class K> static constexpr bool as_value = std::same_as<K, T>;

    index_view(const structure<T, Allocator> *s, short i) noexcept : s_(s), i_(i) {}
    // The structure's root, once the view is known to designate an opened index of a
    // structure that was not moved from (a move assignment may have left fewer slots).
    TR_Root *root() const
    {
        if (s_ == nullptr) detail::misuse("an index view on no structure was used");
        TR_Root *r = s_->live_root();
        if (i_ < 0 || i_ >= r->Index_Nb || !s_->idx_[static_cast<std::size_t>(i_)].is_open)
            detail::misuse("index " + std::to_string(i_) + " is not an opened index");
        return r;
    }
    const detail::index_record<T> &rec() const
    {
        (void)root();
        return s_->idx_[static_cast<std::size_t>(i_)];
    }
    iterator at(TR_Node *n) const
    {
        return iterator(root(), i_, n, &s_->idx_[static_cast<std::size_t>(i_)].generation);
    }
    template <class K> void check_probe(bool ordered_only) const
    {
        const auto &r = rec();
        if (!r.keyed)
            detail::misuse("the index " + std::to_string(i_) + " has no key to search by");
        if (ordered_only && !is_ordered(r.k))
            detail::misuse("lower_bound, upper_bound and equal_range need an ordered index");
        if (!as_value<K> && !r.key->template takes<K>())
            detail::misuse("the key given to index " + std::to_string(i_) +
                           " does not have the index's key type");
    }
    const structure<T, Allocator> *s_ = nullptr;
    short i_ = 0;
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
    struct alignas(alignof(T) > alignof(TR_Node *) ? alignof(T) : alignof(TR_Node *)) block_unit {
        unsigned char bytes[alignof(T) > alignof(TR_Node *) ? alignof(T) : alignof(TR_Node *)];
    };
    struct alignas(std::max_align_t) root_unit {
        unsigned char bytes[alignof(std::max_align_t)];
    };
    using traits = std::allocator_traits<Allocator>;
    using block_alloc = typename traits::template rebind_alloc<block_unit>;
    using node_alloc = typename traits::template rebind_alloc<TR_Node>;
    using root_alloc = typename traits::template rebind_alloc<root_unit>;
    static constexpr std::size_t nodes_offset =
        (sizeof(T) + alignof(TR_Node *) - 1) / alignof(TR_Node *) * alignof(TR_Node *);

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
    requires(sizeof...(Defs) >= 1 &&
             (index_def_for<Defs, T> && ...)) explicit structure(Defs &&...defs)
        : structure(std::allocator_arg, Allocator(), std::forward<Defs>(defs)...)
    {
    }
    /** @brief A structure using alloc for its values, nodes and root. */
    template <class... Defs>
    requires(sizeof...(Defs) >= 1 && (index_def_for<Defs, T> && ...))
        structure(std::allocator_arg_t, const Allocator &alloc, Defs &&...defs)
        : alloc_(alloc)
    {
        (add_record(std::forward<Defs>(defs)), ...);
        open_root();
    }
    /** @brief A structure loaded from a range (see assign() for the cost). */
    template <std::ranges::input_range R, class... Defs>
    requires(sizeof...(Defs) >= 1 && (index_def_for<Defs, T> && ...))
        structure(from_range_t, R &&values, Defs &&...defs)
        : structure(std::forward<Defs>(defs)...)
    {
        load(std::forward<R>(values));
    }

    structure(const structure &) = delete;
    structure &operator=(const structure &) = delete;
    /** @brief Takes other's values and indexes; other is left without a structure (only
     * destruction and assignment are then valid: every other member throws trelm::error). */
    structure(structure &&other) noexcept
        : alloc_(std::move(other.alloc_)), root_(std::exchange(other.root_, nullptr)),
          root_units_(other.root_units_), idx_(std::move(other.idx_))
    {
        if (root_ != nullptr) root_->User_Ptr = this;
    }
    /** @brief Destroys this structure's values, then takes other's. */
    structure &operator=(structure &&other) noexcept
    {
        if (this != &other) {
            close_root();
            alloc_ = std::move(other.alloc_);
            root_ = std::exchange(other.root_, nullptr);
            root_units_ = other.root_units_;
            idx_ = std::move(other.idx_);
            if (root_ != nullptr) root_->User_Ptr = this;
        }
        return *this;
    }
    /** @brief Closes the C structure: every value destroyed once, every node given back. */
    ~structure() { close_root(); }

    /** @brief Exchanges two structures' contents. */
    void swap(structure &other) noexcept
    {
        structure tmp(std::move(other));
        other = std::move(*this);
        *this = std::move(tmp);
    }

    /** @brief The allocator. */
    [[nodiscard]] allocator_type get_allocator() const { return alloc_; }

    // --- indexes and iteration --------------------------------------------------------------

    /** @brief Index i as a range (0 is the primary). Throws trelm::error when i is not an
     * index slot (0 to index_count() - 1); a view of a closed slot throws when it is used. */
    [[nodiscard]] index_type index(short i) const
    {
        if (i < 0 || i >= live_root()->Index_Nb)
            detail::misuse("index(" + std::to_string(i) + "): the structure has " +
                           std::to_string(root_->Index_Nb) + " index slots");
        return index_type(this, i);
    }
    /** @brief The number of index slots, opened or closed. */
    [[nodiscard]] short index_count() const { return live_root()->Index_Nb; }
    /** @brief Whether index slot i is opened (false when i is not a slot). */
    [[nodiscard]] bool is_open(short i) const
    {
        return i >= 0 && i < live_root()->Index_Nb && rec(i).is_open;
    }
    /** @brief The first value of the primary index. */
    [[nodiscard]] iterator begin() const { return index(0).begin(); }
    /** @brief Past the last value of the primary index. */
    [[nodiscard]] iterator end() const { return index(0).end(); }
    /** @brief Reverse iteration of the primary index. */
    [[nodiscard]] reverse_iterator rbegin() const { return index(0).rbegin(); }
    /** @brief Reverse iteration of the primary index. */
    [[nodiscard]] reverse_iterator rend() const { return index(0).rend(); }
    /** @brief The number of values. */
    [[nodiscard]] size_type size() const
    {
        return static_cast<size_type>(live_root()->Index_Tab[0].Node_Number);
    }
    /** @brief Whether there is no value. */
    [[nodiscard]] bool empty() const { return live_root()->Index_Tab[0].Head == nullptr; }
    /** @brief The iterator of index j designating the same value as it. Throws trelm::error
     * when it is an end iterator or not this structure's, or j not an opened index. */
    [[nodiscard]] iterator project(iterator it, short j) const
    {
        TR_Node *n = checked(it, "project");
        (void)index(j).root(); // throws unless j is an opened index
        return iterator(root_, j, nodes_of(n->Value)[j], generation_of(j));
    }

    // --- insertion ----------------------------------------------------------------------------

    /**
     * @brief Constructs a value from args and links it in every opened index.
     *
     * Refused when its key is already stored in a unique index: the value is destroyed and
     * linked nowhere, and the result is {the primary iterator of the stored value, false}.
     * Otherwise {its primary iterator, true}. Strong guarantee. An ordered unique index sees
     * the clash in the insertion's own descent (no search of its own); a refused value may
     * have been linked, and unlinked again, in the indexes before the one that refused it, so a
     * BALANCED one among them may come back rebuilt (the same values in the same order).
     */
    template <class... Args> std::pair<iterator, bool> emplace(Args &&...args)
    {
        auto scope = entering("emplace");
        void *v = make_value(std::forward<Args>(args)...);
        return link_new(v);
    }
    /** @brief Inserts a copy of value (see emplace()). */
    std::pair<iterator, bool> insert(const T &value) { return emplace(value); }
    /** @brief Inserts value, moved (see emplace()). */
    std::pair<iterator, bool> insert(T &&value) { return emplace(std::move(value)); }

    /**
     * @brief Replaces the contents with the values of a range. Strong guarantee.
     *
     * Values refused by a unique index are skipped. A tree index whose key order the input
     * already follows is loaded as a FIFO list and converted once (linear plus one build);
     * the other indexes take the values one by one.
     */
    template <std::ranges::input_range R> void assign(R &&values)
    {
        auto scope = entering("assign");
        structure fresh(clone_layout());
        fresh.load(std::forward<R>(values));
        swap(fresh);
    }
    /** @brief Replaces the contents with [first, last) (see the range form). */
    template <std::input_iterator It, std::sentinel_for<It> S> void assign(It first, S last)
    {
        assign(std::ranges::subrange(std::move(first), std::move(last)));
    }

    // --- removal ------------------------------------------------------------------------------

    /** @brief Unlinks the value of it from every index and destroys it; returns the next
     * iterator of it's index. Invalidates only the value's iterators. Throws trelm::error only
     * on misuse: it is an end iterator or another structure's, or the call is made from inside
     * one of this structure's callbacks. */
    iterator erase(iterator it)
    {
        auto scope = entering("erase");
        return erase_at(it, checked(it, "erase"));
    }
    /** @brief Erases [first, last) of one index; returns last. */
    iterator erase(iterator first, iterator last)
    {
        auto scope = entering("erase");
        if (first != last) (void)checked(first, "erase");
        if (last.root_ != root_ || last.index_ != first.index_)
            detail::misuse("erase: the two iterators are not of the same index of this structure");
        while (first != last)
            first = erase_at(first, first.node_);
        return last;
    }
    /** @brief Erases every value whose key in index i equals key; returns how many. Only
     * the comparator may throw; the values erased before it threw stay erased. */
    template <class K> size_type erase(short i, const K &key)
    {
        auto scope = entering("erase");
        index_type view = index(i);
        size_type n = 0;
        if (is_ordered(rec(i).k)) {
            auto [lo, hi] = view.equal_range(key);
            while (lo != hi) {
                lo = erase_at(lo, lo.node_);
                ++n;
            }
            return n;
        }
        for (iterator it = view.find(key); it != view.end();) {
            TR_Node *next = rec(i).key->scan(it.node_->Right, &key, std::same_as<K, T>, nullptr);
            (void)erase_at(it, it.node_);
            ++n;
            it = iterator(root_, i, next, generation_of(i));
        }
        return n;
    }
    /** @brief Unlinks the value of it from every index and hands it out, moved. Strong if
     * T's move constructor throws; invalidates only the value's iterators. */
    [[nodiscard]] T extract(iterator it)
    {
        auto scope = entering("extract");
        T *v = static_cast<T *>(checked(it, "extract")->Value);
        T out(std::move(*v));
        destroy_linked(v);
        return out;
    }
    /** @brief Destroys every value; the indexes stay as they are, empty. Throws trelm::error
     * only on misuse (a moved-from structure, a call from inside one of its callbacks). */
    void clear()
    {
        auto scope = entering("clear");
        (void)TR_DataStruct_Flush_I(root_);
        for (auto &r : idx_) {
            r.spread = detail::least_spread;
            r.adds = 0;
        }
        apply_spreads();
    }

    // --- re-keying ----------------------------------------------------------------------------

    /**
     * @brief Applies fn to the value of it, then relinks it in the ordered indexes whose order
     * it no longer keeps.
     *
     * Rule on failure: when fn throws, when a comparator throws, or when the new key clashes
     * with another value in a unique index, the value is erased (its iterators become invalid);
     * exceptions are rethrown, a clash returns false. Basic guarantee. The relinking itself
     * calls no user code: the places are found first, then the library relinks with the
     * answers already known.
     */
    template <class F>
    requires std::invocable<F &, T &>
    bool modify(iterator it, F fn)
    {
        auto scope = entering("modify");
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
        auto scope = entering("modify");
        return modify_impl(checked(it, "modify"), fn, &rollback);
    }

    // --- indexes at run time ------------------------------------------------------------------

    /**
     * @brief Opens the closed slot i with def; the library fills it from the primary index.
     *
     * Throws trelm::error when i is opened, is 0, or when def is unique and the stored values
     * have duplicate keys (the slot is then closed again). Strong guarantee.
     */
    template <class Def>
    requires index_def_for<Def, T>
    void open_index(short i, Def &&def)
    {
        auto scope = entering("open_index");
        if (i <= 0 || i >= root_->Index_Nb || rec(i).is_open)
            detail::misuse("open_index: slot " + std::to_string(i) +
                           " is not a closed secondary slot");
        detail::index_record<T> r = make_record(std::forward<Def>(def));
        r.is_open = true;
        r.generation = rec(i).generation;
        idx_[static_cast<std::size_t>(i)] = std::move(r);
        int status;
        std::string text;
        {
            detail::message_capture capture;
            status = TR_Index_Open_I(root_, i, type_word(rec(i).k));
            if (status <= 0) text = capture.text();
        }
        bool duplicate = false;
        if (status > 0 && !pending_ && rec(i).is_unique) {
            try {
                duplicate = has_duplicates(i);
            } catch (...) {
                set_pending(std::current_exception());
            }
        }
        if (status <= 0 || pending_ || duplicate) {
            {
                detail::message_capture quiet;
                (void)TR_Index_Close_I(root_, i);
            }
            const std::uint32_t generation = rec(i).generation + 1;
            idx_[static_cast<std::size_t>(i)] =
                detail::index_record<T>{kind::fifo, false, false, detail::make_key<T>(no_key{})};
            idx_[static_cast<std::size_t>(i)].generation = generation;
            rethrow_pending();
            if (duplicate)
                detail::raise(
                    TRD_STATUS_KO,
                    "trelm: open_index: the values have duplicate keys for a unique index");
            detail::refuse(status, text, "TR_Index_Open_I");
        }
        apply_spreads();
    }
    /** @brief Closes the secondary index i: its nodes go back, its iterators become invalid.
     * Throws trelm::error for the primary or a slot that is not opened. */
    void close_index(short i)
    {
        auto scope = entering("close_index");
        if (i <= 0 || i >= root_->Index_Nb || !rec(i).is_open)
            detail::misuse("close_index: index " + std::to_string(i) +
                           " is not an opened secondary index");
        call_checked("TR_Index_Close_I", [&] { return TR_Index_Close_I(root_, i); });
        idx_[static_cast<std::size_t>(i)].is_open = false;
        ++idx_[static_cast<std::size_t>(i)].generation;
    }
    /**
     * @brief Converts index i to another kind (list to tree, tree to list, list to list; tree
     * to tree is refused by the library with trelm::error). Strong guarantee: when the sort
     * throws, the index is given its former kind and order back without calling user code.
     */
    void convert(short i, kind target)
    {
        auto scope = entering("convert");
        check_open(i);
        if (is_ordered(target) && !rec(i).keyed)
            detail::misuse("convert: an ordered index needs a key");
        reshape(i, "TR_Index_Convert_I",
                [&] { return TR_Index_Convert_I(root_, i, type_word(target)); });
        idx_[static_cast<std::size_t>(i)].k = target;
        apply_spreads();
    }
    /** @brief Reorganises index i: a FIFO or LIFO list is sorted (keeping its kind; a list
     * without a key is left alone), a tree rebuilt balanced. Strong guarantee as convert(). */
    void reorganise(short i)
    {
        auto scope = entering("reorganise");
        check_open(i);
        reorganise_at(i);
    }
    /** @brief Reorganises every opened index. */
    void reorganise()
    {
        auto scope = entering("reorganise");
        for (short i = 0; i < root_->Index_Nb; ++i)
            if (rec(i).is_open) reorganise_at(i);
    }

    // --- diagnostics --------------------------------------------------------------------------

    /** @brief Runs the library's check and repair over every index; returns its counts and the
     * lines it wrote. */
    check_report check()
    {
        auto scope = entering("check");
        return check_at();
    }
    /**
     * @brief check() plus what the library's check does not look at: every ordered index in
     * key order (strictly for unique ones), every index holding size() values, and each value's
     * node in each index pointing back at it. True when all hold.
     */
    [[nodiscard]] bool verify()
    {
        auto scope = entering("verify");
        check_report report = check_at();
        bool ok = report.detected == 0;
        for (short i = 0; i < root_->Index_Nb; ++i) {
            const auto &r = rec(i);
            if (!r.is_open) continue;
            std::size_t n = 0;
            TR_Node *prev = nullptr;
            for (TR_Node *x = detail::index_first(root_, i); x != nullptr;
                 x = detail::node_next(x)) {
                ++n;
                if (x->Root != root_ || x->Index != i || nodes_of(x->Value)[i] != x) ok = false;
                if (prev != nullptr && is_ordered(r.k)) {
                    int c = r.key->compare(detail::value_of<T>(prev), detail::value_of<T>(x));
                    if (c > 0 || (r.is_unique && c == 0)) ok = false;
                }
                prev = x;
                if (n > size() + 1) return false; // a cycle
            }
            if (n != size() || n != static_cast<std::size_t>(root_->Index_Tab[i].Node_Number))
                ok = false;
        }
        return ok;
    }
    /** @brief Writes one line per index slot: number, kind, unique, values, tree depths and
     * rebuild count, from the library's descriptors. */
    void print_info(std::ostream &os) const
    {
        static const char *const names[] = {"fifo", "lifo", "sorted", "unbalanced", "balanced"};
        os << "structure: " << size() << " values, " << root_->Index_Nb << " index slots, "
           << root_->Index_Open_Count << " opened\n";
        for (short i = 0; i < root_->Index_Nb; ++i) {
            const TR_Index &ix = root_->Index_Tab[i];
            const auto &r = rec(i);
            os << "  index " << i << ": ";
            if (!r.is_open) {
                os << "closed\n";
                continue;
            }
            os << names[static_cast<int>(r.k)] << (r.is_unique ? " unique" : "") << ", "
               << ix.Node_Number << " values";
            if (is_tree(r.k))
                os << ", depth " << (ix.Head == nullptr ? 0 : ix.Min_Depth) << ".." << ix.Max_Depth
                   << ", " << ix.Nb_Equ << " rebuilds";
            os << "\n";
        }
    }
    /** @brief The library's own information print of the structure, on the standard output. */
    void print_info() const { (void)TR_DataStruct_Info_Print_I(stdout, live_root(), 3, 0, 0); }
    /** @brief The number of comparisons the library has asked of this structure's keys (the
     * searches of this header are not counted). */
    [[nodiscard]] std::size_t library_comparisons() const noexcept { return sink_.comparisons; }
    /** @brief The C structure, for the C entries (do not close it, nor link or unlink nodes);
     * NULL for a moved-from structure. */
    [[nodiscard]] TR_Root *c_root() const noexcept { return root_; }

  private:
    friend class index_view<T, Allocator>;

    check_report check_at()
    {
        check_report report;
        FILE *out = std::tmpfile();
        if (out == nullptr) throw error(TRD_STATUS_ERR_ALLOC, "trelm: check: no scratch file");
        int status;
        {
            detail::message_capture capture;
            status = TR_DataStruct_Check_I(root_, &report.detected, &report.corrected, out);
        }
        report.text = detail::read_all(out);
        std::fclose(out);
        if (status <= 0) detail::refuse(status, {}, "TR_DataStruct_Check_I");
        return report;
    }

    // --- construction -------------------------------------------------------------------------

    template <class Def> static detail::index_record<T> make_record(Def &&def)
    {
        if (def.is_unique && !is_ordered(def.k))
            detail::misuse("a FIFO or LIFO index cannot be unique");
        detail::index_record<T> r(def.k, def.is_unique, def.is_open,
                                  detail::make_key<T>(std::forward<Def>(def).key));
        if (is_ordered(r.k) && !r.keyed) detail::misuse("an ordered index needs a key");
        return r;
    }
    template <class Def> void add_record(Def &&def)
    {
        detail::index_record<T> r = make_record(std::forward<Def>(def));
        if (idx_.empty() && !r.is_open) detail::misuse("the primary index cannot be closed()");
        idx_.push_back(std::move(r));
    }
    struct layout_tag {};
    structure(layout_tag, const Allocator &alloc, std::vector<detail::index_record<T>> idx)
        : alloc_(alloc), idx_(std::move(idx))
    {
        open_root();
    }
    structure clone_layout() const
    {
        std::vector<detail::index_record<T>> idx;
        for (const auto &r : idx_)
            idx.push_back({r.k, r.is_unique, r.is_open, r.key->clone()});
        return structure(layout_tag{}, alloc_, std::move(idx));
    }
    void open_root()
    {
        std::vector<int> types;
        for (const auto &r : idx_)
            types.push_back(r.is_open ? type_word(r.k) : TRD_INDEX_CLOSED);
        int status;
        std::string text;
        {
            detail::message_capture capture;
            status =
                TR_DataStruct_Open_I(&root_, static_cast<short>(idx_.size()), types.data(),
                                     "trelm_cpp_manager", &manager, "trelm_cpp_allocator",
                                     &allocate, "trelm_cpp_desallocator", &desallocate, 0, this);
            if (status <= 0) text = capture.text();
        }
        if (status <= 0) {
            root_ = nullptr;
            rethrow_pending();
            detail::refuse(status, text, "TR_DataStruct_Open_I");
        }
        apply_spreads();
    }
    void close_root() noexcept
    {
        if (root_ == nullptr) return;
        (void)TR_DataStruct_Close_I(root_);
        root_ = nullptr;
    }

    // --- value blocks: the value first (node->Value points at it), then one node per slot ----

    std::size_t block_units() const noexcept
    {
        return (nodes_offset + idx_.size() * sizeof(TR_Node *) + sizeof(block_unit) - 1) /
               sizeof(block_unit);
    }
    static TR_Node **nodes_of(void *v) noexcept
    {
        return reinterpret_cast<TR_Node **>(static_cast<unsigned char *>(v) + nodes_offset);
    }
    template <class... Args> void *make_value(Args &&...args)
    {
        block_alloc ba(alloc_);
        block_unit *block = std::allocator_traits<block_alloc>::allocate(ba, block_units());
        if (block == nullptr) throw std::bad_alloc(); // an allocator that answers null
        T *v = reinterpret_cast<T *>(block);
        try {
            if constexpr (std::is_constructible_v<T, Args &&...>)
                traits::construct(alloc_, v, std::forward<Args>(args)...);
            else // an aggregate, initialised from its members in order
                ::new (static_cast<void *>(v)) T{std::forward<Args>(args)...};
        } catch (...) {
            std::allocator_traits<block_alloc>::deallocate(ba, block, block_units());
            throw;
        }
        TR_Node **nodes = nodes_of(v);
        for (std::size_t i = 0; i < idx_.size(); ++i)
            nodes[i] = nullptr;
        return v;
    }
    void destroy_value(void *v) noexcept
    {
        traits::destroy(alloc_, static_cast<T *>(v));
        block_alloc ba(alloc_);
        std::allocator_traits<block_alloc>::deallocate(ba, static_cast<block_unit *>(v),
                                                       block_units());
    }
    void free_node(TR_Node *n) noexcept
    {
        node_alloc na(alloc_);
        std::allocator_traits<node_alloc>::deallocate(na, n, 1);
    }
    // Unlinks the value's nodes (no manager call), gives them back, destroys the value.
    void destroy_linked(void *v) noexcept
    {
        TR_Node **nodes = nodes_of(v);
        for (std::size_t i = 0; i < idx_.size(); ++i) {
            if (nodes[i] == nullptr) continue;
            (void)TR_Index_Node_Remove_I(nodes[i]);
            free_node(nodes[i]);
            nodes[i] = nullptr;
        }
        destroy_value(v);
    }

    // --- the generated callbacks --------------------------------------------------------------

    static int allocate(std::size_t size, void **out, void *user) noexcept
    {
        auto *self = static_cast<structure *>(user);
        try {
            if (size == sizeof(TR_Node)) {
                node_alloc na(self->alloc_);
                *out = std::allocator_traits<node_alloc>::allocate(na, 1);
            } else {
                root_alloc ra(self->alloc_);
                self->root_units_ = (size + sizeof(root_unit) - 1) / sizeof(root_unit);
                *out = std::allocator_traits<root_alloc>::allocate(ra, self->root_units_);
            }
            if (*out == nullptr) throw std::bad_alloc(); // an allocator that answers null
            return TRD_STATUS_OK;
        } catch (...) {
            if (!self->pending_) self->set_pending(std::current_exception());
            return TRD_STATUS_ERR_ALLOC;
        }
    }
    static int desallocate(void *block, void *user) noexcept
    {
        auto *self = static_cast<structure *>(user);
        if (block == static_cast<void *>(self->root_) || self->root_ == nullptr) {
            root_alloc ra(self->alloc_);
            std::allocator_traits<root_alloc>::deallocate(ra, static_cast<root_unit *>(block),
                                                          self->root_units_);
        } else {
            self->free_node(static_cast<TR_Node *>(block));
        }
        return TRD_STATUS_OK;
    }
    // The comparison path is kept short: it is the only command sent once per tree level.
    static int manager(TR_Root *root, short index, TR_Node *node, int command,
                       va_list args) noexcept
    {
        auto *self = static_cast<structure *>(root->User_Ptr);
        if (command != TRD_CMD_VALUE_COMP) return self->other_command(index, node, command, args);
        void *first = va_arg(args, void *);
        void *second = va_arg(args, void *);
        if (self->intercept_) return self->intercepted_compare(index, first);
        return self->idx_[static_cast<std::size_t>(index)].key->answer(index, first, second,
                                                                       self->sink_);
    }
    // After an exception or a clash the operation is undone: no user code runs again. A relink
    // replays answers known beforehand.
    int intercepted_compare(short index, const void *first) noexcept
    {
        if (pending_ || clash_ != nullptr || replay_ == nullptr) return TRD_COMP_EQUAL;
        if (index == replay_index_ && first == replay_value_ && replay_pos_ < replay_->size())
            return (*replay_)[replay_pos_++];
        return TRD_COMP_EQUAL;
    }
    static void on_equal(void *owner, short index, const void *first, const void *second) noexcept
    {
        auto *self = static_cast<structure *>(owner);
        ++self->sink_.comparisons;
        // An insertion's own descent meets any equal key of a unique index (lower keys lie to
        // the left, the others to the right, and no two are equal), so a clash is seen here
        // without a search of its own.
        void *adding = self->adding_;
        if (self->rec(index).is_unique && adding != nullptr &&
            (first == adding || second == adding))
            self->note_clash(index, const_cast<void *>(first == adding ? second : first));
    }
    static void on_throw(void *owner) noexcept
    {
        static_cast<structure *>(owner)->set_pending(std::current_exception());
    }
    [[gnu::noinline]] int other_command(short index, TR_Node *node, int command,
                                        va_list args) noexcept
    {
        switch (command) {
        case TRD_CMD_VALUE_ADD: {
            void *value = va_arg(args, void *);
            nodes_of(value)[index] = node;
            // KO stops the add: it is about to be undone.
            return intercept_ ? TRD_STATUS_KO : TRD_STATUS_OK;
        }
        case TRD_CMD_VALUE_REMOVE: {
            void *value = va_arg(args, void *);
            nodes_of(value)[index] = nullptr;
            return TRD_STATUS_OK;
        }
        case TRD_CMD_VALUE_FREE: {
            void *value = va_arg(args, void *);
            destroy_value(value);
            return TRD_STATUS_OK;
        }
        case TRD_CMD_MANAGER_VERSION:
            *va_arg(args, const char **) = "trelm.hpp 1";
            return TRD_STATUS_OK;
        case TRD_CMD_INDEX_GET: {
            short *index_out = va_arg(args, short *);
            int *command_out = va_arg(args, int *);
            *index_out = static_cast<short>(index < 0 ? 0 : index);
            *command_out = va_arg(args, int);
            return TRD_STATUS_OK;
        }
        default:
            return TRD_STATUS_OK;
        }
    }
    // pending_, clash_ and replay_ are looked at once per comparison through intercept_.
    void set_pending(std::exception_ptr e) noexcept
    {
        pending_ = std::move(e);
        intercept_ = true;
    }
    void refresh_intercept() noexcept
    {
        intercept_ = pending_ || clash_ != nullptr || replay_ != nullptr;
    }
    void rethrow_pending()
    {
        if (!pending_) return;
        std::exception_ptr e = std::exchange(pending_, nullptr);
        refresh_intercept();
        std::rethrow_exception(e);
    }

    // --- operations ---------------------------------------------------------------------------

    const detail::index_record<T> &rec(short i) const noexcept
    {
        return idx_[static_cast<std::size_t>(i)];
    }
    void check_open(short i) const
    {
        if (i < 0 || i >= root_->Index_Nb || !rec(i).is_open)
            detail::misuse("index " + std::to_string(i) + " is not an opened index");
    }
    // The root of a structure that was not moved from.
    TR_Root *live_root() const
    {
        if (root_ == nullptr) detail::misuse("the structure was moved from");
        return root_;
    }
    // The scope of a call that runs user code: a modifying call made inside it, from one of
    // the structure's callbacks, is refused.
    class call_scope {
      public:
        explicit call_scope(const structure &s) noexcept : s_(s) { ++s_.depth_; }
        call_scope(const call_scope &) = delete;
        call_scope &operator=(const call_scope &) = delete;
        ~call_scope() { --s_.depth_; }

      private:
        const structure &s_;
    };
    [[nodiscard]] call_scope reading() const
    {
        (void)live_root();
        return call_scope(*this);
    }
    [[nodiscard]] call_scope entering(const char *what) const
    {
        (void)live_root();
        if (depth_ != 0)
            detail::misuse(std::string(what) +
                           ": called from inside a callback of the same structure");
        return call_scope(*this);
    }
    // The node of it, when it designates a value of an opened index of this structure.
    TR_Node *checked(const iterator &it, const char *what) const
    {
        if (it.root_ != root_ || it.index_ < 0 || it.index_ >= root_->Index_Nb)
            detail::misuse(std::string(what) + ": the iterator is not one of this structure");
        if (it.node_ == nullptr) detail::misuse(std::string(what) + ": given an end iterator");
        if (!rec(it.index_).is_open)
            detail::misuse(std::string(what) + ": the iterator's index is closed");
        it.stamp_.check();
        return it.node_;
    }
    const std::uint32_t *generation_of(short i) const noexcept
    {
        return &idx_[static_cast<std::size_t>(i)].generation;
    }
    iterator erase_at(iterator it, TR_Node *n) noexcept
    {
        TR_Node *next = detail::node_next(n);
        destroy_linked(n->Value);
        return iterator(root_, it.index_, next, generation_of(it.index_));
    }
    void reorganise_at(short i)
    {
        if (!rec(i).keyed && !is_tree(rec(i).k)) return;
        reshape(i, "TR_Index_Reorg_I", [&] { return TR_Index_Reorg_I(root_, i); });
        apply_spreads();
    }
    template <class Call> void call_checked(const char *what, Call call)
    {
        int status;
        std::string text;
        {
            detail::message_capture capture;
            status = call();
            if (status <= 0) text = capture.text();
        }
        rethrow_pending();
        if (status <= 0) detail::refuse(status, text, what);
    }

    // Whether the stored value v (at self) has the key of another value in the unique index i,
    // whose kind is now an unordered list: scanned whole.
    bool scan_clash(short i, const T &v, const void *self) const
    {
        const auto &r = rec(i);
        for (TR_Node *n = r.key->scan(root_->Index_Tab[i].Head, &v, true, nullptr); n != nullptr;
             n = r.key->scan(n->Right, &v, true, nullptr))
            if (n->Value != self) return true;
        return false;
    }
    // The clashes an insertion's descent cannot see: unique indexes in tail_only are being
    // loaded in key order as FIFO lists (only their tail can clash), and a unique index whose
    // kind is now an unordered list makes no comparison at all (it is scanned). The ordered
    // unique indexes are left to the insertion itself (see the manager).
    TR_Node *unseen_clash(const T &v, const std::vector<short> *tail_only) const
    {
        for (short i = 0; i < root_->Index_Nb; ++i) {
            const auto &r = rec(i);
            if (!r.is_open || !r.is_unique) continue;
            if (tail_only != nullptr &&
                std::find(tail_only->begin(), tail_only->end(), i) != tail_only->end()) {
                TR_Node *tail = root_->Index_Tab[i].Tail;
                if (tail != nullptr && r.key->compare(detail::value_of<T>(tail), v) == 0)
                    return tail;
            } else if (!is_ordered(r.k)) {
                if (TR_Node *n = r.key->scan(root_->Index_Tab[i].Head, &v, true, nullptr)) return n;
            }
        }
        return nullptr;
    }
    // Called by the manager when the value being added compares equal to other in the unique
    // index i: the add stops at that index's ADD notice and is undone. The index must not be
    // rebuilt meanwhile, so its rebuild limit is lifted until the add returns.
    void note_clash(short i, void *other) noexcept
    {
        clash_ = other;
        intercept_ = true;
        if (rec(i).k == kind::balanced) root_->Index_Tab[i].Max_Dif = INT_MAX;
    }
    // Undoes a refused structure-level add: every node the value got is unlinked. A node linked
    // without its ADD notice (a rebuild that failed) can only be in the first opened index that
    // has no node recorded (the library adds in ascending index order and stops at a failure):
    // it is looked for there, and the indexes after it were not reached.
    void unlink_failed(void *v) noexcept
    {
        TR_Node **nodes = nodes_of(v);
        for (short i = 0; i < root_->Index_Nb; ++i) {
            if (!rec(i).is_open || nodes[i] != nullptr) continue;
            for (TR_Node *x = detail::index_first(root_, i); x != nullptr; x = detail::node_next(x))
                if (x->Value == v) {
                    nodes[i] = x;
                    break;
                }
            break;
        }
        destroy_linked(v);
    }
    // A BALANCED rebuild that fails (its sort refused a block) leaves its index a SORTED list in
    // the tree's order, its rebuild count reset: the tree is built back from that order with
    // every comparison answered EQUAL (no user code, no sort, no allocation) and the count
    // given back.
    void restore_kinds() noexcept
    {
        for (short i = 0; i < root_->Index_Nb; ++i) {
            const auto &r = rec(i);
            TR_Index &ix = root_->Index_Tab[i];
            if (!r.is_open || !is_tree(r.k) || (ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE)
                continue;
            intercept_ = true;
            (void)TR_Index_Convert_I(root_, i, type_word(r.k));
            refresh_intercept();
            ix.Nb_Equ = r.seen_rebuilds;
        }
        apply_spreads();
    }
    // Links the fresh value v in every opened index. Returns NULL when it is linked, or the
    // stored value it duplicates in a unique index (v is then destroyed, linked nowhere).
    // Throws after destroying v when user code threw or the library refused.
    void *add_value(void *v, const std::vector<short> *tail_only)
    {
        TR_Node *seen;
        try {
            seen = unseen_clash(*static_cast<T *>(v), tail_only);
        } catch (...) {
            destroy_value(v);
            throw;
        }
        if (seen != nullptr) {
            destroy_value(v);
            return seen->Value;
        }
        // What TR_DataStruct_Value_Add_I does (every opened index in ascending order, stopping
        // at the first refusal), without its fan-out and pointer checks.
        adding_ = v;
        int status = TRD_STATUS_OK;
        for (short i = 0; i < root_->Index_Nb && status > 0; ++i)
            if ((root_->Index_Tab[i].Type & TRD_INDEX_STATUS_MASK) == TRD_INDEX_OPENED)
                status = TR_Index_Value_Add_I(root_, i, v);
        adding_ = nullptr;
        if (clash_ != nullptr) {
            void *other = std::exchange(clash_, nullptr);
            refresh_intercept();
            destroy_linked(v); // every index reached sent its ADD notice
            apply_spreads();
            return other;
        }
        if (status <= 0 || pending_) {
            unlink_failed(v);
            restore_kinds();
            rethrow_pending();
            detail::refuse(status, {}, "TR_Index_Value_Add_I");
        }
        after_add();
        return nullptr;
    }
    std::pair<iterator, bool> link_new(void *v)
    {
        if (void *other = add_value(v, nullptr))
            return {iterator(root_, 0, nodes_of(other)[0], generation_of(0)), false};
        return {iterator(root_, 0, nodes_of(v)[0], generation_of(0)), true};
    }

    // The rebuild limit of the BALANCED indexes. The library rebuilds a BALANCED tree whole when
    // its depth spread (deepest leaf minus shallowest) exceeds the descriptor's Max_Dif. With
    // the library's 100, random input never triggers a rebuild and the tree ends about 1.35
    // times as deep as a perfectly balanced one; with 10 it is rebuilt a few times on the way
    // (about one node visit per insertion in all) and stays within a level or two of it, so
    // that insertions and searches both do fewer comparisons. Sorted input, which triggers a
    // rebuild every Max_Dif insertions, would pay ten times as many rebuilds at 10: when the
    // rebuilds come after fewer than size/8 insertions the limit is doubled, up to the
    // library's 100, and halved again when they come after more than size/2. Above
    // detail::rebuild_cap values the library's 100 holds: the top of the tree was balanced
    // while it was small, and a rebuild walking a tree larger than the caches costs more
    // than it saves.
    void after_add() noexcept
    {
        for (std::size_t i = 0; i < idx_.size(); ++i) {
            auto &r = idx_[i];
            if (!r.is_open || r.k != kind::balanced) continue;
            TR_Index &ix = root_->Index_Tab[i];
            ++r.adds;
            if (ix.Nb_Equ != r.seen_rebuilds) {
                r.seen_rebuilds = ix.Nb_Equ;
                auto size = static_cast<std::size_t>(ix.Node_Number);
                if (r.adds * 8 < size)
                    r.spread = std::min(2 * r.spread, detail::most_spread);
                else if (r.adds * 2 > size)
                    r.spread = std::max(r.spread / 2, detail::least_spread);
                r.adds = 0;
            }
            ix.Max_Dif = ix.Node_Number > detail::rebuild_cap ? detail::most_spread : r.spread;
        }
    }
    // Gives every BALANCED index its limit back, after a C call that may have reset it (opening,
    // conversion, reorganisation, a refused add).
    void apply_spreads() noexcept
    {
        for (std::size_t i = 0; i < idx_.size(); ++i) {
            auto &r = idx_[i];
            if (!r.is_open || r.k != kind::balanced) continue;
            TR_Index &ix = root_->Index_Tab[i];
            ix.Max_Dif = ix.Node_Number > detail::rebuild_cap ? detail::most_spread : r.spread;
            r.seen_rebuilds = ix.Nb_Equ;
        }
    }

    template <class R> void load(R &&values)
    {
        std::vector<void *> fresh;
        try {
            for (auto &&x : values)
                fresh.push_back(make_value(std::forward<decltype(x)>(x)));
        } catch (...) {
            for (void *v : fresh)
                destroy_value(v);
            throw;
        }
        std::size_t next = 0;
        try {
            // Tree indexes the input already follows are loaded as FIFO lists: appending costs
            // no comparison, and one conversion builds the tree from the ordered list.
            std::vector<short> as_list;
            for (short i = 0; i < root_->Index_Nb; ++i) {
                const auto &r = rec(i);
                if (!r.is_open || !is_tree(r.k)) continue;
                bool in_order = true;
                for (std::size_t j = 1; j < fresh.size() && in_order; ++j)
                    in_order = r.key->compare(*static_cast<T *>(fresh[j - 1]),
                                              *static_cast<T *>(fresh[j])) <= 0;
                if (in_order && fresh.size() > 1) as_list.push_back(i);
            }
            for (short i : as_list)
                call_checked("TR_Index_Convert_I",
                             [&] { return TR_Index_Convert_I(root_, i, type_word(kind::fifo)); });
            while (next < fresh.size())
                (void)add_value(fresh[next++], &as_list);
            for (short i : as_list) {
                int status = TR_Index_Convert_I(root_, i, type_word(rec(i).k));
                apply_spreads();
                rethrow_pending();
                if (status <= 0) detail::refuse(status, {}, "TR_Index_Convert_I");
            }
        } catch (...) {
            for (; next < fresh.size(); ++next)
                destroy_value(fresh[next]);
            throw;
        }
    }

    bool has_duplicates(short i) const
    {
        const auto &r = rec(i);
        TR_Node *prev = nullptr;
        for (TR_Node *x = detail::index_first(root_, i); x != nullptr; x = detail::node_next(x)) {
            if (prev != nullptr &&
                r.key->compare(detail::value_of<T>(prev), detail::value_of<T>(x)) == 0)
                return true;
            prev = x;
        }
        return false;
    }

    // Runs a conversion or reorganisation of index i; when user code threw inside it, gives
    // the index its former type and order back with comparisons answered EQUAL (no user code).
    template <class Call> void reshape(short i, const char *what, Call call)
    {
        std::vector<TR_Node *> order;
        order.reserve(index(i).size());
        for (TR_Node *x = detail::index_first(root_, i); x != nullptr; x = detail::node_next(x))
            order.push_back(x);
        const int old_type = root_->Index_Tab[i].Type;
        int status;
        std::string text;
        {
            detail::message_capture capture;
            status = call();
            if (status <= 0) text = capture.text();
        }
        if (status > 0 && !pending_) return;
        if (!pending_ && root_->Index_Tab[i].Type == old_type) detail::refuse(status, text, what);
        if (!pending_)
            set_pending(std::make_exception_ptr(
                error(status, text.empty() ? detail::status_text(what, status) : text)));
        restore(i, order, old_type);
        rethrow_pending();
    }
    void restore(short i, const std::vector<TR_Node *> &order, int old_type) noexcept
    {
        // pending_ is set: every comparison below answers EQUAL without user code.
        TR_Index &ix = root_->Index_Tab[i];
        if ((ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE)
            (void)TR_Index_Convert_I(root_, i, type_word(kind::fifo));
        ix.Type = type_word(kind::fifo);
        for (TR_Node *x : order)
            (void)TR_Index_Node_Remove_I(x);
        for (TR_Node *x : order)
            (void)TR_Index_Node_Add_I(root_, i, x);
        if ((old_type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE)
            (void)TR_Index_Convert_I(root_, i, old_type);
        ix.Type = old_type;
        apply_spreads();
    }

    struct no_rollback {};
    template <class F, class R> bool modify_impl(TR_Node *node, F &fn, R *rollback)
    {
        void *v = node->Value;
        T &value = *static_cast<T *>(v);
        auto fail = [&] {
            if constexpr (std::same_as<R, no_rollback>)
                destroy_linked(v);
            else
                (*rollback)(value);
        };
        struct plan {
            short i;
            std::vector<int> answers;
        };
        std::vector<plan> plans;
        try {
            fn(value);
            // Each ordered index either keeps the value in place (its neighbours still bound
            // it) or gets a plan of the relinking. A unique index clashes when the value's
            // lower neighbour in its new place has its key: its former neighbours in place,
            // the last node the planned descent passed on its right otherwise (equal keys go
            // right, so that node is the greatest key not above the new one).
            bool clash = false;
            for (short i = 0; i < root_->Index_Nb && !clash; ++i) {
                const auto &r = rec(i);
                if (!r.is_open) continue;
                TR_Node *n = nodes_of(v)[i];
                if (!is_ordered(r.k)) {
                    if (r.is_unique) clash = scan_clash(i, value, v);
                    continue;
                }
                TR_Node *p = detail::node_previous(n), *q = detail::node_next(n);
                const int below = p == nullptr ? -1 : r.key->compare(detail::value_of<T>(p), value);
                const int above = q == nullptr ? 1 : r.key->compare(detail::value_of<T>(q), value);
                if (below <= 0 && above >= 0) {
                    clash = r.is_unique && (below == 0 || above == 0);
                    continue;
                }
                TR_Node *lower = nullptr;
                plans.push_back({i, simulate(i, n, value, lower)});
                clash = r.is_unique && lower != nullptr &&
                        r.key->compare(detail::value_of<T>(lower), value) == 0;
            }
            if (clash) {
                fail();
                return false;
            }
        } catch (...) {
            fail();
            throw;
        }
        for (plan &pl : plans) {
            TR_Node *n = nodes_of(v)[pl.i];
            (void)TR_Index_Node_Remove_I(n);
            replay_ = &pl.answers;
            replay_pos_ = 0;
            replay_index_ = pl.i;
            replay_value_ = v;
            refresh_intercept();
            (void)TR_Index_Node_Add_I(root_, pl.i, n);
            replay_ = nullptr;
            refresh_intercept();
        }
        return true;
    }
    // The answers the library's relinking of n will ask for, in order, computed on the index
    // as it will be once n is unlinked (nothing is changed here). lower is set to the node n
    // will follow in index order (NULL when it will come first).
    std::vector<int> simulate(short i, TR_Node *n, const T &value, TR_Node *&lower) const
    {
        const auto &r = rec(i);
        const TR_Index &ix = root_->Index_Tab[i];
        std::vector<int> answers;
        auto answer = [&](TR_Node *x) {
            int a = r.key->compare(value, detail::value_of<T>(x)) < 0 ? TRD_COMP_LOWER
                                                                      : TRD_COMP_GREATER;
            answers.push_back(a);
            return a;
        };
        if ((ix.Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE) {
            // Removal lets n's right child R take its place and hangs n's left subtree A under
            // the lowest node of R; without R, A takes the place.
            TR_Node *right = n->Right, *left = n->Left;
            TR_Node *lowest = right != nullptr ? detail::leftmost(right) : nullptr;
            TR_Node *instead = right != nullptr ? right : left;
            auto child = [&](TR_Node *x, bool go_right) {
                TR_Node *c = go_right ? x->Right : x->Left;
                if (!go_right && x == lowest) c = left;
                return c == n ? instead : c;
            };
            TR_Node *x = ix.Head == n ? instead : ix.Head;
            while (x != nullptr) {
                const bool right = answer(x) != TRD_COMP_LOWER;
                if (right) lower = x;
                x = child(x, right);
            }
        } else {
            // A SORTED list scans from the tail while the value is lower.
            TR_Node *c = ix.Tail == n ? n->Left : ix.Tail;
            while (c != nullptr && answer(c) == TRD_COMP_LOWER) {
                c = c->Left;
                if (c == n) c = n->Left;
            }
            lower = c;
        }
        return answers;
    }

    Allocator alloc_;
    TR_Root *root_ = nullptr;
    std::size_t root_units_ = 0;
    std::vector<detail::index_record<T>> idx_;
    std::exception_ptr pending_;
    bool intercept_ = false; // pending_, clash_ or replay_ is set
    void *adding_ = nullptr; // the value a structure-level add is linking
    void *clash_ = nullptr;  // the stored value it was found equal to in a unique index
    const std::vector<int> *replay_ = nullptr;
    std::size_t replay_pos_ = 0;
    short replay_index_ = -1;
    void *replay_value_ = nullptr;
    detail::compare_sink sink_{0, this, &on_equal, &on_throw};
    mutable int depth_ = 0; // call_scope nesting: user code of this structure is running
};

static_assert(std::bidirectional_iterator<index_iterator<int>>);

} // namespace trelm

/// @cond
// An index view is a handle: copying it is cheap and its iterators outlive it.
template <class T, class A>
inline constexpr bool std::ranges::enable_view<trelm::index_view<T, A>> = true;
template <class T, class A>
inline constexpr bool std::ranges::enable_borrowed_range<trelm::index_view<T, A>> = true;
/// @endcond

#endif /* TRELM_HPP */
