// SPDX-License-Identifier: MIT
// fuzz_support.cpp - the sink stream, standard-output silencing and the median shape test shared
// by the fuzz targets (see fuzz_support.h). The structural verifier is the one of every
// test program (tests/support/verify.h), which needs no test framework.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

// Discards output and measures trees for the fuzz targets. Silencing swaps file descriptor 1
// itself, so it also catches output that bypasses stdio; silence and restore share one saved
// descriptor, so they pair up but do not nest. Both tree measures only read the nodes, and keep
// their own stack so that a very deep tree cannot exhaust the call stack.
FILE *Fuzz_Sink()
{
    static FILE *sink = std::fopen("/dev/null", "w");
    return sink;
}

namespace {
int Saved_Stdout = -1;
} // namespace

void Fuzz_Stdout_Silence()
{
    // A second call would save /dev/null as the original output and lose the real one.
    if (Saved_Stdout >= 0) return;
    std::fflush(stdout);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0) return;
    Saved_Stdout = dup(1);
    dup2(null_fd, 1);
    close(null_fd);
}

void Fuzz_Stdout_Restore()
{
    if (Saved_Stdout < 0) return;
    // Text still buffered must go to /dev/null before descriptor 1 points back at the real output.
    std::fflush(stdout);
    dup2(Saved_Stdout, 1);
    close(Saved_Stdout);
    Saved_Stdout = -1;
}

bool Fuzz_Tree_Median_Shaped(const TR_Root *Root, short Index)
{
    // Post-order without recursion: a node is sized once both of its children are.
    std::unordered_map<const TR_Node *, long> size;
    std::vector<std::pair<const TR_Node *, bool>> stack;
    if (Root->Index_Tab[Index].Head != nullptr)
        stack.push_back({Root->Index_Tab[Index].Head, false});
    auto size_of = [&size](const TR_Node *n) { return n == nullptr ? 0L : size.at(n); };
    while (!stack.empty()) {
        auto [n, children_done] = stack.back();
        stack.pop_back();
        if (!children_done) {
            // Pushed beneath its children, the node comes up again only after both are sized, so
            // size_of finds them.
            stack.push_back({n, true});
            if (n->Left != nullptr) stack.push_back({n->Left, false});
            if (n->Right != nullptr) stack.push_back({n->Right, false});
            continue;
        }
        long left = size_of(n->Left);
        long total = left + size_of(n->Right) + 1;
        // With 4 nodes the left subtree must hold 2 and the right 1; with 2 nodes the only child
        // must be the left one.
        if (left != total / 2) return false;
        size[n] = total;
    }
    return true;
}
