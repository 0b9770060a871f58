// trelm_bench.cpp - trelm side by side with what a C or C++ programmer would otherwise use.
//
// Every contestant holds the same values: heap records (one malloc each, an int key and a short
// name), compared by key. trelm compares them through its manager; the peers compare them through
// a function pointer: std::multiset with a comparator object that calls the pointer, glib's GTree
// (when the build found glib) given the pointer itself, std::list scanned with the pointer. Every
// comparison, in trelm's manager or in the peers' function, increments one counter, so the
// comparisons per operation are exact, not sampled.
//
// Workloads (N values; "op" is what one unit of the ns/op figure covers):
//   W1  insert N distinct keys in a seeded random order into a BALANCED index  op: one insertion
//   W2  find them all in a second random order                                  op: one search
//   W3  remove them all in a third random order                                 op: one removal
//   W4  insert 1..N ascending into a BALANCED index (it is rebuilt about every
//       100 insertions), and into an UNBALANCED one for small N                op: one insertion
//   W6  FIFO: append 1..N, then remove each by value from the head (1 first);
//       LIFO: push 1..N, then remove each by value from the head (N first)     op: one value in
//                                                                                   and out again
//   W7  SORTED list: insert 1..N ascending (std::list scanned from the tail)   op: one insertion
//   R   TR_Index_Reorg_I of a BALANCED index of N nodes against
//       TR_Index_Traverse_I of the same index, whose command the manager
//       answers at once (one visit and one manager call per node)              op: one node
//
// What is timed: the loop of operations only. Building the starting state (an empty structure,
// a filled tree) and tearing it down run with the timer paused, and their comparisons and
// allocations are not counted. The seeds are fixed, so every run works on the same orders;
// records are allocated in key order once per N and shared by all. W3 and W4 on trelm at 10^6
// take minutes and run once, whatever the number of repetitions asked for.
//
// Counters of every row (Google Benchmark's "counters"):
//   ops        operations per iteration (ns/op = real_time / ops)
//   cmp_op     comparisons per operation, counted by the manager or the peer's function
//   alloc_op   trelm rows: allocator calls per operation (the nodes; 0 for finds)
//   bytes_alloc  trelm rows: bytes per allocator call (one TR_Node: 48 on 64-bit platforms)
//   W4 trelm rows also count rebuilds (Nb_Equ), the rebuilds' comparisons per operation
//   (rebuild_cmp_op) and floor_excess: comparisons made beyond the floor of the algorithm (for
//   each insertion the nodes of the right spine it descends, plus n - 1 per rebuild of n nodes),
//   checked on an untimed run before the timed loop, up to N = 10^5. It must read 0.
//
// Options of our own (after Google Benchmark's): --trelm_max_n=N skips every size above N.
// bench/run_bench.sh runs repetitions of everything and prints the table of medians and ratios.
#include <benchmark/benchmark.h>

#include "trelm.h"

#include <algorithm>
#include <cstdarg>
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

long long Comparisons = 0;        // every comparison of every contestant
long long Rebuild_Comparisons = 0; // W4: comparisons the rebuilds made
long long Allocations = 0;        // trelm's allocator calls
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

// trelm's manager: compares by key, accepts every notification, answers traversal commands at
// once, and never frees a record (the benchmark owns them).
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
// while the index's type bits say LIST belongs to a rebuild.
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

constexpr int Balanced_Tree = TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_BALANCED;
constexpr int Unbalanced_Tree = TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_UNBALANCED;
constexpr int Fifo_List = TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_FIFO;
constexpr int Lifo_List = TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_LIFO;
constexpr int Sorted_List = TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_SORTED;

void Check(benchmark::State &State, int Status, const char *What)
{
    if (Status <= 0) {
        std::string text = std::string(What) + " failed with status " + std::to_string(Status);
        State.SkipWithError(text.c_str());
    }
}

TR_Root *Structure_Open(int Type, TR_Manager_Func Manager = Bench_Manager)
{
    TR_Root *root = nullptr;
    int types[1] = {Type};
    if (TR_DataStruct_Open_I(&root, 1, types, "Bench_Manager", Manager, "Bench_Allocator",
                             Bench_Allocator, "Bench_Desallocator", Bench_Desallocator, 0,
                             nullptr) != TRD_STATUS_OK)
        std::abort();
    return root;
}

void Structure_Close(TR_Root *Root)
{
    if (TR_DataStruct_Close_I(Root) != TRD_STATUS_OK) std::abort();
}

TR_Root *Tree_Filled(const std::vector<Record *> &Order, int Type = Balanced_Tree)
{
    TR_Root *root = Structure_Open(Type);
    for (Record *record : Order)
        if (TR_Index_Value_Add_I(root, 0, record) != TRD_STATUS_OK) std::abort();
    return root;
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

    void Report(benchmark::State &State, int N, bool Trelm) const
    {
        double ops = static_cast<double>(State.iterations()) * N;
        State.counters["ops"] = N;
        State.counters["cmp_op"] = static_cast<double>(Comparisons - Comparisons_At) / ops;
        if (Trelm) {
            long long calls = Allocations - Allocations_At;
            State.counters["alloc_op"] = static_cast<double>(calls) / ops;
            State.counters["bytes_alloc"] =
                calls == 0 ? 0.0
                           : static_cast<double>(Allocated_Bytes - Bytes_At) /
                                 static_cast<double>(calls);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// W1 - W3: random insert, find, remove
// ---------------------------------------------------------------------------------------------

void W1_Trelm(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = Structure_Open(Balanced_Tree); });
        for (Record *record : data.Insert_Order)
            if (TR_Index_Value_Add_I(root, 0, record) != TRD_STATUS_OK) std::abort();
        Untimed(State, [&] { Structure_Close(root); });
    }
    counts.Report(State, N, true);
}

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

void W2_Trelm(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    TR_Root *root = Tree_Filled(data.Insert_Order);
    Counts counts;
    for (auto _ : State) {
        for (Record *record : data.Find_Order) {
            TR_Node *node = nullptr;
            TR_Index_Node_Find_I(&node, root, 0, record);
            if (node == nullptr) std::abort();
            benchmark::DoNotOptimize(node);
        }
    }
    counts.Report(State, N, true);
    Structure_Close(root);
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

void W3_Trelm(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = Tree_Filled(data.Insert_Order); });
        for (Record *record : data.Remove_Order)
            if (TR_Index_Value_Remove_I(root, 0, record) != TRD_STATUS_OK) std::abort();
        Untimed(State, [&] {
            if (root->Index_Tab[0].Node_Number != 0) std::abort();
            Structure_Close(root);
        });
    }
    counts.Report(State, N, true);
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

// ---------------------------------------------------------------------------------------------
// W4: ascending insertion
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
    TR_Root *root = Structure_Open(Type, Split_Manager);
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

void W4_Trelm(benchmark::State &State, int N, int Type)
{
    const Data_Set &data = Data_For(N);
    // The floor is checked up to 10^5; at 10^6 the check would double a run of minutes.
    long long excess = N <= 100000 ? W4_Floor_Excess(Type, data) : -1;
    Counts counts;
    long long rebuild_at = Rebuild_Comparisons;
    long long rebuilds = 0;
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = Structure_Open(Type, Split_Manager); });
        for (Record *record : data.Ascending)
            if (TR_Index_Value_Add_I(root, 0, record) != TRD_STATUS_OK) std::abort();
        Untimed(State, [&] {
            rebuilds += root->Index_Tab[0].Nb_Equ;
            Structure_Close(root);
        });
    }
    counts.Report(State, N, true);
    double iterations = static_cast<double>(State.iterations());
    State.counters["rebuilds"] = static_cast<double>(rebuilds) / iterations;
    State.counters["rebuild_cmp_op"] =
        static_cast<double>(Rebuild_Comparisons - rebuild_at) / (iterations * N);
    if (excess >= 0) State.counters["floor_excess"] = static_cast<double>(excess);
}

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

// ---------------------------------------------------------------------------------------------
// W6: FIFO and LIFO lists, in and out by value from the head; W7: SORTED list, ascending
// ---------------------------------------------------------------------------------------------

void W6_Trelm(benchmark::State &State, int N, int Type)
{
    const Data_Set &data = Data_For(N);
    TR_Root *root = Structure_Open(Type);
    bool lifo = Type == Lifo_List;
    Counts counts;
    for (auto _ : State) {
        for (Record *record : data.Ascending)
            if (TR_Index_Value_Add_I(root, 0, record) != TRD_STATUS_OK) std::abort();
        // The head holds 1 in a FIFO list and N in a LIFO one.
        if (lifo) {
            for (auto it = data.Ascending.rbegin(); it != data.Ascending.rend(); ++it)
                if (TR_Index_Value_Remove_I(root, 0, *it) != TRD_STATUS_OK) std::abort();
        } else {
            for (Record *record : data.Ascending)
                if (TR_Index_Value_Remove_I(root, 0, record) != TRD_STATUS_OK) std::abort();
        }
    }
    if (root->Index_Tab[0].Node_Number != 0) std::abort();
    counts.Report(State, N, true);
    Structure_Close(root);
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

void W7_Trelm(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Counts counts;
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = Structure_Open(Sorted_List); });
        for (Record *record : data.Ascending)
            if (TR_Index_Value_Add_I(root, 0, record) != TRD_STATUS_OK) std::abort();
        Untimed(State, [&] { Structure_Close(root); });
    }
    counts.Report(State, N, true);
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
// R: the rebuild against the floor of one visit and one manager call per node
// ---------------------------------------------------------------------------------------------

// A BALANCED index of N nodes in the median-built shape both R rows work on.
TR_Root *Reorganised_Tree(int N)
{
    TR_Root *root = Tree_Filled(Data_For(N).Insert_Order);
    if (TR_Index_Reorg_I(root, 0) != TRD_STATUS_OK) std::abort();
    return root;
}

void R_Reorg(benchmark::State &State, int N)
{
    TR_Root *root = Reorganised_Tree(N);
    Counts counts;
    for (auto _ : State)
        Check(State, TR_Index_Reorg_I(root, 0), "TR_Index_Reorg_I");
    counts.Report(State, N, true);
    Structure_Close(root);
}

void R_Traverse(benchmark::State &State, int N)
{
    TR_Root *root = Reorganised_Tree(N);
    Counts counts;
    for (auto _ : State)
        Check(State, TR_Index_Traverse_I(root, 0, TRD_CMD_USER_TRAVERSE), "TR_Index_Traverse_I");
    counts.Report(State, N, true);
    Structure_Close(root);
}

// ---------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------

template <typename Function>
benchmark::internal::Benchmark *Add(const std::string &Name, int N, Function &&Body)
{
    return benchmark::RegisterBenchmark((Name + "/" + std::to_string(N)).c_str(),
                                        [Body, N](benchmark::State &State) { Body(State, N); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    Peer_Compare_Ptr = Peer_Compare;
    benchmark::Initialize(&argc, argv);
    long max_n = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--trelm_max_n=", 14) == 0) {
            max_n = std::strtol(argv[i] + 14, nullptr, 10);
        } else {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 1;
        }
    }
    if (TR_Library_Open_I(0) != TRD_STATUS_OK) return 1;

    const int sizes[] = {1000, 10000, 100000, 1000000};
    for (int n : sizes) {
        if (n > max_n) continue;
        Add("W1_insert_random/trelm", n, W1_Trelm);
        Add("W1_insert_random/multiset", n, W1_Multiset);
        Add("W2_find_random/trelm", n, W2_Trelm);
        Add("W2_find_random/multiset", n, W2_Multiset);
        // Random removals hang subtrees deeper and nothing rebalances them: at 10^6 one pass
        // takes minutes, so it runs once, however many repetitions the others get.
        auto *w3 = Add("W3_remove_random/trelm", n, W3_Trelm);
        if (n >= 1000000) w3->Iterations(1)->Repetitions(1);
        Add("W3_remove_random/multiset", n, W3_Multiset);
#ifdef TRELM_BENCH_GTREE
        Add("W1_insert_random/gtree", n, W1_Gtree);
        Add("W2_find_random/gtree", n, W2_Gtree);
        Add("W3_remove_random/gtree", n, W3_Gtree);
#endif
        // Each rebuild of n nodes costs O(n) and comes about every 100 insertions, so ascending
        // input costs about N^2 / 200 comparisons in all: at 10^6 one pass takes minutes, and
        // runs once.
        {
            auto *w4 = Add("W4_insert_ascending_balanced/trelm", n,
                           [](benchmark::State &s, int k) { W4_Trelm(s, k, Balanced_Tree); });
            if (n >= 1000000) w4->Iterations(1)->Repetitions(1);
            Add("W4_insert_ascending_balanced/multiset", n, W4_Multiset);
#ifdef TRELM_BENCH_GTREE
            Add("W4_insert_ascending_balanced/gtree", n, W4_Gtree);
#endif
        }
        // An UNBALANCED tree fed ascending keys is a chain: N^2 / 2 comparisons.
        if (n <= 10000) {
            Add("W4_insert_ascending_unbalanced/trelm", n,
                [](benchmark::State &s, int k) { W4_Trelm(s, k, Unbalanced_Tree); });
            Add("W4_insert_ascending_unbalanced/multiset", n, W4_Multiset);
        }
        Add("W6_fifo_in_out/trelm", n, [](benchmark::State &s, int k) { W6_Trelm(s, k, Fifo_List); });
        Add("W6_fifo_in_out/list", n, [](benchmark::State &s, int k) { W6_List(s, k, false); });
        Add("W6_lifo_in_out/trelm", n, [](benchmark::State &s, int k) { W6_Trelm(s, k, Lifo_List); });
        Add("W6_lifo_in_out/list", n, [](benchmark::State &s, int k) { W6_List(s, k, true); });
        Add("W7_sorted_ascending/trelm", n, W7_Trelm);
        Add("W7_sorted_ascending/list", n, W7_List);
        Add("R_rebuild/trelm_reorg", n, R_Reorg);
        Add("R_rebuild/trelm_traverse", n, R_Traverse);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TR_Library_Close_I();
    return 0;
}
