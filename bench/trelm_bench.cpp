// SPDX-License-Identifier: MIT
// trelm_bench.cpp - trelm side by side with the floor of its protocol and with what a C or C++
// programmer would otherwise use.
//
// Every contestant holds the same values: heap records (one malloc each, an int key and a short
// name), compared by key. trelm compares them through its manager; the peers compare them through
// a function pointer: std::multiset with a comparator object that calls the pointer, glib's GTree
// (when the build found glib) given the pointer itself, std::list scanned with the pointer. Every
// comparison, in trelm's manager or in the peers' function, increments one counter, so the
// comparisons per operation are exact, not sampled.
//
// The protocol floor ("floor" rows). trelm asks its manager for every comparison and notifies it
// of every addition and removal, each call going through a variadic executor that packs the
// items into a va_list, and it takes one 48-byte node per value from the structure's allocator
// callback. The floor is the least code that does exactly that for each workload and nothing
// else: the same commands with the same items (the nested va_list * of a search or traversal is
// a fresh va_copy per call, as in trelm), in the same order, to the same manager function
// through an executor of TR_Manager_Exec_I's shape, and the same allocator and desallocator
// calls. It reuses the TR_Root and TR_Node records (so the manager sees the same arguments and a
// node weighs the same), follows the same algorithms where they decide which calls come next
// (descent, equal values to the right, rebuild trigger and median build, tree removal), and
// leaves out whatever does not: no entry checks, no dispatch through the descriptors, no node
// fields the manager never reads (Root, Index), no depth walks, no prefetching. Out of cache a
// library that prefetches can therefore come in under the floor; the floor measures the protocol,
// not the memory. It is written for these workloads only (distinct values, a manager that
// answers a consistent order): where trelm would take a path these workloads never reach (an
// unordered rebuild list, a search that finds an equal value held by another node) it aborts.
//
// That the floor makes the same calls is checked, not assumed: before its timed loop every floor
// row runs its workload once on trelm and once on the floor with a recording manager, allocator
// and desallocator (min(N, 10^4) values, untimed) and compares the two sequences of calls, each
// call recorded as (callback, command, index, the key of the node's value, the items: values as
// keys, nested lists and NULL items as present or absent; allocations with their size). A
// difference makes the row an error (SkipWithError, naming the first call that differs); the
// number of calls compared is the row's checked_calls counter.
//
// Workloads (N values; "op" is what one unit of the ns/op figure covers), and the heap regime of
// the timed loop, the same for trelm, its floor and the peers:
//   W1  insert N distinct keys in a seeded random order into a BALANCED index  op: one insertion
//       heap: recycled - the nodes the untimed teardown of the previous iteration freed
//   W2  find them all in a second random order                                  op: one search
//       heap: none - no allocation in the loop
//   W3  remove them all in a third random order                                 op: one removal
//       heap: frees only - one node given back per removal
//   W4  insert 1..N ascending into a BALANCED index (it is rebuilt about every
//       100 insertions), and into an UNBALANCED one for small N                op: one insertion
//       heap: recycled, as W1; trelm's rebuilds take one node-pointer array each
//   W6  FIFO: append 1..N, then remove each by value from the head (1 first);
//       LIFO: push 1..N, then remove each by value from the head (N first)     op: one value in
//                                                                                   and out again
//       heap: recycled within the loop - every node freed and taken again on each pass
//   W7  SORTED list: insert 1..N ascending (std::list scanned from the tail)   op: one insertion
//       heap: recycled, as W1
//   R   TR_Index_Reorg_I of a BALANCED index of N nodes against
//       TR_Index_Traverse_I of the same index, whose command the manager
//       answers at once (one visit and one manager call per node); the floor
//       rows do the same rebuild and the same traversal                        op: one node
//       heap: the traversal none; trelm's rebuild one array of N node pointers
//       (operator new, given back at its end), the floor's none
// "Recycled" is glibc's malloc handing back the chunks just freed (the size of a node, from its
// bins, most recently freed first), not fresh pages; only the very first iteration of a process
// takes fresh memory. The floor allocates its root through the allocator as trelm does and
// frees its nodes in trelm's order, so both start every iteration from the same heap.
//
// What is timed: the loop of operations only. Building the starting state (an empty structure,
// a filled tree) and tearing it down run with the timer paused, and their comparisons and
// allocations are not counted. The seeds are fixed, so every run works on the same orders;
// records are allocated in key order once per N and shared by all. W3 and W4 on trelm and its
// floor at 10^6 take minutes and run once, whatever the number of repetitions asked for.
//
// Counters of every row (Google Benchmark's "counters"):
//   ops        operations per iteration (ns/op = real_time / ops)
//   cmp_op     comparisons per operation, counted by the manager or the peer's function
//   alloc_op   trelm and floor rows: allocator calls per operation (the nodes; 0 for finds)
//   bytes_alloc  trelm and floor rows: bytes per allocator call (one TR_Node: 48 on 64-bit
//              platforms)
//   checked_calls  floor rows: the calls found identical to trelm's by the check above
//   W4 trelm and floor rows also count rebuilds (Nb_Equ) and the rebuilds' comparisons per
//   operation (rebuild_cmp_op); W4 trelm rows floor_excess: comparisons made beyond the floor of
//   the algorithm (for each insertion the nodes of the right spine it descends, plus n - 1 per
//   rebuild of n nodes), checked on an untimed run before the timed loop, up to N = 10^5. It
//   must read 0.
//
// Options of our own (after Google Benchmark's): --trelm_max_n=N skips every size above N.
// bench/run_bench.sh runs repetitions of everything and prints the table of medians and ratios.
#include "bench_main.hpp"

#include "trelm.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef TRELM_BENCH_GTREE
#include <glib.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// The values and their comparison
// ---------------------------------------------------------------------------------------------

struct Record {
    int Key;
    char Name[12];
};

long long Comparisons = 0;         // every comparison of every contestant
long long Rebuild_Comparisons = 0; // W4: comparisons the rebuilds made
long long Allocations = 0;         // trelm's and the floor's allocator calls
long long Allocated_Bytes = 0;

// The peers' comparison, reached through Peer_Compare_Ptr (set at run time in main, so that no
// compiler can inline it into the containers).
int Peer_Compare(const void *First, const void *Second)
{
    ++Comparisons;
    int a = static_cast<const Record *>(First)->Key;
    int b = static_cast<const Record *>(Second)->Key;
    return (a > b) - (a < b);
}
int (*Peer_Compare_Ptr)(const void *, const void *) = nullptr;

struct Peer_Less {
    int (*Compare)(const void *, const void *);
    bool operator()(const Record *First, const Record *Second) const
    {
        return Compare(First, Second) < 0;
    }
};
using Peer_Set = std::multiset<Record *, Peer_Less>;

// The manager's answer without a branch, as Peer_Compare: EQUAL 1, GREATER 2, LOWER 3.
int Key_Answer(const Record *First, const Record *Second)
{
    int a = First->Key, b = Second->Key;
    return TRD_COMP_EQUAL + (a > b) * (TRD_COMP_GREATER - TRD_COMP_EQUAL) +
           (a < b) * (TRD_COMP_LOWER - TRD_COMP_EQUAL);
}

// The manager of trelm and of the floor: compares by key, accepts every notification, answers
// traversal commands at once, and never frees a record (the benchmark owns them).
int Bench_Manager(TR_Root *, short Index, TR_Node *, int Command, va_list Args)
{
    switch (Command) {
    case TRD_CMD_VALUE_COMP: {
        const Record *first = va_arg(Args, const Record *);
        const Record *second = va_arg(Args, const Record *);
        ++Comparisons;
        return Key_Answer(first, second);
    }
    case TRD_CMD_INDEX_GET: {
        short *index_out = va_arg(Args, short *);
        int *command_out = va_arg(Args, int *);
        *index_out = Index;
        *command_out = va_arg(Args, int);
        return TRD_STATUS_OK;
    }
    default: // VALUE_ADD, VALUE_REMOVE, VALUE_FREE, USER_TRAVERSE: nothing to do
        return TRD_STATUS_OK;
    }
}

// The W4 manager: the same, but it also tells the rebuild's comparisons from the descents'. A
// rebuild sorts the index while it is relabelled a SORTED list, so a comparison that arrives
// while the index's type bits say LIST belongs to a rebuild (the floor relabels its descriptor
// the same way around its rebuild's comparisons).
int Split_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args)
{
    if (Command == TRD_CMD_VALUE_COMP &&
        (Root->Index_Tab[Index].Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_LIST)
        ++Rebuild_Comparisons;
    return Bench_Manager(Root, Index, Node, Command, Args);
}

int Bench_Allocator(size_t Size, void **Out, void *)
{
    ++Allocations;
    Allocated_Bytes += static_cast<long long>(Size);
    *Out = std::malloc(Size);
    return *Out == nullptr ? TRD_STATUS_ERR_ALLOC : TRD_STATUS_OK;
}

int Bench_Desallocator(void *Block, void *)
{
    std::free(Block);
    return TRD_STATUS_OK;
}

// The three callbacks a structure is opened with.
struct Callbacks {
    TR_Manager_Func Manager;
    TR_Allocator_Func Allocator;
    TR_Desallocator_Func Desallocator;
};
constexpr Callbacks Timed_Callbacks{Bench_Manager, Bench_Allocator, Bench_Desallocator};
constexpr Callbacks Split_Callbacks{Split_Manager, Bench_Allocator, Bench_Desallocator};

// ---------------------------------------------------------------------------------------------
// The call recorder of the protocol check
// ---------------------------------------------------------------------------------------------

// The calls of one run, one fixed-size entry per callback call. The whole sequence is hashed
// (word by word, a multiply and a shift each) and its first Kept entries are kept to name the
// first difference.
struct Call_Log {
    static constexpr int Words = 7;
    static constexpr size_t Kept = 1 << 16;
    using Entry = std::array<long long, Words>;
    bool Active = false;
    long long Calls = 0;
    std::uint64_t Hash = 14695981039346656037ull;
    std::vector<Entry> First;

    void Add(const Entry &Call)
    {
        ++Calls;
        for (long long word : Call) {
            Hash = (Hash ^ static_cast<std::uint64_t>(word)) * 0x100000001b3ull;
            Hash ^= Hash >> 29;
        }
        if (First.size() < Kept) First.push_back(Call);
    }
};
Call_Log *Log = nullptr; // the log being written, or NULL

enum Callback_Kind : long long { Manager_Call = 1, Allocator_Call = 2, Desallocator_Call = 3 };

// A value as the check sees it: its key (keys start at 1), 0 for NULL.
long long Key_Of(const void *Value)
{
    return Value == nullptr ? 0 : static_cast<const Record *>(Value)->Key;
}

// Records the call with its items, then answers as Bench_Manager does.
int Recording_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args)
{
    if (Log != nullptr && Log->Active) {
        long long first = 0, second = 0, third = 0;
        va_list items;
        va_copy(items, Args);
        switch (Command) {
        case TRD_CMD_VALUE_COMP: // first value, second value, nested list or NULL
            first = Key_Of(va_arg(items, void *));
            second = Key_Of(va_arg(items, void *));
            third = va_arg(items, void *) != nullptr;
            break;
        case TRD_CMD_VALUE_ADD: // value, NULL
            first = Key_Of(va_arg(items, void *));
            second = va_arg(items, void *) != nullptr;
            break;
        case TRD_CMD_VALUE_REMOVE: // value
            first = Key_Of(va_arg(items, void *));
            break;
        case TRD_CMD_USER_TRAVERSE: { // next node, nested list
            const TR_Node *next = va_arg(items, const TR_Node *);
            first = next == nullptr ? 0 : Key_Of(next->Value);
            second = va_arg(items, void *) != nullptr;
            break;
        }
        default: // a command these workloads never cause: recorded without its items
            first = -1;
            break;
        }
        va_end(items);
        Log->Add({Manager_Call, Command, Index, Node == nullptr ? -1 : Key_Of(Node->Value), first,
                  second, third});
    }
    return Bench_Manager(Root, Index, Node, Command, Args);
}

int Recording_Allocator(size_t Size, void **Out, void *User)
{
    if (Log != nullptr && Log->Active)
        Log->Add({Allocator_Call, static_cast<long long>(Size), 0, 0, 0, 0, 0});
    return Bench_Allocator(Size, Out, User);
}

int Recording_Desallocator(void *Block, void *User)
{
    if (Log != nullptr && Log->Active) Log->Add({Desallocator_Call, 0, 0, 0, 0, 0, 0});
    return Bench_Desallocator(Block, User);
}

constexpr Callbacks Recording_Callbacks{Recording_Manager, Recording_Allocator,
                                        Recording_Desallocator};

// ---------------------------------------------------------------------------------------------
// Data sets: N records in key order and three seeded random orders of them
// ---------------------------------------------------------------------------------------------

struct Data_Set {
    std::vector<Record *> Ascending; // keys 1..N
    std::vector<Record *> Insert_Order, Find_Order, Remove_Order;
};

const Data_Set &Data_For(int N)
{
    static std::map<int, std::unique_ptr<Data_Set>> sets;
    auto &slot = sets[N];
    if (!slot) {
        slot = std::make_unique<Data_Set>();
        for (int key = 1; key <= N; ++key) {
            Record *record = static_cast<Record *>(std::malloc(sizeof(Record)));
            if (record == nullptr) std::abort();
            record->Key = key;
            std::snprintf(record->Name, sizeof record->Name, "x%d", key);
            slot->Ascending.push_back(record);
        }
        std::mt19937_64 generator(20261224u + static_cast<unsigned>(N));
        for (auto *order : {&slot->Insert_Order, &slot->Find_Order, &slot->Remove_Order}) {
            *order = slot->Ascending;
            std::shuffle(order->begin(), order->end(), generator);
        }
    }
    return *slot;
}

// ---------------------------------------------------------------------------------------------
// trelm helpers
// ---------------------------------------------------------------------------------------------

TR_Root *Structure_Open(int Type, const Callbacks &With = Timed_Callbacks)
{
    TR_Root *root = nullptr;
    int types[1] = {Type};
    if (TR_DataStruct_Open_I(&root, 1, types, "Bench_Manager", With.Manager, "Bench_Allocator",
                             With.Allocator, "Bench_Desallocator", With.Desallocator, 0,
                             nullptr) != TRD_STATUS_OK)
        std::abort();
    return root;
}

void Structure_Close(TR_Root *Root)
{
    if (TR_DataStruct_Close_I(Root) != TRD_STATUS_OK) std::abort();
}

// Runs Work with the timer paused and without counting: the comparisons and allocations it
// makes (building a starting state, tearing it down) are taken off the counters again.
template <typename Work> void Untimed(benchmark::State &State, Work &&work)
{
    State.PauseTiming();
    long long comparisons = Comparisons, rebuild = Rebuild_Comparisons;
    long long allocations = Allocations, bytes = Allocated_Bytes;
    work();
    Comparisons = comparisons;
    Rebuild_Comparisons = rebuild;
    Allocations = allocations;
    Allocated_Bytes = bytes;
    State.ResumeTiming();
}

// Snapshot of the counters at the start of the timed loop; Report() turns the differences into
// per-operation figures.
struct Counts {
    long long Comparisons_At = Comparisons;
    long long Allocations_At = Allocations;
    long long Bytes_At = Allocated_Bytes;

    void Report(benchmark::State &State, int N, bool With_Allocations) const
    {
        double ops = static_cast<double>(State.iterations()) * N;
        State.counters["ops"] = N;
        State.counters["cmp_op"] = static_cast<double>(Comparisons - Comparisons_At) / ops;
        if (With_Allocations) {
            long long calls = Allocations - Allocations_At;
            State.counters["alloc_op"] = static_cast<double>(calls) / ops;
            State.counters["bytes_alloc"] =
                calls == 0
                    ? 0.0
                    : static_cast<double>(Allocated_Bytes - Bytes_At) / static_cast<double>(calls);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The two sides of a floor comparison: trelm through its entries, and the floor
// ---------------------------------------------------------------------------------------------

// trelm, one index (number 0) of the given type. The operations abort on any status but OK.
struct Trelm_Side {
    TR_Root *Root = nullptr;

    void Open(int Type, const Callbacks &With) { Root = Structure_Open(Type, With); }
    void Close() { Structure_Close(Root); }
    const TR_Index &Index() const { return Root->Index_Tab[0]; }
    bool Empty() const { return Index().Node_Number == 0; }

    void Add(Record *Value)
    {
        if (TR_Index_Value_Add_I(Root, 0, Value) != TRD_STATUS_OK) std::abort();
    }
    TR_Node *Find(Record *Value)
    {
        TR_Node *node = nullptr;
        if (TR_Index_Node_Find_I(&node, Root, 0, Value) != TRD_STATUS_OK) std::abort();
        return node;
    }
    void Remove(Record *Value)
    {
        if (TR_Index_Value_Remove_I(Root, 0, Value) != TRD_STATUS_OK) std::abort();
    }
    void Reorg()
    {
        if (TR_Index_Reorg_I(Root, 0) != TRD_STATUS_OK) std::abort();
    }
    void Traverse(int Command)
    {
        if (TR_Index_Traverse_I(Root, 0, Command) <= 0) std::abort();
    }
};

// The floor's executor, of TR_Manager_Exec_I's shape: the items after the command go to the
// root's manager as a va_list. Kept out of line, as the library's executor is.
[[gnu::noinline]] int Floor_Exec(TR_Root *Root, short Index, TR_Node *Node, int Command, ...)
{
    va_list items;
    va_start(items, Command);
    int answer = Root->Manager_Ptr(Root, Index, Node, Command, items);
    va_end(items);
    return answer;
}

// The floor: the manager and allocator calls of trelm's operations on one index, and nothing
// else (see the opening comment). The root is a TR_Root obtained through the allocator as
// trelm's is; of it the floor uses the callbacks and the one descriptor: Head and Tail, and for
// trees Node_Number, Min_Depth, Max_Depth, Max_Dif and Nb_Equ, which decide when a BALANCED
// tree is rebuilt. Nodes are TR_Node records of which the floor sets Parent, Left, Right and
// Value only.
struct Floor_Side {
    TR_Root *Root = nullptr;
    bool Tree = false, Balanced = false, Sorted = false, Lifo = false;

    TR_Index &Index() { return Root->Index_Tab[0]; }
    const TR_Index &Index() const { return Root->Index_Tab[0]; }
    bool Empty() const { return Index().Head == nullptr; }

    void Open(int Type, const Callbacks &With)
    {
        void *block = nullptr;
        if (With.Allocator(sizeof(TR_Root) + sizeof(TR_Index), &block, nullptr) != TRD_STATUS_OK)
            std::abort();
        Root = static_cast<TR_Root *>(block);
        *Root = TR_Root{};
        Root->Manager_Ptr = With.Manager;
        Root->Allocator_Ptr = With.Allocator;
        Root->Desallocator_Ptr = With.Desallocator;
        Root->Index_Nb = 1;
        TR_Index &index = Index();
        index.Type = Type;
        index.Min_Depth = 0xFFFFFF;
        index.Max_Dif = 100;
        Tree = (Type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE;
        Balanced = Tree && (Type & TRD_INDEX_SUBTYPE_MASK) == TRD_INDEX_BALANCED;
        Sorted = !Tree && (Type & TRD_INDEX_SUBTYPE_MASK) == TRD_INDEX_SORTED;
        Lifo = !Tree && (Type & TRD_INDEX_SUBTYPE_MASK) == TRD_INDEX_LIFO;
    }

    // Gives the nodes back in trelm's order (in-order, or from the head), then the root.
    void Close()
    {
        TR_Node *node = First();
        while (node != nullptr) {
            TR_Node *next = Next(node);
            if (Tree) Tree_Unlink(node);
            Node_Free(node);
            node = next;
        }
        if (Root->Desallocator_Ptr(Root, Root->User_Ptr) != TRD_STATUS_OK) std::abort();
        Root = nullptr;
    }

    void Add(Record *Value)
    {
        void *block = nullptr;
        if (Root->Allocator_Ptr(sizeof(TR_Node), &block, Root->User_Ptr) != TRD_STATUS_OK)
            std::abort();
        TR_Node *node = static_cast<TR_Node *>(block);
        node->Value = Value;
        node->Left = nullptr;
        node->Right = nullptr;
        if (Tree)
            Tree_Link(node);
        else
            List_Link(node);
        if (Floor_Exec(Root, 0, node, TRD_CMD_VALUE_ADD, node->Value,
                       static_cast<void *>(nullptr)) <= 0)
            std::abort();
    }

    // The caller's further arguments (none here) reach every comparison as a fresh copy.
    TR_Node *Find(Record *Value, ...)
    {
        va_list more;
        va_start(more, Value);
        TR_Node *node = Index().Head;
        while (node != nullptr) {
            va_list copy;
            va_copy(copy, more);
            int answer = Floor_Exec(Root, 0, node, TRD_CMD_VALUE_COMP, Value, node->Value, &copy);
            va_end(copy);
            if (answer == TRD_COMP_EQUAL) break;
            if (Tree)
                node = answer == TRD_COMP_LOWER     ? node->Left
                       : answer == TRD_COMP_GREATER ? node->Right
                                                    : nullptr;
            else if (Sorted && answer == TRD_COMP_LOWER)
                node = nullptr;
            else
                node = node->Right;
        }
        va_end(more);
        return node;
    }

    void Remove(Record *Value)
    {
        TR_Node *node = Find(Value);
        // Distinct values: the search finds the very node that holds Value.
        if (node == nullptr || node->Value != Value) std::abort();
        if (Floor_Exec(Root, 0, node, TRD_CMD_VALUE_REMOVE, Value) <= 0) std::abort();
        if (Tree)
            Tree_Unlink(node);
        else
            List_Unlink(node);
        Node_Free(node);
    }

    void Reorg()
    {
        if (Tree) Rebuild(); // the workloads reorganise trees only
    }

    // As trelm's traversal: the next node is found before the call, so the manager may unlink
    // the node it is handed; the caller's further arguments (none) are copied for every call.
    void Traverse(int Command, ...)
    {
        va_list more;
        va_start(more, Command);
        for (TR_Node *node = First(); node != nullptr;) {
            TR_Node *next = Next(node);
            va_list copy;
            va_copy(copy, more);
            int answer = Floor_Exec(Root, 0, node, Command, next, &copy);
            va_end(copy);
            if (answer <= 0) std::abort();
            node = next;
        }
        va_end(more);
    }

  private:
    void Node_Free(TR_Node *Node)
    {
        if (Root->Desallocator_Ptr(Node, Root->User_Ptr) != TRD_STATUS_OK) std::abort();
    }

    TR_Node *First() const
    {
        TR_Node *node = Index().Head;
        if (Tree && node != nullptr)
            while (node->Left != nullptr)
                node = node->Left;
        return node;
    }

    TR_Node *Next(TR_Node *Node) const
    {
        if (!Tree) return Node->Right;
        if (Node->Right != nullptr) {
            Node = Node->Right;
            while (Node->Left != nullptr)
                Node = Node->Left;
            return Node;
        }
        while (Node->Parent != nullptr && Node == Node->Parent->Right)
            Node = Node->Parent;
        return Node->Parent;
    }

    // FIFO appends, LIFO pushes, SORTED scans from the tail while the value is LOWER.
    void List_Link(TR_Node *Node)
    {
        TR_Index &index = Index();
        TR_Node *after = index.Tail; // FIFO: after the tail
        if (Lifo) {
            after = nullptr;
        } else if (Sorted) {
            while (after != nullptr &&
                   Floor_Exec(Root, 0, after, TRD_CMD_VALUE_COMP, Node->Value, after->Value,
                              static_cast<void *>(nullptr)) == TRD_COMP_LOWER)
                after = after->Left;
        }
        TR_Node *before = after == nullptr ? index.Head : after->Right;
        Node->Left = after;
        Node->Right = before;
        if (after == nullptr)
            index.Head = Node;
        else
            after->Right = Node;
        if (before == nullptr)
            index.Tail = Node;
        else
            before->Left = Node;
    }

    void List_Unlink(TR_Node *Node)
    {
        TR_Index &index = Index();
        if (Node->Left == nullptr)
            index.Head = Node->Right;
        else
            Node->Left->Right = Node->Right;
        if (Node->Right == nullptr)
            index.Tail = Node->Left;
        else
            Node->Right->Left = Node->Left;
    }

    // One comparison per level; anything but LOWER goes right. A fresh leaf at depth d makes d
    // both the deepest and the shallowest candidate of the index's depth range.
    void Tree_Link(TR_Node *Node)
    {
        TR_Index &index = Index();
        TR_Node *parent = nullptr;
        TR_Node **slot = &index.Head;
        int depth = 1;
        while (*slot != nullptr) {
            parent = *slot;
            int answer = Floor_Exec(Root, 0, parent, TRD_CMD_VALUE_COMP, Node->Value, parent->Value,
                                    static_cast<void *>(nullptr));
            slot = answer == TRD_COMP_LOWER ? &parent->Left : &parent->Right;
            ++depth;
        }
        Node->Parent = parent;
        *slot = Node;
        ++index.Node_Number;
        if (depth > index.Max_Depth) index.Max_Depth = depth;
        if (depth < index.Min_Depth) index.Min_Depth = depth;
        if (Balanced && index.Max_Depth - index.Min_Depth > index.Max_Dif) Rebuild();
    }

    // trelm's removal: the right child takes the node's place and the left subtree hangs under
    // the lowest node of the right one; no depth bookkeeping.
    void Tree_Unlink(TR_Node *Node)
    {
        TR_Index &index = Index();
        TR_Node *parent = Node->Parent;
        TR_Node **slot = parent == nullptr      ? &index.Head
                         : parent->Left == Node ? &parent->Left
                                                : &parent->Right;
        TR_Node *right = Node->Right, *left = Node->Left;
        if (right != nullptr) {
            *slot = right;
            right->Parent = parent;
            if (left != nullptr) {
                TR_Node *lowest = right;
                while (lowest->Left != nullptr)
                    lowest = lowest->Left;
                lowest->Left = left;
                left->Parent = lowest;
            }
        } else {
            *slot = left;
            if (left != nullptr) left->Parent = parent;
        }
        --index.Node_Number;
    }

    // The rebuild: the tree flattened into its in-order chain (right rotations, no calls), the
    // chain's order confirmed with one comparison per neighbouring pair while the descriptor
    // says SORTED list, as trelm's sort check does, then the median build.
    void Rebuild()
    {
        TR_Index &index = Index();
        TR_Node top{};
        top.Right = index.Head;
        TR_Node *tail = &top;
        for (TR_Node *rest = index.Head; rest != nullptr;) {
            if (rest->Left == nullptr) {
                tail = rest;
                rest = rest->Right;
            } else {
                TR_Node *left = rest->Left;
                rest->Left = left->Right;
                left->Right = rest;
                rest = left;
                tail->Right = left;
            }
        }
        TR_Node *first = top.Right;
        int type = index.Type;
        index.Type = TRD_INDEX_OPENED_SORTED_LIST;
        for (TR_Node *node = first; node != nullptr && node->Right != nullptr; node = node->Right)
            if (Floor_Exec(Root, 0, node, TRD_CMD_VALUE_COMP, node->Value, node->Right->Value,
                           static_cast<void *>(nullptr)) == TRD_COMP_GREATER)
                std::abort(); // never: the in-order chain of a search tree is in order
        index.Type = type;
        int count = index.Node_Number;
        index.Node_Number = 0;
        index.Max_Depth = 0;
        index.Min_Depth = 0xFFFFFF;
        TR_Node *cursor = first;
        index.Head = Median_Build(1, count, &cursor);
        if (index.Head != nullptr) index.Head->Parent = nullptr;
        ++index.Nb_Equ;
    }

    // trelm's median build over the chain (log2(n) deep): left part, median, right part.
    TR_Node *Median_Build(int Depth, int Count, TR_Node **Cursor)
    {
        if (Count <= 0) return nullptr;
        int mid = Count / 2 + 1;
        TR_Node *left = Median_Build(Depth + 1, mid - 1, Cursor);
        TR_Node *median = *Cursor;
        *Cursor = median->Right;
        TR_Node *right = Median_Build(Depth + 1, Count - mid, Cursor);
        median->Left = left;
        median->Right = right;
        if (left != nullptr) left->Parent = median;
        if (right != nullptr) right->Parent = median;
        TR_Index &index = Index();
        ++index.Node_Number;
        if (left == nullptr && right == nullptr) {
            if (Depth > index.Max_Depth) index.Max_Depth = Depth;
            if (Depth < index.Min_Depth) index.Min_Depth = Depth;
        }
        return median;
    }
};

// ---------------------------------------------------------------------------------------------
// The workloads of trelm and its floor
// ---------------------------------------------------------------------------------------------

// A workload: the index type, the state it starts from (built untimed), the operations of one
// timed iteration (Run), and whether every iteration starts from a new structure (Fresh) or
// works on the one left by the previous iteration.
struct W1_Insert {
    static constexpr bool Fresh = true;
    int Type = TRD_INDEX_OPENED_BALANCED_TREE;
    template <typename Side> void Setup(Side &, const Data_Set &) const {}
    template <typename Side> void Run(Side &Into, const Data_Set &Data) const
    {
        for (Record *record : Data.Insert_Order)
            Into.Add(record);
    }
};

struct W2_Find {
    static constexpr bool Fresh = false;
    int Type = TRD_INDEX_OPENED_BALANCED_TREE;
    template <typename Side> void Setup(Side &Into, const Data_Set &Data) const
    {
        W1_Insert{}.Run(Into, Data);
    }
    template <typename Side> void Run(Side &In, const Data_Set &Data) const
    {
        for (Record *record : Data.Find_Order) {
            TR_Node *node = In.Find(record);
            if (node == nullptr) std::abort();
            benchmark::DoNotOptimize(node);
        }
    }
};

struct W3_Remove {
    static constexpr bool Fresh = true;
    int Type = TRD_INDEX_OPENED_BALANCED_TREE;
    template <typename Side> void Setup(Side &Into, const Data_Set &Data) const
    {
        W1_Insert{}.Run(Into, Data);
    }
    template <typename Side> void Run(Side &From, const Data_Set &Data) const
    {
        for (Record *record : Data.Remove_Order)
            From.Remove(record);
        if (!From.Empty()) std::abort();
    }
};

struct W4_Ascending {
    static constexpr bool Fresh = true;
    int Type = TRD_INDEX_OPENED_BALANCED_TREE;
    template <typename Side> void Setup(Side &, const Data_Set &) const {}
    template <typename Side> void Run(Side &Into, const Data_Set &Data) const
    {
        for (Record *record : Data.Ascending)
            Into.Add(record);
    }
};

// FIFO or LIFO: every value in, then out again by value from the head (1 first in a FIFO
// list, N first in a LIFO one), which leaves the list empty for the next iteration.
struct W6_In_Out {
    static constexpr bool Fresh = false;
    int Type = TRD_INDEX_OPENED_FIFO_LIST;
    template <typename Side> void Setup(Side &, const Data_Set &) const {}
    template <typename Side> void Run(Side &List, const Data_Set &Data) const
    {
        for (Record *record : Data.Ascending)
            List.Add(record);
        if (Type == TRD_INDEX_OPENED_LIFO_LIST) {
            for (auto it = Data.Ascending.rbegin(); it != Data.Ascending.rend(); ++it)
                List.Remove(*it);
        } else {
            for (Record *record : Data.Ascending)
                List.Remove(record);
        }
        if (!List.Empty()) std::abort();
    }
};

struct W7_Sorted {
    static constexpr bool Fresh = true;
    int Type = TRD_INDEX_OPENED_SORTED_LIST;
    template <typename Side> void Setup(Side &, const Data_Set &) const {}
    template <typename Side> void Run(Side &Into, const Data_Set &Data) const
    {
        for (Record *record : Data.Ascending)
            Into.Add(record);
    }
};

// R works on a BALANCED index of N nodes in the median-built shape (filled at random, then
// reorganised once untimed); a rebuild leaves it in the same shape for the next iteration.
struct R_Reorg {
    static constexpr bool Fresh = false;
    int Type = TRD_INDEX_OPENED_BALANCED_TREE;
    template <typename Side> void Setup(Side &Tree, const Data_Set &Data) const
    {
        W1_Insert{}.Run(Tree, Data);
        Tree.Reorg();
    }
    template <typename Side> void Run(Side &Tree, const Data_Set &) const { Tree.Reorg(); }
};

struct R_Traverse {
    static constexpr bool Fresh = false;
    int Type = TRD_INDEX_OPENED_BALANCED_TREE;
    template <typename Side> void Setup(Side &Tree, const Data_Set &Data) const
    {
        R_Reorg{}.Setup(Tree, Data);
    }
    template <typename Side> void Run(Side &Tree, const Data_Set &) const
    {
        Tree.Traverse(TRD_CMD_USER_TRAVERSE);
    }
};

// ---------------------------------------------------------------------------------------------
// The protocol check: trelm's calls and the floor's, recorded on the same workload
// ---------------------------------------------------------------------------------------------

constexpr int Check_Max_N = 10000;

template <typename Side, typename Work>
Call_Log Calls_Of(const Work &Workload, const Data_Set &Data)
{
    Call_Log log;
    Side side;
    side.Open(Workload.Type, Recording_Callbacks);
    Workload.Setup(side, Data);
    Log = &log;
    log.Active = true;
    Workload.Run(side, Data);
    log.Active = false;
    Log = nullptr;
    side.Close();
    return log;
}

std::string Call_Text(const Call_Log::Entry &Call)
{
    static const char *const kinds[] = {"?", "manager", "allocator", "desallocator"};
    char text[200];
    std::snprintf(text, sizeof text, "%s %lld,%lld,%lld,%lld,%lld,%lld",
                  kinds[Call[0] >= 1 && Call[0] <= 3 ? Call[0] : 0], Call[1], Call[2], Call[3],
                  Call[4], Call[5], Call[6]);
    return text;
}

// Runs Workload on trelm and on the floor with min(N, Check_Max_N) values, recording every
// callback call, and returns the number of calls when both sequences are the same. Otherwise
// the row is made an error naming the first difference (items as in Call_Log: callback,
// command, index, node's key, items), and -1 is returned. Each workload and
// size is checked once per process.
template <typename Work>
long long Protocol_Check(benchmark::State &State, const Work &Workload, int N)
{
    struct Outcome {
        long long Calls;
        std::string Difference; // empty when the sequences agree
    };
    static std::map<std::pair<int, int>, Outcome> checked;
    auto key = std::make_pair(Workload.Type, N);
    auto known = checked.find(key);
    if (known == checked.end()) {
        const Data_Set &data = Data_For(std::min(N, Check_Max_N));
        Call_Log trelm = Calls_Of<Trelm_Side>(Workload, data);
        Call_Log floor = Calls_Of<Floor_Side>(Workload, data);
        std::string text;
        if (trelm.Calls != floor.Calls || trelm.Hash != floor.Hash) {
            text = "protocol check: the floor made " + std::to_string(floor.Calls) +
                   " callback calls, trelm " + std::to_string(trelm.Calls);
            size_t shared = std::min(trelm.First.size(), floor.First.size());
            size_t at = 0;
            while (at < shared && trelm.First[at] == floor.First[at])
                ++at;
            if (at < shared)
                text += "; first difference at call " + std::to_string(at) + ": trelm (" +
                        Call_Text(trelm.First[at]) + "), floor (" + Call_Text(floor.First[at]) +
                        ")";
            else if (at < std::max(trelm.First.size(), floor.First.size()))
                text += "; one sequence ends at call " + std::to_string(at);
            else
                text += "; the first " + std::to_string(at) + " calls agree, later ones differ";
        }
        known = checked.emplace(key, Outcome{trelm.Calls, text}).first;
    }
    if (!known->second.Difference.empty()) {
        State.SkipWithError(known->second.Difference.c_str());
        return -1;
    }
    return known->second.Calls;
}

// ---------------------------------------------------------------------------------------------
// Running trelm or its floor
// ---------------------------------------------------------------------------------------------

template <typename Side, typename Work>
void Side_Run(benchmark::State &State, int N, const Work &Workload)
{
    const Data_Set &data = Data_For(N);
    long long checked = Protocol_Check(State, Workload, N);
    if (checked < 0) return;
    if constexpr (Work::Fresh) {
        Counts counts;
        for (auto _ : State) {
            Side side;
            Untimed(State, [&] {
                side.Open(Workload.Type, Timed_Callbacks);
                Workload.Setup(side, data);
            });
            Workload.Run(side, data);
            Untimed(State, [&] { side.Close(); });
        }
        counts.Report(State, N, true);
    } else {
        Side side;
        side.Open(Workload.Type, Timed_Callbacks);
        Workload.Setup(side, data);
        Counts counts;
        for (auto _ : State)
            Workload.Run(side, data);
        counts.Report(State, N, true);
        side.Close();
    }
    State.counters["checked_calls"] = static_cast<double>(checked);
}

// ---------------------------------------------------------------------------------------------
// W4: ascending insertion, with the rebuilds counted apart
// ---------------------------------------------------------------------------------------------

// Depth of the rightmost node (root at 1; 0 for an empty tree): the number of comparisons an
// ascending insertion makes on its way down the right spine.
int Right_Spine(const TR_Root *Root)
{
    int depth = 0;
    for (const TR_Node *node = Root->Index_Tab[0].Head; node != nullptr; node = node->Right)
        ++depth;
    return depth;
}

// One untimed ascending run that computes the floor insertion by insertion and returns how
// many comparisons were made beyond it (0 when the library is at the floor).
long long W4_Floor_Excess(int Type, const Data_Set &Data)
{
    TR_Root *root = Structure_Open(Type, Split_Callbacks);
    long long floor = 0;
    long long before = Comparisons;
    int rebuilds = 0;
    for (Record *record : Data.Ascending) {
        floor += Right_Spine(root);
        if (TR_Index_Value_Add_I(root, 0, record) != TRD_STATUS_OK) std::abort();
        if (root->Index_Tab[0].Nb_Equ != rebuilds) {
            rebuilds = root->Index_Tab[0].Nb_Equ;
            floor += root->Index_Tab[0].Node_Number - 1;
        }
    }
    long long excess = Comparisons - before - floor;
    Structure_Close(root);
    return excess;
}

template <typename Side> void W4_Run(benchmark::State &State, int N, int Type)
{
    static_assert(W4_Ascending::Fresh, "every W4 iteration opens a new structure");
    const W4_Ascending workload{Type};
    const Data_Set &data = Data_For(N);
    long long checked = Protocol_Check(State, workload, N);
    if (checked < 0) return;
    // The floor of the algorithm is checked on trelm up to 10^5; at 10^6 the check would double
    // a run of minutes.
    long long excess = -1;
    if constexpr (std::is_same_v<Side, Trelm_Side>)
        if (N <= 100000) excess = W4_Floor_Excess(Type, data);
    Counts counts;
    long long rebuild_at = Rebuild_Comparisons;
    long long rebuilds = 0;
    for (auto _ : State) {
        Side side;
        Untimed(State, [&] { side.Open(Type, Split_Callbacks); });
        workload.Run(side, data);
        Untimed(State, [&] {
            rebuilds += side.Index().Nb_Equ;
            side.Close();
        });
    }
    counts.Report(State, N, true);
    double iterations = static_cast<double>(State.iterations());
    State.counters["rebuilds"] = static_cast<double>(rebuilds) / iterations;
    State.counters["rebuild_cmp_op"] =
        static_cast<double>(Rebuild_Comparisons - rebuild_at) / (iterations * N);
    if (excess >= 0) State.counters["floor_excess"] = static_cast<double>(excess);
    State.counters["checked_calls"] = static_cast<double>(checked);
}

// ---------------------------------------------------------------------------------------------
// The peers
// ---------------------------------------------------------------------------------------------

void W1_Multiset(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        std::unique_ptr<Peer_Set> set;
        Untimed(State, [&] { set = std::make_unique<Peer_Set>(Peer_Less{Peer_Compare_Ptr}); });
        for (Record *record : data.Insert_Order)
            set->insert(record);
        Untimed(State, [&] { set.reset(); });
    }
    counts.Report(State, N, false);
}

void W2_Multiset(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Peer_Set set(Peer_Less{Peer_Compare_Ptr});
    for (Record *record : data.Insert_Order)
        set.insert(record);
    Counts counts;
    for (auto _ : State) {
        for (Record *record : data.Find_Order) {
            auto found = set.find(record);
            if (found == set.end()) std::abort();
            benchmark::DoNotOptimize(found);
        }
    }
    counts.Report(State, N, false);
}

void W3_Multiset(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        std::unique_ptr<Peer_Set> set;
        Untimed(State, [&] {
            set = std::make_unique<Peer_Set>(Peer_Less{Peer_Compare_Ptr});
            for (Record *record : data.Insert_Order)
                set->insert(record);
        });
        for (Record *record : data.Remove_Order)
            set->erase(set->find(record));
        Untimed(State, [&] {
            if (!set->empty()) std::abort();
            set.reset();
        });
    }
    counts.Report(State, N, false);
}

#ifdef TRELM_BENCH_GTREE
GTree *Gtree_New()
{
    return g_tree_new(reinterpret_cast<GCompareFunc>(Peer_Compare_Ptr));
}

void W1_Gtree(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        GTree *tree = nullptr;
        Untimed(State, [&] { tree = Gtree_New(); });
        for (Record *record : data.Insert_Order)
            g_tree_insert(tree, record, record);
        Untimed(State, [&] { g_tree_destroy(tree); });
    }
    counts.Report(State, N, false);
}

void W2_Gtree(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    GTree *tree = Gtree_New();
    for (Record *record : data.Insert_Order)
        g_tree_insert(tree, record, record);
    Counts counts;
    for (auto _ : State) {
        for (Record *record : data.Find_Order) {
            void *found = g_tree_lookup(tree, record);
            if (found == nullptr) std::abort();
            benchmark::DoNotOptimize(found);
        }
    }
    counts.Report(State, N, false);
    g_tree_destroy(tree);
}

void W3_Gtree(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        GTree *tree = nullptr;
        Untimed(State, [&] {
            tree = Gtree_New();
            for (Record *record : data.Insert_Order)
                g_tree_insert(tree, record, record);
        });
        for (Record *record : data.Remove_Order)
            g_tree_remove(tree, record);
        Untimed(State, [&] {
            if (g_tree_nnodes(tree) != 0) std::abort();
            g_tree_destroy(tree);
        });
    }
    counts.Report(State, N, false);
}

void W4_Gtree(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        GTree *tree = nullptr;
        Untimed(State, [&] { tree = Gtree_New(); });
        for (Record *record : data.Ascending)
            g_tree_insert(tree, record, record);
        Untimed(State, [&] { g_tree_destroy(tree); });
    }
    counts.Report(State, N, false);
}
#endif

void W4_Multiset(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        std::unique_ptr<Peer_Set> set;
        Untimed(State, [&] { set = std::make_unique<Peer_Set>(Peer_Less{Peer_Compare_Ptr}); });
        for (Record *record : data.Ascending)
            set->insert(record);
        Untimed(State, [&] { set.reset(); });
    }
    counts.Report(State, N, false);
}

// Removes Value from the list: the first element from the head that compares equal.
void List_Remove(std::list<Record *> &List, Record *Value)
{
    auto found = std::find_if(List.begin(), List.end(),
                              [Value](Record *r) { return Peer_Compare_Ptr(Value, r) == 0; });
    if (found == List.end()) std::abort();
    List.erase(found);
}

void W6_List(benchmark::State &State, int N, bool Lifo)
{
    const Data_Set &data = Data_For(N);
    std::list<Record *> list;
    Counts counts;
    for (auto _ : State) {
        if (Lifo) {
            for (Record *record : data.Ascending)
                list.push_front(record);
            for (auto it = data.Ascending.rbegin(); it != data.Ascending.rend(); ++it)
                List_Remove(list, *it);
        } else {
            for (Record *record : data.Ascending)
                list.push_back(record);
            for (Record *record : data.Ascending)
                List_Remove(list, record);
        }
    }
    if (!list.empty()) std::abort();
    counts.Report(State, N, false);
}

// Sorted insertion into a std::list, scanning from the tail: the value goes after the last
// element it is not lower than, as trelm's SORTED list does.
void W7_List(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        std::unique_ptr<std::list<Record *>> list;
        Untimed(State, [&] { list = std::make_unique<std::list<Record *>>(); });
        for (Record *record : data.Ascending) {
            auto position = list->end();
            while (position != list->begin()) {
                auto previous = std::prev(position);
                if (Peer_Compare_Ptr(record, *previous) >= 0) break;
                position = previous;
            }
            list->insert(position, record);
        }
        Untimed(State, [&] { list.reset(); });
    }
    counts.Report(State, N, false);
}

// ---------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------

using bench::Add;

// The trelm and floor rows of one workload, named <workload>/trelm<suffix> and
// <workload>/floor<suffix>; Once makes both run a single iteration once.
template <typename Work>
void Add_Sides(const std::string &Workload_Name, int N, const Work &Workload, bool Once = false,
               const std::string &Suffix = "")
{
    auto *trelm = Add(Workload_Name + "/trelm" + Suffix, N, [Workload](benchmark::State &s, int k) {
        Side_Run<Trelm_Side>(s, k, Workload);
    });
    auto *floor = Add(Workload_Name + "/floor" + Suffix, N, [Workload](benchmark::State &s, int k) {
        Side_Run<Floor_Side>(s, k, Workload);
    });
    if (Once) {
        trelm->Iterations(1)->Repetitions(1);
        floor->Iterations(1)->Repetitions(1);
    }
}

void Add_W4(const std::string &Workload_Name, int N, int Type)
{
    // Each rebuild of n nodes costs O(n) and comes about every 100 insertions, so ascending
    // input costs about N^2 / 200 comparisons in all: at 10^6 one pass takes minutes, and runs
    // once.
    auto *trelm = Add(Workload_Name + "/trelm", N,
                      [Type](benchmark::State &s, int k) { W4_Run<Trelm_Side>(s, k, Type); });
    auto *floor = Add(Workload_Name + "/floor", N,
                      [Type](benchmark::State &s, int k) { W4_Run<Floor_Side>(s, k, Type); });
    if (N >= 1000000) {
        trelm->Iterations(1)->Repetitions(1);
        floor->Iterations(1)->Repetitions(1);
    }
}

} // namespace

// trelm_bench has no option of its own.
bool bench::Program_Option(const char *)
{
    return false;
}

void bench::Program_Register(int n)
{
    Peer_Compare_Ptr = Peer_Compare;
    Add_Sides("W1_insert_random", n, W1_Insert{});
    Add("W1_insert_random/multiset", n, W1_Multiset);
    Add_Sides("W2_find_random", n, W2_Find{});
    Add("W2_find_random/multiset", n, W2_Multiset);
    // Random removals hang subtrees deeper and nothing rebalances them: at 10^6 one pass
    // takes minutes, so it runs once, however many repetitions the others get.
    Add_Sides("W3_remove_random", n, W3_Remove{}, n >= 1000000);
    Add("W3_remove_random/multiset", n, W3_Multiset);
#ifdef TRELM_BENCH_GTREE
    Add("W1_insert_random/gtree", n, W1_Gtree);
    Add("W2_find_random/gtree", n, W2_Gtree);
    Add("W3_remove_random/gtree", n, W3_Gtree);
#endif
    Add_W4("W4_insert_ascending_balanced", n, TRD_INDEX_OPENED_BALANCED_TREE);
    Add("W4_insert_ascending_balanced/multiset", n, W4_Multiset);
#ifdef TRELM_BENCH_GTREE
    Add("W4_insert_ascending_balanced/gtree", n, W4_Gtree);
#endif
    // An UNBALANCED tree fed ascending keys is a chain: N^2 / 2 comparisons.
    if (n <= 10000) {
        Add_W4("W4_insert_ascending_unbalanced", n, TRD_INDEX_OPENED_UNBALANCED_TREE);
        Add("W4_insert_ascending_unbalanced/multiset", n, W4_Multiset);
    }
    Add_Sides("W6_fifo_in_out", n, W6_In_Out{TRD_INDEX_OPENED_FIFO_LIST});
    Add("W6_fifo_in_out/list", n, [](benchmark::State &s, int k) { W6_List(s, k, false); });
    Add_Sides("W6_lifo_in_out", n, W6_In_Out{TRD_INDEX_OPENED_LIFO_LIST});
    Add("W6_lifo_in_out/list", n, [](benchmark::State &s, int k) { W6_List(s, k, true); });
    Add_Sides("W7_sorted_ascending", n, W7_Sorted{});
    Add("W7_sorted_ascending/list", n, W7_List);
    Add_Sides("R_rebuild", n, R_Reorg{}, false, "_reorg");
    Add_Sides("R_rebuild", n, R_Traverse{}, false, "_traverse");
}
