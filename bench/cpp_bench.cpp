// SPDX-License-Identifier: MIT
// cpp_bench.cpp - the C++ layer (trelm.hpp) beside boost::multi_index_container, absl's B-tree,
// the standard containers, glib's GTree and the C entries of trelm.h, doing what their users do.
//
// Values of 16 bytes. One-index workloads hold records: an int key and a short name, compared by
// key. The three-index workload holds employees: a unique id, a salary (about 8 employees share
// each one: salaries are drawn from 0..N/8-1) and a short name, kept by id, by salary and in
// arrival order. Every contestant creates its values itself, the way its users would:
//   cpp           trelm::structure, keyed by member pointers (the layer owns one block per value)
//   cpp_unique    the same with a unique BALANCED index
//   boost         boost::multi_index_container: ordered_non_unique for one index; ordered_unique
//                 (id), ordered_non_unique (salary) and sequenced (arrival) for three; sequenced
//                 for the list workloads
//   boost_unique  boost::multi_index_container with one ordered_unique index
//   absl          absl::btree_multiset with the inlined, transparent key comparator
//   multiset      std::multiset with the same comparator
//   list          std::list
//   gtree         glib's GTree of malloc'd records, compared through a function (GTree's only way;
//                 a map: its insertions take distinct keys)
//   c             the C entries: a malloc'd record linked with TR_Index_Value_Add_I by a
//                 hand-written manager comparing keys, searched with TR_Index_Node_Find_I, walked
//                 with TR_Index_Node_First_Get_I / TR_Index_Node_Next_Get_I
// Boost and absl are optional (the build defines TRELM_BENCH_BOOST and TRELM_BENCH_ABSL when it
// finds them), and so is glib (TRELM_BENCH_GTREE): a contestant that is missing is not
// registered, and the program says so on stderr. The C++ layer is used through the public
// members of trelm.hpp only (and c_root() to read the descriptors' rebuild counts, below).
//
// Keys are drawn at random for every operation, never one order repeated: a branch predictor
// learns an order of a thousand keys that comes back every iteration, and made small sizes look
// 2.5-3x faster for the containers whose descent it could learn. Draws with replacement (keys
// for a non-unique index, searches, modifies, range bounds) come from one seeded generator per
// benchmark that goes on across iterations; orders of distinct keys (a unique index, erasures)
// are a fresh shuffle every iteration, made untimed. The seeds depend on N, the workload and
// --trelm_seed only, so the contestants of a row take the same draws in the same order.
//
// Workloads (N values; "op" is what one unit of ns/op covers; the run script divides the time of
// an iteration by the ops counter). A "filled" structure holds the keys 1..N inserted in one
// seeded random order (a tree grown by random insertion); the erasures grow one afresh every
// iteration, each in an order of its own.
//   W1  insert N values into an empty structure: keys drawn uniformly from 1..N
//       (W1_insert_random; cpp_unique and boost_unique take a fresh order of
//       1..N instead)                                                          op: insertion
//   W4  range insert: insert(first, last) of N values in a fresh random order
//       into an empty structure (W4_insert_range)                              op: one value
//   W5  bulk load: the range constructor from the N values in key order
//       (W5_bulk_sorted)                                                       op: one value
//   W2  find keys drawn uniformly from 1..N in a filled structure              op: search
//   W3  erase every key (found, unlinked, destroyed) of a filled structure in a
//       fresh random order. At 10^6 the first 10 % of that order, from four
//       trees (W3_erase_random_10pct); --trelm_full_erase adds the full
//       erasure (W3_erase_random at 10^6, one iteration)                      op: erasure
//   Q   range query: N queries of [lo, lo + 31], lo drawn uniformly, every value
//       of lower_bound(lo)..upper_bound(lo + 31) visited (the C entries, which
//       have no bounds, find lo and step while the key is at most lo + 31)    op: query
//   W6  FIFO: push 1..N at the back, then pop N times from the front, reading
//       the front before each pop                                             op: one push and
//                                                                                 one pop
//   W7  SORTED list: insert 1..N ascending (std::list scanned from the tail)    op: insertion
//   I   full iteration in index order summing the keys: a FIFO index
//       (I_iterate_list) and a BALANCED tree (I_iterate_tree)                  op: one value
//   T3  three indexes (unique id, salary, arrival): insert N employees in a
//       fresh random id order, salaries drawn per insertion (T3_insert); find
//       ids drawn uniformly (T3_find_id); N salary ranges [lo, lo + 3] (about
//       32 employees each) visited (T3_range_salary); find an id drawn
//       uniformly and give it a salary drawn uniformly, N times on one filled
//       structure (T3_modify_salary); erase every id in a fresh random order
//       (T3_erase_id; at 10^6 the first 10 % from four structures,
//       T3_erase_id_10pct, and the full erasure with --trelm_full_erase)      op: one of these
//   M   heap bytes per value (counter heap_bytes_per_value, from mallinfo2: what malloc holds
//       for the container after it took 10^5 values in random order, less what it held
//       before): three indexes (cpp, boost) and one (cpp, boost, multiset, absl). The time of
//       these rows means nothing.
//
// What is timed: the loop of operations only; making the starting state, the shuffles and the
// tear-down run with the timer paused. A workload that builds its starting state afresh every
// iteration runs one iteration per process at 10^6, four for the first 10 % of the erasures (the
// untimed build would otherwise take most of the run).
// Options of our own (after Google Benchmark's): --trelm_max_n=N skips every size above N;
// --trelm_full_erase adds the full erasures at 10^6; --trelm_iterations=K runs every benchmark
// K iterations exactly; --trelm_seed=S draws other keys, orders and trees (the run script gives
// each round its own, the same for every contestant of the round); --trelm_census counts, for the
// trelm contestants (cpp, cpp_unique, c), the whole-tree rebuilds their operations made and the
// nodes those rebuilds placed, from the descriptors' rebuild counters (Nb_Equ) read after every
// operation: counters rebuilds_per_op and nodes_rebuilt_per_op (the reading costs time: the count
// script makes it a run of its own). bench/run_cpp_bench.sh runs paired rounds of everything and
// prints the table of ratios; bench/count_cpp_bench.sh counts instructions, cache misses, calls and
// rebuilds per operation.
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
// Values, draws and data sets
// ---------------------------------------------------------------------------------------------

// A record of key Key: built in registers, so that no contestant reads a template from memory.
Record Make_Record(int Key)
{
    Record record{};
    record.Key = Key;
    std::memcpy(record.Name, "record", 7);
    return record;
}

Employee Make_Employee(int Id, int Salary)
{
    Employee employee{};
    employee.Id = Id;
    employee.Salary = Salary;
    std::memcpy(employee.Name, "staff", 6);
    return employee;
}

// The streams of draws: every workload draws from its own, so that adding one changes no other.
enum Stream : std::uint64_t {
    Fill_Stream = 1,
    Insert_Stream,
    Order_Stream,
    Find_Stream,
    Range_Stream,
    Salary_Stream,
    Modify_Stream,
    Erase_Stream,
};

std::uint64_t Seed_Salt = 0; // --trelm_seed

std::uint64_t Seed(int N, Stream S)
{
    return 20270103u * static_cast<std::uint64_t>(S) + static_cast<std::uint64_t>(N) +
           0x9e3779b97f4a7c15u * Seed_Salt;
}

// Draws with replacement: splitmix64, a few instructions per draw and no table in memory, so
// that the draws cost every contestant the same and evict nothing of theirs. Uniform over
// 0..Count-1 by the multiply-shift reduction of the upper 32 bits.
class Draws {
  public:
    Draws(int N, Stream S) : state_(Seed(N, S)) {}
    int Below(int Count)
    {
        state_ += 0x9e3779b97f4a7c15u;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        z ^= z >> 31;
        return static_cast<int>(((z >> 32) * static_cast<std::uint64_t>(Count)) >> 32);
    }
    int Key(int N) { return 1 + Below(N); } // 1..N

  private:
    std::uint64_t state_;
};

// Orders of the distinct keys 1..N: each call of Next() is a fresh shuffle (made untimed).
class Fresh_Order {
  public:
    Fresh_Order(int N, Stream S) : generator_(Seed(N, S))
    {
        for (int key = 1; key <= N; ++key)
            keys_.push_back(key);
    }
    const std::vector<int> &Next()
    {
        std::shuffle(keys_.begin(), keys_.end(), generator_);
        return keys_;
    }

  private:
    std::mt19937_64 generator_;
    std::vector<int> keys_;
};

constexpr int Range_Width = 32; // Q: keys per range query
constexpr int Salary_Width = 4; // T3: salaries per range, about 32 employees

// Salaries are drawn from 0..Salary_Values(N)-1: about 8 employees per salary.
int Salary_Values(int N)
{
    return std::max(Salary_Width, N / 8);
}

struct Data_Set {
    std::vector<int> Fill_Order;   // the keys (ids) 1..N in the order filled structures take them
    std::vector<Record> Sorted;    // the records 1..N in key order
    std::vector<int> Salary;       // a filled staff's salary of each id (Salary[id - 1])
    std::vector<int> Salary_Below; // Salary_Below[s]: the employees of a filled staff paid below s
};

const Data_Set &Data_For(int N)
{
    static std::map<int, std::unique_ptr<Data_Set>> sets;
    auto &slot = sets[N];
    if (!slot) {
        slot = std::make_unique<Data_Set>();
        slot->Fill_Order = Fresh_Order(N, Fill_Stream).Next();
        for (int key = 1; key <= N; ++key)
            slot->Sorted.push_back(Make_Record(key));
        Draws salary(N, Fill_Stream);
        int values = Salary_Values(N);
        std::vector<int> paid(static_cast<std::size_t>(values) + 1, 0);
        for (int id = 1; id <= N; ++id) {
            slot->Salary.push_back(salary.Below(values));
            ++paid[static_cast<std::size_t>(slot->Salary.back()) + 1];
        }
        for (std::size_t s = 1; s < paid.size(); ++s)
            paid[s] += paid[s - 1];
        slot->Salary_Below = std::move(paid);
    }
    return *slot;
}

Employee Filled_Employee(const Data_Set &Data, int Id)
{
    return Make_Employee(Id, Data.Salary[static_cast<std::size_t>(Id - 1)]);
}

// ---------------------------------------------------------------------------------------------
// Timing, reporting and the rebuild census
// ---------------------------------------------------------------------------------------------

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

bool Census_On = false; // --trelm_census

// What a workload calls after each operation of a trelm contestant. Without --trelm_census it
// is No_Census, which compiles to nothing.
struct No_Census {
    void Watch(const TR_Root *) {}
    void Note(int = 1) {}
    void Report(benchmark::State &) {}
};

// Counts whole-tree rebuilds from the descriptors' Nb_Equ (one more per rebuild, however the
// library was led to it), and the nodes each one placed: the index's Node_Number after the
// operation that rebuilt it. Exact whatever the compiler made of the library's build, which it
// clones and partly inlines (counting the calls of the median build undercounts it threefold).
// A descriptor reset (a conversion) restarts Nb_Equ at 0: its count since then is taken.
class Census {
  public:
    void Watch(const TR_Root *Root)
    {
        root_ = Root;
        last_.clear();
        for (short i = 0; i < Root->Index_Nb; ++i)
            last_.push_back(Root->Index_Tab[i].Nb_Equ);
    }
    void Note(int Ops = 1)
    {
        ops_ += Ops;
        for (short i = 0; i < root_->Index_Nb; ++i) {
            const TR_Index &index = root_->Index_Tab[i];
            int &last = last_[static_cast<std::size_t>(i)];
            if (index.Nb_Equ == last) continue;
            int rebuilds = index.Nb_Equ > last ? index.Nb_Equ - last : index.Nb_Equ;
            rebuilds_ += rebuilds;
            nodes_ += static_cast<double>(rebuilds) * index.Node_Number;
            last = index.Nb_Equ;
        }
    }
    void Report(benchmark::State &State)
    {
        State.counters["rebuilds_per_op"] = ops_ > 0 ? rebuilds_ / ops_ : 0;
        State.counters["nodes_rebuilt_per_op"] = ops_ > 0 ? nodes_ / ops_ : 0;
    }

  private:
    const TR_Root *root_ = nullptr;
    std::vector<int> last_;
    double ops_ = 0, rebuilds_ = 0, nodes_ = 0;
};

// Runs Body(probe) with a Census under --trelm_census, with No_Census otherwise.
template <typename Body> void With_Probe(Body &&body)
{
    if (Census_On)
        body(Census{});
    else
        body(No_Census{});
}

// ---------------------------------------------------------------------------------------------
// Filled containers, built untimed
// ---------------------------------------------------------------------------------------------

// Each takes the keys (ids) in Order: Data.Fill_Order, or a fresh order (the erasures).
std::unique_ptr<Cpp_Structure> Cpp_Filled(const std::vector<int> &Order, bool Unique = false)
{
    auto s = std::make_unique<Cpp_Structure>(Cpp_Tree(Unique));
    for (int key : Order)
        s->insert(Make_Record(key));
    return s;
}

template <typename Set> std::unique_ptr<Set> Peer_Filled(const std::vector<int> &Order)
{
    auto set = std::make_unique<Set>();
    for (int key : Order)
        set->insert(Make_Record(key));
    return set;
}

TR_Root *C_Filled(const std::vector<int> &Order)
{
    TR_Root *root = C_Open(TRD_INDEX_OPENED_BALANCED_TREE);
    for (int key : Order)
        C_Add(root, Make_Record(key));
    return root;
}

std::unique_ptr<Cpp_Staff> Cpp_Staff_Filled(const Data_Set &Data, const std::vector<int> &Order)
{
    auto s = std::make_unique<Cpp_Staff>(Cpp_Staff_New());
    for (int id : Order)
        s->insert(Filled_Employee(Data, id));
    return s;
}

#ifdef TRELM_BENCH_BOOST
std::unique_ptr<Boost_Staff> Boost_Staff_Filled(const Data_Set &Data, const std::vector<int> &Order)
{
    auto s = std::make_unique<Boost_Staff>();
    for (int id : Order)
        s->insert(Filled_Employee(Data, id));
    return s;
}
#endif

#ifdef TRELM_BENCH_GTREE
GTree *Gtree_New()
{
    return g_tree_new_full(Gtree_Compare, nullptr, std::free, nullptr);
}

void Gtree_Insert(GTree *Tree, int Key)
{
    Record *record = C_Record(Make_Record(Key));
    g_tree_insert(Tree, record, record);
}

GTree *Gtree_Filled(const std::vector<int> &Order)
{
    GTree *tree = Gtree_New();
    for (int key : Order)
        Gtree_Insert(tree, key);
    return tree;
}
#endif

// ---------------------------------------------------------------------------------------------
// W1, W4, W5: insertion. The ordered peers (std::multiset, boost's ordered indexes, absl's
// B-tree) share one body per workload: they have the same members.
// ---------------------------------------------------------------------------------------------

// Inserts N values into Fresh() per iteration: keys drawn uniformly, or (Unique) a fresh order
// of 1..N. Insert(container, key) inserts one; Root(container) is what the probe watches.
template <typename Fresh, typename Insert, typename Size, typename Probe>
void Insert_Values(benchmark::State &State, int N, bool Unique, Fresh fresh, Insert insert,
                   Size size, Probe &&probe)
{
    Draws keys(N, Insert_Stream);
    Fresh_Order order(N, Order_Stream);
    for (auto _ : State) {
        decltype(fresh()) c;
        const std::vector<int> *distinct = nullptr;
        Untimed(State, [&] {
            c = fresh();
            if (Unique) distinct = &order.Next();
        });
        if (Unique) {
            for (int key : *distinct) {
                insert(c, key);
                probe.Note();
            }
        } else {
            for (int i = 0; i < N; ++i) {
                insert(c, keys.Key(N));
                probe.Note();
            }
        }
        Untimed(State, [&] {
            if (size(c) != static_cast<std::size_t>(N)) std::abort();
            c = decltype(fresh()){};
        });
    }
    Report(State, N);
    probe.Report(State);
}

void W1_Cpp(benchmark::State &State, int N, bool Unique)
{
    With_Probe([&](auto probe) {
        Insert_Values(
            State, N, Unique,
            [&] {
                auto s = std::make_unique<Cpp_Structure>(Cpp_Tree(Unique));
                probe.Watch(s->c_root());
                return s;
            },
            [](auto &s, int key) { s->insert(Make_Record(key)); },
            [](const auto &s) { return s->size(); }, probe);
    });
}

template <typename Set> void W1_Peer(benchmark::State &State, int N, bool Unique)
{
    Insert_Values(
        State, N, Unique, [] { return std::make_unique<Set>(); },
        [](auto &set, int key) { set->insert(Make_Record(key)); },
        [](const auto &set) { return set->size(); }, No_Census{});
}

void W1_C(benchmark::State &State, int N)
{
    With_Probe([&](auto probe) {
        struct Closer {
            void operator()(TR_Root *Root) const { C_Close(Root); }
        };
        using Owned = std::unique_ptr<TR_Root, Closer>;
        Insert_Values(
            State, N, false,
            [&] {
                Owned root(C_Open(TRD_INDEX_OPENED_BALANCED_TREE));
                probe.Watch(root.get());
                return root;
            },
            [](Owned &root, int key) { C_Add(root.get(), Make_Record(key)); },
            [](const Owned &root) {
                return static_cast<std::size_t>(root->Index_Tab[0].Node_Number);
            },
            probe);
    });
}

#ifdef TRELM_BENCH_GTREE
// GTree is a map: it takes the fresh orders of distinct keys.
void W1_Gtree(benchmark::State &State, int N)
{
    struct Destroyer {
        void operator()(GTree *Tree) const { g_tree_destroy(Tree); }
    };
    using Owned = std::unique_ptr<GTree, Destroyer>;
    Insert_Values(
        State, N, true, [] { return Owned(Gtree_New()); },
        [](Owned &tree, int key) { Gtree_Insert(tree.get(), key); },
        [](const Owned &tree) { return static_cast<std::size_t>(g_tree_nnodes(tree.get())); },
        No_Census{});
}
#endif

// W4: insert(first, last) of N records in a fresh random order into an empty container.
template <typename Set> void W4_Insert_Range(benchmark::State &State, int N, Set *(*fresh)())
{
    Fresh_Order order(N, Order_Stream);
    std::vector<Record> values(static_cast<std::size_t>(N));
    for (auto _ : State) {
        std::unique_ptr<Set> c;
        Untimed(State, [&] {
            c.reset(fresh());
            const std::vector<int> &keys = order.Next();
            for (std::size_t i = 0; i < keys.size(); ++i)
                values[i] = Make_Record(keys[i]);
        });
        c->insert(values.begin(), values.end());
        Untimed(State, [&] {
            if (c->size() != static_cast<std::size_t>(N)) std::abort();
            c.reset();
        });
    }
    Report(State, N);
}

void W4_Cpp(benchmark::State &State, int N)
{
    W4_Insert_Range<Cpp_Structure>(State, N, [] { return new Cpp_Structure(Cpp_Tree()); });
}

template <typename Set> void W4_Peer(benchmark::State &State, int N)
{
    W4_Insert_Range<Set>(State, N, [] { return new Set(); });
}

// W5: the range constructor from the N records in key order. Make(sorted) builds the container.
template <typename Make> void Bulk_Sorted(benchmark::State &State, int N, Make make)
{
    const Data_Set &data = Data_For(N);
    for (auto _ : State) {
        auto c = make(data.Sorted);
        Untimed(State, [&] {
            if (c->size() != static_cast<std::size_t>(N)) std::abort();
            c.reset();
        });
    }
    Report(State, N);
}

void W5_Cpp(benchmark::State &State, int N)
{
    Bulk_Sorted(State, N, [](const std::vector<Record> &sorted) {
        return std::make_unique<Cpp_Structure>(trelm::from_range, sorted,
                                               trelm::balanced_tree(&Record::Key));
    });
}

template <typename Set> void W5_Peer(benchmark::State &State, int N)
{
    Bulk_Sorted(State, N, [](const std::vector<Record> &sorted) {
        return std::make_unique<Set>(sorted.begin(), sorted.end());
    });
}

// ---------------------------------------------------------------------------------------------
// W2, W3, Q: searches, erasures and ranges on a filled structure
// ---------------------------------------------------------------------------------------------

// Finds N keys drawn uniformly per iteration.
template <typename Find> void Find_Keys(benchmark::State &State, int N, Find find)
{
    Draws keys(N, Find_Stream);
    for (auto _ : State)
        for (int i = 0; i < N; ++i)
            find(keys.Key(N));
    Report(State, N);
}

void W2_Cpp(benchmark::State &State, int N, bool Unique)
{
    std::unique_ptr<Cpp_Structure> s = Cpp_Filled(Data_For(N).Fill_Order, Unique);
    auto index = s->index(0);
    Find_Keys(State, N, [&](int key) {
        auto found = index.find(key);
        if (found == index.end()) std::abort();
        benchmark::DoNotOptimize(found);
    });
}

template <typename Set> void W2_Peer(benchmark::State &State, int N)
{
    std::unique_ptr<Set> set = Peer_Filled<Set>(Data_For(N).Fill_Order);
    Find_Keys(State, N, [&](int key) {
        auto found = set->find(key);
        if (found == set->end()) std::abort();
        benchmark::DoNotOptimize(found);
    });
}

void W2_C(benchmark::State &State, int N)
{
    TR_Root *root = C_Filled(Data_For(N).Fill_Order);
    Find_Keys(State, N, [&](int key) {
        TR_Node *node = C_Find(root, key);
        if (node == nullptr) std::abort();
        benchmark::DoNotOptimize(node);
    });
    C_Close(root);
}

#ifdef TRELM_BENCH_GTREE
void W2_Gtree(benchmark::State &State, int N)
{
    GTree *tree = Gtree_Filled(Data_For(N).Fill_Order);
    Find_Keys(State, N, [&](int key) {
        Record probe{};
        probe.Key = key;
        void *found = g_tree_lookup(tree, &probe);
        if (found == nullptr) std::abort();
        benchmark::DoNotOptimize(found);
    });
    g_tree_destroy(tree);
}
#endif

// Erases the first Count keys of a fresh order from Filled(fill order) per iteration, each
// iteration from a tree grown in a fresh order of its own: at 10^6 whether the layer rebuilds a
// whole tree within the first 10 % of the erasures depends on the tree (it did for 3 of 11
// seeds tried). Erase(c, key) finds and erases one; Size(c) is checked after.
template <typename Filled, typename Erase, typename Size, typename Probe>
void Erase_Keys(benchmark::State &State, int N, int Count, Filled filled, Erase erase, Size size,
                Probe &&probe)
{
    Fresh_Order fill(N, Fill_Stream);
    Fresh_Order order(N, Erase_Stream);
    using Owned = decltype(filled(fill.Next()));
    for (auto _ : State) {
        Owned c;
        const std::vector<int> *keys = nullptr;
        Untimed(State, [&] {
            c = filled(fill.Next());
            keys = &order.Next();
        });
        for (int i = 0; i < Count; ++i) {
            erase(c, (*keys)[static_cast<std::size_t>(i)]);
            probe.Note();
        }
        Untimed(State, [&] {
            if (size(c) != static_cast<std::size_t>(N - Count)) std::abort();
            c = Owned{};
        });
    }
    Report(State, Count);
    probe.Report(State);
}

void W3_Cpp(benchmark::State &State, int N, int Count)
{
    With_Probe([&](auto probe) {
        Erase_Keys(
            State, N, Count,
            [&](const std::vector<int> &fill) {
                auto s = Cpp_Filled(fill);
                probe.Watch(s->c_root());
                return s;
            },
            [](auto &s, int key) { s->erase(s->index(0).find(key)); },
            [](const auto &s) { return s->size(); }, probe);
    });
}

template <typename Set> void W3_Peer(benchmark::State &State, int N, int Count)
{
    Erase_Keys(
        State, N, Count, [](const std::vector<int> &fill) { return Peer_Filled<Set>(fill); },
        [](auto &set, int key) { set->erase(set->find(key)); },
        [](const auto &set) { return set->size(); }, No_Census{});
}

void W3_C(benchmark::State &State, int N, int Count)
{
    struct Closer {
        void operator()(TR_Root *Root) const { C_Close(Root); }
    };
    using Owned = std::unique_ptr<TR_Root, Closer>;
    With_Probe([&](auto probe) {
        Erase_Keys(
            State, N, Count,
            [&](const std::vector<int> &fill) {
                Owned root(C_Filled(fill));
                probe.Watch(root.get());
                return root;
            },
            [](Owned &root, int key) { C_Erase(C_Find(root.get(), key)); },
            [](const Owned &root) {
                return static_cast<std::size_t>(root->Index_Tab[0].Node_Number);
            },
            probe);
    });
}

#ifdef TRELM_BENCH_GTREE
void W3_Gtree(benchmark::State &State, int N, int Count)
{
    struct Destroyer {
        void operator()(GTree *Tree) const { g_tree_destroy(Tree); }
    };
    using Owned = std::unique_ptr<GTree, Destroyer>;
    Erase_Keys(
        State, N, Count, [](const std::vector<int> &fill) { return Owned(Gtree_Filled(fill)); },
        [](Owned &tree, int key) {
            Record probe{};
            probe.Key = key;
            if (!g_tree_remove(tree.get(), &probe)) std::abort();
        },
        [](const Owned &tree) { return static_cast<std::size_t>(g_tree_nnodes(tree.get())); },
        No_Census{});
}
#endif

// Q: N range queries of Range_Width keys, lo drawn uniformly from 1..N - Range_Width + 1, so
// every query visits Range_Width values. Walk(lo, hi) returns the sum of the keys it visited.
template <typename Walk> void Range_Queries(benchmark::State &State, int N, Walk walk)
{
    Draws lows(N, Range_Stream);
    int choices = std::max(1, N - Range_Width + 1);
    for (auto _ : State) {
        long long sum = 0, low_sum = 0;
        for (int i = 0; i < N; ++i) {
            int low = 1 + lows.Below(choices);
            low_sum += low;
            sum += walk(low, low + Range_Width - 1);
        }
        // Each query visits low .. low + Range_Width - 1.
        long long per_query = static_cast<long long>(Range_Width) * (Range_Width - 1) / 2;
        if (sum != Range_Width * low_sum + per_query * N) std::abort();
    }
    Report(State, N);
}

// The C++ layer's index and the ordered peers: the same bounds and the same walk.
template <typename Ordered> void Q_Ranges(benchmark::State &State, int N, const Ordered &Index)
{
    Range_Queries(State, N, [&](int low, int high) {
        long long sum = 0;
        auto last = Index.upper_bound(high);
        for (auto it = Index.lower_bound(low); it != last; ++it)
            sum += it->Key;
        return sum;
    });
}

void Q_Cpp(benchmark::State &State, int N)
{
    std::unique_ptr<Cpp_Structure> s = Cpp_Filled(Data_For(N).Fill_Order);
    Q_Ranges(State, N, s->index(0));
}

template <typename Set> void Q_Peer(benchmark::State &State, int N)
{
    std::unique_ptr<Set> set = Peer_Filled<Set>(Data_For(N).Fill_Order);
    Q_Ranges(State, N, *set);
}

void Q_C(benchmark::State &State, int N)
{
    TR_Root *root = C_Filled(Data_For(N).Fill_Order);
    Range_Queries(State, N, [&](int low, int high) {
        long long sum = 0;
        for (TR_Node *node = C_Find(root, low);
             node != nullptr && static_cast<const Record *>(node->Value)->Key <= high;) {
            sum += static_cast<const Record *>(node->Value)->Key;
            if (TR_Index_Node_Next_Get_I(&node, node) != TRD_STATUS_OK) std::abort();
        }
        return sum;
    });
    C_Close(root);
}

#ifdef TRELM_BENCH_GTREE
void Q_Gtree(benchmark::State &State, int N)
{
    GTree *tree = Gtree_Filled(Data_For(N).Fill_Order);
    Range_Queries(State, N, [&](int low, int high) {
        long long sum = 0;
        Record probe{};
        probe.Key = high;
        GTreeNode *last = g_tree_upper_bound(tree, &probe);
        probe.Key = low;
        for (GTreeNode *node = g_tree_lower_bound(tree, &probe); node != last;
             node = g_tree_node_next(node))
            sum += static_cast<const Record *>(g_tree_node_key(node))->Key;
        return sum;
    });
    g_tree_destroy(tree);
}
#endif

// ---------------------------------------------------------------------------------------------
// W6: FIFO push and pop; W7: SORTED list, ascending
// ---------------------------------------------------------------------------------------------

void W6_Cpp(benchmark::State &State, int N)
{
    Cpp_Structure s{trelm::fifo()};
    auto queue = s.index(0);
    for (auto _ : State) {
        for (int key = 1; key <= N; ++key)
            s.insert(Make_Record(key));
        for (int key = 1; key <= N; ++key) {
            auto front = queue.begin();
            if (front->Key != key) std::abort();
            s.erase(front);
        }
    }
    if (!s.empty()) std::abort();
    Report(State, N);
}

// std::list and boost's sequenced index: push_back, front, pop_front.
template <typename List> void W6_Sequence(benchmark::State &State, int N)
{
    List list;
    for (auto _ : State) {
        for (int key = 1; key <= N; ++key)
            list.push_back(Make_Record(key));
        for (int key = 1; key <= N; ++key) {
            if (list.front().Key != key) std::abort();
            list.pop_front();
        }
    }
    if (!list.empty()) std::abort();
    Report(State, N);
}

void W6_C(benchmark::State &State, int N)
{
    TR_Root *root = C_Open(TRD_INDEX_OPENED_FIFO_LIST);
    for (auto _ : State) {
        for (int key = 1; key <= N; ++key)
            C_Add(root, Make_Record(key));
        for (int key = 1; key <= N; ++key) {
            TR_Node *front = nullptr;
            if (TR_Index_Node_First_Get_I(&front, root, 0) != TRD_STATUS_OK || front == nullptr ||
                static_cast<const Record *>(front->Value)->Key != key)
                std::abort();
            C_Erase(front);
        }
    }
    if (root->Index_Tab[0].Node_Number != 0) std::abort();
    Report(State, N);
    C_Close(root);
}

void W7_Cpp(benchmark::State &State, int N)
{
    for (auto _ : State) {
        std::unique_ptr<Cpp_Structure> s;
        Untimed(State,
                [&] { s = std::make_unique<Cpp_Structure>(trelm::sorted_list(&Record::Key)); });
        for (int key = 1; key <= N; ++key)
            s->insert(Make_Record(key));
        Untimed(State, [&] { s.reset(); });
    }
    Report(State, N);
}

// Sorted insertion into a std::list scanning from the tail: the value goes after the last element
// it is not lower than, as the SORTED list does.
void W7_List(benchmark::State &State, int N)
{
    for (auto _ : State) {
        std::unique_ptr<std::list<Record>> list;
        Untimed(State, [&] { list = std::make_unique<std::list<Record>>(); });
        for (int key = 1; key <= N; ++key) {
            auto position = list->end();
            while (position != list->begin()) {
                auto previous = std::prev(position);
                if (key >= previous->Key) break;
                position = previous;
            }
            list->insert(position, Make_Record(key));
        }
        Untimed(State, [&] { list.reset(); });
    }
    Report(State, N);
}

void W7_C(benchmark::State &State, int N)
{
    for (auto _ : State) {
        TR_Root *root = nullptr;
        Untimed(State, [&] { root = C_Open(TRD_INDEX_OPENED_SORTED_LIST); });
        for (int key = 1; key <= N; ++key)
            C_Add(root, Make_Record(key));
        Untimed(State, [&] { C_Close(root); });
    }
    Report(State, N);
}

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
    for (int key : data.Fill_Order)
        s.insert(Make_Record(key));
    Iterate(State, N, s.index(0));
}

// std::list and boost's sequenced index, appended in the same order.
template <typename List> void I_List_Peer(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    List list;
    for (int key : data.Fill_Order)
        list.push_back(Make_Record(key));
    Iterate(State, N, list);
}

void I_Tree_Cpp(benchmark::State &State, int N)
{
    std::unique_ptr<Cpp_Structure> s = Cpp_Filled(Data_For(N).Fill_Order);
    Iterate(State, N, s->index(0));
}

template <typename Set> void I_Tree_Peer(benchmark::State &State, int N)
{
    std::unique_ptr<Set> set = Peer_Filled<Set>(Data_For(N).Fill_Order);
    Iterate(State, N, *set);
}

void I_C(benchmark::State &State, int N, int Type)
{
    const Data_Set &data = Data_For(N);
    TR_Root *root = C_Open(Type);
    for (int key : data.Fill_Order)
        C_Add(root, Make_Record(key));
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
    GTree *tree = Gtree_Filled(Data_For(N).Fill_Order);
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
    static std::unique_ptr<Staff> Filled(const Data_Set &Data, const std::vector<int> &Order)
    {
        return Cpp_Staff_Filled(Data, Order);
    }
    static const TR_Root *Root(const Staff &S) { return S.c_root(); }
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
    static std::unique_ptr<Staff> Filled(const Data_Set &Data, const std::vector<int> &Order)
    {
        return Boost_Staff_Filled(Data, Order);
    }
    static const TR_Root *Root(const Staff &) { return nullptr; }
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

// Inserts the ids 1..N in a fresh order, each with a salary drawn then.
template <typename Ops, typename Probe>
void T3_Insert(benchmark::State &State, int N, Probe &&probe)
{
    Fresh_Order order(N, Order_Stream);
    Draws salary(N, Salary_Stream);
    int values = Salary_Values(N);
    for (auto _ : State) {
        std::unique_ptr<typename Ops::Staff> s;
        const std::vector<int> *ids = nullptr;
        Untimed(State, [&] {
            s = Ops::New();
            ids = &order.Next();
            probe.Watch(Ops::Root(*s));
        });
        for (int id : *ids) {
            s->insert(Make_Employee(id, salary.Below(values)));
            probe.Note();
        }
        Untimed(State, [&] {
            if (Ops::Size(*s) != static_cast<std::size_t>(N)) std::abort();
            s.reset();
        });
    }
    Report(State, N);
    probe.Report(State);
}

template <typename Ops> void T3_Find_Id(benchmark::State &State, int N)
{
    std::unique_ptr<typename Ops::Staff> s = Ops::Filled(Data_For(N), Data_For(N).Fill_Order);
    Find_Keys(State, N, [&](int id) {
        auto found = Ops::Find(*s, id);
        if (!Ops::Found(*s, found)) std::abort();
        benchmark::DoNotOptimize(found);
    });
}

// N salary ranges of Salary_Width salaries, the low end drawn uniformly. The draws of an
// iteration are made first, untimed, with the number of employees they must visit.
template <typename Ops> void T3_Range_Salary(benchmark::State &State, int N)
{
    const Data_Set &data = Data_For(N);
    std::unique_ptr<typename Ops::Staff> s = Ops::Filled(data, data.Fill_Order);
    Draws draws(N, Range_Stream);
    int choices = Salary_Values(N) - Salary_Width + 1;
    std::vector<int> lows(static_cast<std::size_t>(N));
    for (auto _ : State) {
        long long expected = 0;
        Untimed(State, [&] {
            for (int &low : lows) {
                low = draws.Below(choices);
                expected += data.Salary_Below[static_cast<std::size_t>(low + Salary_Width)] -
                            data.Salary_Below[static_cast<std::size_t>(low)];
            }
        });
        long long visits = 0;
        for (int low : lows)
            visits += Ops::Salary_Range(*s, low, low + Salary_Width - 1);
        if (visits != expected) std::abort();
    }
    Report(State, N);
}

// N times: find an id drawn uniformly, give that employee a salary drawn uniformly. One filled
// structure takes every iteration's modifies (as a long-lived one does).
template <typename Ops, typename Probe>
void T3_Modify_Salary(benchmark::State &State, int N, Probe &&probe)
{
    std::unique_ptr<typename Ops::Staff> s = Ops::Filled(Data_For(N), Data_For(N).Fill_Order);
    Draws draws(N, Modify_Stream);
    int values = Salary_Values(N);
    probe.Watch(Ops::Root(*s));
    for (auto _ : State) {
        for (int i = 0; i < N; ++i) {
            int id = draws.Key(N);
            int salary = draws.Below(values);
            if (!Ops::Modify(*s, Ops::Find(*s, id), salary)) std::abort();
            probe.Note();
        }
    }
    if (Ops::Size(*s) != static_cast<std::size_t>(N)) std::abort();
    Report(State, N);
    probe.Report(State);
}

// Erases the first Count ids of a fresh order (N but at 10^6).
template <typename Ops, typename Probe>
void T3_Erase_Id(benchmark::State &State, int N, int Count, Probe &&probe)
{
    const Data_Set &data = Data_For(N);
    Erase_Keys(
        State, N, Count,
        [&](const std::vector<int> &fill) {
            auto s = Ops::Filled(data, fill);
            probe.Watch(Ops::Root(*s));
            return s;
        },
        [](auto &s, int id) { Ops::Erase(*s, id); }, [](const auto &s) { return Ops::Size(*s); },
        probe);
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

// A workload that builds its starting state afresh every iteration runs Trees iterations at 10^6
// (unless --trelm_iterations fixed the count): one, or for the first 10 % of the erasures four,
// each from a tree of its own.
Benchmark *Fresh(Benchmark *Row, int N, int Trees = 1)
{
    return N >= 1000000 && bench::Fixed_Iterations == 0 ? Row->Iterations(Trees) : Row;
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
// ends in _10pct, four trees); with --trelm_full_erase the full erasure at 10^6 too, run once.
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
    if (std::strcmp(Argument, "--trelm_full_erase") == 0) {
        Full_Erase = true;
        return true;
    }
    if (std::strcmp(Argument, "--trelm_census") == 0) {
        Census_On = true;
        return true;
    }
    if (std::strncmp(Argument, "--trelm_seed=", 13) == 0) {
        Seed_Salt = std::strtoull(Argument + 13, nullptr, 10);
        return true;
    }
    return false;
}

// Registers the rows of size n. The contestants of one row come one after the other: the run
// script pairs them.
void bench::Program_Register(int n)
{
    Say_Missing();
    using bench::Add;

    Fresh(Add("W1_insert_random/cpp", n, [](State &s, int k) { W1_Cpp(s, k, false); }), n);
#ifdef TRELM_BENCH_BOOST
    Fresh(
        Add("W1_insert_random/boost", n, [](State &s, int k) { W1_Peer<Boost_Set>(s, k, false); }),
        n);
#endif
    Fresh(Add("W1_insert_random/multiset", n,
              [](State &s, int k) { W1_Peer<Peer_Set>(s, k, false); }),
          n);
#ifdef TRELM_BENCH_ABSL
    Fresh(Add("W1_insert_random/absl", n, [](State &s, int k) { W1_Peer<Absl_Set>(s, k, false); }),
          n);
#endif
#ifdef TRELM_BENCH_GTREE
    Fresh(Add("W1_insert_random/gtree", n, W1_Gtree), n);
#endif
    Fresh(Add("W1_insert_random/c", n, W1_C), n);
    Fresh(Add("W1_insert_random/cpp_unique", n, [](State &s, int k) { W1_Cpp(s, k, true); }), n);
#ifdef TRELM_BENCH_BOOST
    Fresh(Add("W1_insert_random/boost_unique", n,
              [](State &s, int k) { W1_Peer<Boost_Unique_Set>(s, k, true); }),
          n);
#endif

    Fresh(Add("W4_insert_range/cpp", n, W4_Cpp), n);
#ifdef TRELM_BENCH_BOOST
    Fresh(Add("W4_insert_range/boost", n, W4_Peer<Boost_Set>), n);
#endif
    Fresh(Add("W4_insert_range/multiset", n, W4_Peer<Peer_Set>), n);
#ifdef TRELM_BENCH_ABSL
    Fresh(Add("W4_insert_range/absl", n, W4_Peer<Absl_Set>), n);
#endif

    Add("W5_bulk_sorted/cpp", n, W5_Cpp);
#ifdef TRELM_BENCH_BOOST
    Add("W5_bulk_sorted/boost", n, W5_Peer<Boost_Set>);
#endif
    Add("W5_bulk_sorted/multiset", n, W5_Peer<Peer_Set>);
#ifdef TRELM_BENCH_ABSL
    Add("W5_bulk_sorted/absl", n, W5_Peer<Absl_Set>);
#endif

    Add("W2_find_uniform/cpp", n, [](State &s, int k) { W2_Cpp(s, k, false); });
#ifdef TRELM_BENCH_BOOST
    Add("W2_find_uniform/boost", n, W2_Peer<Boost_Set>);
#endif
    Add("W2_find_uniform/multiset", n, W2_Peer<Peer_Set>);
#ifdef TRELM_BENCH_ABSL
    Add("W2_find_uniform/absl", n, W2_Peer<Absl_Set>);
#endif
#ifdef TRELM_BENCH_GTREE
    Add("W2_find_uniform/gtree", n, W2_Gtree);
#endif
    Add("W2_find_uniform/c", n, W2_C);
    Add("W2_find_uniform/cpp_unique", n, [](State &s, int k) { W2_Cpp(s, k, true); });
#ifdef TRELM_BENCH_BOOST
    Add("W2_find_uniform/boost_unique", n, W2_Peer<Boost_Unique_Set>);
#endif

    Erasures("W3_erase_random", n, [n](const std::string &w, int count, bool once) {
        auto row = [&](Benchmark *b) { once ? Once(b) : (void)Fresh(b, n, 4); };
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

    Fresh(Add("T3_insert/cpp", n,
              [](State &s, int k) {
                  With_Probe([&](auto probe) { T3_Insert<Cpp_Staff_Ops>(s, k, probe); });
              }),
          n);
#ifdef TRELM_BENCH_BOOST
    Fresh(Add("T3_insert/boost", n,
              [](State &s, int k) { T3_Insert<Boost_Staff_Ops>(s, k, No_Census{}); }),
          n);
#endif
    Add("T3_modify_salary/cpp", n, [](State &s, int k) {
        With_Probe([&](auto probe) { T3_Modify_Salary<Cpp_Staff_Ops>(s, k, probe); });
    });
#ifdef TRELM_BENCH_BOOST
    Add("T3_modify_salary/boost", n,
        [](State &s, int k) { T3_Modify_Salary<Boost_Staff_Ops>(s, k, No_Census{}); });
#endif
    Erasures("T3_erase_id", n, [n](const std::string &w, int count, bool once) {
        auto row = [&](Benchmark *b) { once ? Once(b) : (void)Fresh(b, n, 4); };
        row(Add(w + "/cpp", n, [count](State &s, int k) {
            With_Probe([&](auto probe) { T3_Erase_Id<Cpp_Staff_Ops>(s, k, count, probe); });
        }));
#ifdef TRELM_BENCH_BOOST
        row(Add(w + "/boost", n, [count](State &s, int k) {
            T3_Erase_Id<Boost_Staff_Ops>(s, k, count, No_Census{});
        }));
#endif
    });
    Add("T3_find_id/cpp", n, T3_Find_Id<Cpp_Staff_Ops>);
#ifdef TRELM_BENCH_BOOST
    Add("T3_find_id/boost", n, T3_Find_Id<Boost_Staff_Ops>);
#endif
    Add("T3_range_salary/cpp", n, T3_Range_Salary<Cpp_Staff_Ops>);
#ifdef TRELM_BENCH_BOOST
    Add("T3_range_salary/boost", n, T3_Range_Salary<Boost_Staff_Ops>);
#endif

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

    Add("W6_fifo_in_out/cpp", n, W6_Cpp);
#ifdef TRELM_BENCH_BOOST
    Add("W6_fifo_in_out/boost", n, W6_Sequence<Boost_Sequence>);
#endif
    Add("W6_fifo_in_out/list", n, W6_Sequence<std::list<Record>>);
    Add("W6_fifo_in_out/c", n, W6_C);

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

    Fresh(Add("W7_sorted_ascending/cpp", n, W7_Cpp), n);
    Fresh(Add("W7_sorted_ascending/list", n, W7_List), n);
    Fresh(Add("W7_sorted_ascending/c", n, W7_C), n);

    if (n != 100000) return;
    Once(Add("M_heap_3_indexes/cpp", n, [](State &s, int k) {
        M_Heap(s, k, [](const Data_Set &d) { return Cpp_Staff_Filled(d, d.Fill_Order); });
    }));
#ifdef TRELM_BENCH_BOOST
    Once(Add("M_heap_3_indexes/boost", n, [](State &s, int k) {
        M_Heap(s, k, [](const Data_Set &d) { return Boost_Staff_Filled(d, d.Fill_Order); });
    }));
#endif
    Once(Add("M_heap_1_index/cpp", n, [](State &s, int k) {
        M_Heap(s, k, [](const Data_Set &d) { return Cpp_Filled(d.Fill_Order); });
    }));
#ifdef TRELM_BENCH_BOOST
    Once(Add("M_heap_1_index/boost", n, [](State &s, int k) {
        M_Heap(s, k, [](const Data_Set &d) { return Peer_Filled<Boost_Set>(d.Fill_Order); });
    }));
#endif
    Once(Add("M_heap_1_index/multiset", n, [](State &s, int k) {
        M_Heap(s, k, [](const Data_Set &d) { return Peer_Filled<Peer_Set>(d.Fill_Order); });
    }));
#ifdef TRELM_BENCH_ABSL
    Once(Add("M_heap_1_index/absl", n, [](State &s, int k) {
        M_Heap(s, k, [](const Data_Set &d) { return Peer_Filled<Absl_Set>(d.Fill_Order); });
    }));
#endif
}
