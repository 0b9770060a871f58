// cpp_bench.cpp - the C++ layer (trelm.hpp) beside the standard containers, glib's GTree and the
// C entries of trelm.h, on the records and workloads of trelm_bench.
//
// The values are the records of trelm_bench: an int key and a short name, one heap block each,
// compared by key. Every contestant creates its records itself, the way its users would:
//   cpp       trelm::structure<Record>, keyed by &Record::Key (the layer owns one block per
//             value; the library allocates the node)
//   multiset  std::multiset<Record> with an inlined, transparent key comparator
//   list      std::list<Record>, scanned with the key comparison inlined
//   gtree     glib's GTree of malloc'd records, compared through a function (GTree's only way)
//   c         the C entries: a malloc'd record linked with TR_Index_Value_Add_I by a hand-written
//             manager comparing keys, searched with TR_Index_Node_Find_I, walked with
//             TR_Index_Node_First_Get_I / TR_Index_Node_Next_Get_I
// A record is copied from a template made once per N (key and name), so no contestant pays for
// formatting the name.
//
// Workloads (N values, keys 1..N; "op" is what one unit of ns/op covers):
//   W1  insert the N records in a seeded random order (BALANCED tree)            op: insertion
//   W2  find every key in a second random order                                  op: search
//   W3  erase every key (found, unlinked, destroyed) in a third random order     op: erasure
//   W6  FIFO: append 1..N, then take each out by value from the head             op: one value
//                                                                                     in and out
//   W7  SORTED list: insert 1..N ascending (std::list scanned from the tail)     op: insertion
//   Q   range query: N queries of [lo, lo + 31] in random order, every value of
//       lower_bound(lo)..upper_bound(lo + 31) visited (the C entries, which have
//       no bounds, find lo and step while the key is at most lo + 31)           op: query
//   I   full iteration in index order summing the keys: a FIFO index against
//       std::list (I_list) and a BALANCED tree against std::multiset (I_tree)   op: one value
// Extra rows: W1 and W2 on a unique BALANCED index (cpp_unique): the insertion's own descent
// looks for an equal key, and find stops at the equal node.
//
// What is timed: the loop of operations only; making the starting state and tearing it down run
// with the timer paused. Seeds are fixed: every run works on the same orders.
// Option of our own (after Google Benchmark's): --trelm_max_n=N skips every size above N.
// bench/run_cpp_bench.sh runs repetitions of everything and prints the table of medians.
#include <benchmark/benchmark.h>

#include "trelm.hpp"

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
// The records and their comparisons
// ---------------------------------------------------------------------------------------------

struct Record {
    int Key;
    char Name[12];
};

// The standard peers' comparator: inlined, and transparent so that a search takes a bare key.
struct Key_Less {
    using is_transparent = void;
    bool operator()(const Record &a, const Record &b) const { return a.Key < b.Key; }
    bool operator()(const Record &a, int b) const { return a.Key < b; }
    bool operator()(int a, const Record &b) const { return a < b.Key; }
};
using Peer_Set = std::multiset<Record, Key_Less>;

using Cpp_Structure = trelm::structure<Record>;

Cpp_Structure Cpp_Tree(bool Unique = false)
{
    if (Unique) return Cpp_Structure{trelm::balanced_tree(&Record::Key, trelm::unique)};
    return Cpp_Structure{trelm::balanced_tree(&Record::Key)};
}

#ifdef TRELM_BENCH_GTREE
// GTree's comparison of two malloc'd records.
int Gtree_Compare(const void *First, const void *Second, void *)
{
    int a = static_cast<const Record *>(First)->Key;
    int b = static_cast<const Record *>(Second)->Key;
    return (a > b) - (a < b);
}
#endif

// The C entries' manager: compares by key, frees a record when asked, accepts the rest.
int C_Manager(TR_Root *, short Index, TR_Node *, int Command, va_list Args)
{
    switch (Command) {
    case TRD_CMD_VALUE_COMP: {
        int a = va_arg(Args, const Record *)->Key;
        int b = va_arg(Args, const Record *)->Key;
        return a == b ? TRD_COMP_EQUAL : a > b ? TRD_COMP_GREATER : TRD_COMP_LOWER;
    }
    case TRD_CMD_VALUE_FREE:
        std::free(va_arg(Args, void *));
        return TRD_STATUS_OK;
    case TRD_CMD_INDEX_GET: {
        short *index_out = va_arg(Args, short *);
        int *command_out = va_arg(Args, int *);
        *index_out = Index;
        *command_out = va_arg(Args, int);
        return TRD_STATUS_OK;
    }
    default:
        return TRD_STATUS_OK;
    }
}

int C_Allocator(size_t Size, void **Out, void *)
{
    *Out = std::malloc(Size);
    return *Out == nullptr ? TRD_STATUS_ERR_ALLOC : TRD_STATUS_OK;
}

int C_Desallocator(void *Block, void *)
{
    std::free(Block);
    return TRD_STATUS_OK;
}

constexpr int Balanced_Tree = TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_BALANCED;
constexpr int Fifo_List = TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_FIFO;
constexpr int Sorted_List = TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_SORTED;

TR_Root *C_Open(int Type)
{
    TR_Root *root = nullptr;
    int types[1] = {Type};
    if (TR_DataStruct_Open_I(&root, 1, types, "C_Manager", C_Manager, "C_Allocator", C_Allocator,
                             "C_Desallocator", C_Desallocator, 0, nullptr) != TRD_STATUS_OK)
        std::abort();
    return root;
}

void C_Close(TR_Root *Root)
{
    if (TR_DataStruct_Close_I(Root) != TRD_STATUS_OK) std::abort();
}

Record *C_Record(const Record &Model)
{
    auto *record = static_cast<Record *>(std::malloc(sizeof(Record)));
    if (record == nullptr) std::abort();
    std::memcpy(record, &Model, sizeof(Record));
    return record;
}

void C_Add(TR_Root *Root, const Record &Model)
{
    if (TR_Index_Value_Add_I(Root, 0, C_Record(Model)) != TRD_STATUS_OK) std::abort();
}

TR_Node *C_Find(TR_Root *Root, int Key)
{
    Record probe{};
    probe.Key = Key;
    TR_Node *node = nullptr;
    if (TR_Index_Node_Find_I(&node, Root, 0, &probe) != TRD_STATUS_OK) std::abort();
    return node;
}

// Unlinks a node found by C_Find and gives back its node and its record: what the C++ layer's
// erase does.
void C_Erase(TR_Node *Node)
{
    void *value = Node->Value;
    if (TR_Index_Node_Remove_I(Node) != TRD_STATUS_OK) std::abort();
    std::free(Node);
    std::free(value);
}

// ---------------------------------------------------------------------------------------------
// Data sets: the N record templates in key order and three seeded random orders of the keys
// ---------------------------------------------------------------------------------------------

constexpr int Range_Width = 32;

struct Data_Set {
    std::vector<Record> Ascending; // keys 1..N
    std::vector<int> Insert_Order, Find_Order, Remove_Order;
    std::vector<int> Range_Low; // N low ends of range queries
};

const Data_Set &Data_For(int N)
{
    static std::map<int, std::unique_ptr<Data_Set>> sets;
    auto &slot = sets[N];
    if (!slot) {
        slot = std::make_unique<Data_Set>();
        std::vector<int> keys;
        for (int key = 1; key <= N; ++key) {
            Record record{};
            record.Key = key;
            std::snprintf(record.Name, sizeof record.Name, "x%d", key);
            slot->Ascending.push_back(record);
            keys.push_back(key);
        }
        std::mt19937_64 generator(20261224u + static_cast<unsigned>(N));
        for (auto *order : {&slot->Insert_Order, &slot->Find_Order, &slot->Remove_Order}) {
            *order = keys;
            std::shuffle(order->begin(), order->end(), generator);
        }
        int highest_low = std::max(1, N - Range_Width + 1);
        for (int key : slot->Find_Order)
            slot->Range_Low.push_back(1 + (key - 1) % highest_low);
    }
    return *slot;
}

const Record &Model(const Data_Set &Data, int Key)
{
    return Data.Ascending[static_cast<std::size_t>(Key - 1)];
}

// Runs Work with the timer paused.
template <typename Work> void Untimed(benchmark::State &State, Work &&work)
{
    State.PauseTiming();
    work();
    State.ResumeTiming();
}

void Report(benchmark::State &State, int Ops)
{
    State.counters["ops"] = Ops;
}

// Filled containers, built untimed.
Cpp_Structure Cpp_Filled(const Data_Set &Data, bool Unique = false)
{
    Cpp_Structure s = Cpp_Tree(Unique);
    for (int key : Data.Insert_Order)
        s.insert(Model(Data, key));
    return s;
}

Peer_Set Set_Filled(const Data_Set &Data)
{
    Peer_Set set;
    for (int key : Data.Insert_Order)
        set.insert(Model(Data, key));
    return set;
}

TR_Root *C_Filled(const Data_Set &Data)
{
    TR_Root *root = C_Open(Balanced_Tree);
    for (int key : Data.Insert_Order)
        C_Add(root, Model(Data, key));
    return root;
}

#ifdef TRELM_BENCH_GTREE
GTree *Gtree_New()
{
    return g_tree_new_full(Gtree_Compare, nullptr, std::free, nullptr);
}

GTree *Gtree_Filled(const Data_Set &Data)
{
    GTree *tree = Gtree_New();
    for (int key : Data.Insert_Order) {
        Record *record = C_Record(Model(Data, key));
        g_tree_insert(tree, record, record);
    }
    return tree;
}
#endif

// ---------------------------------------------------------------------------------------------
// W1 - W3: random insert, find, erase
// ---------------------------------------------------------------------------------------------

void W1_Cpp(benchmark::State &State, int N, bool Unique)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<Cpp_Structure> s;
        Untimed(State, [&] { s = std::make_unique<Cpp_Structure>(Cpp_Tree(Unique)); });
        for (int key : data.Insert_Order)
            s->insert(Model(data, key));
        Untimed(State, [&] {
            if (s->size() != static_cast<std::size_t>(N)) std::abort();
            s.reset();
        });
    }
    Report(State, N);
}

void W1_Multiset(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<Peer_Set> set;
        Untimed(State, [&] { set = std::make_unique<Peer_Set>(); });
        for (int key : data.Insert_Order)
            set->insert(Model(data, key));
        Untimed(State, [&] { set.reset(); });
    }
    Report(State, N);
}

void W1_C(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = C_Open(Balanced_Tree); });
        for (int key : data.Insert_Order)
            C_Add(root, Model(data, key));
        Untimed(State, [&] { C_Close(root); });
    }
    Report(State, N);
}

void W2_Cpp(benchmark::State &State, int N, bool Unique)
{
    const Data_Set &data = Data_For(N);
    Cpp_Structure s = Cpp_Filled(data, Unique);
    auto index = s.index(0);
    for (auto _ : State) {
        for (int key : data.Find_Order) {
            auto found = index.find(key);
            if (found == index.end()) std::abort();
            benchmark::DoNotOptimize(found);
        }
    }
    Report(State, N);
}

void W2_Multiset(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Peer_Set set = Set_Filled(data);
    for (auto _ : State) {
        for (int key : data.Find_Order) {
            auto found = set.find(key);
            if (found == set.end()) std::abort();
            benchmark::DoNotOptimize(found);
        }
    }
    Report(State, N);
}

void W2_C(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    TR_Root *root = C_Filled(data);
    for (auto _ : State) {
        for (int key : data.Find_Order) {
            TR_Node *node = C_Find(root, key);
            if (node == nullptr) std::abort();
            benchmark::DoNotOptimize(node);
        }
    }
    Report(State, N);
    C_Close(root);
}

void W3_Cpp(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<Cpp_Structure> s;
        Untimed(State, [&] { s = std::make_unique<Cpp_Structure>(Cpp_Filled(data)); });
        auto index = s->index(0);
        for (int key : data.Remove_Order)
            s->erase(index.find(key));
        Untimed(State, [&] {
            if (!s->empty()) std::abort();
            s.reset();
        });
    }
    Report(State, N);
}

void W3_Multiset(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<Peer_Set> set;
        Untimed(State, [&] { set = std::make_unique<Peer_Set>(Set_Filled(data)); });
        for (int key : data.Remove_Order)
            set->erase(set->find(key));
        Untimed(State, [&] {
            if (!set->empty()) std::abort();
            set.reset();
        });
    }
    Report(State, N);
}

void W3_C(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = C_Filled(data); });
        for (int key : data.Remove_Order)
            C_Erase(C_Find(root, key));
        Untimed(State, [&] {
            if (root->Index_Tab[0].Node_Number != 0) std::abort();
            C_Close(root);
        });
    }
    Report(State, N);
}

#ifdef TRELM_BENCH_GTREE
void W1_Gtree(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        GTree *tree = nullptr;
        Untimed(State, [&] { tree = Gtree_New(); });
        for (int key : data.Insert_Order) {
            Record *record = C_Record(Model(data, key));
            g_tree_insert(tree, record, record);
        }
        Untimed(State, [&] { g_tree_destroy(tree); });
    }
    Report(State, N);
}

void W2_Gtree(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    GTree *tree = Gtree_Filled(data);
    for (auto _ : State) {
        for (int key : data.Find_Order) {
            Record probe{};
            probe.Key = key;
            void *found = g_tree_lookup(tree, &probe);
            if (found == nullptr) std::abort();
            benchmark::DoNotOptimize(found);
        }
    }
    Report(State, N);
    g_tree_destroy(tree);
}

void W3_Gtree(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        GTree *tree = nullptr;
        Untimed(State, [&] { tree = Gtree_Filled(data); });
        for (int key : data.Remove_Order) {
            Record probe{};
            probe.Key = key;
            if (!g_tree_remove(tree, &probe)) std::abort();
        }
        Untimed(State, [&] {
            if (g_tree_nnodes(tree) != 0) std::abort();
            g_tree_destroy(tree);
        });
    }
    Report(State, N);
}
#endif

// ---------------------------------------------------------------------------------------------
// W6: FIFO in and out by value from the head; W7: SORTED list, ascending
// ---------------------------------------------------------------------------------------------

void W6_Cpp(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Cpp_Structure s{trelm::fifo(&Record::Key)};
    auto index = s.index(0);
    for (auto _ : State) {
        for (const Record &record : data.Ascending)
            s.insert(record);
        for (const Record &record : data.Ascending)
            s.erase(index.find(record.Key));
    }
    if (!s.empty()) std::abort();
    Report(State, N);
}

void W6_List(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    std::list<Record> list;
    for (auto _ : State) {
        for (const Record &record : data.Ascending)
            list.push_back(record);
        for (const Record &record : data.Ascending) {
            int key = record.Key;
            auto found = std::find_if(list.begin(), list.end(),
                                      [key](const Record &r) { return r.Key == key; });
            if (found == list.end()) std::abort();
            list.erase(found);
        }
    }
    if (!list.empty()) std::abort();
    Report(State, N);
}

void W6_C(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    TR_Root *root = C_Open(Fifo_List);
    for (auto _ : State) {
        for (const Record &record : data.Ascending)
            C_Add(root, record);
        for (const Record &record : data.Ascending)
            C_Erase(C_Find(root, record.Key));
    }
    if (root->Index_Tab[0].Node_Number != 0) std::abort();
    Report(State, N);
    C_Close(root);
}

void W7_Cpp(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<Cpp_Structure> s;
        Untimed(State,
                [&] { s = std::make_unique<Cpp_Structure>(trelm::sorted_list(&Record::Key)); });
        for (const Record &record : data.Ascending)
            s->insert(record);
        Untimed(State, [&] { s.reset(); });
    }
    Report(State, N);
}

// Sorted insertion into a std::list scanning from the tail: the value goes after the last element
// it is not lower than, as the SORTED list does.
void W7_List(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<std::list<Record>> list;
        Untimed(State, [&] { list = std::make_unique<std::list<Record>>(); });
        for (const Record &record : data.Ascending) {
            auto position = list->end();
            while (position != list->begin()) {
                auto previous = std::prev(position);
                if (record.Key >= previous->Key) break;
                position = previous;
            }
            list->insert(position, record);
        }
        Untimed(State, [&] { list.reset(); });
    }
    Report(State, N);
}

void W7_C(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = C_Open(Sorted_List); });
        for (const Record &record : data.Ascending)
            C_Add(root, record);
        Untimed(State, [&] { C_Close(root); });
    }
    Report(State, N);
}

// ---------------------------------------------------------------------------------------------
// Q: range queries on a BALANCED tree
// ---------------------------------------------------------------------------------------------

// Every query visits min(Range_Width, N) values; the sum of their keys is checked once.
long long Range_Expected(const Data_Set &Data)
{
    long long sum = 0;
    for (int low : Data.Range_Low)
        for (int key = low;
             key < low + Range_Width && key <= static_cast<int>(Data.Ascending.size()); ++key)
            sum += key;
    return sum;
}

void Q_Cpp(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Cpp_Structure s = Cpp_Filled(data);
    auto index = s.index(0);
    long long expected = Range_Expected(data);
    for (auto _ : State) {
        long long sum = 0;
        for (int low : data.Range_Low) {
            auto last = index.upper_bound(low + Range_Width - 1);
            for (auto it = index.lower_bound(low); it != last; ++it)
                sum += it->Key;
        }
        if (sum != expected) std::abort();
    }
    Report(State, N);
}

void Q_Multiset(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Peer_Set set = Set_Filled(data);
    long long expected = Range_Expected(data);
    for (auto _ : State) {
        long long sum = 0;
        for (int low : data.Range_Low) {
            auto last = set.upper_bound(low + Range_Width - 1);
            for (auto it = set.lower_bound(low); it != last; ++it)
                sum += it->Key;
        }
        if (sum != expected) std::abort();
    }
    Report(State, N);
}

void Q_C(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    TR_Root *root = C_Filled(data);
    long long expected = Range_Expected(data);
    for (auto _ : State) {
        long long sum = 0;
        for (int low : data.Range_Low) {
            int high = low + Range_Width - 1;
            for (TR_Node *node = C_Find(root, low);
                 node != nullptr && static_cast<const Record *>(node->Value)->Key <= high;) {
                sum += static_cast<const Record *>(node->Value)->Key;
                if (TR_Index_Node_Next_Get_I(&node, node) != TRD_STATUS_OK) std::abort();
            }
        }
        if (sum != expected) std::abort();
    }
    Report(State, N);
    C_Close(root);
}

#ifdef TRELM_BENCH_GTREE
void Q_Gtree(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    GTree *tree = Gtree_Filled(data);
    long long expected = Range_Expected(data);
    for (auto _ : State) {
        long long sum = 0;
        for (int low : data.Range_Low) {
            Record probe{};
            probe.Key = low + Range_Width - 1;
            GTreeNode *last = g_tree_upper_bound(tree, &probe);
            probe.Key = low;
            for (GTreeNode *node = g_tree_lower_bound(tree, &probe); node != last;
                 node = g_tree_node_next(node))
                sum += static_cast<const Record *>(g_tree_node_key(node))->Key;
        }
        if (sum != expected) std::abort();
    }
    Report(State, N);
    g_tree_destroy(tree);
}
#endif

// ---------------------------------------------------------------------------------------------
// I: full iteration
// ---------------------------------------------------------------------------------------------

long long Key_Sum(int N)
{
    return static_cast<long long>(N) * (N + 1) / 2;
}

template <class Range> void Iterate(benchmark::State &State, int N, const Range &Values)
{
    for (auto _ : State) {
        long long sum = 0;
        for (const Record &record : Values)
            sum += record.Key;
        if (sum != Key_Sum(N)) std::abort();
    }
    Report(State, N);
}

void I_List_Cpp(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    Cpp_Structure s{trelm::fifo()};
    for (int key : data.Insert_Order)
        s.insert(Model(data, key));
    Iterate(State, N, s.index(0));
}

void I_List_Std(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    std::list<Record> list;
    for (int key : data.Insert_Order)
        list.push_back(Model(data, key));
    Iterate(State, N, list);
}

void I_Tree_Cpp(benchmark::State &State, int N)
{
    Cpp_Structure s = Cpp_Filled(Data_For(N));
    Iterate(State, N, s.index(0));
}

void I_Tree_Multiset(benchmark::State &State, int N)
{
    Peer_Set set = Set_Filled(Data_For(N));
    Iterate(State, N, set);
}

void I_C(benchmark::State &State, int N, int Type)
{
    const Data_Set &data = Data_For(N);
    TR_Root *root = Type == Fifo_List ? C_Open(Fifo_List) : C_Open(Balanced_Tree);
    for (int key : data.Insert_Order)
        C_Add(root, Model(data, key));
    for (auto _ : State) {
        long long sum = 0;
        TR_Node *node = nullptr;
        if (TR_Index_Node_First_Get_I(&node, root, 0) != TRD_STATUS_OK) std::abort();
        while (node != nullptr) {
            sum += static_cast<const Record *>(node->Value)->Key;
            if (TR_Index_Node_Next_Get_I(&node, node) != TRD_STATUS_OK) std::abort();
        }
        if (sum != Key_Sum(N)) std::abort();
    }
    Report(State, N);
    C_Close(root);
}

#ifdef TRELM_BENCH_GTREE
void I_Tree_Gtree(benchmark::State &State, int N)
{
    GTree *tree = Gtree_Filled(Data_For(N));
    for (auto _ : State) {
        long long sum = 0;
        for (GTreeNode *node = g_tree_node_first(tree); node != nullptr;
             node = g_tree_node_next(node))
            sum += static_cast<const Record *>(g_tree_node_key(node))->Key;
        if (sum != Key_Sum(N)) std::abort();
    }
    Report(State, N);
    g_tree_destroy(tree);
}
#endif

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
        Add("W1_insert_random/cpp", n, [](benchmark::State &s, int k) { W1_Cpp(s, k, false); });
        Add("W1_insert_random/cpp_unique", n,
            [](benchmark::State &s, int k) { W1_Cpp(s, k, true); });
        Add("W1_insert_random/multiset", n, W1_Multiset);
        Add("W1_insert_random/c", n, W1_C);
        Add("W2_find_random/cpp", n, [](benchmark::State &s, int k) { W2_Cpp(s, k, false); });
        Add("W2_find_random/cpp_unique", n, [](benchmark::State &s, int k) { W2_Cpp(s, k, true); });
        Add("W2_find_random/multiset", n, W2_Multiset);
        Add("W2_find_random/c", n, W2_C);
        // Random erasures leave the tree deeper and nothing reshapes it (trelm_bench, W3): at
        // 10^6 a pass takes minutes, so it runs once.
        auto *w3_cpp = Add("W3_erase_random/cpp", n, W3_Cpp);
        auto *w3_c = Add("W3_erase_random/c", n, W3_C);
        if (n >= 1000000) {
            w3_cpp->Iterations(1)->Repetitions(1);
            w3_c->Iterations(1)->Repetitions(1);
        }
        Add("W3_erase_random/multiset", n, W3_Multiset);
#ifdef TRELM_BENCH_GTREE
        Add("W1_insert_random/gtree", n, W1_Gtree);
        Add("W2_find_random/gtree", n, W2_Gtree);
        Add("W3_erase_random/gtree", n, W3_Gtree);
#endif
        Add("W6_fifo_in_out/cpp", n, W6_Cpp);
        Add("W6_fifo_in_out/list", n, W6_List);
        Add("W6_fifo_in_out/c", n, W6_C);
        Add("W7_sorted_ascending/cpp", n, W7_Cpp);
        Add("W7_sorted_ascending/list", n, W7_List);
        Add("W7_sorted_ascending/c", n, W7_C);
        Add("Q_range_32/cpp", n, Q_Cpp);
        Add("Q_range_32/multiset", n, Q_Multiset);
        Add("Q_range_32/c", n, Q_C);
#ifdef TRELM_BENCH_GTREE
        Add("Q_range_32/gtree", n, Q_Gtree);
#endif
        Add("I_iterate_list/cpp", n, I_List_Cpp);
        Add("I_iterate_list/list", n, I_List_Std);
        Add("I_iterate_list/c", n, [](benchmark::State &s, int k) { I_C(s, k, Fifo_List); });
        Add("I_iterate_tree/cpp", n, I_Tree_Cpp);
        Add("I_iterate_tree/multiset", n, I_Tree_Multiset);
        Add("I_iterate_tree/c", n, [](benchmark::State &s, int k) { I_C(s, k, Balanced_Tree); });
#ifdef TRELM_BENCH_GTREE
        Add("I_iterate_tree/gtree", n, I_Tree_Gtree);
#endif
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TR_Library_Close_I();
    return 0;
}
