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
class balanced_shape {
  public:
    // After one value was linked in ix.
    void linked(TR_Index &ix) noexcept
    {
        ++adds_;
        if (ix.Nb_Equ != seen_rebuilds_) {
            seen_rebuilds_ = ix.Nb_Equ;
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
    // The index was emptied.
    void reset() noexcept
    {
        spread_ = least_spread;
        adds_ = 0;
    }
    // The rebuild count last seen, given back to a descriptor whose failed rebuild reset it.
    [[nodiscard]] int seen_rebuilds() const noexcept { return seen_rebuilds_; }

  private:
    int spread_ = least_spread; // the limit in force
    int seen_rebuilds_ = 0;     // the descriptor's rebuild count last seen
    std::size_t adds_ = 0;      // insertions since the last rebuild
};

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_SHAPE_HPP */
