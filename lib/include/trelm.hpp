// SPDX-License-Identifier: MIT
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
 * (&Employee::id), a key function (a callable from const T & to a key) or a comparator (a
 * callable on two const T & returning std::weak_ordering or std::strong_ordering); a key type
 * needs operator<=>, or operator< and operator== (trelm::orderable); an ordered index may be
 * declared trelm::unique. A definition that does not suit T is one compile error that says
 * what to change (the key's type has no ordering, the member is another type's, a comparator
 * returns bool). Index 0 is the primary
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
 * command number or a comparison answer. The layer links, unlinks and balances the nodes of its
 * own structures itself, with the node operations of trelm_nodes.h (the library's own rules,
 * written once: no manager call per level), and the structures stay the library's: its check,
 * print, traversal, search and conversion entries accept them through c_root(). How it differs
 * from std::multiset: equal keys go after the equal keys already stored (in every ordered
 * kind); keys given to find, count, lower_bound, upper_bound and equal_range of index(i)
 * must have the index's key type exactly (or be a whole T), which is checked when the call is
 * made (the refusal names both types). A typed handle, trelm::typed_index (returned by
 * open_index(), or index_as<K>(i) for any index), takes the key type in its signatures
 * instead: find("nut") on a std::string key converts the text, a short converts to an int key,
 * and a key that converts only by narrowing (find(2.9) on an int key) or not at all does not
 * compile.
 *
 * BALANCED indexes of the layer are AVL trees (trelm/detail/balance.hpp): the heights of a
 * node's two subtrees differ by one at most, and an insertion, erasure, extraction or modify
 * that breaks this is mended by rotations on its path. Bound: n values are at most
 * 1.44 log2(n + 2) levels deep. Cost: an insertion is a descent (one comparison per level) and
 * O(1) amortised rebalancing, at most two rotations; an erasure or extraction makes no
 * comparison and climbs O(log n) nodes at most; a modify that moves a value makes one descent
 * and relinks without comparisons. None ever rebuilds the tree, and ascending or descending
 * values inserted one at a time cost no more than random ones (about
 * <!-- fig:cpp-ascending-cmp -->13 comparisons per insertion at 20000 ascending values; a range
 * form still loads sorted input more cheaply: it merges along a list and builds the tree once). The
 * descriptor stays true at rest: Max_Depth is the tree's height, Min_Depth the depth of its nearest
 * missing link (the figures the library's check computes; both 0 for an empty tree), Nb_Equ counts
 * the rebuilds asked for (reorganise(), and the one rebuild of an index opened over stored values
 * that the library's insertions left outside the rule), Max_Dif is the library's
 * <!-- fig:max-dif -->100, which an AVL tree's depth spread never passes. The library's own
 * BALANCED rule (rebuild when the spread passes Max_Dif) is the one C callers get; the layer's
 * trees are rebalanced by the layer only, so a program must not link nodes into them through
 * the C entries. UNBALANCED indexes keep the library's shape exactly: its insertion (depth
 * figures included) and its removal (the right child takes the node's place, the left subtree
 * hangs under its lowest node; the depth figures are left as they are).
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
 *  insert(first, last)       basic      nothing (the values inserted before a throw stay)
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
 * end iterator given to erase, extract or modify, another structure's iterator given to them
 * or to project (which takes an end iterator to the other index's end), a unique FIFO or LIFO
 * definition, closing the primary, any member of a moved-from structure (only destruction and
 * assignment stay valid). Stepping an iterator back from the first value, using an end
 * iterator's value or an iterator of an index closed since it was made stay undefined, unless the
 * program is compiled with TRELM_ASSERTIONS (or _GLIBCXX_ASSERTIONS): then they are refused with
 * trelm::error too, the iterators carry two more words and their operations are no longer noexcept.
 * The switch must be the same in every translation unit.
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
 * swapping or destroying the structure from one of its callbacks is undefined. T's destructor
 * is refused those calls too (and, being noexcept, catches the error); while clear(), assign(),
 * a move assignment or the structure's destruction empties the structure, it reads nothing of
 * it either: its indexes are then being emptied.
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
 * Memory: a value is one block from the allocator, holding the value, one node (a TR_Node,
 * <!-- fig:node-size -->48 bytes on a 64-bit platform) per index slot and one word of balance
 * state per four index slots (two bytes per slot: its AVL height and nearest missing link); an
 * insertion asks for that block only, and the layer links the value's own slots. Every node the
 * library asks for (those of an index opened over stored values) is a block of its own, its
 * balance state in its tag word; the slots of an index closed while values remain stay unused in
 * their blocks. With 16-byte values and glibc's malloc that is <!-- fig:cpp-heap-one -->80 heap
 * bytes per value with one index, <!-- fig:cpp-heap-three -->176 with three.
 *
 * The parts: trelm/index_def.hpp (kinds, key concepts, definitions), trelm/error.hpp (the
 * error type and stream), trelm/iterator.hpp (iterators, index views and typed index
 * handles), trelm/structure.hpp
 * (the container); trelm/detail/ holds what they are built of.
 *
 * Threads: as with the standard containers, a structure is used from one thread at a time,
 * and threads that each use their own structures need no lock of their own. The library's
 * error stream and buffer are shared by the whole program: the layer holds one lock of its own
 * while it captures a message (the calls listed above), writes a refusal or sets the stream, so
 * those never race. A program that also makes C calls that report errors (a refused _C entry)
 * from other threads serialises them with the structures' calls itself, as trelm.h says.
 */
#ifndef TRELM_HPP
#define TRELM_HPP

#include "trelm.h"
#include "trelm/error.hpp"
#include "trelm/index_def.hpp"
#include "trelm/iterator.hpp"
#include "trelm/structure.hpp"

#endif /* TRELM_HPP */
