// type_words.h - the short names the tests give the whole type words of an opened index, which
// the library defines (internal.h). Needs no test framework.
#ifndef TRELM_TESTS_TYPE_WORDS_H
#define TRELM_TESTS_TYPE_WORDS_H

#include "internal.h"

namespace trt {

constexpr int Fifo = TR_Type_Opened_Fifo_List;             // 0x111
constexpr int Lifo = TR_Type_Opened_Lifo_List;             // 0x211
constexpr int Sorted = TR_Type_Opened_Sorted_List;         // 0x311
constexpr int Unbalanced = TR_Type_Opened_Unbalanced_Tree; // 0x421
constexpr int Balanced = TR_Type_Opened_Balanced_Tree;     // 0x521

} // namespace trt

#endif
