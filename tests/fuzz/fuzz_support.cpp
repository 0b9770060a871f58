// fuzz_support.cpp - the sink stream, standard-output silencing and the structural verifier
// shared by the fuzz targets (see fuzz_support.h).
//
// The verifier is the fuzzers' own rather than the unit tests' (tests/support), because those
// fixtures are built on GoogleTest and on the tests' value record, while the fuzzers run over
// two value records (the engine target's and trbench's Module_Value) and link no test framework.
// It only reads the structure: it never calls the library, so a fault it reports is the
// library's state as the last operation left it. Every walk is a loop whose length is bounded by
// the index's Node_Number (plus one), so a cycle or a count that lies ends the walk with a report.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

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
    std::fflush(stdout);
    dup2(Saved_Stdout, 1);
    close(Saved_Stdout);
    Saved_Stdout = -1;
}

namespace {

std::string Where(short Index, const std::string &What)
{
    return "index " + std::to_string(Index) + ": " + What;
}

std::string Verify_List(TR_Root *Root, short Index, Fuzz_Key_Func Key, bool Order)
{
    const TR_Index &d = Root->Index_Tab[Index];
    if ((d.Head == nullptr) != (d.Tail == nullptr)) return Where(Index, "Head/Tail nullness");
    if (d.Head != nullptr && d.Head->Left != nullptr) return Where(Index, "Head has a Left");
    if (d.Tail != nullptr && d.Tail->Right != nullptr) return Where(Index, "Tail has a Right");
    if (d.Save != nullptr) return Where(Index, "a list with Save set");
    bool sorted = Order && (d.Type & TRD_INDEX_SUBTYPE_MASK) == TRD_INDEX_SORTED;
    long count = 0;
    const TR_Node *prev = nullptr;
    for (const TR_Node *n = d.Head; n != nullptr; prev = n, n = n->Right) {
        if (++count > d.Node_Number)
            return Where(Index,
                         "forward chain longer than Node_Number " + std::to_string(d.Node_Number));
        if (n->Left != prev) return Where(Index, "Left of node " + std::to_string(count));
        if (n->Root != Root || n->Index != Index)
            return Where(Index, "Root/Index of node " + std::to_string(count));
        if (n->Parent != nullptr) return Where(Index, "list node with a Parent");
        if (n->Value == nullptr) return Where(Index, "list node without a value");
        if (sorted && prev != nullptr && Key(prev->Value) > Key(n->Value))
            return Where(Index, "SORTED list out of order at node " + std::to_string(count));
    }
    if (prev != d.Tail) return Where(Index, "forward chain does not end at Tail");
    if (count != d.Node_Number)
        return Where(Index, "Node_Number " + std::to_string(d.Node_Number) + " but " +
                                std::to_string(count) + " nodes");
    return "";
}

std::string Verify_Tree(TR_Root *Root, short Index, Fuzz_Key_Func Key, bool Order)
{
    const TR_Index &d = Root->Index_Tab[Index];
    if (d.Save != nullptr) return Where(Index, "Save is set");
    if (d.Tail != nullptr && d.Tail != d.Head) return Where(Index, "Tail is neither NULL nor Head");
    if (d.Head != nullptr && d.Head->Parent != nullptr) return Where(Index, "root has a Parent");
    struct Frame {
        const TR_Node *Node;
        long Lo; // keys must be >= Lo
        long Hi; // keys must be <= Hi (equal keys may sit left of a node after a rebuild)
    };
    std::vector<Frame> stack;
    if (d.Head != nullptr) stack.push_back({d.Head, LONG_MIN, LONG_MAX});
    long count = 0;
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        const TR_Node *n = f.Node;
        if (++count > d.Node_Number)
            return Where(Index, "more nodes than Node_Number " + std::to_string(d.Node_Number));
        if (n->Root != Root || n->Index != Index) return Where(Index, "Root/Index of a node");
        if (n->Value == nullptr) return Where(Index, "tree node without a value");
        long k = Key(n->Value);
        if (Order && (k < f.Lo || k > f.Hi))
            return Where(Index, "key " + std::to_string(k) + " breaks the search order");
        if (n->Left != nullptr) {
            if (n->Left->Parent != n) return Where(Index, "Parent of a left child");
            stack.push_back({n->Left, f.Lo, k});
        }
        if (n->Right != nullptr) {
            if (n->Right->Parent != n) return Where(Index, "Parent of a right child");
            stack.push_back({n->Right, k, f.Hi});
        }
    }
    if (count != d.Node_Number)
        return Where(Index, "Node_Number " + std::to_string(d.Node_Number) + " but " +
                                std::to_string(count) + " nodes");
    return "";
}

} // namespace

std::string Fuzz_Verify_Index(TR_Root *Root, short Index, Fuzz_Key_Func Key, bool Order)
{
    const TR_Index &d = Root->Index_Tab[Index];
    switch (d.Type & TRD_INDEX_TYPE_MASK) {
    case TRD_INDEX_LIST:
        return Verify_List(Root, Index, Key, Order);
    case TRD_INDEX_TREE:
        return Verify_Tree(Root, Index, Key, Order);
    default:
        // Nothing can be linked into an index of unknown type.
        if (d.Head != nullptr || d.Node_Number != 0)
            return Where(Index, "untyped index holds nodes");
        return "";
    }
}

std::string Fuzz_Verify_Structure(TR_Root *Root, Fuzz_Key_Func Key, bool Order)
{
    int opened = 0;
    for (short i = 0; i < Root->Index_Nb; ++i) {
        const TR_Index &d = Root->Index_Tab[i];
        if ((d.Type & TRD_INDEX_STATUS_MASK) == TRD_INDEX_OPENED) {
            ++opened;
            std::string e = Fuzz_Verify_Index(Root, i, Key, Order);
            if (!e.empty()) return e;
        } else if (d.Head != nullptr || d.Tail != nullptr || d.Node_Number != 0) {
            return Where(i, "a closed index holds nodes");
        }
    }
    if (opened != Root->Index_Open_Count)
        return "Index_Open_Count " + std::to_string(Root->Index_Open_Count) + " but " +
               std::to_string(opened) + " opened indexes";
    return "";
}

Fuzz_Tree_Depths Fuzz_Tree_Depths_Get(const TR_Root *Root, short Index)
{
    Fuzz_Tree_Depths depths{0, 0, 0};
    const TR_Node *head = Root->Index_Tab[Index].Head;
    if (head == nullptr) return depths;
    depths.Min_Leaf = INT_MAX;
    std::vector<std::pair<const TR_Node *, int>> stack{{head, 1}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (depth > depths.Height) depths.Height = depth;
        if (n->Left == nullptr && n->Right == nullptr) {
            if (depth < depths.Min_Leaf) depths.Min_Leaf = depth;
            if (depth > depths.Max_Leaf) depths.Max_Leaf = depth;
        }
        if (n->Left != nullptr) stack.push_back({n->Left, depth + 1});
        if (n->Right != nullptr) stack.push_back({n->Right, depth + 1});
    }
    return depths;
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
            stack.push_back({n, true});
            if (n->Left != nullptr) stack.push_back({n->Left, false});
            if (n->Right != nullptr) stack.push_back({n->Right, false});
            continue;
        }
        long left = size_of(n->Left);
        long total = left + size_of(n->Right) + 1;
        if (left != total / 2) return false;
        size[n] = total;
    }
    return true;
}
