// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/relink.hpp
 * @brief The relinking of a modified value: its plan, computed before anything changes
 * (internal to the C++ layer: no stable interface).
 */
#ifndef TRELM_TRELM_DETAIL_RELINK_HPP
#define TRELM_TRELM_DETAIL_RELINK_HPP

#include "trelm.h"
#include "trelm_nodes.h"
#include "trelm/detail/keys.hpp"
#include "trelm/detail/plan.hpp"

#include <vector>

namespace trelm {

namespace detail {

// The relinking of one value's node in one ordered index: the answers the library's insertion
// of that node would ask for, in order, and the place it links at (trelm/detail/plan.hpp).
struct relink_plan {
    short index;
    std::vector<int> answers;
    insertion_place place;
};

// The plan of relinking n (holding value, whose key changed) in the ordered index ix, computed
// on the index as it will be once n is unlinked by the library's removal (nothing is changed
// here: the planner's walk, trelm/detail/plan.hpp). lower is set to the node n will follow in
// index order (NULL when it will come first).
template <class T>
relink_plan plan_relink(const key_base<T> &key, short index, const TR_Index &ix, TR_Node *n,
                        const T &value, TR_Node *&lower)
{
    relink_plan plan{index, {}, {}};
    key.place(ix, n, value, plan.place, &plan.answers);
    lower = plan.place.lower;
    return plan;
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_RELINK_HPP */
