/* SPDX-License-Identifier: MIT */
// type_words.h - the short names the tests give the whole type words of an opened index, which
// trelm.h defines, and their names in test names and messages. Needs no test framework.
#ifndef TRELM_TESTS_TYPE_WORDS_H
#define TRELM_TESTS_TYPE_WORDS_H

#include "internal.h"

namespace trt {

constexpr int Fifo = TRD_INDEX_OPENED_FIFO_LIST;             // 0x111
constexpr int Lifo = TRD_INDEX_OPENED_LIFO_LIST;             // 0x211
constexpr int Sorted = TRD_INDEX_OPENED_SORTED_LIST;         // 0x311
constexpr int Unbalanced = TRD_INDEX_OPENED_UNBALANCED_TREE; // 0x421
constexpr int Balanced = TRD_INDEX_OPENED_BALANCED_TREE;     // 0x521

// The kind's name as the test programs print it ("Fifo" .. "Balanced").
inline const char *Kind_Name(int Type)
{
    switch (TR_Type_Subtype(Type)) {
    case TRD_INDEX_FIFO:
        return "Fifo";
    case TRD_INDEX_LIFO:
        return "Lifo";
    case TRD_INDEX_SORTED:
        return "Sorted";
    case TRD_INDEX_UNBALANCED:
        return "Unbalanced";
    case TRD_INDEX_BALANCED:
        return "Balanced";
    default:
        return "Unknown";
    }
}

} // namespace trt

#endif
