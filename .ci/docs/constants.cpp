// SPDX-License-Identifier: MIT
// Prints the constants and the few measured counts that the documents and the headers' prose
// state, one "name value" line each, taken from the code itself: the records' sizes, the
// library's limits, the cleared Max_Dif of a new BALANCED index,
// trbench's limits (those of its fuzzing build with -DTRBENCH_FUZZ), and what the C++ layer costs
// where its headers give a count. The docs check (.ci/docs/check_docs.py) reads its figures from
// these lines (.ci/docs/figures.toml).
#include "trbench.h"
#include <trelm.hpp>

#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

void line(const char *name, long long value)
{
    std::printf("%s %lld\n", name, value);
}

// The descriptor of a new, empty index of the given type (what every reset leaves in it).
TR_Index fresh_descriptor(int type)
{
    TR_Root *root = nullptr;
    TR_Index d{};
    if (TR_DataStruct_Open_I(&root, 1, &type, "default", nullptr, nullptr, nullptr, nullptr,
                             nullptr, 0, nullptr) != TRD_STATUS_OK)
        return d;
    d = root->Index_Tab[0];
    TR_DataStruct_Close_I(root);
    return d;
}

struct Pair {
    std::int64_t key;
    std::int64_t other;
};

// Heap bytes per 16-byte value that glibc's malloc holds for a structure of the given indexes.
template <class... Defs> double heap_bytes_per_value(Defs... defs)
{
    constexpr int n = 100000;
    const auto before = mallinfo2().uordblks;
    double bytes = 0;
    {
        trelm::structure<Pair> s{defs...};
        for (int i = 0; i < n; ++i)
            s.emplace(Pair{(i * 7919) % n, i});
        bytes = static_cast<double>(mallinfo2().uordblks - before) / n;
    }
    return bytes;
}

// Library comparisons per insertion of 20000 ascending values inserted one at a time into a
// BALANCED index, rounded to two figures.
long long ascending_comparisons_per_insertion()
{
    constexpr int n = 20000;
    trelm::structure<Pair> s{trelm::balanced_tree(&Pair::key)};
    for (int i = 0; i < n; ++i)
        s.emplace(Pair{i, i});
    const double per = static_cast<double>(s.library_comparisons()) / n;
    const double unit = std::pow(10.0, std::floor(std::log10(per)) - 1);
    return std::llround(std::round(per / unit) * unit);
}

} // namespace

int main()
{
#ifdef TRBENCH_FUZZ
    // The limits of trbench's fuzzing build.
    line("fuzz-batch-depth-max", TRBENCH_BATCH_DEPTH_MAX);
    line("fuzz-batch-run-max", TRBENCH_BATCH_RUN_MAX);
    line("fuzz-range-span-max", TRBENCH_RANGE_SPAN_MAX);
    return 0;
#endif
    line("node-size", static_cast<long long>(sizeof(TR_Node)));
    line("index-size", static_cast<long long>(sizeof(TR_Index)));
    line("error-buffer", TRD_ERROR_MSG_LEN);
    line("error-message-max", TRD_ERROR_MSG_LEN - 1);
    line("name-len", TRD_NAME_LEN);
    line("index-nb-max", std::numeric_limits<decltype(TR_Root::Index_Nb)>::max());
    line("node-number-max", std::numeric_limits<decltype(TR_Index::Node_Number)>::max());
    line("reset-min-depth", fresh_descriptor(TRD_INDEX_OPENED_UNBALANCED_TREE).Min_Depth);
    line("cleared-max-dif", fresh_descriptor(TRD_INDEX_OPENED_BALANCED_TREE).Max_Dif);
    line("cmd-manager-version", TRD_CMD_MANAGER_VERSION);
    line("cmd-index-get", TRD_CMD_INDEX_GET);
    line("cmd-value-alloc", TRD_CMD_VALUE_ALLOC);
    line("cmd-value-free", TRD_CMD_VALUE_FREE);
    line("cmd-value-comp", TRD_CMD_VALUE_COMP);
    line("cmd-value-add", TRD_CMD_VALUE_ADD);
    line("cmd-value-remove", TRD_CMD_VALUE_REMOVE);
    line("cmd-value-print", TRD_CMD_VALUE_PRINT);
    line("cmd-value-find", TRD_CMD_VALUE_FIND);
    line("cmd-info-print", TRD_CMD_INFO_PRINT);
    line("cmd-user-traverse", TRD_CMD_USER_TRAVERSE);
    line("status-ok", TRD_STATUS_OK);
    line("status-ko", TRD_STATUS_KO);
    line("status-err-alloc", TRD_STATUS_ERR_ALLOC);
    line("status-err-api", TRD_STATUS_ERR_API);
    line("comp-equal", TRD_COMP_EQUAL);
    line("comp-greater", TRD_COMP_GREATER);
    line("comp-lower", TRD_COMP_LOWER);

    line("cpp-ascending-cmp-20000", ascending_comparisons_per_insertion());
    line("cpp-heap-one-index", std::llround(heap_bytes_per_value(trelm::fifo())));
    line("cpp-heap-three-indexes",
         std::llround(heap_bytes_per_value(trelm::balanced_tree(&Pair::key),
                                           trelm::sorted_list(&Pair::other), trelm::fifo())));

    line("trbench-line-len", TRBENCH_LINE_LEN);
    line("trbench-arg-len", TRBENCH_ARG_LEN);
    line("trbench-index-nb", TRBENCH_INDEX_NB);
    line("trbench-last-index", TRBENCH_INDEX_NB - 1);
    line("trbench-batch-depth-max", TRBENCH_BATCH_DEPTH_MAX);
    line("trbench-batch-run-max", TRBENCH_BATCH_RUN_MAX);
    return 0;
}
