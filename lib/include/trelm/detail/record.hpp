// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/record.hpp
 * @brief What a structure keeps about each index slot (internal to the C++ layer: no stable
 * interface).
 */
#ifndef TRELM_TRELM_DETAIL_RECORD_HPP
#define TRELM_TRELM_DETAIL_RECORD_HPP

#include "trelm/detail/error_capture.hpp"
#include "trelm/detail/keys.hpp"
#include "trelm/index_def.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace trelm {

namespace detail {

// What the structure keeps about each index slot.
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
    // Raised each time the slot is closed: iterators made before are stale (debug switch).
    std::uint32_t generation = 0;
};

// The record of an index defined by def, refused when def's kind and key do not go together.
template <class T, class Def> index_record<T> make_record(Def &&def)
{
    if (def.is_unique && !is_ordered(def.k)) misuse("a FIFO or LIFO index cannot be unique");
    index_record<T> r(def.k, def.is_unique, def.is_open, make_key<T>(std::forward<Def>(def).key));
    if (is_ordered(r.k) && !r.keyed) misuse("an ordered index needs a key");
    return r;
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_RECORD_HPP */
