// SPDX-License-Identifier: MIT
// List indexes: where FIFO, LIFO and SORTED linking put a node and what it costs, unlinking at
// every position, the sort (its in-order shortcut, a heap that refuses the array, its cost and
// stability, managers whose answers are no order at all) and the comparator's mapping of
// manager answers.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace trt;

// Calls to malloc from the statically linked objects land here (see tests/CMakeLists.txt), so a
// test can count them or refuse the next one.
extern "C" void *__real_malloc(size_t Size);
namespace {
long g_malloc_calls = 0;
bool g_malloc_refuse = false;
size_t g_malloc_last_size = 0;
void (*g_malloc_after)() = nullptr; // run once, after the next granted call
} // namespace
extern "C" void *__wrap_malloc(size_t Size)
{
    ++g_malloc_calls;
    if (g_malloc_refuse) return nullptr;
    g_malloc_last_size = Size;
    void *block = __real_malloc(Size);
    if (void (*after)() = g_malloc_after) {
        g_malloc_after = nullptr;
        after();
    }
    return block;
}

namespace {

// Whether the C library's allocator is the one in use: under AddressSanitizer, whose allocator
// takes its place, mallinfo2 reports nothing, and the leak checker holds what it measures here.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Heap_Figures_Kept = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Heap_Figures_Kept = false;
#else
constexpr bool Heap_Figures_Kept = true;
#endif
#else
constexpr bool Heap_Figures_Kept = true;
#endif

// The bytes the C library's allocator has handed out and not taken back, heap and mappings.
size_t Heap_In_Use()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

size_t g_heap_while_sorting = 0;

void Note_Heap_In_Use()
{
    g_heap_while_sorting = Heap_In_Use();
}

class List : public Structure_Test {
  protected:
    void Make(int Type) { root = Open({Type}, &alloc); }

    // Links fresh values one by one through the index-level add.
    std::vector<Val *> Link(const std::vector<int> &Keys)
    {
        std::vector<Val *> values;
        for (int k : Keys) {
            values.push_back(New_Val(k));
            EXPECT_EQ(TR_Index_Value_Add_I(root, 0, values.back()), TRD_STATUS_OK);
        }
        return values;
    }

    std::vector<int> Serials()
    {
        std::vector<int> out;
        for (TR_Node *n = root->Index_Tab[0].Head; n != nullptr; n = n->Right)
            out.push_back(static_cast<Val *>(n->Value)->Serial);
        return out;
    }
};

struct Link_Case {
    const char *Name;
    int Type;
    std::vector<int> Keys;
    std::vector<int> Order;
    long Comparisons;
};

class List_Link : public List, public ::testing::WithParamInterface<Link_Case> {};

TEST_P(List_Link, PutsNodesWhereTheSubtypeSaysAtTheExpectedCost)
{
    const Link_Case &c = GetParam();
    Make(c.Type);
    Link(c.Keys);
    EXPECT_EQ(Keys(root, 0), c.Order);
    EXPECT_EQ(Current().Comparisons, c.Comparisons);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, static_cast<int>(c.Keys.size()));
}

void PrintTo(const Link_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, List_Link,
    ::testing::Values(
        Link_Case{"FifoAppends", Fifo, {1, 2, 3}, {1, 2, 3}, 0},
        Link_Case{"LifoPushes", Lifo, {1, 2, 3}, {3, 2, 1}, 0},
        // 3: none; 1: lower than 3, becomes head; 2: lower than 3, greater than 1.
        Link_Case{"SortedPlaces", Sorted, {3, 1, 2}, {1, 2, 3}, 3},
        Link_Case{"SortedAscendingCostsOneEach", Sorted, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 5},
        // A value lower than all n stored ones costs n comparisons: 0 + 1 + ... + 5.
        Link_Case{
            "SortedDescendingScansToHead", Sorted, {6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6}, 15},
        Link_Case{"SortedEqualGoesAfterEquals", Sorted, {5, 9, 5}, {5, 5, 9}, 3}),
    Case_Name());

TEST_F(List, FirstNodeIsHeadAndTailWithoutComparison)
{
    for (int type : {Fifo, Lifo, Sorted}) {
        Counting_Allocator a;
        TR_Root *r = Open({type}, &a);
        Val *v = New_Val(7);
        long before = Current().Comparisons;
        ASSERT_EQ(TR_Index_Value_Add_I(r, 0, v), TRD_STATUS_OK);
        TR_Index &d = r->Index_Tab[0];
        EXPECT_EQ(Current().Comparisons, before) << std::hex << type;
        ASSERT_NE(d.Head, nullptr);
        EXPECT_EQ(d.Head, d.Tail);
        EXPECT_EQ(d.Head->Left, nullptr);
        EXPECT_EQ(d.Head->Right, nullptr);
        EXPECT_EQ(d.Head->Root, r);
        EXPECT_EQ(d.Head->Index, 0);
        EXPECT_EQ(d.Node_Number, 1);
        EXPECT_EQ(TR_DataStruct_Close_I(r), TRD_STATUS_OK);
        EXPECT_EQ(a.Outstanding, 0);
    }
}

TEST_F(List, SortedKeepsArrivalOrderOfEqualValues)
{
    Make(Sorted);
    std::vector<Val *> v = Link({2, 1, 2, 3, 2});
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{1, 2, 2, 2, 3}));
    EXPECT_EQ(Serials(), (std::vector<int>{v[1]->Serial, v[0]->Serial, v[2]->Serial, v[4]->Serial,
                                           v[3]->Serial}));
}

TEST_F(List, SortedComparesNewValueFirstAgainstTheScannedNode)
{
    Make(Sorted);
    std::vector<Val *> v = Link({1, 3});
    Current().Calls.clear();
    Val *two = New_Val(2);
    ASSERT_EQ(TR_Index_Value_Add_I(root, 0, two), TRD_STATUS_OK);
    ASSERT_EQ(Current().Commands(), "5 5 6");
    const Call &first = Current().Calls[0];
    EXPECT_EQ(first.Index, 0);
    EXPECT_EQ(first.Node, root->Index_Tab[0].Tail) << "the scan starts at the tail";
    EXPECT_EQ(first.Item1, two);
    EXPECT_EQ(first.Item2, v[1]);
    EXPECT_EQ(Current().Calls[1].Item2, v[0]);
}

TEST_F(List, SortedTreatsABadAnswerLikeGreaterWithoutReport)
{
    Make(Sorted);
    Link({1, 5});
    std::strcpy(TR_Error_Msg, "untouched");
    Current().Answer = [](const Call &c) {
        return c.Command == TRD_CMD_VALUE_COMP ? 9 : 0x7fffffff;
    };
    Link({3});
    Current().Answer = nullptr;
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{1, 5, 3})) << "placed right after the tail";
    EXPECT_STREQ(TR_Error_Msg, "untouched");
    root->Index_Tab[0].Type = Fifo; // out of order on purpose: no SORTED check at teardown
}

TEST_F(List, UnknownSubtypeIsRefusedOnStdoutAndTheNodeGivenBack)
{
    for (int type : {0x011, 0x411}) {
        Recorder_Scope inner;
        Counting_Allocator a;
        TR_Root *r = Open({type}, &a);
        std::strcpy(TR_Error_Msg, "untouched");
        Val *v = New_Val(1);
        Stdout_Capture out;
        out.Start();
        int status = TR_Index_Value_Add_I(r, 0, v);
        EXPECT_EQ(out.Stop(),
                  "TR_List_Node_Add : unknown list type (" + std::to_string(type) + ")\n");
        EXPECT_EQ(status, TRD_STATUS_ERR_API);
        EXPECT_STREQ(TR_Error_Msg, "untouched");
        EXPECT_EQ(r->Index_Tab[0].Head, nullptr);
        EXPECT_EQ(r->Index_Tab[0].Node_Number, 0);
        EXPECT_EQ(Current().Commands(), "") << "no VALUE_ADD for a node never linked";
        EXPECT_EQ(a.Calls, 2);
        EXPECT_EQ(a.Outstanding, 1) << "only the root is left: the node went back";

        // The internal linking leaves a node it cannot place as it was.
        TR_Node node{};
        node.Index = -1;
        out.Start();
        EXPECT_EQ(TR_List_Node_Add(r, 0, &node), TRD_STATUS_ERR_API);
        out.Stop();
        EXPECT_EQ(node.Root, nullptr);
        EXPECT_EQ(node.Index, -1);
        EXPECT_EQ(TR_DataStruct_Close_I(r), TRD_STATUS_OK);
        EXPECT_EQ(a.Outstanding, 0);
        Free_Val(v);
    }
}

TEST_F(List, UnlinkingAnyPositionKeepsTheListSoundWithoutManager)
{
    struct Case {
        int Position; // 0 head, 1 middle, 2 tail
        std::vector<int> Left;
    } cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}};
    for (const Case &c : cases) {
        Counting_Allocator a;
        TR_Root *r = Open({Fifo}, &a);
        std::vector<Val *> v = Add_Keys(r, {1, 2, 3});
        TR_Node *node = r->Index_Tab[0].Head;
        for (int i = 0; i < c.Position; ++i)
            node = node->Right;
        Current().Calls.clear();
        ASSERT_EQ(TR_List_Node_Remove(node), TRD_STATUS_OK);
        EXPECT_EQ(Current().Commands(), "");
        EXPECT_EQ(Keys(r, 0), c.Left) << c.Position;
        EXPECT_EQ(Verify(r, 0), "");
        EXPECT_EQ(node->Root, nullptr);
        EXPECT_EQ(node->Index, -1);
        EXPECT_EQ(node->Left, nullptr);
        EXPECT_EQ(node->Right, nullptr);
        Free_Val(node->Value);
        TR_Node_Free(r, node);
        EXPECT_EQ(TR_DataStruct_Close_I(r), TRD_STATUS_OK);
        EXPECT_EQ(a.Outstanding, 0);
    }

    Make(Lifo);
    Link({4});
    TR_Node *only = root->Index_Tab[0].Head;
    ASSERT_EQ(TR_List_Node_Remove(only), TRD_STATUS_OK);
    EXPECT_EQ(root->Index_Tab[0].Head, nullptr);
    EXPECT_EQ(root->Index_Tab[0].Tail, nullptr);
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 0);
    Free_Val(only->Value);
    TR_Node_Free(root, only);
}

TEST_F(List, SortOrdersFifoAndLifoAndTheyGoOnGrowingByTheirRule)
{
    Make(Fifo);
    Link({3, 1, 2});
    ASSERT_EQ(TR_List_Sort(root, 0), TRD_STATUS_OK);
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(root->Index_Tab[0].Type, Fifo);
    Link({0});
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{1, 2, 3, 0})) << "appended after the new tail";

    Counting_Allocator a;
    TR_Root *lifo = Open({Lifo}, &a);
    Add_Keys(lifo, {3, 1, 2}); // 2, 1, 3
    ASSERT_EQ(TR_List_Sort(lifo, 0), TRD_STATUS_OK);
    Add_Keys(lifo, {9});
    EXPECT_EQ(Keys(lifo, 0), (std::vector<int>{9, 1, 2, 3})) << "pushed before the new head";
    EXPECT_EQ(Verify(lifo, 0), "");
    EXPECT_EQ(TR_DataStruct_Close_I(lifo), TRD_STATUS_OK);
}

TEST_F(List, SortOfAnOrderedListIsOnePassWithoutHeap)
{
    struct Case {
        std::vector<int> Keys;
        long Comparisons;
        long Mallocs;
    } cases[] = {
        {{}, 0, 0},
        {{4}, 0, 0},
        {{1, 2, 2, 3, 7, 9}, 5, 0},
        {{1, 2, 9, 3}, -1, 1}, // out of order at the third pair: then qsort's own comparisons
    };
    for (const Case &c : cases) {
        Recorder_Scope inner;
        Counting_Allocator a;
        TR_Root *r = Open({Fifo}, &a);
        Add_Keys(r, c.Keys);
        long mallocs = g_malloc_calls;
        ASSERT_EQ(TR_List_Sort(r, 0), TRD_STATUS_OK);
        if (c.Comparisons >= 0)
            EXPECT_EQ(Current().Comparisons, c.Comparisons) << c.Keys.size();
        else
            EXPECT_GT(Current().Comparisons, 3);
        EXPECT_EQ(g_malloc_calls - mallocs, c.Mallocs) << c.Keys.size();
        std::vector<int> sorted = c.Keys;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Keys(r, 0), sorted);
        EXPECT_EQ(Verify(r, 0), "");
        EXPECT_EQ(TR_DataStruct_Close_I(r), TRD_STATUS_OK);
    }
}

TEST_F(List, SortWithoutItsArrayReportsAllocFailureAndLeavesTheList)
{
    Make(Fifo);
    Link({3, 1, 2});
    TR_Node *head = root->Index_Tab[0].Head, *tail = root->Index_Tab[0].Tail;
    g_malloc_refuse = true;
    int status = TR_List_Sort(root, 0);
    g_malloc_refuse = false;
    EXPECT_EQ(status, TRD_STATUS_ERR_ALLOC);
    EXPECT_EQ(Keys(root, 0), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(root->Index_Tab[0].Head, head);
    EXPECT_EQ(root->Index_Tab[0].Tail, tail);
}

// A shuffled list of keys with many repeats: the sort is stable (equal keys keep their list
// order, told apart by serial), makes one heap call for 2n node pointers and gives that block
// back, and costs no more comparisons than a top-down merge sort's worst case after the order
// check. The block is too large for the allocator's per-thread cache, which would still count it
// as handed out once freed.
TEST_F(List, SortIsStableAndBoundedInComparisons)
{
    Make(Fifo);
    Current().Record = false;
    const int n = 1000;
    std::mt19937 generator(7);
    std::vector<int> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i)
        keys.push_back(static_cast<int>(generator() % 50));
    std::vector<Val *> values = Link(keys);
    long comparisons = Current().Comparisons;
    long mallocs = g_malloc_calls;
    const size_t heap_before = Heap_In_Use();
    g_heap_while_sorting = 0;
    g_malloc_after = Note_Heap_In_Use;
    ASSERT_EQ(TR_List_Sort(root, 0), TRD_STATUS_OK);
    g_malloc_after = nullptr;
    const size_t heap_after = Heap_In_Use();
    comparisons = Current().Comparisons - comparisons;
    EXPECT_EQ(g_malloc_calls - mallocs, 1);
    EXPECT_EQ(g_malloc_last_size, 2 * sizeof(TR_Node *) * n);
    if (Heap_Figures_Kept) {
        EXPECT_GE(g_heap_while_sorting, heap_before + 2 * sizeof(TR_Node *) * n)
            << "the figures show the block while the sort holds it";
        EXPECT_EQ(heap_after, heap_before) << "the sort's block is given back";
    }
    // n ceil(lg n) - 2^ceil(lg n) + 1 = 1000 * 10 - 1024 + 1, plus at most n - 1 for the order
    // check.
    EXPECT_LE(comparisons, 8977 + n - 1);
    std::vector<std::pair<int, int>> expected;
    expected.reserve(values.size());
    for (Val *v : values)
        expected.emplace_back(v->Key, v->Serial);
    std::stable_sort(expected.begin(), expected.end(),
                     [](auto &a, auto &b) { return a.first < b.first; });
    std::vector<std::pair<int, int>> got;
    for (TR_Node *node = root->Index_Tab[0].Head; node != nullptr; node = node->Right) {
        Val *v = static_cast<Val *>(node->Value);
        got.emplace_back(v->Key, v->Serial);
    }
    EXPECT_EQ(got, expected);
}

// Runs Body in a child process and returns what it wrote on its standard error ("" when all
// went well) followed by its exit status when that is not 0.
std::string In_Child(const std::function<void()> &Body)
{
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        Body();
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        text += "killed by signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        text += "exit status " + std::to_string(WEXITSTATUS(status));
    return text;
}

// Size of the address space in use, from /proc (no heap call: it runs inside malloc).
rlim_t Address_Space_In_Use()
{
    char text[64] = {};
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    return static_cast<rlim_t>(std::strtoull(text, nullptr, 10)) *
           static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

rlimit g_saved_as{};

// Run right after the sort's own block is granted: from then on no memory can be mapped, so a
// sort that needs a buffer of its own beyond that block cannot have one.
void Freeze_Address_Space()
{
    if (getrlimit(RLIMIT_AS, &g_saved_as) != 0) return;
    rlimit frozen = g_saved_as;
    frozen.rlim_cur = Address_Space_In_Use();
    setrlimit(RLIMIT_AS, &frozen);
}

// Managers whose comparisons are no order at all cannot drive the sort outside its block, even
// when no other memory can be had for it: the list comes out a permutation of its nodes with
// sound links (its order is whatever the answers made it).
TEST(List_Sort, NoManagerAnswerDrivesItOutsideItsBlock)
{
    struct Case {
        const char *Name;
        mutable std::function<int(std::mt19937 &)> Answer;
    } cases[] = {
        {"random", [](std::mt19937 &g) { return static_cast<int>(g() % 3) + 1; }},
        // GREATER once, so that the order check sends the list to the sort; LOWER ever after.
        {"lower_after_the_first",
         [first = true](std::mt19937 &) mutable {
             int answer = first ? TRD_COMP_GREATER : TRD_COMP_LOWER;
             first = false;
             return answer;
         }},
        {"always_greater", [](std::mt19937 &) { return TRD_COMP_GREATER; }},
        {"alternating",
         [](std::mt19937 &g) { return g() % 2 == 0 ? TRD_COMP_LOWER : TRD_COMP_GREATER; }},
        {"random_with_bad_answers", [](std::mt19937 &g) { return static_cast<int>(g() % 5); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string errors = In_Child([&c] {
            Recorder_Scope scope;
            Current().Record = false;
            TR_Library_Stderr_Set_I(nullptr);
            // Large enough that a buffer of the C library's own would be mapped, not carved
            // from memory already there.
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            const int n = 1 << 17;
            TR_Root *r = Open({Fifo});
            std::vector<int> keys(n);
            for (int i = 0; i < n; ++i)
                keys[static_cast<size_t>(i)] = n - i;
            Add_Keys(r, keys);
            std::set<TR_Node *> before;
            for (TR_Node *node = r->Index_Tab[0].Head; node != nullptr; node = node->Right)
                before.insert(node);
            std::mt19937 generator(11);
            Current().Answer = [&c, &generator](const Call &call) {
                return call.Command == TRD_CMD_VALUE_COMP ? c.Answer(generator) : 0x7fffffff;
            };
            g_malloc_after = Freeze_Address_Space;
            int status = TR_List_Sort(r, 0);
            if (g_malloc_after == nullptr)
                setrlimit(RLIMIT_AS, &g_saved_as);
            else
                std::fprintf(stderr, "the sort asked for no memory\n");
            g_malloc_after = nullptr;
            Current().Answer = nullptr;
            if (status != TRD_STATUS_OK) std::fprintf(stderr, "status %d\n", status);
            std::set<TR_Node *> after;
            TR_Node *previous = nullptr;
            int count = 0;
            for (TR_Node *node = r->Index_Tab[0].Head; node != nullptr && count <= n;
                 node = node->Right, ++count) {
                if (node->Left != previous) std::fprintf(stderr, "bad Left at %d\n", count);
                after.insert(node);
                previous = node;
            }
            if (count != n || r->Index_Tab[0].Tail != previous || after != before)
                std::fprintf(stderr, "not a permutation: %d nodes\n", count);
            std::string verdict = Verify(r, 0, Key_Order::Unchecked);
            if (!verdict.empty()) std::fprintf(stderr, "%s\n", verdict.c_str());
        });
        EXPECT_EQ(errors, "");
    }
}

TEST_F(List, CompareMapsAnswersAndReportsBadOnesAsEqual)
{
    Make(Fifo);
    std::vector<Val *> v = Link({1, 2});
    TR_Node *a = root->Index_Tab[0].Head, *b = a->Right;
    struct Case {
        int Answer;
        int Result;
    } cases[] = {{TRD_COMP_EQUAL, 0}, {TRD_COMP_GREATER, 1}, {TRD_COMP_LOWER, -1}, {0, 0}, {4, 0}};
    for (const Case &c : cases) {
        std::strcpy(TR_Error_Msg, "untouched");
        Current().Calls.clear();
        int answer = c.Answer;
        Current().Answer = [answer](const Call &) { return answer; };
        EXPECT_EQ(TR_Node_Compare(&a, &b), c.Result) << c.Answer;
        ASSERT_EQ(Current().Calls.size(), 1u);
        EXPECT_EQ(Current().Calls[0].Node, a);
        EXPECT_EQ(Current().Calls[0].Item1, v[0]);
        EXPECT_EQ(Current().Calls[0].Item2, v[1]);
        if (c.Result == 0 && c.Answer != TRD_COMP_EQUAL)
            EXPECT_EQ(std::string(TR_Error_Msg),
                      "Error TR_Node_Compare : incorrect return code from the manager: " +
                          std::to_string(c.Answer));
        else
            EXPECT_STREQ(TR_Error_Msg, "untouched");
    }
    Current().Answer = nullptr;
}

TEST_F(List, SortSurvivesAManagerThatAnswersBadly)
{
    Make(Fifo);
    Link({3, 1, 2});
    Current().Answer = [](const Call &c) {
        return c.Command == TRD_CMD_VALUE_COMP ? -7 : 0x7fffffff;
    };
    EXPECT_EQ(TR_List_Sort(root, 0), TRD_STATUS_OK);
    Current().Answer = nullptr;
    EXPECT_EQ(root->Index_Tab[0].Node_Number, 3);
    EXPECT_EQ(std::string(TR_Error_Msg),
              "Error TR_Node_Compare : incorrect return code from the manager: -7");
}

} // namespace
