// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/shape.hpp
 * @brief The shape policy of a BALANCED index: the rebuild limit the layer gives the library
 * (internal to the C++ layer: no stable interface).
 */
#ifndef TRELM_TRELM_DETAIL_SHAPE_HPP
#define TRELM_TRELM_DETAIL_SHAPE_HPP

#include "trelm.h"

#include <algorithm>
#include <cstddef>

namespace trelm {

namespace detail {

// The rebuild limit (the descriptor's Max_Dif) given to a BALANCED index while its rebuilds are
// rare, and the most it is raised to when rebuilds come often (the library's own limit).
inline constexpr int least_spread = 10;
inline constexpr int most_spread = 100;
// Above this many values a BALANCED index keeps the library's limit: its rebuild would walk a
// tree that no longer fits in the caches, and costs more than the shallower tree saves.
inline constexpr int rebuild_cap = 1 << 16;
// A BALANCED tree is rebuilt once the removals since its last rebuild reach 1/removal_share of
// its size.
inline constexpr std::size_t removal_share = 4;
// Below this many values removals never rebuild: such a tree is searched in a few cache lines
// whatever its shape, and a rebuild would cost more than it saves.
inline constexpr int removal_floor = 64;
// Below this many values only a removal that hangs a subtree too deep rebuilds, not the count
// of removals: erasing every value of a tree of 1000 in random order cost 1.4 times as much
// with the count.
inline constexpr int share_floor = 1024;

// The rebuild limit of one BALANCED index. The library rebuilds a BALANCED tree whole when its
// depth spread (deepest leaf minus shallowest) exceeds the descriptor's Max_Dif. With the
// library's 100, random input never triggers a rebuild and the tree ends about 1.35 times as
// deep as a perfectly balanced one; with 10 it is rebuilt a few times on the way (about one
// node visit per insertion in all) and stays within a level or two of it, so that insertions
// and searches both do fewer comparisons. Sorted input, which triggers a rebuild every Max_Dif
// insertions, would pay ten times as many rebuilds at 10: when the rebuilds come after fewer
// than size/8 insertions the limit is doubled, up to the library's 100, and halved again when
// they come after more than size/2. Above rebuild_cap values the library's 100 holds: the top
// of the tree was balanced while it was small, and a rebuild walking a tree larger than the
// caches costs more than it saves.
//
// Removals. The library's removal hangs the removed node's left subtree under the lowest node
// of its right subtree, and only insertions rebuild: erasures alone would deepen the tree
// without limit (erasing every value of a random tree of 10^5 cost about 20 times what it
// costs std::multiset, of 10^6 minutes). A removal (an erasure, an extraction, or the
// unlinking half of a modify's relinking) counts against the tree, and the layer rebuilds it
// at once, with every comparison answered EQUAL (the tree is in order: no user code, no sort,
// nothing from the structure's allocator), when the tree holds at least 64 values and either
//   - the removal hung a subtree's top deeper than 3 (floor(log2 size) + 1) levels, or above
//     65536 values deeper than an insertion may link a node (the shallowest insertion since
//     the last rebuild plus the limit, the library's 100 there) if that is more (measured
//     before unlinking: the node's depth plus the left spine of its right child; a removal
//     whose right child has no left one deepens nothing and is not measured), or
//   - from 1024 values on, the removals since its last rebuild (by the library or by the
//     layer) reach size/4.
// A modify's relinking counts its insertion half as an insertion (so that the limit follows
// the library's rebuilds under a storm of modifies), and a relinking on which the library
// rebuilt the tree counts no removal.
// Cost: the second rule pays an O(n) rebuild after at least n/4 removals, at most 4 node visits
// per removal amortised; the first climbs O(depth) from the node to the root on the removals
// that deepen something, and rebuilds only a tree that has grown a path three times a balanced
// tree's depth (above 65536 values, as deep as the library lets insertions grow it: rebuilding
// 10^6 nodes each time a path passed 60 levels made erasing the first tenth of them nearly five
// times as slow). Bound: no removal leaves a subtree
// hanging deeper than 3 (floor(log2 n) + 1) levels (above 65536 values, than an insertion may
// link a node), and from 1024 values at most n/4 removals separate two rebuilds; the subtree's
// own height comes on top of the first figure. The test suite's table of scenarios pins the
// rebuild counts and the depths reached (erasing every value of 4096 in random order: 15
// rebuilds, 38 levels at most; a balanced tree of 4096 is 13).
class balanced_shape {
  public:
    // After one value was linked in ix.
    void linked(TR_Index &ix) noexcept
    {
        ++adds_;
        if (ix.Nb_Equ != seen_rebuilds_) {
            seen_rebuilds_ = ix.Nb_Equ;
            removals_ = 0;
            auto size = static_cast<std::size_t>(ix.Node_Number);
            if (adds_ * 8 < size)
                spread_ = std::min(2 * spread_, most_spread);
            else if (adds_ * 2 > size)
                spread_ = std::max(spread_ / 2, least_spread);
            adds_ = 0;
        }
        apply(ix);
    }
    // Gives ix its limit back, after a C call that may have reset it (opening, conversion,
    // reorganisation, a refused add).
    void apply(TR_Index &ix) noexcept
    {
        ix.Max_Dif = ix.Node_Number > rebuild_cap ? most_spread : spread_;
        seen_rebuilds_ = ix.Nb_Equ;
    }
    // After one value was unlinked from ix: whether the tree is now due for a rebuild.
    // reach: what detail::removal_reach() measured on the node before it was unlinked.
    [[nodiscard]] bool unlinked(const TR_Index &ix, int reach) noexcept
    {
        ++removals_;
        if (ix.Node_Number < removal_floor) return false;
        if (reach > deepest_allowed(ix)) return true;
        return ix.Node_Number >= share_floor &&
               removals_ * removal_share >= static_cast<std::size_t>(ix.Node_Number);
    }
    // After a value's node was unlinked from ix and linked again elsewhere (a modify): the
    // insertion half counts as one, and when the library rebuilt the tree on it, the removal
    // half is already made good (the rebuild starts the count afresh).
    [[nodiscard]] bool relinked(TR_Index &ix, int reach) noexcept
    {
        const bool rebuilt_on_link = ix.Nb_Equ != seen_rebuilds_;
        linked(ix);
        return !rebuilt_on_link && unlinked(ix, reach);
    }
    // The depth a removal may hang a subtree at: three times a balanced tree's depth; above
    // rebuild_cap values, where the library's own limit holds, the depth an insertion may link
    // a node at (the shallowest insertion plus the limit) if that is deeper.
    static int deepest_allowed(const TR_Index &ix) noexcept
    {
        int levels = 0;
        for (auto rest = static_cast<unsigned>(ix.Node_Number); rest != 0; rest >>= 1)
            ++levels;
        if (ix.Node_Number <= rebuild_cap) return 3 * levels;
        return std::max(3 * levels, ix.Min_Depth + ix.Max_Dif);
    }
    // The tree was rebuilt by the layer (the rule above, a reorganisation, a conversion, an
    // opening): it is balanced again.
    void rebuilt(TR_Index &ix) noexcept
    {
        removals_ = 0;
        adds_ = 0;
        apply(ix);
    }
    // The index was emptied.
    void reset() noexcept
    {
        spread_ = least_spread;
        adds_ = 0;
        removals_ = 0;
    }
    // The rebuild count last seen, given back to a descriptor whose failed rebuild reset it.
    [[nodiscard]] int seen_rebuilds() const noexcept { return seen_rebuilds_; }

  private:
    int spread_ = least_spread; // the limit in force
    int seen_rebuilds_ = 0;     // the descriptor's rebuild count last seen
    std::size_t adds_ = 0;      // insertions since the last rebuild
    std::size_t removals_ = 0;  // removals since the last rebuild
};

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_SHAPE_HPP */
