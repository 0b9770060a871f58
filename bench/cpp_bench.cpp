// SPDX-License-Identifier: MIT
// cpp_bench.cpp - the C++ layer (trelm.hpp) beside boost::multi_index_container, absl's B-tree,
// the standard containers, glib's GTree and the C entries of trelm.h.
//
// Values of 16 bytes. One-index workloads hold the records of trelm_bench: an int key and a
// short name, compared by key. The three-index workload holds employees: a unique id, a salary
// (not unique) and a short name, kept by id, by salary and in arrival order. Every contestant
// creates its values itself, the way its users would:
//   cpp           trelm::structure, keyed by member pointers (the layer owns one block per value;
//                 the library allocates one node per index)
//   cpp_unique    the same with a unique BALANCED index
//   boost         boost::multi_index_container: ordered_non_unique for one index; ordered_unique
//                 (id), ordered_non_unique (salary) and sequenced (arrival) for three; sequenced
//                 for the list workloads
//   boost_unique  boost::multi_index_container with one ordered_unique index
//   absl          absl::btree_multiset with the inlined, transparent key comparator
//   multiset      std::multiset with the same comparator
//   list          std::list, scanned with the key comparison inlined
//   gtree         glib's GTree of malloc'd records, compared through a function (GTree's only way)
//   c             the C entries: a malloc'd record linked with TR_Index_Value_Add_I by a
//                 hand-written manager comparing keys, searched with TR_Index_Node_Find_I, walked
//                 with TR_Index_Node_First_Get_I / TR_Index_Node_Next_Get_I
// Boost and absl are optional (the build defines TRELM_BENCH_BOOST and TRELM_BENCH_ABSL when it
// finds them), and so is glib (TRELM_BENCH_GTREE): a contestant that is missing is not
// registered, and the program says so on stderr. A value is copied from a template made once
// per N, so no contestant pays for formatting the name.
//
// Workloads (N values, keys 1..N; "op" is what one unit of ns/op covers; the run script divides
// the time of an iteration by the ops counter):
//   W1  insert the N records in a seeded random order (BALANCED tree)           op: insertion
//   W2  find every key in a second random order, the same order every
//       iteration (find_random) and keys drawn uniformly from 1..N, a new run
//       of draws every iteration (find_uniform)                                op: search
//   W3  erase every key (found, unlinked, destroyed) in a third random order.
//       At 10^6 only the first 10 % of that order (W3_erase_random_10pct):
//       random removals leave a BALANCED tree deeper and the library never
//       reshapes it for them, so the full erasure can take minutes;
//       --trelm_full_erase adds it (W3_erase_random at 10^6, one iteration)    op: erasure
//   W6  FIFO: append 1..N, then take each out by value from the head           op: one value
//                                                                                    in and out
//   W7  SORTED list: insert 1..N ascending (std::list scanned from the tail)    op: insertion
//   Q   range query: N queries of [lo, lo + 31] in random order, every value of
//       lower_bound(lo)..upper_bound(lo + 31) visited (the C entries, which have
//       no bounds, find lo and step while the key is at most lo + 31)          op: query
//   I   full iteration in index order summing the keys: a FIFO index against
//       std::list (I_iterate_list) and a BALANCED tree (I_iterate_tree)        op: one value
//   T3  three indexes (unique id, salary, arrival): insert the N employees in
//       random id order (T3_insert); find ids drawn uniformly (T3_find_id);
//       N salary ranges [lo, lo + 31] visited (T3_range_salary); give every
//       employee, in random order, a new salary (T3_modify_salary); erase
//       every id in random order (T3_erase_id; at 10^6 the first 10 %,
//       T3_erase_id_10pct, and the full erasure with --trelm_full_erase)       op: one of these
//   M   heap bytes per value (counter heap_bytes_per_value, from mallinfo2: what malloc holds
//       for the container after it took 10^5 values in random order, less what it held
//       before): three indexes (cpp, boost) and one (cpp, boost, multiset, absl). The time of
//       these rows means nothing.
//
// What is timed: the loop of operations only; making the starting state and tearing it down run
// with the timer paused. A workload that builds its starting state afresh every iteration runs
// one iteration per process at 10^6 (the untimed build would otherwise take most of the run).
// Seeds are fixed: every run works on the same orders and draws.
// Options of our own (after Google Benchmark's): --trelm_max_n=N skips every size above N;
// --trelm_full_erase adds the full erasures at 10^6; --trelm_iterations=K runs every benchmark
// K iterations exactly.
// bench/run_cpp_bench.sh runs rounds of everything and prints the table of medians and ratios;
// bench/count_cpp_bench.sh counts instructions, cache misses and calls per operation under
// callgrind, the untimed work left out.
#include "bench_main.hpp"

#include "trelm.hpp"

#include <algorithm>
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
#include <vector>

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#include <malloc.h>
#define TRELM_BENCH_MALLINFO2
#endif

#ifdef TRELM_BENCH_BOOST
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>
#endif

#ifdef TRELM_BENCH_ABSL
#include <absl/container/btree_set.h>
#endif

#ifdef TRELM_BENCH_GTREE
#include <glib.h>
#endif

// Under callgrind, the untimed work is left out of the counts too (bench/count_cpp_bench.sh):
// what was counted since the last such point is written out before it, and what it counted is
// dropped after it (the cache simulation goes on through it, as the caches do). Outside
// valgrind a client request is a few instructions that do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TRELM_BENCH_UNCOUNTED_BEGIN() CALLGRIND_DUMP_STATS
#define TRELM_BENCH_UNCOUNTED_END() CALLGRIND_ZERO_STATS
#else
#define TRELM_BENCH_UNCOUNTED_BEGIN() ((void)0)
#define TRELM_BENCH_UNCOUNTED_END() ((void)0)
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// The values, the containers and their comparisons
// ---------------------------------------------------------------------------------------------

struct Record {
    int Key;
    char Name[12];
};

// The three-index value: a unique id, a salary, a name.
struct Employee {
    int Id;
    int Salary;
    char Name[8];
};
static_assert(sizeof(Record) == 16 && sizeof(Employee) == 16, "the values weigh 16 bytes");

// The standard and absl peers' comparator: inlined, and transparent so that a search takes a
// bare key.
struct Key_Less {
    using is_transparent = void;
    bool operator()(const Record &a, const Record &b) const { return a.Key < b.Key; }
    bool operator()(const Record &a, int b) const { return a.Key < b; }
    bool operator()(int a, const Record &b) const { return a < b.Key; }
};
using Peer_Set = std::multiset<Record, Key_Less>;

#ifdef TRELM_BENCH_ABSL
using Absl_Set = absl::btree_multiset<Record, Key_Less>;
#endif

#ifdef TRELM_BENCH_BOOST
namespace bmi = boost::multi_index;
using Boost_Key = bmi::member<Record, int, &Record::Key>;
using Boost_Set =
    bmi::multi_index_container<Record, bmi::indexed_by<bmi::ordered_non_unique<Boost_Key>>>;
using Boost_Unique_Set =
    bmi::multi_index_container<Record, bmi::indexed_by<bmi::ordered_unique<Boost_Key>>>;
using Boost_Sequence = bmi::multi_index_container<Record, bmi::indexed_by<bmi::sequenced<>>>;
using Boost_Staff = bmi::multi_index_container<
    Employee,
    bmi::indexed_by<bmi::ordered_unique<bmi::member<Employee, int, &Employee::Id>>,
                    bmi::ordered_non_unique<bmi::member<Employee, int, &Employee::Salary>>,
                    bmi::sequenced<>>>;
#endif

using Cpp_Structure = trelm::structure<Record>;
using Cpp_Staff = trelm::structure<Employee>;

Cpp_Structure Cpp_Tree(bool Unique = false)
{
    if (Unique) return Cpp_Structure{trelm::balanced_tree(&Record::Key, trelm::unique)};
    return Cpp_Structure{trelm::balanced_tree(&Record::Key)};
}

// Index 0 by id (unique), 1 by salary, 2 in arrival order.
Cpp_Staff Cpp_Staff_New()
{
    return Cpp_Staff{trelm::balanced_tree(&Employee::Id, trelm::unique),
                     trelm::balanced_tree(&Employee::Salary), trelm::fifo()};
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
// Data sets: the N record templates in key order, three seeded random orders of the keys, the
// employees, and the uniform draws
// ---------------------------------------------------------------------------------------------

constexpr int Range_Width = 32;

struct Data_Set {
    std::vector<Record> Ascending; // keys 1..N
    std::vector<int> Insert_Order, Find_Order, Remove_Order;
    std::vector<int> Range_Low; // N low ends of range queries
    // The employees, by id (1..N): salaries drawn uniformly from 0..N-1, so that a salary range
    // of Range_Width holds about Range_Width of them; the salary each one is given by
    // T3_modify_salary; the low ends of the salary ranges and the number of employees the
    // N ranges visit together.
    std::vector<Employee> Staff;
    std::vector<int> New_Salary;
    std::vector<int> Salary_Low;
    long long Salary_Visits = 0;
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

        std::uniform_int_distribution<int> salary(0, N - 1);
        std::uniform_int_distribution<int> salary_low(0, std::max(0, N - Range_Width));
        std::vector<int> salaries;
        for (int id = 1; id <= N; ++id) {
            Employee employee{};
            employee.Id = id;
            employee.Salary = salary(generator);
            std::snprintf(employee.Name, sizeof employee.Name, "e%d", id % 1000000);
            slot->Staff.push_back(employee);
            salaries.push_back(employee.Salary);
            slot->New_Salary.push_back(salary(generator));
            slot->Salary_Low.push_back(salary_low(generator));
        }
        std::sort(salaries.begin(), salaries.end());
        for (int low : slot->Salary_Low)
            slot->Salary_Visits +=
                std::upper_bound(salaries.begin(), salaries.end(), low + Range_Width - 1) -
                std::lower_bound(salaries.begin(), salaries.end(), low);
    }
    return *slot;
}

const Record &Model(const Data_Set &Data, int Key)
{
    return Data.Ascending[static_cast<std::size_t>(Key - 1)];
}

const Employee &Staff_Model(const Data_Set &Data, int Id)
{
    return Data.Staff[static_cast<std::size_t>(Id - 1)];
}

int New_Salary(const Data_Set &Data, int Id)
{
    return Data.New_Salary[static_cast<std::size_t>(Id - 1)];
}

// Keys drawn uniformly from 1..N with replacement. Every iteration takes the next N draws of one
// long seeded sequence, the same for every contestant, so no iteration repeats an order the
// branch predictors could have learnt (until the sequence wraps, after 2^22 draws).
class Uniform_Keys {
  public:
    explicit Uniform_Keys(int N) : n_(static_cast<std::uint64_t>(N)) {}

    template <typename Visit> void Next_Run(Visit &&visit)
    {
        const std::vector<std::uint32_t> &draws = Draws();
        if (next_ + n_ > draws.size()) next_ = 0;
        for (std::size_t i = next_; i < next_ + n_; ++i)
            visit(1 + static_cast<int>((draws[i] * n_) >> 32));
        next_ += n_;
    }

  private:
    static const std::vector<std::uint32_t> &Draws()
    {
        static const std::vector<std::uint32_t> draws = [] {
            std::vector<std::uint32_t> out(std::size_t{1} << 22);
            std::mt19937 generator(20270101u);
            for (std::uint32_t &draw : out)
                draw = static_cast<std::uint32_t>(generator());
            return out;
        }();
        return draws;
    }
    std::uint64_t n_;
    std::size_t next_ = 0;
};

// Runs Work with the timer paused (and, under callgrind, uncounted).
template <typename Work> void Untimed(benchmark::State &State, Work &&work)
{
    State.PauseTiming();
    TRELM_BENCH_UNCOUNTED_BEGIN();
    work();
    TRELM_BENCH_UNCOUNTED_END();
    State.ResumeTiming();
}

// The operations one iteration makes: the run script's ns/op is the iteration's time over it.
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

template <typename Set> std::unique_ptr<Set> Peer_Filled(const Data_Set &Data)
{
    auto set = std::make_unique<Set>();
    for (int key : Data.Insert_Order)
        set->insert(Model(Data, key));
    return set;
}

TR_Root *C_Filled(const Data_Set &Data)
{
    TR_Root *root = C_Open(TRD_INDEX_OPENED_BALANCED_TREE);
    for (int key : Data.Insert_Order)
        C_Add(root, Model(Data, key));
    return root;
}

std::unique_ptr<Cpp_Staff> Cpp_Staff_Filled(const Data_Set &Data)
{
    auto s = std::make_unique<Cpp_Staff>(Cpp_Staff_New());
    for (int id : Data.Insert_Order)
        s->insert(Staff_Model(Data, id));
    return s;
}

#ifdef TRELM_BENCH_BOOST
std::unique_ptr<Boost_Staff> Boost_Staff_Filled(const Data_Set &Data)
{
    auto s = std::make_unique<Boost_Staff>();
    for (int id : Data.Insert_Order)
        s->insert(Staff_Model(Data, id));
    return s;
}
#endif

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
// W1 - W3: random insert, find, erase. The ordered peers (std::multiset, boost's ordered
// indexes, absl's B-tree) share one body per workload: they have the same members.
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

template <typename Set> void W1_Peer(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<Set> set;
        Untimed(State, [&] { set = std::make_unique<Set>(); });
        for (int key : data.Insert_Order)
            set->insert(Model(data, key));
        Untimed(State, [&] {
            if (set->size() != static_cast<std::size_t>(N)) std::abort();
            set.reset();
        });
    }
    Report(State, N);
}

void W1_C(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = C_Open(TRD_INDEX_OPENED_BALANCED_TREE); });
        for (int key : data.Insert_Order)
            C_Add(root, Model(data, key));
        Untimed(State, [&] { C_Close(root); });
    }
    Report(State, N);
}

// The keys W2 searches: the same random order every iteration, or fresh uniform draws.
template <typename Find> void Search_Keys(benchmark::State &State, int N, bool Uniform, Find find)
{
    const Data_Set &data = Data_For(N);
    Uniform_Keys uniform(N);
    for (auto _ : State) {
        if (Uniform)
            uniform.Next_Run(find);
        else
            for (int key : data.Find_Order)
                find(key);
    }
    Report(State, N);
}

void W2_Cpp(benchmark::State &State, int N, bool Unique, bool Uniform)
{
    Cpp_Structure s = Cpp_Filled(Data_For(N), Unique);
    auto index = s.index(0);
    Search_Keys(State, N, Uniform, [&](int key) {
        auto found = index.find(key);
        if (found == index.end()) std::abort();
        benchmark::DoNotOptimize(found);
    });
}

template <typename Set> void W2_Peer(benchmark::State &State, int N, bool Uniform)
{
    std::unique_ptr<Set> set = Peer_Filled<Set>(Data_For(N));
    Search_Keys(State, N, Uniform, [&](int key) {
        auto found = set->find(key);
        if (found == set->end()) std::abort();
        benchmark::DoNotOptimize(found);
    });
}

void W2_C(benchmark::State &State, int N, bool Uniform)
{
    TR_Root *root = C_Filled(Data_For(N));
    Search_Keys(State, N, Uniform, [&](int key) {
        TR_Node *node = C_Find(root, key);
        if (node == nullptr) std::abort();
        benchmark::DoNotOptimize(node);
    });
    C_Close(root);
}

// W3 erases the first Count keys of the removal order (N but at 10^6).
void W3_Cpp(benchmark::State &State, int N, int Count)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<Cpp_Structure> s;
        Untimed(State, [&] { s = std::make_unique<Cpp_Structure>(Cpp_Filled(data)); });
        auto index = s->index(0);
        for (int i = 0; i < Count; ++i)
            s->erase(index.find(data.Remove_Order[static_cast<std::size_t>(i)]));
        Untimed(State, [&] {
            if (s->size() != static_cast<std::size_t>(N - Count)) std::abort();
            s.reset();
        });
    }
    Report(State, Count);
}

template <typename Set> void W3_Peer(benchmark::State &State, int N, int Count)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<Set> set;
        Untimed(State, [&] { set = Peer_Filled<Set>(data); });
        for (int i = 0; i < Count; ++i)
            set->erase(set->find(data.Remove_Order[static_cast<std::size_t>(i)]));
        Untimed(State, [&] {
            if (set->size() != static_cast<std::size_t>(N - Count)) std::abort();
            set.reset();
        });
    }
    Report(State, Count);
}

void W3_C(benchmark::State &State, int N, int Count)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = C_Filled(data); });
        for (int i = 0; i < Count; ++i)
            C_Erase(C_Find(root, data.Remove_Order[static_cast<std::size_t>(i)]));
        Untimed(State, [&] {
            if (root->Index_Tab[0].Node_Number != N - Count) std::abort();
            C_Close(root);
        });
    }
    Report(State, Count);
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

void W3_Gtree(benchmark::State &State, int N, int Count)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        GTree *tree = nullptr;
        Untimed(State, [&] { tree = Gtree_Filled(data); });
        for (int i = 0; i < Count; ++i) {
            Record probe{};
            probe.Key = data.Remove_Order[static_cast<std::size_t>(i)];
            if (!g_tree_remove(tree, &probe)) std::abort();
        }
        Untimed(State, [&] {
            if (g_tree_nnodes(tree) != N - Count) std::abort();
            g_tree_destroy(tree);
        });
    }
    Report(State, Count);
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

// std::list and boost's sequenced index: appended at the back, found from the head with the key
// comparison inlined.
template <typename List> void W6_Sequence(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    List list;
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
    TR_Root *root = C_Open(TRD_INDEX_OPENED_FIFO_LIST);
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
        Untimed(State, [&] { root = C_Open(TRD_INDEX_OPENED_SORTED_LIST); });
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

// The C++ layer's index and the ordered peers: the same bounds and the same walk.
template <typename Ordered> void Q_Ranges(benchmark::State &State, int N, const Ordered &Index)
{
    const Data_Set &data = Data_For(N);
    long long expected = Range_Expected(data);
    for (auto _ : State) {
        long long sum = 0;
        for (int low : data.Range_Low) {
            auto last = Index.upper_bound(low + Range_Width - 1);
            for (auto it = Index.lower_bound(low); it != last; ++it)
                sum += it->Key;
        }
        if (sum != expected) std::abort();
    }
    Report(State, N);
}

void Q_Cpp(benchmark::State &State, int N)
{
    Cpp_Structure s = Cpp_Filled(Data_For(N));
    Q_Ranges(State, N, s.index(0));
}

template <typename Set> void Q_Peer(benchmark::State &State, int N)
{
    std::unique_ptr<Set> set = Peer_Filled<Set>(Data_For(N));
    Q_Ranges(State, N, *set);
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

// std::list and boost's sequenced index, appended in the insertion order.
template <typename List> void I_List_Peer(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    List list;
    for (int key : data.Insert_Order)
        list.push_back(Model(data, key));
    Iterate(State, N, list);
}

void I_Tree_Cpp(benchmark::State &State, int N)
{
    Cpp_Structure s = Cpp_Filled(Data_For(N));
    Iterate(State, N, s.index(0));
}

template <typename Set> void I_Tree_Peer(benchmark::State &State, int N)
{
    std::unique_ptr<Set> set = Peer_Filled<Set>(Data_For(N));
    Iterate(State, N, *set);
}

void I_C(benchmark::State &State, int N, int Type)
{
    const Data_Set &data = Data_For(N);
    TR_Root *root = Type == TRD_INDEX_OPENED_FIFO_LIST ? C_Open(TRD_INDEX_OPENED_FIFO_LIST)
                                                       : C_Open(TRD_INDEX_OPENED_BALANCED_TREE);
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
// T3: three indexes - unique id, salary, arrival
// ---------------------------------------------------------------------------------------------

// What T3 does with each contestant: the C++ layer's indexes 0, 1, 2 are boost's indexes of the
// same numbers.
struct Cpp_Staff_Ops {
    using Staff = Cpp_Staff;
    using Iterator = Cpp_Staff::iterator;
    static std::unique_ptr<Staff> New() { return std::make_unique<Staff>(Cpp_Staff_New()); }
    static std::unique_ptr<Staff> Filled(const Data_Set &Data) { return Cpp_Staff_Filled(Data); }
    static Iterator Find(const Staff &S, int Id) { return S.index(0).find(Id); }
    static bool Found(const Staff &S, Iterator It) { return It != S.index(0).end(); }
    // Visits the employees whose salary is in [Low, High], reading each; returns how many.
    static long long Salary_Range(const Staff &S, int Low, int High)
    {
        auto by_salary = S.index(1);
        long long visits = 0, ids = 0;
        auto last = by_salary.upper_bound(High);
        for (auto it = by_salary.lower_bound(Low); it != last; ++it, ++visits)
            ids += it->Id;
        benchmark::DoNotOptimize(ids);
        return visits;
    }
    static bool Modify(Staff &S, Iterator It, int Salary)
    {
        return S.modify(It, [Salary](Employee &e) { e.Salary = Salary; });
    }
    static void Erase(Staff &S, int Id) { S.erase(S.index(0).find(Id)); }
    static std::size_t Size(const Staff &S) { return S.size(); }
};

#ifdef TRELM_BENCH_BOOST
struct Boost_Staff_Ops {
    using Staff = Boost_Staff;
    using Iterator = Boost_Staff::iterator;
    static std::unique_ptr<Staff> New() { return std::make_unique<Staff>(); }
    static std::unique_ptr<Staff> Filled(const Data_Set &Data) { return Boost_Staff_Filled(Data); }
    static Iterator Find(const Staff &S, int Id) { return S.get<0>().find(Id); }
    static bool Found(const Staff &S, Iterator It) { return It != S.get<0>().end(); }
    static long long Salary_Range(const Staff &S, int Low, int High)
    {
        const auto &by_salary = S.get<1>();
        long long visits = 0, ids = 0;
        auto last = by_salary.upper_bound(High);
        for (auto it = by_salary.lower_bound(Low); it != last; ++it, ++visits)
            ids += it->Id;
        benchmark::DoNotOptimize(ids);
        return visits;
    }
    static bool Modify(Staff &S, Iterator It, int Salary)
    {
        return S.get<0>().modify(It, [Salary](Employee &e) { e.Salary = Salary; });
    }
    static void Erase(Staff &S, int Id) { S.get<0>().erase(S.get<0>().find(Id)); }
    static std::size_t Size(const Staff &S) { return S.size(); }
};
#endif

template <typename Ops> void T3_Insert(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<typename Ops::Staff> s;
        Untimed(State, [&] { s = Ops::New(); });
        for (int id : data.Insert_Order)
            s->insert(Staff_Model(data, id));
        Untimed(State, [&] {
            if (Ops::Size(*s) != static_cast<std::size_t>(N)) std::abort();
            s.reset();
        });
    }
    Report(State, N);
}

template <typename Ops> void T3_Find_Id(benchmark::State &State, int N)
{
    std::unique_ptr<typename Ops::Staff> s = Ops::Filled(Data_For(N));
    Search_Keys(State, N, true, [&](int id) {
        auto found = Ops::Find(*s, id);
        if (!Ops::Found(*s, found)) std::abort();
        benchmark::DoNotOptimize(found);
    });
}

template <typename Ops> void T3_Range_Salary(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    std::unique_ptr<typename Ops::Staff> s = Ops::Filled(data);
    for (auto _ : State) {
        long long visits = 0;
        for (int low : data.Salary_Low)
            visits += Ops::Salary_Range(*s, low, low + Range_Width - 1);
        if (visits != data.Salary_Visits) std::abort();
    }
    Report(State, N);
}

template <typename Ops> void T3_Modify_Salary(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<typename Ops::Staff> s;
        std::vector<typename Ops::Iterator> staff;
        Untimed(State, [&] {
            s = Ops::Filled(data);
            staff.clear();
            for (int id : data.Find_Order)
                staff.push_back(Ops::Find(*s, id));
        });
        for (std::size_t i = 0; i < staff.size(); ++i)
            if (!Ops::Modify(*s, staff[i], New_Salary(data, data.Find_Order[i]))) std::abort();
        Untimed(State, [&] {
            if (Ops::Size(*s) != static_cast<std::size_t>(N)) std::abort();
            s.reset();
        });
    }
    Report(State, N);
}

// Erases the first Count ids of the removal order (N but at 10^6).
template <typename Ops> void T3_Erase_Id(benchmark::State &State, int N, int Count)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        std::unique_ptr<typename Ops::Staff> s;
        Untimed(State, [&] { s = Ops::Filled(data); });
        for (int i = 0; i < Count; ++i)
            Ops::Erase(*s, data.Remove_Order[static_cast<std::size_t>(i)]);
        Untimed(State, [&] {
            if (Ops::Size(*s) != static_cast<std::size_t>(N - Count)) std::abort();
            s.reset();
        });
    }
    Report(State, Count);
}

// ---------------------------------------------------------------------------------------------
// M: heap bytes per value
// ---------------------------------------------------------------------------------------------

// Fills a container with N values (Fill(data) returns it, owned) and reports what malloc holds
// for it per value: its blocks with their malloc headers and rounding, as mallinfo2 counts
// them (the bytes in use in the arena and in mmapped chunks).
template <typename Fill> void M_Heap(benchmark::State &State, int N, Fill fill)
{
    const Data_Set &data = Data_For(N);
#ifdef TRELM_BENCH_MALLINFO2
    auto in_use = [] {
        struct mallinfo2 info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
    for (auto _ : State) {
        double before = in_use();
        auto held = fill(data);
        double after = in_use();
        State.counters["heap_bytes_per_value"] = (after - before) / N;
        Untimed(State, [&] { held.reset(); });
    }
    Report(State, N);
#else
    (void)data;
    (void)fill;
    State.SkipWithError("mallinfo2 is not available here");
#endif
}

// ---------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------

bool Full_Erase = false; // --trelm_full_erase

using Benchmark = benchmark::internal::Benchmark;
using State = benchmark::State;

// A workload that builds its starting state afresh every iteration runs one iteration at 10^6
// (unless --trelm_iterations fixed the count).
Benchmark *Fresh(Benchmark *Row, int N)
{
    return N >= 1000000 && bench::Fixed_Iterations == 0 ? Row->Iterations(1) : Row;
}

// A row that runs once, one iteration, whatever the repetitions asked for.
void Once(Benchmark *Row)
{
    Row->Iterations(1)->Repetitions(1);
}

void Say_Missing()
{
    static bool said = false;
    if (said) return;
    said = true;
#ifndef TRELM_BENCH_BOOST
    std::fprintf(stderr, "cpp_bench: built without Boost (libboost-dev): the "
                         "boost::multi_index_container contestants are skipped\n");
#endif
#ifndef TRELM_BENCH_ABSL
    std::fprintf(stderr, "cpp_bench: built without absl (libabsl-dev): the absl::btree_multiset "
                         "contestants are skipped\n");
#endif
#ifndef TRELM_BENCH_GTREE
    std::fprintf(stderr, "cpp_bench: built without glib-2.0: the GTree contestants are skipped\n");
#endif
}

// The erasures of W3 and T3 at size n: all of them, or the first 10 % at 10^6 (the row name then
// ends in _10pct); with --trelm_full_erase the full erasure at 10^6 too, run once.
template <typename Register> void Erasures(const std::string &Workload, int n, Register add)
{
    if (n < 1000000) {
        add(Workload, n, false);
        return;
    }
    add(Workload + "_10pct", n / 10, false);
    if (Full_Erase) add(Workload, n, true);
}

} // namespace

bool bench::Program_Option(const char *Argument)
{
    if (std::strcmp(Argument, "--trelm_full_erase") != 0) return false;
    Full_Erase = true;
    return true;
}

void bench::Program_Register(int n)
{
    Say_Missing();
    using bench::Add;

    for (bool unique : {false, true}) {
        std::string cpp = unique ? "/cpp_unique" : "/cpp";
        Fresh(Add("W1_insert_random" + cpp, n, [unique](State &s, int k) { W1_Cpp(s, k, unique); }),
              n);
#ifdef TRELM_BENCH_BOOST
        if (unique)
            Fresh(Add("W1_insert_random/boost_unique", n, W1_Peer<Boost_Unique_Set>), n);
        else
            Fresh(Add("W1_insert_random/boost", n, W1_Peer<Boost_Set>), n);
#endif
        if (unique) continue;
        Fresh(Add("W1_insert_random/multiset", n, W1_Peer<Peer_Set>), n);
#ifdef TRELM_BENCH_ABSL
        Fresh(Add("W1_insert_random/absl", n, W1_Peer<Absl_Set>), n);
#endif
#ifdef TRELM_BENCH_GTREE
        Fresh(Add("W1_insert_random/gtree", n, W1_Gtree), n);
#endif
        Fresh(Add("W1_insert_random/c", n, W1_C), n);
    }

    for (bool uniform : {false, true}) {
        std::string w2 = uniform ? "W2_find_uniform" : "W2_find_random";
        for (bool unique : {false, true}) {
            Add(w2 + (unique ? "/cpp_unique" : "/cpp"), n,
                [unique, uniform](State &s, int k) { W2_Cpp(s, k, unique, uniform); });
#ifdef TRELM_BENCH_BOOST
            if (unique)
                Add(w2 + "/boost_unique", n,
                    [uniform](State &s, int k) { W2_Peer<Boost_Unique_Set>(s, k, uniform); });
            else
                Add(w2 + "/boost", n,
                    [uniform](State &s, int k) { W2_Peer<Boost_Set>(s, k, uniform); });
#endif
            if (unique) continue;
            Add(w2 + "/multiset", n,
                [uniform](State &s, int k) { W2_Peer<Peer_Set>(s, k, uniform); });
#ifdef TRELM_BENCH_ABSL
            Add(w2 + "/absl", n, [uniform](State &s, int k) { W2_Peer<Absl_Set>(s, k, uniform); });
#endif
#ifdef TRELM_BENCH_GTREE
            if (!uniform) Add(w2 + "/gtree", n, W2_Gtree);
#endif
            Add(w2 + "/c", n, [uniform](State &s, int k) { W2_C(s, k, uniform); });
        }
    }

    Erasures("W3_erase_random", n, [n](const std::string &w, int count, bool once) {
        auto row = [&](Benchmark *b) { once ? Once(b) : (void)Fresh(b, n); };
        row(Add(w + "/cpp", n, [count](State &s, int k) { W3_Cpp(s, k, count); }));
#ifdef TRELM_BENCH_BOOST
        row(Add(w + "/boost", n, [count](State &s, int k) { W3_Peer<Boost_Set>(s, k, count); }));
#endif
        row(Add(w + "/multiset", n, [count](State &s, int k) { W3_Peer<Peer_Set>(s, k, count); }));
#ifdef TRELM_BENCH_ABSL
        row(Add(w + "/absl", n, [count](State &s, int k) { W3_Peer<Absl_Set>(s, k, count); }));
#endif
#ifdef TRELM_BENCH_GTREE
        row(Add(w + "/gtree", n, [count](State &s, int k) { W3_Gtree(s, k, count); }));
#endif
        row(Add(w + "/c", n, [count](State &s, int k) { W3_C(s, k, count); }));
    });

    Fresh(Add("T3_insert/cpp", n, T3_Insert<Cpp_Staff_Ops>), n);
#ifdef TRELM_BENCH_BOOST
    Fresh(Add("T3_insert/boost", n, T3_Insert<Boost_Staff_Ops>), n);
#endif
    Add("T3_find_id/cpp", n, T3_Find_Id<Cpp_Staff_Ops>);
#ifdef TRELM_BENCH_BOOST
    Add("T3_find_id/boost", n, T3_Find_Id<Boost_Staff_Ops>);
#endif
    Add("T3_range_salary/cpp", n, T3_Range_Salary<Cpp_Staff_Ops>);
#ifdef TRELM_BENCH_BOOST
    Add("T3_range_salary/boost", n, T3_Range_Salary<Boost_Staff_Ops>);
#endif
    Fresh(Add("T3_modify_salary/cpp", n, T3_Modify_Salary<Cpp_Staff_Ops>), n);
#ifdef TRELM_BENCH_BOOST
    Fresh(Add("T3_modify_salary/boost", n, T3_Modify_Salary<Boost_Staff_Ops>), n);
#endif
    Erasures("T3_erase_id", n, [n](const std::string &w, int count, bool once) {
        auto row = [&](Benchmark *b) { once ? Once(b) : (void)Fresh(b, n); };
        row(Add(w + "/cpp", n,
                [count](State &s, int k) { T3_Erase_Id<Cpp_Staff_Ops>(s, k, count); }));
#ifdef TRELM_BENCH_BOOST
        row(Add(w + "/boost", n,
                [count](State &s, int k) { T3_Erase_Id<Boost_Staff_Ops>(s, k, count); }));
#endif
    });

    Add("W6_fifo_in_out/cpp", n, W6_Cpp);
#ifdef TRELM_BENCH_BOOST
    Add("W6_fifo_in_out/boost", n, W6_Sequence<Boost_Sequence>);
#endif
    Add("W6_fifo_in_out/list", n, W6_Sequence<std::list<Record>>);
    Add("W6_fifo_in_out/c", n, W6_C);

    Fresh(Add("W7_sorted_ascending/cpp", n, W7_Cpp), n);
    Fresh(Add("W7_sorted_ascending/list", n, W7_List), n);
    Fresh(Add("W7_sorted_ascending/c", n, W7_C), n);

    Add("Q_range_32/cpp", n, Q_Cpp);
#ifdef TRELM_BENCH_BOOST
    Add("Q_range_32/boost", n, Q_Peer<Boost_Set>);
#endif
    Add("Q_range_32/multiset", n, Q_Peer<Peer_Set>);
#ifdef TRELM_BENCH_ABSL
    Add("Q_range_32/absl", n, Q_Peer<Absl_Set>);
#endif
#ifdef TRELM_BENCH_GTREE
    Add("Q_range_32/gtree", n, Q_Gtree);
#endif
    Add("Q_range_32/c", n, Q_C);

    Add("I_iterate_list/cpp", n, I_List_Cpp);
#ifdef TRELM_BENCH_BOOST
    Add("I_iterate_list/boost", n, I_List_Peer<Boost_Sequence>);
#endif
    Add("I_iterate_list/list", n, I_List_Peer<std::list<Record>>);
    Add("I_iterate_list/c", n, [](State &s, int k) { I_C(s, k, TRD_INDEX_OPENED_FIFO_LIST); });

    Add("I_iterate_tree/cpp", n, I_Tree_Cpp);
#ifdef TRELM_BENCH_BOOST
    Add("I_iterate_tree/boost", n, I_Tree_Peer<Boost_Set>);
#endif
    Add("I_iterate_tree/multiset", n, I_Tree_Peer<Peer_Set>);
#ifdef TRELM_BENCH_ABSL
    Add("I_iterate_tree/absl", n, I_Tree_Peer<Absl_Set>);
#endif
#ifdef TRELM_BENCH_GTREE
    Add("I_iterate_tree/gtree", n, I_Tree_Gtree);
#endif
    Add("I_iterate_tree/c", n, [](State &s, int k) { I_C(s, k, TRD_INDEX_OPENED_BALANCED_TREE); });

    if (n != 100000) return;
    Once(Add("M_heap_3_indexes/cpp", n, [](State &s, int k) { M_Heap(s, k, Cpp_Staff_Filled); }));
#ifdef TRELM_BENCH_BOOST
    Once(Add("M_heap_3_indexes/boost", n,
             [](State &s, int k) { M_Heap(s, k, Boost_Staff_Filled); }));
#endif
    Once(Add("M_heap_1_index/cpp", n, [](State &s, int k) {
        M_Heap(s, k,
               [](const Data_Set &d) { return std::make_unique<Cpp_Structure>(Cpp_Filled(d)); });
    }));
#ifdef TRELM_BENCH_BOOST
    Once(Add("M_heap_1_index/boost", n,
             [](State &s, int k) { M_Heap(s, k, Peer_Filled<Boost_Set>); }));
#endif
    Once(Add("M_heap_1_index/multiset", n,
             [](State &s, int k) { M_Heap(s, k, Peer_Filled<Peer_Set>); }));
#ifdef TRELM_BENCH_ABSL
    Once(Add("M_heap_1_index/absl", n,
             [](State &s, int k) { M_Heap(s, k, Peer_Filled<Absl_Set>); }));
#endif
}
