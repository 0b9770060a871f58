// SPDX-License-Identifier: MIT
// damage_campaign_test.cpp - random structures, each hit with one random damage that the check
// is meant to repair, checked, verified, checked again and closed.
//
// Every case opens a structure of one to three opened indexes of random kinds (FIFO, LIFO,
// SORTED, UNBALANCED, BALANCED, the BALANCED ones with a small random Max_Dif so that their
// shapes vary), adds up to sixteen values with distinct keys at structure level, and damages one
// index once. The damage classes, and what the check must make of each (one repair, one line):
//
//   lists  Count   Node_Number wrong, both chains whole       number-of-node line
//          Left    a node's Left null or pointing further back  the forward chain is longer and
//                                                             trusted: one 'Left' line naming it
//          Right   a node's Right null or skipping ahead      the backward chain is longer and
//                                                             trusted: one 'Right' line naming it
//          Tail    Tail null or on an earlier node            one 'Tail' line
//          Head    Head null or on a later node               one 'Head' line
//   trees  Parent  a child's Parent null, itself, another      one 'Parent' line naming it
//                  node or an unreadable address
//          Root    a node's Root null, another root or an      one 'Root' line naming it
//                  unreadable address
//          Save    a subtree cut from its parent and parked    one restoration line; the subtree
//                  in Save, the descriptor counting it as the  goes back where it was (the keys
//                  one node that left                          are distinct, so the search for
//                                                             it misses and its descent ends in
//                                                             the slot it was cut from)
//          Save    the Save damage, the parked top's value    one removal line, the top unlinked;
//          Unread. then put in a PROT_NONE page             its children close up in its place
//                                                             and, when it had any, one
//                                                             restoration line for the new top
//          Save +  a pair: the Save damage, and the value of  the removal line, then the
//          Unread. another node, in the tree left behind or   restoration line: the unreadable
//                  below the parked top, in a PROT_NONE page  node is unlinked before anything
//                                                             is compared with it
//   both   Null    a node's value null                         one removal line, the node
//          Unreadable  a node's value in a PROT_NONE page      unlinked, neither freed nor told
//
// The expected lines, counters, node order and Node_Number are derived from the damages alone.
// Damages the check does not repair by design are left out: equal-length chains that do not
// mirror each other, link loops, a tree's Node_Number, a list node's Parent or Root, a Save whose
// value the tree still holds. After the check every opened index must pass the verifier, a tree's
// depths must be those measured from it, and a second check must print only its no-error lines.
// The case then closes the structure and frees what the check unlinked: the allocator must have
// nothing outstanding and every value must be released once.
//
// Cases derive their generator from a seed and their number, so any case can be replayed alone:
//   TRELM_DAMAGE_SEED   the seed (default: drawn afresh and printed)
//   TRELM_DAMAGE_CASES  how many cases (default 100000)
//   TRELM_DAMAGE_FIRST  the number of the first case (default 0)
#include "fixtures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

enum Damage {
    Count,
    Left,
    Right,
    Tail,
    Head,
    Parent,
    Root,
    Save,
    Null_List,
    Null_Tree,
    Unreadable_List,
    Unreadable_Tree,
    Save_Unreadable,
    Save_And_Unreadable,
    Damage_Count
};

const char *Damage_Name(int D)
{
    static const char *names[] = {"list Node_Number",
                                  "list Left",
                                  "list Right",
                                  "list Tail",
                                  "list Head",
                                  "tree Parent",
                                  "tree Root",
                                  "tree Save",
                                  "list null value",
                                  "tree null value",
                                  "list unreadable value",
                                  "tree unreadable value",
                                  "tree Save unreadable",
                                  "tree Save + unreadable"};
    return names[D];
}

bool On_List(int D)
{
    return D <= Head || D == Null_List || D == Unreadable_List;
}

// The fewest nodes a damage needs: two for a link between nodes or for a pair of damages.
int Minimum_Nodes(int D)
{
    if (D == Count) return 0;
    if (D == Left || D == Right || D == Parent || D == Save_And_Unreadable) return 2;
    return 1;
}

const int Kinds[5] = {trt::Fifo, trt::Lifo, trt::Sorted, trt::Unbalanced, trt::Balanced};

// splitmix64: one independent generator per case.
struct Rng {
    uint64_t State;
    explicit Rng(uint64_t Seed) : State(Seed) {}
    uint64_t Next()
    {
        uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int Below(int N) { return static_cast<int>(Next() % static_cast<uint64_t>(N)); }
    int Between(int Lo, int Hi) { return Lo + Below(Hi - Lo + 1); } // inclusive
    bool Coin() { return (Next() & 1) != 0; }
};

// A tree's shape: every node in pre-order with its two children.
std::vector<TR_Node *> Shape(const TR_Node *Top)
{
    std::vector<TR_Node *> shape;
    std::vector<const TR_Node *> stack;
    if (Top != nullptr) stack.push_back(Top);
    while (!stack.empty()) {
        const TR_Node *n = stack.back();
        stack.pop_back();
        shape.insert(shape.end(), {const_cast<TR_Node *>(n), n->Left, n->Right});
        if (n->Right != nullptr) stack.push_back(n->Right);
        if (n->Left != nullptr) stack.push_back(n->Left);
    }
    return shape;
}

uint64_t Env(const char *Name, uint64_t Default)
{
    const char *text = std::getenv(Name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : Default;
}

// Where the check writes: one memory stream for the whole campaign, rewound for every check.
struct Sink {
    std::vector<char> Buffer = std::vector<char>(1 << 16);
    std::FILE *File = fmemopen(Buffer.data(), Buffer.size(), "w");
    ~Sink() { std::fclose(File); }
    void Clear() { std::fseek(File, 0, SEEK_SET); }
    std::string Text()
    {
        std::fflush(File);
        return std::string(Buffer.data(), static_cast<size_t>(std::ftell(File)));
    }
};

// A word in a page that faults on any access.
void *Unreadable_Word(const trt::Pages &Pages, Rng &R)
{
    return Pages.Protected() +
           4 * static_cast<ptrdiff_t>(R.Below(static_cast<int>(Pages.Size / 4)));
}

TR_Root g_decoy_root; // a root no node of the campaign belongs to

struct Tally {
    long Cases = 0;
    long By_Damage[Damage_Count] = {};
    long By_Kind[5] = {};
    long Indexes = 0;
    long Values = 0;
};

class Campaign {
  public:
    Campaign(uint64_t Seed_, long Number_, trt::Pages &Page_, Sink &Out_, Tally &T_)
        : Seed(Seed_), Number(Number_), R(Seed_ + static_cast<uint64_t>(Number_) * 0x2545F491ULL),
          Page(Page_), Out(Out_), T(T_)
    {
    }
    void Run();

  private:
    std::string Where() const
    {
        return "case " + std::to_string(Number) + " of seed " + std::to_string(Seed) + " (" +
               Damage_Name(Kind) + " on index " + std::to_string(D) + ", " +
               TR_Subtype_Name(Types[D]) + ", " + std::to_string(N) +
               " nodes); replay with TRELM_DAMAGE_SEED=" + std::to_string(Seed) +
               " TRELM_DAMAGE_FIRST=" + std::to_string(Number) + " TRELM_DAMAGE_CASES=1";
    }
    std::string Inflict(); // damages index D; returns the repair line expected
    std::string Check(int *Detected, int *Corrected);

    uint64_t Seed;
    long Number;
    Rng R;
    trt::Pages &Page;
    Sink &Out;
    Tally &T;

    int Kind = 0;
    short D = 0;
    int N = 0;
    std::vector<int> Types;
    TR_Root *Root_Ptr = nullptr;
    std::vector<TR_Node *> Nodes; // index D before the damage, in order
    TR_Node *Unlinked = nullptr;  // the node a value damage makes the check unlink
    void *Unlinked_Value = nullptr;
    int Repairs = 1; // the repairs the damage calls for
};

std::string Campaign::Check(int *Detected, int *Corrected)
{
    *Detected = 0;
    *Corrected = 0;
    Out.Clear();
    EXPECT_EQ(TR_DataStruct_Check_C(Root_Ptr, Detected, Corrected, Out.File), TRD_STATUS_OK)
        << Where();
    return Out.Text();
}

std::string Campaign::Inflict()
{
    TR_Index &d = Root_Ptr->Index_Tab[D];
    TR_Root *r = Root_Ptr;
    switch (Kind) {
    case Count: {
        int wrong = R.Between(-3, 2 * N + 3);
        if (wrong == N) wrong = N + 1;
        d.Node_Number = wrong;
        return trt::Count_Line(r, D);
    }
    case Left: {
        int k = R.Between(1, N - 1);
        Nodes[k]->Left = k >= 2 && R.Coin() ? Nodes[R.Between(0, k - 2)] : nullptr;
        return trt::Left_Line(Nodes[k], r, D);
    }
    case Right: {
        int k = R.Between(0, N - 2);
        Nodes[k]->Right = k <= N - 3 && R.Coin() ? Nodes[R.Between(k + 2, N - 1)] : nullptr;
        return trt::Right_Line(Nodes[k], r, D);
    }
    case Tail:
        d.Tail = N >= 2 && R.Coin() ? Nodes[R.Between(0, N - 2)] : nullptr;
        return trt::Tail_Line(r, D);
    case Head:
        d.Head = N >= 2 && R.Coin() ? Nodes[R.Between(1, N - 1)] : nullptr;
        return trt::Head_Line(r, D);
    case Parent: {
        TR_Node *child = nullptr;
        while (child == nullptr || child == d.Head)
            child = Nodes[R.Below(N)];
        TR_Node *wrong = child->Parent;
        while (wrong == child->Parent) {
            switch (R.Below(4)) {
            case 0:
                wrong = nullptr;
                break;
            case 1:
                wrong = child;
                break;
            case 2:
                wrong = Nodes[R.Below(N)];
                break;
            default:
                wrong = static_cast<TR_Node *>(Unreadable_Word(Page, R));
                break;
            }
        }
        child->Parent = wrong;
        return trt::Parent_Line(child, r, D);
    }
    case Root: {
        TR_Node *node = Nodes[R.Below(N)];
        switch (R.Below(3)) {
        case 0:
            node->Root = nullptr;
            break;
        case 1:
            node->Root = &g_decoy_root;
            break;
        default:
            node->Root = static_cast<TR_Root *>(Unreadable_Word(Page, R));
            break;
        }
        return trt::Root_Line(node, r, D);
    }
    case Save:
    case Save_Unreadable:
    case Save_And_Unreadable: {
        TR_Node *cut = Nodes[R.Below(N)];
        TR_Node *parent = cut->Parent;
        if (parent == nullptr)
            d.Head = nullptr;
        else if (parent->Left == cut)
            parent->Left = nullptr;
        else
            parent->Right = nullptr;
        d.Save = cut;
        --d.Node_Number;
        if (Kind == Save) return trt::Restored_Line(cut, r, D);
        if (Kind == Save_And_Unreadable) {
            // Any other node: one the search for the parked top may meet, or one of the parked
            // subtree that its link back may compare.
            Unlinked = cut;
            while (Unlinked == cut)
                Unlinked = Nodes[R.Below(N)];
            Unlinked_Value = Unlinked->Value;
            Unlinked->Value = Unreadable_Word(Page, R);
            Repairs = 2;
            return trt::Unreadable_Line(Unlinked, r, D) + trt::Restored_Line(cut, r, D);
        }
        // The top cannot be compared: it is unlinked, and the child that takes its place is
        // restored.
        Unlinked = cut;
        Unlinked_Value = cut->Value;
        cut->Value = Unreadable_Word(Page, R);
        std::string lines = trt::Unreadable_Line(cut, r, D);
        TR_Node *next = cut->Left != nullptr ? cut->Left : cut->Right;
        if (next != nullptr) {
            lines += trt::Restored_Line(next, r, D);
            Repairs = 2;
        }
        return lines;
    }
    default: { // a value damage
        int k = R.Below(N);
        Unlinked = Nodes[k];
        Unlinked_Value = Unlinked->Value;
        bool null = Kind == Null_List || Kind == Null_Tree;
        Unlinked->Value = null ? nullptr : Unreadable_Word(Page, R);
        return null ? trt::Null_Value_Line(Unlinked, r, D) : trt::Unreadable_Line(Unlinked, r, D);
    }
    }
}

void Campaign::Run()
{
    Kind = R.Below(Damage_Count);
    const bool list = On_List(Kind);
    const int minimum = Minimum_Nodes(Kind);
    const short count = static_cast<short>(R.Between(1, 3));
    D = static_cast<short>(R.Below(count));
    N = R.Between(minimum, 16);
    for (short i = 0; i < count; ++i)
        Types.push_back(i == D ? Kinds[list ? R.Below(3) : 3 + R.Below(2)] : Kinds[R.Below(5)]);

    trt::Recorder_Scope scope;
    trt::Current().Record = false;
    trt::Counting_Allocator alloc;
    Root_Ptr = trt::Open(Types, &alloc);
    ASSERT_NE(Root_Ptr, nullptr) << Where();
    for (short i = 0; i < count; ++i)
        if (TR_Type_Is_Subtype(Types[static_cast<size_t>(i)], TRD_INDEX_BALANCED))
            Root_Ptr->Index_Tab[i].Max_Dif = R.Below(4);
    std::vector<int> keys(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i)
        keys[static_cast<size_t>(i)] = 10 * (i + 1);
    for (int i = N - 1; i > 0; --i)
        std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(R.Below(i + 1))]);
    trt::Add_Keys(Root_Ptr, keys);
    ASSERT_EQ(trt::Verify_All(Root_Ptr), "") << Where();

    TR_Index &d = Root_Ptr->Index_Tab[D];
    Nodes = trt::Nodes(Root_Ptr, D);
    std::vector<TR_Node *> shape_before = list ? std::vector<TR_Node *>() : Shape(d.Head);
    std::string repair = Inflict();

    // What the check must leave behind.
    std::vector<TR_Node *> order = Nodes;
    if (Unlinked != nullptr) order.erase(std::find(order.begin(), order.end(), Unlinked));
    std::string expected;
    for (short i = 0; i < count; ++i)
        expected += i == D ? repair + trt::Summary(Repairs, Repairs, Root_Ptr, i)
                           : trt::No_Error(Root_Ptr, i);

    int detected = 0;
    int corrected = 0;
    EXPECT_EQ(Check(&detected, &corrected), expected) << Where();
    EXPECT_EQ(detected, Repairs) << Where();
    EXPECT_EQ(corrected, Repairs) << Where();
    EXPECT_EQ(trt::Verify_All(Root_Ptr), "") << Where();
    EXPECT_EQ(trt::Nodes(Root_Ptr, D), order) << Where();
    EXPECT_EQ(d.Node_Number, static_cast<int>(order.size())) << Where();
    if (!list) {
        // Only a BALANCED tree may have rebuilt itself while taking its subtree back.
        bool may_rebuild =
            (Kind == Save || Kind == Save_Unreadable || Kind == Save_And_Unreadable) &&
            TR_Type_Is_Subtype(Types[static_cast<size_t>(D)], TRD_INDEX_BALANCED);
        if (Unlinked == nullptr && !may_rebuild) {
            EXPECT_EQ(Shape(d.Head), shape_before) << Where();
        }
        trt::Tree_Depths depths = trt::Tree_Depths_Get(d.Head);
        EXPECT_EQ(d.Max_Depth, depths.Height) << Where();
        EXPECT_EQ(d.Min_Depth, depths.Min_Open) << Where();
    }

    std::string sound;
    for (short i = 0; i < count; ++i)
        sound += trt::No_Error(Root_Ptr, i);
    EXPECT_EQ(Check(&detected, &corrected), sound) << Where();
    EXPECT_EQ(detected, 0) << Where();
    EXPECT_EQ(corrected, 0) << Where();

    // The check unlinks a node without giving it back: that is the caller's to do. A value whose
    // node left the primary index is no longer the structure's to free.
    if (Unlinked != nullptr) {
        EXPECT_EQ(TR_Node_Free(Root_Ptr, Unlinked), TRD_STATUS_OK);
    }
    EXPECT_EQ(TR_DataStruct_Close_C(Root_Ptr), TRD_STATUS_OK) << Where();
    EXPECT_EQ(alloc.Outstanding, 0) << Where();
    bool left_primary = Unlinked != nullptr && D == 0;
    EXPECT_EQ(trt::Current().Frees, N - (left_primary ? 1 : 0)) << Where();
    if (left_primary) trt::Free_Val(Unlinked_Value);

    ++T.Cases;
    ++T.By_Damage[Kind];
    ++T.By_Kind[(Types[static_cast<size_t>(D)] >> 8) - 1];
    T.Indexes += count;
    T.Values += N;
}

TEST(Damage_Campaign, EveryCaseIsRepairedExactly)
{
    uint64_t seed =
        Env("TRELM_DAMAGE_SEED", std::random_device{}() * 0x100000001ULL ^ std::random_device{}());
    long cases = static_cast<long>(Env("TRELM_DAMAGE_CASES", 100000));
    long first = static_cast<long>(Env("TRELM_DAMAGE_FIRST", 0));
    std::printf("[figures] damage campaign: seed %llu, cases %ld to %ld\n",
                static_cast<unsigned long long>(seed), first, first + cases - 1);
    RecordProperty("seed", std::to_string(seed));

    trt::Pages page;
    ASSERT_NE(static_cast<void *>(page.Base), MAP_FAILED);
    Sink out;
    ASSERT_NE(out.File, nullptr);
    Tally tally;
    auto start = std::chrono::steady_clock::now();
    for (long i = first; i < first + cases; ++i) {
        Campaign(seed, i, page, out, tally).Run();
        if (HasFailure()) break; // the case named in the failure replays alone
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(tally.Cases, cases);
    for (int k = 0; k < Damage_Count; ++k) {
        EXPECT_GT(tally.By_Damage[k], 0) << Damage_Name(k);
        std::printf("[figures]   %-22s %ld\n", Damage_Name(k), tally.By_Damage[k]);
    }
    for (int k = 0; k < 5; ++k)
        std::printf("[figures]   damaged %-14s %ld\n", TR_Subtype_Name(Kinds[k]), tally.By_Kind[k]);
    std::printf("[figures] damage campaign: %ld cases repaired exactly (%ld indexes, %ld values), "
                "nothing left outstanding, in %.1f s\n",
                tally.Cases, tally.Indexes, tally.Values, seconds);
}

} // namespace
