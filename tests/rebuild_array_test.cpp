// SPDX-License-Identifier: MIT
// rebuild_array_test.cpp - a tree rebuild with and without its array of node pointers.
//
// The rebuild borrows one array of n node pointers from the heap (the nothrow operator new) and
// does without it when the heap refuses. This program replaces that operator new, so that every
// case runs twice on identical structures, once with the array granted and once refused, and the
// two runs must agree on everything the caller can see: each step's status, every manager call
// (command, index, node and items, named by the values' keys and serials), the tree's shape and
// the descriptor's figures. The granted run must also have asked for the array, exactly once and
// of n pointers, so that the comparison is not between two runs of the same path.
//
// The array granted is a guarded block: its end lies against a page that can be neither read
// nor written, so a read or a write one past its end (a look-ahead that runs over, a walk that
// records one node too many) ends the program in every build, not only where a sanitizer
// watches the heap. The ordinary operator new and delete are replaced as well (on malloc and
// free), so that the delete the library calls on its array can give a guarded block back.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The library's nothrow requests while a test step runs: counted, with their sizes, and refused
// when Refuse is set. Requests made at other times (the test framework's) pass untouched.
struct Nothrow_Heap {
    bool Watching = false;
    bool Refuse = false;
    std::vector<std::size_t> Sizes; // every request seen while Watching
} g_heap;

// A block handed out by Guarded_New: where it starts and the mapping it ends in.
struct Guarded_Block {
    void *Block = nullptr;
    void *Map = nullptr;
    std::size_t Map_Size = 0;
};

// The guarded blocks not yet given back; a rebuild holds one at a time.
Guarded_Block g_guarded[4];

// Size bytes that end where a PROT_NONE page begins; NULL when no mapping can be had. The block
// is aligned for the node pointers it is asked for (Size is a multiple of their size), not for
// every type.
void *Guarded_New(std::size_t Size)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t body = (Size + page - 1) / page * page;
    for (Guarded_Block &g : g_guarded) {
        if (g.Block != nullptr) continue;
        void *map =
            mmap(nullptr, body + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return nullptr;
        char *end = static_cast<char *>(map) + body;
        if (mprotect(end, page, PROT_NONE) != 0) {
            munmap(map, body + page);
            return nullptr;
        }
        g = Guarded_Block{end - Size, map, body + page};
        return g.Block;
    }
    return nullptr;
}

// Gives back a block of the operators below: a guarded one to the system, any other to free.
void Release(void *Block)
{
    if (Block == nullptr) return;
    for (Guarded_Block &g : g_guarded)
        if (g.Block == Block) {
            munmap(g.Map, g.Map_Size);
            g = Guarded_Block{};
            return;
        }
    std::free(Block);
}

} // namespace

void *operator new(std::size_t Size)
{
    if (void *block = std::malloc(Size == 0 ? 1 : Size)) return block;
    throw std::bad_alloc();
}

void operator delete(void *Block) noexcept
{
    Release(Block);
}

void operator delete(void *Block, std::size_t) noexcept
{
    Release(Block);
}

// The replaceable nothrow forms: a request of the library's while a step runs gets a guarded
// block, unless it is to be refused; any other goes to the ordinary operator new.
void *operator new(std::size_t Size, const std::nothrow_t &) noexcept
{
    if (g_heap.Watching) {
        g_heap.Sizes.push_back(Size);
        return g_heap.Refuse ? nullptr : Guarded_New(Size);
    }
    try {
        return ::operator new(Size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void *Block, const std::nothrow_t &) noexcept
{
    Release(Block);
}

namespace {

using namespace trt;

// A value as the transcript names it: key and serial, or "-" for none.
std::string Name_Of(const void *Value)
{
    if (Value == nullptr) return "-";
    const Val *v = static_cast<const Val *>(Value);
    return Sprintf("%d#%d", v->Key, v->Serial);
}

// The shape of the tree with every node named by key and serial, so that equal keys are told
// apart: root(left, right), '.' for a missing child. Iterative: a rebuild case may start from a
// long chain.
std::string Full_Shape(const TR_Node *Top)
{
    struct Frame {
        const TR_Node *Node;
        int Stage; // 0: name, 1: left, 2: right, 3: close
    };
    std::string out;
    std::vector<Frame> stack{{Top, 0}};
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.Node == nullptr) {
            out += '.';
            stack.pop_back();
            continue;
        }
        const TR_Node *node = f.Node;
        bool leaf = node->Left == nullptr && node->Right == nullptr;
        switch (f.Stage++) {
        case 0:
            out += Name_Of(node->Value);
            if (leaf) stack.pop_back();
            break;
        case 1:
            out += '(';
            stack.push_back({node->Left, 0});
            break;
        case 2:
            out += ", ";
            stack.push_back({node->Right, 0});
            break;
        default:
            out += ')';
            stack.pop_back();
            break;
        }
    }
    return out;
}

// What a caller can see of one run.
struct Transcript {
    std::vector<int> Statuses;
    std::vector<std::string> Calls; // "command@index node item1 item2"
    std::string Shape;
    std::string Figures; // the descriptor's counts, depths, type, Max_Dif, Nb_Equ
    std::vector<std::size_t> Requests;
};

// One case: the structure it starts from (a single tree index; Fill adds the values, unrecorded)
// and the steps whose statuses and manager calls are compared. Answer, when set, replaces the
// manager's comparisons during the steps.
struct Rebuild_Case {
    const char *Name;
    int Type;
    int Array_Nodes; // the nodes the granted run's array is for (0: no array asked for)
    std::function<void(TR_Root *)> Fill;
    std::function<void(TR_Root *, std::vector<int> &)> Steps;
    std::function<int(const Call &)> Answer;
};

Transcript Run_Case(const Rebuild_Case &c, bool Refuse)
{
    Transcript t;
    Recorder_Scope scope;
    Counting_Allocator alloc;
    TR_Root *root = Open({c.Type}, &alloc);
    c.Fill(root);

    Current().Calls.clear();
    Current().Answer = c.Answer;
    g_heap = Nothrow_Heap{true, Refuse, {}};
    c.Steps(root, t.Statuses);
    t.Requests = g_heap.Sizes;
    g_heap = Nothrow_Heap{};
    Current().Answer = nullptr;

    for (const Call &call : Current().Calls) {
        std::string line = Sprintf("%d@%d ", call.Command, call.Index);
        line += call.Node == nullptr ? std::string("-") : Name_Of(call.Node->Value);
        if (call.Command == TRD_CMD_VALUE_COMP) {
            line += ' ';
            line += Name_Of(call.Item1);
            line += ' ';
            line += Name_Of(call.Item2);
        }
        t.Calls.push_back(line);
    }
    const TR_Index &d = root->Index_Tab[0];
    t.Shape = Full_Shape(d.Head);
    t.Figures = Sprintf("n=%d max=%d min=%d type=%#x dif=%d equ=%d tail_is_head=%d", d.Node_Number,
                        d.Max_Depth, d.Min_Depth, d.Type, d.Max_Dif, d.Nb_Equ, d.Tail == d.Head);
    EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    EXPECT_EQ(alloc.Outstanding, 0);
    return t;
}

std::vector<int> Keys_In(int First, int Last, int Step)
{
    std::vector<int> keys;
    for (int k = First; Step > 0 ? k <= Last : k >= Last; k += Step)
        keys.push_back(k);
    return keys;
}

// 200 keys in a scattered order with repeats (every key three times): equal values must keep
// their order through the rebuild.
std::vector<int> Scattered()
{
    std::vector<int> keys;
    keys.reserve(200);
    for (int i = 0; i < 200; ++i)
        keys.push_back((i * 37) % 67);
    return keys;
}

void Reorg(TR_Root *Root, std::vector<int> &Statuses)
{
    Statuses.push_back(TR_Index_Reorg_I(Root, 0));
}

// The manager's comparisons answered the other way round.
int Reversed(const Call &Call)
{
    if (Call.Command != TRD_CMD_VALUE_COMP) return Keep;
    int a = static_cast<const Val *>(Call.Item1)->Key;
    int b = static_cast<const Val *>(Call.Item2)->Key;
    return a == b ? TRD_COMP_EQUAL : a < b ? TRD_COMP_GREATER : TRD_COMP_LOWER;
}

const Rebuild_Case Cases[] = {
    {"ReorgOfAScatteredTreeWithEqualValues", Unbalanced, 200,
     [](TR_Root *root) { Add_Keys(root, Scattered()); }, Reorg, nullptr},
    {"ReorgOfAChain", Unbalanced, 1000, [](TR_Root *root) { Chain(root, 0, 1000); }, Reorg,
     nullptr},
    // Ascending insertions into a BALANCED tree: the insertion that takes the depth spread past
    // Max_Dif rebuilds the tree.
    {"RebuildByInsertion", Balanced, 102, [](TR_Root *root) { Add_Keys(root, Keys_In(1, 100, 1)); },
     [](TR_Root *root, std::vector<int> &statuses) {
         for (int k = 101; k <= 103; ++k)
             statuses.push_back(TR_DataStruct_Value_Add_I(root, New_Val(k)));
     },
     nullptr},
    // A manager that answers the other way round during the rebuild: the walk's list is out of
    // order, so the sort's merge (from its own heap block) reorders it before the build.
    {"ReorgWithTheOrderReversed", Unbalanced, 40,
     [](TR_Root *root) { Add_Keys(root, Keys_In(1, 40, 1)); }, Reorg, Reversed},
    // The same with the fewest nodes that can be out of order: one comparison finds it.
    {"ReorgOfTwoWithTheOrderReversed", Unbalanced, 2,
     [](TR_Root *root) {
         Add_Keys(root, {1, 2});
     },
     Reorg, Reversed},
    // A Node_Number below the true count: the array is too short for the walk, which goes on
    // counting, and the rebuild finishes along the chain.
    {"ReorgWithTooLowANodeCount", Unbalanced, 150,
     [](TR_Root *root) {
         Add_Keys(root, Scattered());
         root->Index_Tab[0].Node_Number = 150;
     },
     Reorg, nullptr},
    {"ReorgOfAnEmptyTree", Unbalanced, 0, [](TR_Root *) {}, Reorg, nullptr},
};

void PrintTo(const Rebuild_Case &C, std::ostream *Out)
{
    *Out << C.Name;
}

class Rebuild_Array : public ::testing::TestWithParam<Rebuild_Case> {};

TEST_P(Rebuild_Array, RefusedArrayChangesNothingTheCallerSees)
{
    const Rebuild_Case &c = GetParam();
    Transcript granted = Run_Case(c, false);
    Transcript refused = Run_Case(c, true);

    for (int status : granted.Statuses)
        EXPECT_EQ(status, TRD_STATUS_OK);
    EXPECT_EQ(granted.Statuses, refused.Statuses);
    EXPECT_EQ(granted.Calls, refused.Calls);
    EXPECT_EQ(granted.Shape, refused.Shape);
    EXPECT_EQ(granted.Figures, refused.Figures);

    std::vector<std::size_t> asked;
    if (c.Array_Nodes > 0)
        asked.push_back(static_cast<std::size_t>(c.Array_Nodes) * sizeof(void *));
    EXPECT_EQ(granted.Requests, asked);
    EXPECT_EQ(refused.Requests, asked);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rebuild_Array, ::testing::ValuesIn(Cases), Case_Name());

// The figures the comparisons above rest on: a rebuild of the scattered tree comes out balanced
// and in order whether or not it had the array.
TEST(Rebuild_Array_Result, ScatteredTreeComesOutBalancedAndInOrder)
{
    for (bool refuse : {false, true}) {
        Recorder_Scope scope;
        Counting_Allocator alloc;
        TR_Root *root = Open({Unbalanced}, &alloc);
        Add_Keys(root, Scattered());
        g_heap = Nothrow_Heap{true, refuse, {}};
        EXPECT_EQ(TR_Index_Reorg_I(root, 0), TRD_STATUS_OK);
        g_heap = Nothrow_Heap{};
        EXPECT_EQ(Verify(root, 0, Key_Order::Ties_Either_Side), "")
            << (refuse ? "refused" : "granted");
        const TR_Index &d = root->Index_Tab[0];
        EXPECT_EQ(d.Node_Number, 200);
        EXPECT_LE(d.Max_Depth - d.Min_Depth, 1); // 200 nodes: leaves on levels 7 and 8
        EXPECT_EQ(d.Max_Depth, 8);
        EXPECT_EQ(TR_DataStruct_Close_I(root), TRD_STATUS_OK);
    }
}

} // namespace
