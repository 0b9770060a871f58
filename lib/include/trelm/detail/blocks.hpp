// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/blocks.hpp
 * @brief The value blocks of a structure: their layout, the allocator's answers to the library,
 * the hand-off of a released value's slot, and the balance-state words (internal to the C++
 * layer: no stable interface).
 *
 * A value's block holds, in this order: padding to T's alignment, the balance words, one node
 * slot per index slot (slot K - 1 first, slot 0 last) and the value (node->Value points at it).
 * Slot 0 ends where the value starts, so a step in the primary index reads its node's links and
 * the value from one run of 40 bytes. The balance words hold one 16-bit field per index slot
 * (four slots a word), the AVL state of the slot's node while its index is BALANCED
 * (trelm/detail/balance.hpp): its height in bits 1-7, its nearest missing link in bits 9-15, so
 * that every byte of a balance word is even. While the layer adds a value it links the value's
 * own slots; every node the library asks the allocator for (an index opened over stored values)
 * is a separate block, a separate_node whose tag word precedes the node: the same fields, every
 * byte of them odd (bits 0 and 8 of each field set), the first holding the node's AVL state.
 * The word before a slot is never odd: it is the next slot's Value field (NULL or the value's
 * address, never odd) or the block's last balance word. So the desallocator tells the two apart
 * by the word before the node, gives a separate node back, and leaves a slot alone: its block is
 * given back once, with the value.
 *
 * A slot not linked in its index (its index was closed, or opened over values that were already
 * stored) may hold in its Parent field the separate node that stands for it: a value's node in
 * index i is its slot when the slot is linked (Root set), else that node.
 *
 * Every other block the library asks for is the structure's root. value_blocks owns the
 * allocator (rebound for the three kinds of block) and knows nothing of the indexes: the layer
 * above links and unlinks the nodes.
 */
#ifndef TRELM_TRELM_DETAIL_BLOCKS_HPP
#define TRELM_TRELM_DETAIL_BLOCKS_HPP

#include "trelm.h"
#include "trelm/detail/balance.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace trelm {

namespace detail {

template <class T, class Allocator> class value_blocks {
    static constexpr std::size_t block_align = alignof(T) > alignof(TR_Node *) ? alignof(T)
                                                                               : alignof(TR_Node *);
    struct alignas(block_align) block_unit {
        unsigned char bytes[block_align];
    };
    struct alignas(std::max_align_t) root_unit {
        unsigned char bytes[alignof(std::max_align_t)];
    };
    static constexpr std::size_t states_per_word = sizeof(std::uintptr_t) / 2;
    static constexpr std::uint16_t separate_mark = 0x0101; // each byte odd
    struct separate_node {
        std::uint16_t tag[states_per_word]; // tag[0]: the node's AVL state
        TR_Node node;
    };
    using traits = std::allocator_traits<Allocator>;
    using block_alloc = typename traits::template rebind_alloc<block_unit>;
    using root_alloc = typename traits::template rebind_alloc<root_unit>;
    using separate_alloc = typename traits::template rebind_alloc<separate_node>;

  public:
    // The AVL state of the nodes of one index slot: in the value's block for a slot, in the tag
    // word for a separate node (the accessor of trelm/detail/balance.hpp).
    struct balance_state {
        std::size_t slot_back;  // from the value back to this slot
        std::size_t field_back; // from the value back to this slot's balance field
        std::uint16_t *field(const TR_Node *n) const noexcept
        {
            auto *v = static_cast<unsigned char *>(n->Value);
            if (reinterpret_cast<const unsigned char *>(n) == v - slot_back)
                return std::launder(reinterpret_cast<std::uint16_t *>(v - field_back));
            return reinterpret_cast<separate_node *>(
                       reinterpret_cast<unsigned char *>(const_cast<TR_Node *>(n)) -
                       offsetof(separate_node, node))
                ->tag;
        }
        avl_state get(const TR_Node *n) const noexcept
        {
            const unsigned f = *field(n);
            return {f >> 1 & 0x7fU, f >> 9 & 0x7fU};
        }
        void put(TR_Node *n, avl_state s) const noexcept
        {
            std::uint16_t *f = field(n);
            *f = static_cast<std::uint16_t>(s.height << 1 | s.missing << 9 | (*f & separate_mark));
        }
    };

    explicit value_blocks(const Allocator &alloc) : alloc_(alloc) {}

    [[nodiscard]] const Allocator &allocator() const noexcept { return alloc_; }
    // Fixes the layout of every block for a structure of `slots` index slots.
    void measure(std::size_t slots) noexcept;
    [[nodiscard]] std::size_t slots() const noexcept { return geo_.slots; }

    // The slot of index i in the block of the value v.
    static TR_Node *slot_of(const void *v, std::size_t i) noexcept
    {
        return reinterpret_cast<TR_Node *>(
            const_cast<unsigned char *>(static_cast<const unsigned char *>(v)) -
            (i + 1) * sizeof(TR_Node));
    }
    // The node of the value v in index i, or NULL when it has none.
    static TR_Node *node_of(const void *v, std::size_t i) noexcept
    {
        TR_Node *s = slot_of(v, i);
        return s->Root != nullptr ? s : s->Parent;
    }
    // Takes note that n is now v's node in index i (the library's ADD notice): a separate node
    // is recorded in the slot it stands for.
    static void node_added(void *v, std::size_t i, TR_Node *n) noexcept
    {
        if (TR_Node *s = slot_of(v, i); n != s) s->Parent = n;
    }
    static void node_removed(void *v, std::size_t i, TR_Node *n) noexcept
    {
        if (TR_Node *s = slot_of(v, i); n != s) s->Parent = nullptr;
    }
    [[nodiscard]] balance_state state_of(short i) const noexcept
    {
        const auto slot = static_cast<std::size_t>(i);
        return {(slot + 1) * sizeof(TR_Node), geo_.state_back - slot * sizeof(std::uint16_t)};
    }

    // A block with a T constructed from args in it, every slot unlinked, every state cleared.
    template <class... Args> void *make_value(Args &&...args);
    // Destroys the value v, unlinked from every index, and gives its block back.
    void destroy_value(void *v) noexcept
    {
        traits::destroy(alloc_, static_cast<T *>(v));
        free_value_block(v);
    }
    // The library releases the value v, which node (of index) holds: the value is destroyed at
    // once, and its block given back when the library gives node back (it unlinks the node
    // first) or now when node is not one of the block's slots.
    void value_released(void *v, short index, TR_Node *node) noexcept;
    // Gives back a separate node; a slot goes with its value's block.
    void free_node(TR_Node *n) noexcept;
    // The allocator's answer to the library: a node it asks for is a separate node (the layer
    // links the value's own slots itself); any other block is the root.
    void *allocate(std::size_t size);
    // The desallocator's answer: the root (root, or NULL while it is being opened), the slot of
    // a released value (its block goes now), or a separate node.
    void release(void *block, const TR_Root *root) noexcept;

  private:
    static bool is_separate(const TR_Node *n) noexcept
    {
        std::uintptr_t before = 0;
        std::memcpy(&before, reinterpret_cast<const unsigned char *>(n) - sizeof before,
                    sizeof before);
        return (before & 1) != 0;
    }
    block_unit *block_of(void *v) const noexcept
    {
        return reinterpret_cast<block_unit *>(static_cast<unsigned char *>(v) - geo_.value_offset);
    }
    void free_value_block(void *v) noexcept
    {
        block_alloc ba(alloc_);
        std::allocator_traits<block_alloc>::deallocate(ba, block_of(v), geo_.units);
    }

    // The layout of every value block, fixed by the number of index slots.
    struct geometry {
        std::size_t slots = 0;        // index slots
        std::size_t words = 0;        // balance words
        std::size_t state_back = 0;   // from the value back to its first balance word
        std::size_t value_offset = 0; // from the block to the value: rounded up to T's alignment
        std::size_t units = 0;        // the block's size in block_units
    };
    Allocator alloc_;
    geometry geo_;
    std::size_t root_units_ = 0;
    // The value the library released whose block goes when it gives dying_slot_ back.
    void *dying_value_ = nullptr;
    TR_Node *dying_slot_ = nullptr;
};

template <class T, class Allocator>
void value_blocks<T, Allocator>::measure(std::size_t slots) noexcept
{
    geo_.slots = slots;
    geo_.words = (slots + states_per_word - 1) / states_per_word;
    geo_.state_back = geo_.words * sizeof(std::uintptr_t) + slots * sizeof(TR_Node);
    geo_.value_offset =
        (geo_.state_back + sizeof(block_unit) - 1) / sizeof(block_unit) * sizeof(block_unit);
    geo_.units = (geo_.value_offset + sizeof(T) + sizeof(block_unit) - 1) / sizeof(block_unit);
}

template <class T, class Allocator>
template <class... Args>
void *value_blocks<T, Allocator>::make_value(Args &&...args)
{
    block_alloc ba(alloc_);
    block_unit *block = std::allocator_traits<block_alloc>::allocate(ba, geo_.units);
    if (block == nullptr) throw std::bad_alloc(); // an allocator that answers null
    T *v = reinterpret_cast<T *>(reinterpret_cast<unsigned char *>(block) + geo_.value_offset);
    try {
        if constexpr (std::is_constructible_v<T, Args &&...>)
            traits::construct(alloc_, v, std::forward<Args>(args)...);
        else // an aggregate, initialised from its members in order
            ::new (static_cast<void *>(v)) T{std::forward<Args>(args)...};
    } catch (...) {
        std::allocator_traits<block_alloc>::deallocate(ba, block, geo_.units);
        throw;
    }
    // A slot is read before it is linked only for Root, Parent (node_of) and, in the slot
    // before it, Value (is_separate): the links write every other field.
    for (std::size_t i = 0; i < geo_.slots; ++i) {
        TR_Node *n = slot_of(v, i);
        n->Root = nullptr;
        n->Index = -1;
        n->Parent = nullptr;
        n->Value = v;
    }
    // The balance words, cleared (the first one by a store of its own size).
    auto *words = reinterpret_cast<unsigned char *>(v) - geo_.state_back;
    std::memset(words, 0, sizeof(std::uintptr_t));
    if (geo_.words > 1)
        std::memset(words + sizeof(std::uintptr_t), 0, (geo_.words - 1) * sizeof(std::uintptr_t));
    return v;
}

template <class T, class Allocator>
void value_blocks<T, Allocator>::value_released(void *v, short index, TR_Node *node) noexcept
{
    traits::destroy(alloc_, static_cast<T *>(v));
    if (index >= 0 && node == slot_of(v, static_cast<std::size_t>(index))) {
        dying_value_ = v;
        dying_slot_ = node;
    } else {
        free_value_block(v);
    }
}

template <class T, class Allocator> void value_blocks<T, Allocator>::free_node(TR_Node *n) noexcept
{
    if (!is_separate(n)) return; // a slot: it goes with its value's block
    separate_alloc sa(alloc_);
    std::allocator_traits<separate_alloc>::deallocate(
        sa,
        reinterpret_cast<separate_node *>(reinterpret_cast<unsigned char *>(n) -
                                          offsetof(separate_node, node)),
        1);
}

template <class T, class Allocator> void *value_blocks<T, Allocator>::allocate(std::size_t size)
{
    if (size == sizeof(TR_Node)) {
        separate_alloc sa(alloc_);
        separate_node *u = std::allocator_traits<separate_alloc>::allocate(sa, 1);
        if (u == nullptr) return nullptr; // an allocator that answers null
        for (std::uint16_t &t : u->tag)
            t = separate_mark;
        return &u->node;
    }
    root_alloc ra(alloc_);
    root_units_ = (size + sizeof(root_unit) - 1) / sizeof(root_unit);
    return std::allocator_traits<root_alloc>::allocate(ra, root_units_);
}

template <class T, class Allocator>
void value_blocks<T, Allocator>::release(void *block, const TR_Root *root) noexcept
{
    if (block == static_cast<const void *>(root) || root == nullptr) {
        root_alloc ra(alloc_);
        std::allocator_traits<root_alloc>::deallocate(ra, static_cast<root_unit *>(block),
                                                      root_units_);
    } else if (block == dying_slot_) {
        // The slot of a value the library released: the value's block goes now.
        dying_slot_ = nullptr;
        free_value_block(std::exchange(dying_value_, nullptr));
    } else {
        free_node(static_cast<TR_Node *>(block));
    }
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_BLOCKS_HPP */
