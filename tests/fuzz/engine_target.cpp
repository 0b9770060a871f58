// SPDX-License-Identifier: MIT
// engine_target.cpp - fuzz target 3: the library driven by a byte stream decoded into
// operations, against a model, with the structural verifier after every operation.
//
// Input format. The first byte gives the number of indexes (1 to 6) and the next ones their
// entries in the open call's type list. Then each byte that is an operation letter starts an
// operation and the bytes after it are its arguments; any other byte is skipped, so seeds can be
// written as readable text ("O05" opens index 0 as a balanced tree). An argument byte that is a
// digit counts as its value, a lower-case letter as 10 to 35, any other byte as itself, taken
// modulo the argument's range; a missing byte reads 0.
//
//   O i t  open index (checked entry)        C i    close index (checked entry)
//   A k    new value, structure add          B i p  add a held value to one index
//   R p    structure remove of a value       Q k    structure remove of a probe (unstored key)
//   r i p  index remove of a value           q i k  index remove of a probe
//   F i k  index node search                 G g k  structure value search, manager names g
//   N i p  unlink a node and link it again   V i t  convert index      W t..  convert structure
//   Z i    reorganise index                  Y      reorganise structure
//   T i f  user traversal (_I or _VI)        X i    destructive traversal (REMOVE, or FREE on 0)
//   U g c  structure traversal: the manager names the index and maybe VALUE_REMOVE
//   K i    check index                       k      check structure
//   S i s  rewrite the subtype in place      M i d  set a tree's Max_Dif (0 to 7)
//   L i    flush index                       l      flush structure
//   I i m  index information print          i m    structure information print
//   E i    index value print                 e g    structure value print, manager names g
//   D      free the values no index holds    !      close the structure and open a new one
//
// The model. Each index is a std::deque of the values in navigation order: exact for lists
// (FIFO appends, LIFO pushes, SORTED goes after equal keys), in key order for trees. Where the
// library legitimately leaves the order of equal keys open (a sort, a tree rebuild, which node
// of a tree a probe removal takes), the model checks what is certain (the key sequence, the set
// of values, the key of the value that went) and then adopts the library's order. After every
// operation: the answer status, every type word, Index_Open_Count, the forward and backward
// walks of every index against the model, the structural verifier, and the manager's own
// checks (every value it is handed is alive; the nested argument lists carry what the caller
// passed). Balanced trees must keep their depth spread within Max_Dif (or 1) after insertions;
// median builds must give leaves on two adjacent levels and record their depths.
//
// The harness is the caller: it never frees a value an index still holds, and it flushes index
// 0 only when no secondary index shares its values, which is what the library asks of callers.
// The library and its nodes must give everything back: the counting allocator must end at zero
// outstanding blocks, and the manager must have freed each value exactly once.
#include "fuzz_support.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int Max_Values = 256; // values alive at once
constexpr int Max_Steps = 1500; // operations per input
constexpr int Key_Range = 32;
constexpr int Magic = 0x5eed;      // the further argument of searches, walks and prints
constexpr int Traverse_Answer = 2; // the manager's answer to a user traversal
constexpr short Index_Nb_Max = 6;

using trt::Balanced;
using trt::Fifo;
using trt::Lifo;
using trt::Sorted;
using trt::Unbalanced;

// Type words for the open call's list and for index opens: mostly the five kinds, some with
// stray bits that the library must drop or refuse.
constexpr int Open_Types[] = {
    Fifo,  Lifo,  Sorted, Unbalanced, Balanced, Fifo,  Sorted,           Balanced,
    0x011, 0x001, 0x031,  0x10211,    0x121,    0x411, TRD_INDEX_CLOSED, 0x113};
constexpr int Open_Types_Nb = sizeof Open_Types / sizeof Open_Types[0];
// Conversion targets: the five kinds and words whose type and subtype bits name none.
constexpr int Convert_Targets[] = {Fifo,  Lifo,  Sorted, Unbalanced, Balanced, 0x011,
                                   0x021, 0x611, 0x121,  0x711,      0x331,    0x001};
constexpr int Convert_Targets_Nb = sizeof Convert_Targets / sizeof Convert_Targets[0];

struct Val {
    int Key;
    int Serial; // creation order: picks and cleanup run in it, never in address order
};

long Val_Key(const void *V)
{
    return static_cast<const Val *>(V)->Key;
}

enum Kind { Kind_None, Kind_List, Kind_Tree };

Kind Kind_Of(int Type)
{
    return TR_Type_Is_List(Type) ? Kind_List : TR_Type_Is_Tree(Type) ? Kind_Tree : Kind_None;
}

int Subtype_Of(int Type)
{
    return TR_Type_Subtype(Type);
}

bool Is_Opened(int Type)
{
    return TR_Type_Is_Opened(Type);
}

bool Is_Closed(int Type)
{
    return TR_Type_Is_Closed(Type);
}

// Whether a node can be linked into an index of this type.
bool Linkable(int Type)
{
    if (Kind_Of(Type) == Kind_Tree) return true;
    int s = Subtype_Of(Type);
    return Kind_Of(Type) == Kind_List &&
           (s == TRD_INDEX_FIFO || s == TRD_INDEX_LIFO || s == TRD_INDEX_SORTED);
}

// ---------------------------------------------------------------------------------------------
// The manager and the allocator: process-wide, because callbacks have no context argument.
// ---------------------------------------------------------------------------------------------

struct Visit {
    const void *Value;
    const TR_Node *Node;
    const TR_Node *Next; // the next node the walk announced (NULL after the last)
};

struct Harness {
    std::map<int, Val *> Live;              // values alive, by serial
    std::unordered_set<const void *> Alive; // the same, by address
    const void *Probe = nullptr;            // the unstored value of the current operation
    std::vector<Visit> Visits;              // what the current walk handed to the manager
    std::vector<const void *> Freed;        // values freed by the manager, in order
    short Index_Get = -1;                   // the index INDEX_GET writes back
    bool Index_Get_Echo = true;             // ... or the proposed one
    int Command_Get = -1;                   // the command INDEX_GET writes back; -1 the proposal
    bool Expect_Magic = false;              // the current search passes Magic
    int Print_Mode = 0, Print_Depth = 0, Print_Offset = 0; // what the current print passes
    std::string Failure;
    int Serial = 0;

    void Fail(const std::string &What)
    {
        if (Failure.empty()) Failure = What;
    }
    bool Known(const void *V) const { return V != nullptr && (V == Probe || Alive.count(V) != 0); }
};

Harness *H = nullptr;

// The print call's own arguments, which VALUE_PRINT and INFO_PRINT carry through a nested list:
// the stream, the mode, the depth and the offset (VALUE_PRINT's caller list comes after them).
struct Print_Args {
    FILE *Stream;
    int Mode;
    int Depth;
    int Offset;
};

Print_Args Print_Args_Get(va_list *Print)
{
    Print_Args p{};
    p.Stream = va_arg(*Print, FILE *);
    p.Mode = va_arg(*Print, int);
    p.Depth = va_arg(*Print, int);
    p.Offset = va_arg(*Print, int);
    return p;
}

int Engine_Manager(TR_Root * /* Root */, short /* Index */, TR_Node *Node, int Command,
                   va_list Args)
{
    switch (Command) {
    case TRD_CMD_MANAGER_VERSION: {
        const char **text = va_arg(Args, const char **);
        *text = "engine fuzz manager";
        return TRD_STATUS_OK;
    }
    case TRD_CMD_INDEX_GET: {
        short *index = va_arg(Args, short *);
        int *command = va_arg(Args, int *);
        int proposed = va_arg(Args, int);
        if (!H->Index_Get_Echo) *index = H->Index_Get;
        *command = H->Command_Get >= 0 ? H->Command_Get : proposed;
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_ALLOC: {
        void **out = va_arg(Args, void **);
        va_list *more = va_arg(Args, va_list *);
        int key = va_arg(*more, int);
        Val *v = static_cast<Val *>(std::malloc(sizeof(Val)));
        if (v == nullptr) return TRD_STATUS_ERR_ALLOC;
        *v = Val{key, ++H->Serial};
        H->Live[v->Serial] = v;
        H->Alive.insert(v);
        *out = v;
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_FREE: {
        Val *v = va_arg(Args, Val *);
        if (!H->Alive.count(v)) {
            H->Fail("VALUE_FREE of a value that is not alive");
            return TRD_STATUS_OK;
        }
        H->Freed.push_back(v);
        H->Live.erase(v->Serial);
        H->Alive.erase(v);
        std::free(v);
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_COMP: {
        const void *a = va_arg(Args, const void *);
        const void *b = va_arg(Args, const void *);
        void *more = va_arg(Args, void *);
        if (!H->Known(a) || !H->Alive.count(b)) {
            H->Fail("VALUE_COMP of a value that is not alive");
            return TRD_COMP_EQUAL;
        }
        if (H->Expect_Magic) {
            if (more == nullptr) {
                H->Fail("a search's comparison without the caller's further arguments");
            } else {
                int magic = va_arg(*static_cast<va_list *>(more), int);
                if (magic != Magic) H->Fail("a search's comparison lost the caller's argument");
            }
        }
        long ka = Val_Key(a), kb = Val_Key(b);
        return ka == kb ? TRD_COMP_EQUAL : ka > kb ? TRD_COMP_GREATER : TRD_COMP_LOWER;
    }
    case TRD_CMD_VALUE_ADD: {
        const void *v = va_arg(Args, const void *);
        if (!H->Alive.count(v) || Node == nullptr || Node->Value != v)
            H->Fail("VALUE_ADD of a value that is not alive or not the node's");
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_REMOVE: {
        const void *v = va_arg(Args, const void *);
        if (!H->Known(v)) H->Fail("VALUE_REMOVE of a value that is not alive");
        H->Visits.push_back({v, Node, nullptr});
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_PRINT: {
        TR_Node *next = va_arg(Args, TR_Node *);
        va_list *print = va_arg(Args, va_list *);
        Print_Args p = Print_Args_Get(print);
        va_list *caller = va_arg(*print, va_list *);
        int magic = va_arg(*caller, int);
        if (p.Stream != Fuzz_Sink() || p.Mode != H->Print_Mode || p.Depth != H->Print_Depth ||
            p.Offset != H->Print_Offset || magic != Magic)
            H->Fail("VALUE_PRINT arguments differ from the print call's");
        if (Node == nullptr || !H->Alive.count(Node->Value)) {
            H->Fail("VALUE_PRINT of a node without a live value");
            return TRD_STATUS_OK;
        }
        H->Visits.push_back({Node->Value, Node, next});
        std::fprintf(p.Stream, "%d\n", static_cast<const Val *>(Node->Value)->Key);
        return TRD_STATUS_OK;
    }
    case TRD_CMD_INFO_PRINT: {
        TR_Node *next = va_arg(Args, TR_Node *);
        Print_Args p = Print_Args_Get(va_arg(Args, va_list *));
        if (p.Stream != Fuzz_Sink() || p.Mode != 3 || p.Depth != H->Print_Depth ||
            p.Offset != H->Print_Offset)
            H->Fail("INFO_PRINT arguments differ from the print call's");
        if (Node != nullptr) H->Visits.push_back({Node->Value, Node, next});
        return TRD_STATUS_OK;
    }
    case TRD_CMD_USER_TRAVERSE: {
        TR_Node *next = va_arg(Args, TR_Node *);
        va_list *caller = va_arg(Args, va_list *);
        if (va_arg(*caller, int) != Magic) H->Fail("a traversal lost the caller's argument");
        if (Node == nullptr || !H->Alive.count(Node->Value)) {
            H->Fail("USER_TRAVERSE of a node without a live value");
            return Traverse_Answer;
        }
        H->Visits.push_back({Node->Value, Node, next});
        return Traverse_Answer;
    }
    default:
        H->Fail("unexpected manager command " + std::to_string(Command));
        return TRD_STATUS_ERR_API;
    }
}

// ---------------------------------------------------------------------------------------------
// The input
// ---------------------------------------------------------------------------------------------

using Reader = Fuzz_Reader;

// ---------------------------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------------------------

struct Index_Model {
    int Type = TRD_INDEX_CLOSED;
    std::deque<const Val *> Seq; // navigation order
    bool Loose = false;          // order among equal keys unknown until the next comparison
    int Lost_Key = -1;           // a tree gave up one value of this key; which one is not known
    bool Inserted = false;       // an insertion happened during the operation
    bool Median_Built = false;   // the operation median-built this tree
    int Nb_Equ = -1;             // the Nb_Equ expected after the operation; -1 not known
    int Max_Dif = -1;            // the Max_Dif expected after the operation; -1 not known
    bool From_Tree = false;      // the operation turned this tree into a list
};

struct Engine {
    Harness Hs;
    trt::Counting_Allocator Alloc;
    TR_Root *Root = nullptr;
    short N = 0;
    std::vector<Index_Model> M;
    int Open_Count = 0;
    std::unordered_map<const void *, int> Holders; // number of indexes holding each value
    Reader In{nullptr, nullptr};
    std::vector<const Val *> Free_After_Check; // values the caller frees after the comparison
    std::string Verdict;
    int Step = 0;
    char Op = 0;

    void Fail(const std::string &What)
    {
        if (Verdict.empty())
            Verdict = "step " + std::to_string(Step) + " op '" + std::string(1, Op) + "': " + What;
    }
    void Expect_Status(int Got, int Expected, const char *Entry)
    {
        if (Got != Expected)
            Fail(std::string(Entry) + " answered " + std::to_string(Got) + ", expected " +
                 std::to_string(Expected));
    }

    // --- model mutations -----------------------------------------------------------------

    void Model_Link(short I, const Val *V)
    {
        Index_Model &m = M[I];
        auto after_equal =
            std::upper_bound(m.Seq.begin(), m.Seq.end(), V,
                             [](const Val *a, const Val *b) { return a->Key < b->Key; });
        if (Kind_Of(m.Type) == Kind_Tree) {
            m.Seq.insert(after_equal, V);
            m.Inserted = true;
        } else if (Subtype_Of(m.Type) == TRD_INDEX_FIFO) {
            m.Seq.push_back(V);
        } else if (Subtype_Of(m.Type) == TRD_INDEX_LIFO) {
            m.Seq.push_front(V);
        } else {
            m.Seq.insert(after_equal, V);
        }
        ++Holders[V];
    }
    void Model_Erase_At(short I, size_t Pos)
    {
        --Holders[M[I].Seq[Pos]];
        M[I].Seq.erase(M[I].Seq.begin() + static_cast<long>(Pos));
    }
    long Position(short I, const void *V) const
    {
        const auto &s = M[I].Seq;
        auto it = std::find(s.begin(), s.end(), V);
        return it == s.end() ? -1 : it - s.begin();
    }
    long First_Equal(short I, int Key) const
    {
        const auto &s = M[I].Seq;
        for (size_t p = 0; p < s.size(); ++p)
            if (s[p]->Key == Key) return static_cast<long>(p);
        return -1;
    }
    // The removal of V (stored or a probe) from one index: the node holding V itself, else
    // the first equal one of a list, else some equal one of a tree.
    void Model_Remove(short I, const Val *V)
    {
        long p = Position(I, V);
        if (p < 0) {
            p = First_Equal(I, V->Key);
            if (p >= 0 && Kind_Of(M[I].Type) == Kind_Tree) {
                M[I].Lost_Key = V->Key;
                return;
            }
        }
        if (p >= 0) Model_Erase_At(I, static_cast<size_t>(p));
    }
    void Model_Sort(short I)
    {
        std::stable_sort(M[I].Seq.begin(), M[I].Seq.end(),
                         [](const Val *a, const Val *b) { return a->Key < b->Key; });
        M[I].Loose = true;
    }
    // Empties one index; index 0's values are freed, in navigation order.
    std::vector<const void *> Model_Flush(short I)
    {
        std::vector<const void *> gone(M[I].Seq.begin(), M[I].Seq.end());
        for (const void *v : gone)
            --Holders[v];
        M[I].Seq.clear();
        return gone;
    }
    bool Shares_Primary() const
    {
        for (const Val *v : M[0].Seq)
            if (Holders.at(v) > 1) return true;
        return false;
    }
    bool Keys_Sorted(short I) const
    {
        const auto &s = M[I].Seq;
        for (size_t p = 1; p < s.size(); ++p)
            if (s[p - 1]->Key > s[p]->Key) return false;
        return true;
    }
    void Expect_Freed(const std::vector<const void *> &Expected)
    {
        if (Hs.Freed != Expected) Fail("the manager freed other values than the index held");
    }
    const Val *Pick(short I)
    {
        int p = In.Arg(256);
        if (M[I].Seq.empty()) return nullptr;
        return M[I].Seq[static_cast<size_t>(p) % M[I].Seq.size()];
    }
    short Index_Arg() { return static_cast<short>(In.Arg(N)); }

    // --- structure lifecycle -----------------------------------------------------------------

    // Reads an index count and a type list, opens the structure; false when the open was
    // refused (as it must be when a secondary is opened before the primary).
    bool Structure_Open()
    {
        N = static_cast<short>(1 + In.Arg(Index_Nb_Max));
        std::vector<int> types;
        for (short i = 0; i < N; ++i)
            types.push_back(Open_Types[In.Arg(Open_Types_Nb)]);
        M.assign(static_cast<size_t>(N), Index_Model{});
        Open_Count = 0;
        bool refused = false;
        for (short i = 0; i < N; ++i) {
            if (!Is_Opened(types[i])) continue;
            if (Open_Count == 0 && i != 0) refused = true;
            M[i].Type = (types[i] & 0xFFFF & ~TRD_INDEX_STATUS_MASK) | TRD_INDEX_OPENED;
            ++Open_Count;
        }
        int status = TR_DataStruct_Open_I(&Root, N, types.data(), "Engine_Manager", Engine_Manager,
                                          "Counting_Alloc", trt::Counting_Alloc, "Counting_Free",
                                          trt::Counting_Free, 0, &Alloc);
        if (refused) {
            Expect_Status(status, TRD_STATUS_ERR_API, "TR_DataStruct_Open_I");
            if (Root != nullptr) Fail("a refused open left a root");
            if (Alloc.Outstanding != 0) Fail("a refused open kept its root block");
            Root = nullptr;
            return false;
        }
        Expect_Status(status, TRD_STATUS_OK, "TR_DataStruct_Open_I");
        return Verdict.empty();
    }

    void Structure_Close()
    {
        Hs.Freed.clear();
        std::vector<const void *> expected(M[0].Seq.begin(), M[0].Seq.end());
        for (short i = static_cast<short>(N - 1); i >= 0; --i)
            Model_Flush(i);
        Expect_Status(TR_DataStruct_Close_I(Root), TRD_STATUS_OK, "TR_DataStruct_Close_I");
        Expect_Freed(expected);
        Root = nullptr;
        if (Alloc.Outstanding != 0)
            Fail(std::to_string(Alloc.Outstanding) + " blocks not given back after close");
        // Values that only secondary indexes held were removed, not freed: they are the
        // caller's, and the structure that could free them is gone.
        for (auto &[serial, v] : Hs.Live) {
            Hs.Alive.erase(v);
            Holders.erase(v);
            std::free(v);
        }
        Hs.Live.clear();
    }

    // --- one operation -------------------------------------------------------------------

    void Op_Open()
    {
        short i = Index_Arg();
        int type = Open_Types[In.Arg(Open_Types_Nb)];
        int expected = TRD_STATUS_OK;
        if (!Is_Closed(M[i].Type) || (Open_Count == 0 && i != 0)) {
            expected = TRD_STATUS_ERR_API;
        } else {
            Model_Flush(i);
            M[i] = Index_Model{};
            M[i].Type = (type & 0xFFFF & ~TRD_INDEX_STATUS_MASK) | TRD_INDEX_OPENED;
            ++Open_Count;
            if (i != 0) {
                for (const Val *v : M[0].Seq) {
                    if (!Linkable(M[i].Type)) {
                        expected = TRD_STATUS_KO;
                        break;
                    }
                    Model_Link(i, v);
                }
            }
        }
        Expect_Status(TR_Index_Open_C(Root, i, type), expected, "TR_Index_Open_C");
    }

    void Op_Close()
    {
        short i = Index_Arg();
        Hs.Freed.clear();
        int expected = TRD_STATUS_OK;
        std::vector<const void *> freed;
        if (!Is_Opened(M[i].Type) || (i == 0 && Open_Count != 1)) {
            expected = TRD_STATUS_ERR_API;
        } else {
            std::vector<const void *> gone = Model_Flush(i);
            if (i == 0) freed = gone;
            M[i].Type = (M[i].Type & ~TRD_INDEX_STATUS_MASK) | TRD_INDEX_CLOSED;
            --Open_Count;
        }
        Expect_Status(TR_Index_Close_C(Root, i), expected, "TR_Index_Close_C");
        Expect_Freed(freed);
    }

    void Op_Add()
    {
        int key = In.Arg(Key_Range);
        if (static_cast<int>(Hs.Live.size()) >= Max_Values) return;
        void *value = nullptr;
        Expect_Status(TR_Value_Alloc_I(Root, &value, key), TRD_STATUS_OK, "TR_Value_Alloc_I");
        if (value == nullptr) return Fail("TR_Value_Alloc_I gave no value");
        const Val *v = static_cast<const Val *>(value);
        Holders[v] = 0;
        int expected = TRD_STATUS_OK;
        for (short i = 0; i < N; ++i) {
            if (!Is_Opened(M[i].Type)) continue;
            if (!Linkable(M[i].Type)) {
                expected = TRD_STATUS_ERR_API;
                break;
            }
            Model_Link(i, v);
        }
        Expect_Status(TR_DataStruct_Value_Add_I(Root, value), expected,
                      "TR_DataStruct_Value_Add_I");
    }

    void Op_Index_Add()
    {
        short i = Index_Arg();
        int p = In.Arg(256);
        if (!Is_Opened(M[i].Type)) return;
        std::vector<Val *> candidates;
        for (auto &[serial, v] : Hs.Live)
            if (Position(i, v) < 0) candidates.push_back(v);
        if (candidates.empty()) return;
        Val *v = candidates[static_cast<size_t>(p) % candidates.size()];
        int expected = TRD_STATUS_ERR_API;
        if (Linkable(M[i].Type)) {
            Model_Link(i, v);
            expected = TRD_STATUS_OK;
        }
        Expect_Status(TR_Index_Value_Add_I(Root, i, v), expected, "TR_Index_Value_Add_I");
    }

    // The structure-level removal of V, modelled index by index.
    int Model_Structure_Remove(const Val *V)
    {
        for (short i = 0; i < N; ++i) {
            if (!Is_Opened(M[i].Type)) continue;
            if (Kind_Of(M[i].Type) == Kind_None) return TRD_STATUS_ERR_API;
            Model_Remove(i, V);
        }
        return TRD_STATUS_OK;
    }

    void Op_Remove()
    {
        int p = In.Arg(256);
        std::vector<const Val *> candidates(M[0].Seq.begin(), M[0].Seq.end());
        if (candidates.empty())
            for (auto &[serial, v] : Hs.Live)
                candidates.push_back(v);
        if (candidates.empty()) return;
        const Val *v = candidates[static_cast<size_t>(p) % candidates.size()];
        int expected = Model_Structure_Remove(v);
        int status = TR_DataStruct_Value_Remove_I(Root, const_cast<Val *>(v));
        Expect_Status(status, expected, "TR_DataStruct_Value_Remove_I");
        // The caller frees what no index holds any more, once the structure has been compared
        // with the model (a value still linked by mistake must be found, not read after free).
        if (status == TRD_STATUS_OK && Holders[v] == 0) Free_After_Check.push_back(v);
    }

    void Free_Value(const Val *V)
    {
        Hs.Freed.clear();
        Expect_Status(TR_Value_Free_I(Root, const_cast<Val *>(V)), TRD_STATUS_OK,
                      "TR_Value_Free_I");
        Expect_Freed({V});
        Holders.erase(V);
    }

    void Op_Probe_Remove(bool Structure)
    {
        short i = static_cast<short>(Structure ? 0 : Index_Arg());
        Val probe{In.Arg(Key_Range), 0};
        Hs.Probe = &probe;
        int expected = TRD_STATUS_OK;
        int status;
        if (Structure) {
            expected = Model_Structure_Remove(&probe);
            status = TR_DataStruct_Value_Remove_I(Root, &probe);
        } else {
            if (Kind_Of(M[i].Type) == Kind_None)
                expected = TRD_STATUS_ERR_API;
            else
                Model_Remove(i, &probe);
            status = TR_Index_Value_Remove_I(Root, i, &probe);
        }
        Hs.Probe = nullptr;
        Expect_Status(status, expected,
                      Structure ? "TR_DataStruct_Value_Remove_I (probe)"
                                : "TR_Index_Value_Remove_I (probe)");
    }

    void Op_Index_Remove()
    {
        short i = Index_Arg();
        const Val *v = Pick(i);
        if (v == nullptr) return;
        Model_Remove(i, v);
        Expect_Status(TR_Index_Value_Remove_I(Root, i, const_cast<Val *>(v)), TRD_STATUS_OK,
                      "TR_Index_Value_Remove_I");
    }

    // What a search of index I for Key must give: "" when the node is right.
    std::string Judge_Find(short I, int Key, const TR_Node *Node)
    {
        if (First_Equal(I, Key) < 0)
            return Node == nullptr ? "" : "a search found a key the index does not hold";
        if (Node == nullptr) return "a search missed a key the index holds";
        if (Node->Root != Root || Node->Index != I) return "a search gave a node of another index";
        if (Kind_Of(M[I].Type) == Kind_List &&
            Node->Value != M[I].Seq[static_cast<size_t>(First_Equal(I, Key))])
            return "a list search did not give the equal value nearest Head";
        if (static_cast<const Val *>(Node->Value)->Key != Key)
            return "a search gave a value of another key";
        return "";
    }

    void Op_Find()
    {
        short i = Index_Arg();
        Val probe{In.Arg(Key_Range), 0};
        static TR_Node untouched;
        TR_Node *node = &untouched;
        Hs.Probe = &probe;
        Hs.Expect_Magic = true;
        int status = TR_Index_Node_Find_I(&node, Root, i, &probe, Magic);
        Hs.Expect_Magic = false;
        Hs.Probe = nullptr;
        if (Kind_Of(M[i].Type) == Kind_None) {
            Expect_Status(status, TRD_STATUS_ERR_API, "TR_Index_Node_Find_I");
            if (node != &untouched) Fail("a refused search wrote its result");
            return;
        }
        Expect_Status(status, TRD_STATUS_OK, "TR_Index_Node_Find_I");
        std::string e = Judge_Find(i, probe.Key, node);
        if (!e.empty()) Fail(e);
    }

    void Op_Value_Find()
    {
        short g = static_cast<short>(In.Arg(N + 1)); // N: outside the structure
        Val probe{In.Arg(Key_Range), 0};
        void *value = &probe;
        Hs.Index_Get_Echo = false;
        Hs.Index_Get = g;
        Hs.Probe = &probe;
        Hs.Expect_Magic = true;
        int status = TR_DataStruct_Value_Find_I(&value, Root, &probe, Magic);
        Hs.Expect_Magic = false;
        Hs.Probe = nullptr;
        Hs.Index_Get_Echo = true;
        if (g >= N || Kind_Of(M[g].Type) == Kind_None) {
            Expect_Status(status, TRD_STATUS_ERR_API, "TR_DataStruct_Value_Find_I");
            if (value != &probe) Fail("a refused value search wrote its result");
            return;
        }
        Expect_Status(status, TRD_STATUS_OK, "TR_DataStruct_Value_Find_I");
        long p = First_Equal(g, probe.Key);
        if (p < 0) {
            if (value != nullptr) Fail("a value search found a key the index does not hold");
        } else if (value == nullptr || static_cast<const Val *>(value)->Key != probe.Key ||
                   Position(g, value) < 0) {
            Fail("a value search gave no stored value of the key");
        } else if (Kind_Of(M[g].Type) == Kind_List && value != M[g].Seq[static_cast<size_t>(p)]) {
            Fail("a list value search did not give the equal value nearest Head");
        }
    }

    void Op_Relink()
    {
        short i = Index_Arg();
        const Val *v = Pick(i);
        if (v == nullptr) return;
        TR_Node *node = nullptr;
        for (TR_Index_Node_First_Get_I(&node, Root, i); node != nullptr && node->Value != v;)
            TR_Index_Node_Next_Get_I(&node, node);
        if (node == nullptr) return Fail("the model's value is not in the index");
        Model_Erase_At(i, static_cast<size_t>(Position(i, v)));
        Expect_Status(TR_Index_Node_Remove_I(node), TRD_STATUS_OK, "TR_Index_Node_Remove_I");
        if (node->Root != nullptr || node->Index != -1 || node->Left != nullptr ||
            node->Right != nullptr || node->Parent != nullptr || node->Value != v)
            return Fail("an unlinked node is not blank");
        Model_Link(i, v);
        Expect_Status(TR_Index_Node_Add_I(Root, i, node), TRD_STATUS_OK, "TR_Index_Node_Add_I");
    }

    // The conversion of one index to Target, modelled; returns the status it must answer.
    int Model_Convert(short I, int Target)
    {
        Index_Model &m = M[I];
        if (!Is_Opened(m.Type)) return TRD_STATUS_OK;
        int bits = Target & (TRD_INDEX_TYPE_MASK | TRD_INDEX_SUBTYPE_MASK);
        bool to_list = bits == 0x110 || bits == 0x210 || bits == 0x310;
        bool to_tree = bits == 0x420 || bits == 0x520;
        switch (Kind_Of(m.Type)) {
        case Kind_List:
            if (!to_list && !to_tree) return TRD_STATUS_KO;
            if (bits == 0x310 || to_tree) Model_Sort(I);
            if (to_tree) {
                m.Median_Built = true;
                m.Nb_Equ = 0;
                m.Max_Dif = 100;
            }
            m.Type = Target;
            return TRD_STATUS_OK;
        case Kind_Tree:
            if (!to_list) return TRD_STATUS_KO;
            m.Type = Target;
            m.From_Tree = true;
            return TRD_STATUS_OK;
        default:
            return TRD_STATUS_ERR_API;
        }
    }

    void Op_Convert()
    {
        short i = Index_Arg();
        int target = Convert_Targets[In.Arg(Convert_Targets_Nb)];
        int expected = Model_Convert(i, target);
        Expect_Status(TR_Index_Convert_I(Root, i, target), expected, "TR_Index_Convert_I");
    }

    void Op_Structure_Convert()
    {
        std::vector<int> targets;
        for (short i = 0; i < N; ++i)
            targets.push_back(Convert_Targets[In.Arg(Convert_Targets_Nb)]);
        int expected = TRD_STATUS_OK;
        for (short i = 0; i < N && expected > 0; ++i)
            expected = Model_Convert(i, targets[static_cast<size_t>(i)]);
        Expect_Status(TR_DataStruct_Convert_I(Root, targets.data()), expected,
                      "TR_DataStruct_Convert_I");
    }

    int Model_Reorg(short I)
    {
        Index_Model &m = M[I];
        if (!Is_Opened(m.Type)) return TRD_STATUS_OK;
        switch (Kind_Of(m.Type)) {
        case Kind_List:
            if (Subtype_Of(m.Type) != TRD_INDEX_SORTED) Model_Sort(I);
            return TRD_STATUS_OK;
        case Kind_Tree:
            m.Median_Built = true;
            m.Nb_Equ = Root->Index_Tab[I].Nb_Equ + 1;
            m.Max_Dif = Root->Index_Tab[I].Max_Dif;
            return TRD_STATUS_OK;
        default:
            return TRD_STATUS_ERR_API;
        }
    }

    void Op_Reorg(bool Structure)
    {
        if (!Structure) {
            short i = Index_Arg();
            int expected = Model_Reorg(i);
            Expect_Status(TR_Index_Reorg_I(Root, i), expected, "TR_Index_Reorg_I");
            return;
        }
        int expected = TRD_STATUS_OK;
        for (short i = 0; i < N && expected > 0; ++i)
            expected = Model_Reorg(i);
        Expect_Status(TR_DataStruct_Reorg_I(Root), expected, "TR_DataStruct_Reorg_I");
    }

    // The visits of a walk against index I's order; Announced: each visit names the next.
    void Judge_Walk(short I, bool Announced)
    {
        const auto &seq = M[I].Seq;
        if (Hs.Visits.size() != seq.size()) return Fail("a walk visited another number of nodes");
        for (size_t k = 0; k < seq.size(); ++k) {
            if (Hs.Visits[k].Value != seq[k]) return Fail("a walk left the index's order");
            if (Announced &&
                Hs.Visits[k].Next != (k + 1 < seq.size() ? Hs.Visits[k + 1].Node : nullptr))
                return Fail("a walk announced another next node");
        }
    }

    void Op_Traverse()
    {
        short i = Index_Arg();
        bool i_form = In.Arg(2) == 0;
        Hs.Visits.clear();
        int status = i_form ? TR_Index_Traverse_I(Root, i, TRD_CMD_USER_TRAVERSE, Magic)
                            : trt::Index_Traverse_V(false, Root, i, TRD_CMD_USER_TRAVERSE, Magic);
        int expected = i_form && !M[i].Seq.empty() ? Traverse_Answer : TRD_STATUS_OK;
        Expect_Status(status, expected, i_form ? "TR_Index_Traverse_I" : "TR_Index_Traverse_VI");
        Judge_Walk(i, true);
    }

    // A destructive walk of index I: VALUE_REMOVE, or VALUE_FREE on an unshared primary.
    // Returns false when the harness may not run it.
    bool Destructive_Command(short I, int *Command)
    {
        if (I != 0) {
            *Command = TRD_CMD_VALUE_REMOVE;
            return true;
        }
        *Command = TRD_CMD_VALUE_FREE;
        return !Shares_Primary();
    }

    void Judge_Destructive(short I, int Command, const std::vector<const void *> &Gone)
    {
        if (Command == TRD_CMD_VALUE_FREE) return Expect_Freed(Gone);
        std::vector<const void *> seen;
        for (const Visit &v : Hs.Visits)
            seen.push_back(v.Value);
        if (seen != Gone)
            Fail("a VALUE_REMOVE walk handed other values than index " + std::to_string(I) +
                 " held");
    }

    void Op_Destructive()
    {
        short i = Index_Arg();
        int command;
        if (!Destructive_Command(i, &command)) return;
        Hs.Visits.clear();
        Hs.Freed.clear();
        std::vector<const void *> gone = Model_Flush(i);
        Expect_Status(TR_Index_Traverse_I(Root, i, command, Magic), TRD_STATUS_OK,
                      "TR_Index_Traverse_I (destructive)");
        Judge_Destructive(i, command, gone);
    }

    void Op_Structure_Traverse()
    {
        short g = static_cast<short>(In.Arg(N + 2) - 1); // -1 means the primary; N is outside
        bool remove = In.Arg(2) == 1;
        short target = static_cast<short>(g == -1 ? 0 : g);
        int command = TRD_CMD_USER_TRAVERSE;
        if (remove && target < N && !Destructive_Command(target, &command)) return;
        Hs.Index_Get_Echo = false;
        Hs.Index_Get = g;
        Hs.Command_Get = command;
        Hs.Visits.clear();
        Hs.Freed.clear();
        std::vector<const void *> gone;
        int expected = TRD_STATUS_ERR_API;
        if (target < N) {
            expected = TRD_STATUS_OK;
            if (command != TRD_CMD_USER_TRAVERSE) gone = Model_Flush(target);
        }
        int status = TR_DataStruct_Traverse_I(Root, TRD_CMD_USER_TRAVERSE, Magic);
        Hs.Index_Get_Echo = true;
        Hs.Command_Get = -1;
        Expect_Status(status, expected, "TR_DataStruct_Traverse_I");
        if (target >= N) return;
        if (command == TRD_CMD_USER_TRAVERSE)
            Judge_Walk(target, true);
        else
            Judge_Destructive(target, command, gone);
    }

    void Op_Check(bool Structure)
    {
        int detected = Structure ? 0 : 99, corrected = Structure ? 0 : 99;
        int expected_detected = 0;
        int status;
        if (Structure) {
            for (short i = 0; i < N; ++i)
                if (Is_Opened(M[i].Type) && Kind_Of(M[i].Type) == Kind_None) ++expected_detected;
            status = TR_DataStruct_Check_I(Root, &detected, &corrected, Fuzz_Sink());
        } else {
            short i = Index_Arg();
            if (Is_Opened(M[i].Type) && Kind_Of(M[i].Type) == Kind_None) expected_detected = 1;
            status = TR_Index_Check_I(Root, i, &detected, &corrected, Fuzz_Sink());
        }
        Expect_Status(status, TRD_STATUS_OK,
                      Structure ? "TR_DataStruct_Check_I" : "TR_Index_Check_I");
        if (detected != expected_detected || corrected != 0)
            Fail("the check of a sound structure reported " + std::to_string(detected) + "/" +
                 std::to_string(corrected) + " errors");
    }

    void Op_Subtype()
    {
        short i = Index_Arg();
        int s = In.Arg(6);
        if (!Is_Opened(M[i].Type)) return;
        int subtype;
        if (Kind_Of(M[i].Type) == Kind_List) {
            static const int list_subtypes[] = {TRD_INDEX_FIFO, TRD_INDEX_LIFO, TRD_INDEX_SORTED};
            subtype = list_subtypes[s % 3];
            // A caller may only call a list SORTED when it is in order.
            if (subtype == TRD_INDEX_SORTED && !Keys_Sorted(i)) return;
        } else if (Kind_Of(M[i].Type) == Kind_Tree) {
            subtype = s % 2 == 0 ? TRD_INDEX_UNBALANCED : TRD_INDEX_BALANCED;
        } else {
            return;
        }
        M[i].Type = (M[i].Type & 0xF8FF) | subtype;
        Root->Index_Tab[i].Type = M[i].Type;
    }

    void Op_Max_Dif()
    {
        short i = Index_Arg();
        int d = In.Arg(8);
        if (Is_Opened(M[i].Type) && Kind_Of(M[i].Type) == Kind_Tree) Root->Index_Tab[i].Max_Dif = d;
    }

    void Op_Flush(bool Structure)
    {
        Hs.Freed.clear();
        if (Structure) {
            std::vector<const void *> freed(M[0].Seq.begin(), M[0].Seq.end());
            for (short i = static_cast<short>(N - 1); i >= 0; --i)
                Model_Flush(i);
            Expect_Status(TR_DataStruct_Flush_I(Root), TRD_STATUS_OK, "TR_DataStruct_Flush_I");
            return Expect_Freed(freed);
        }
        short i = Index_Arg();
        if (i == 0 && Shares_Primary()) return;
        std::vector<const void *> gone = Model_Flush(i);
        Expect_Status(TR_Index_Flush_I(Root, i), TRD_STATUS_OK, "TR_Index_Flush_I");
        Expect_Freed(i == 0 ? gone : std::vector<const void *>{});
    }

    void Op_Info_Print(bool Structure)
    {
        short i = static_cast<short>(Structure ? 0 : Index_Arg());
        int mode = In.Arg(4);
        Hs.Print_Depth = In.Arg(100);
        Hs.Print_Offset = In.Arg(40);
        Hs.Visits.clear();
        int status = Structure ? TR_DataStruct_Info_Print_I(Fuzz_Sink(), Root, mode, Hs.Print_Depth,
                                                            Hs.Print_Offset)
                               : TR_Index_Info_Print_I(Fuzz_Sink(), Root, i, mode, Hs.Print_Depth,
                                                       Hs.Print_Offset);
        Expect_Status(status, TRD_STATUS_OK,
                      Structure ? "TR_DataStruct_Info_Print_I" : "TR_Index_Info_Print_I");
        if (mode & 2) Judge_Walk(i, true);
    }

    void Op_Value_Print(bool Structure)
    {
        short g = Structure ? static_cast<short>(In.Arg(N)) : Index_Arg();
        Hs.Print_Mode = In.Arg(4);
        Hs.Print_Depth = In.Arg(100);
        Hs.Print_Offset = In.Arg(40);
        Hs.Visits.clear();
        int status;
        if (Structure) {
            Hs.Index_Get_Echo = false;
            Hs.Index_Get = g;
            status = TR_DataStruct_Value_Print_I(Fuzz_Sink(), Root, Hs.Print_Mode, Hs.Print_Depth,
                                                 Hs.Print_Offset, Magic);
            Hs.Index_Get_Echo = true;
        } else {
            status = TR_Index_Value_Print_I(Fuzz_Sink(), Root, g, Hs.Print_Mode, Hs.Print_Depth,
                                            Hs.Print_Offset, Magic);
        }
        Expect_Status(status, TRD_STATUS_OK,
                      Structure ? "TR_DataStruct_Value_Print_I" : "TR_Index_Value_Print_I");
        Judge_Walk(g, true);
    }

    void Free_Orphans()
    {
        std::vector<const Val *> orphans;
        for (auto &[serial, v] : Hs.Live)
            if (Holders[v] == 0) orphans.push_back(v);
        for (const Val *v : orphans)
            Free_Value(v);
    }

    // --- after every operation -----------------------------------------------------------

    std::vector<const void *> Walk(short I, bool Backward)
    {
        std::vector<const void *> values;
        TR_Node *node = reinterpret_cast<TR_Node *>(this); // must be overwritten
        if (Backward)
            TR_Index_Node_Last_Get_I(&node, Root, I);
        else
            TR_Index_Node_First_Get_I(&node, Root, I);
        long bound = Root->Index_Tab[I].Node_Number + 1L;
        while (node != nullptr && static_cast<long>(values.size()) <= bound) {
            if (node == reinterpret_cast<TR_Node *>(this)) {
                Fail("First/Last left its result unset");
                break;
            }
            values.push_back(node->Value);
            TR_Node *step = nullptr;
            if (Backward)
                TR_Index_Node_Previous_Get_I(&step, node);
            else
                TR_Index_Node_Next_Get_I(&step, node);
            node = step;
        }
        if (Backward) std::reverse(values.begin(), values.end());
        return values;
    }

    void Compare(short I)
    {
        Index_Model &m = M[I];
        const TR_Index &d = Root->Index_Tab[I];
        std::string where = "index " + std::to_string(I) + ": ";
        if (d.Type != m.Type)
            return Fail(where + "type word " + std::to_string(d.Type) + ", expected " +
                        std::to_string(m.Type));
        std::vector<const void *> got = Walk(I, false);
        if (Walk(I, true) != got) return Fail(where + "backward walk differs from forward walk");
        if (m.Lost_Key >= 0) {
            // Exactly one value of that key went, and nothing else.
            std::vector<const void *> a(m.Seq.begin(), m.Seq.end()), b = got, gone;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
            if (gone.size() != 1 || a.size() != b.size() + 1 ||
                static_cast<const Val *>(gone[0])->Key != m.Lost_Key)
                return Fail(where + "a tree removal of key " + std::to_string(m.Lost_Key) +
                            " took something else than one value of that key");
            Model_Erase_At(I, static_cast<size_t>(Position(I, gone[0])));
            m.Lost_Key = -1;
        }
        if (m.Loose || Kind_Of(m.Type) == Kind_Tree) {
            std::vector<int> want, have;
            for (const Val *v : m.Seq)
                want.push_back(v->Key);
            for (const void *v : got)
                have.push_back(Hs.Alive.count(v) ? static_cast<int>(Val_Key(v)) : -1);
            std::vector<const void *> a(m.Seq.begin(), m.Seq.end()), b = got;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (want != have || a != b) return Fail(where + "keys or values differ from the model");
            for (size_t k = 0; k < got.size(); ++k)
                m.Seq[k] = static_cast<const Val *>(got[k]);
            m.Loose = false;
        } else if (!std::equal(got.begin(), got.end(), m.Seq.begin(), m.Seq.end())) {
            return Fail(where + "list order differs from the model");
        }
        if (d.Node_Number != static_cast<int>(m.Seq.size())) return Fail(where + "Node_Number");
        if (!got.empty()) {
            TR_Root *owner = nullptr;
            TR_Node_Root_Get_I(&owner, d.Head);
            if (owner != Root) return Fail(where + "TR_Node_Root_Get_I");
        }
        if (Kind_Of(m.Type) == Kind_Tree) {
            trt::Tree_Depths depths = trt::Tree_Depths_Get(d.Head);
            if (m.Median_Built) {
                long n = static_cast<long>(m.Seq.size());
                int height = 0;
                while ((1L << height) <= n)
                    ++height;
                if (n > 0 && (depths.Height != height || depths.Height - depths.Min_Leaf > 1 ||
                              d.Min_Depth != depths.Min_Leaf || d.Max_Depth != depths.Height))
                    return Fail(where + "a median build is not balanced or its depths are wrong");
                if (!Fuzz_Tree_Median_Shaped(Root, I))
                    return Fail(where + "a median build did not put the upper middle at each root");
                if (d.Head != d.Tail)
                    return Fail(where + "a median build left Tail apart from Head");
            }
            if (m.Inserted && Subtype_Of(m.Type) == TRD_INDEX_BALANCED &&
                d.Max_Depth - d.Min_Depth > std::max(d.Max_Dif, 1))
                return Fail(where + "a balanced tree kept a depth spread over Max_Dif");
        }
        if (m.From_Tree &&
            (d.Nb_Equ != 0 || d.Max_Dif != 100 || d.Min_Depth != 0xffffff || d.Max_Depth != 0))
            return Fail(where + "a tree turned list kept its tree bookkeeping");
        if (m.Nb_Equ >= 0 && d.Nb_Equ != m.Nb_Equ) return Fail(where + "Nb_Equ");
        if (m.Max_Dif >= 0 && d.Max_Dif != m.Max_Dif) return Fail(where + "Max_Dif");
        m.Inserted = m.Median_Built = m.From_Tree = false;
        m.Nb_Equ = m.Max_Dif = -1;
    }

    void Check_All()
    {
        if (!Hs.Failure.empty()) return Fail("manager: " + Hs.Failure);
        if (Root->Index_Open_Count != Open_Count) return Fail("Index_Open_Count");
        std::string e = trt::Verify_Structure(Root, Val_Key, trt::Key_Order::Ties_Either_Side);
        if (!e.empty()) return Fail("verifier: " + e);
        for (short i = 0; i < N && Verdict.empty(); ++i) {
            if (Is_Opened(M[i].Type)) {
                Compare(i);
            } else if (Root->Index_Tab[i].Type != M[i].Type) {
                Fail("index " + std::to_string(i) + ": type word of a closed index");
            }
        }
    }

    using Operation = void (*)(Engine &E);

    // The operation a letter starts, as the essay lists them; null for a byte that is none of
    // them, which is skipped.
    static Operation Operation_Of(char Letter)
    {
        struct Row {
            char Letter;
            Operation Run;
        };
        static constexpr Row rows[] = {
            {'O', [](Engine &E) { E.Op_Open(); }},
            {'C', [](Engine &E) { E.Op_Close(); }},
            {'A', [](Engine &E) { E.Op_Add(); }},
            {'B', [](Engine &E) { E.Op_Index_Add(); }},
            {'R', [](Engine &E) { E.Op_Remove(); }},
            {'Q', [](Engine &E) { E.Op_Probe_Remove(true); }},
            {'r', [](Engine &E) { E.Op_Index_Remove(); }},
            {'q', [](Engine &E) { E.Op_Probe_Remove(false); }},
            {'F', [](Engine &E) { E.Op_Find(); }},
            {'G', [](Engine &E) { E.Op_Value_Find(); }},
            {'N', [](Engine &E) { E.Op_Relink(); }},
            {'V', [](Engine &E) { E.Op_Convert(); }},
            {'W', [](Engine &E) { E.Op_Structure_Convert(); }},
            {'Z', [](Engine &E) { E.Op_Reorg(false); }},
            {'Y', [](Engine &E) { E.Op_Reorg(true); }},
            {'T', [](Engine &E) { E.Op_Traverse(); }},
            {'X', [](Engine &E) { E.Op_Destructive(); }},
            {'U', [](Engine &E) { E.Op_Structure_Traverse(); }},
            {'K', [](Engine &E) { E.Op_Check(false); }},
            {'k', [](Engine &E) { E.Op_Check(true); }},
            {'S', [](Engine &E) { E.Op_Subtype(); }},
            {'M', [](Engine &E) { E.Op_Max_Dif(); }},
            {'L', [](Engine &E) { E.Op_Flush(false); }},
            {'l', [](Engine &E) { E.Op_Flush(true); }},
            {'I', [](Engine &E) { E.Op_Info_Print(false); }},
            {'i', [](Engine &E) { E.Op_Info_Print(true); }},
            {'E', [](Engine &E) { E.Op_Value_Print(false); }},
            {'e', [](Engine &E) { E.Op_Value_Print(true); }},
            {'D', [](Engine &E) { E.Free_Orphans(); }},
        };
        for (const Row &row : rows)
            if (row.Letter == Letter) return row.Run;
        return nullptr;
    }

    void Run()
    {
        if (!Structure_Open()) return;
        while (In.More() && Verdict.empty() && Step < Max_Steps) {
            char letter = static_cast<char>(In.Byte());
            if (letter == '!') {
                ++Step;
                Op = letter;
                Free_Orphans();
                Structure_Close();
                if (!Verdict.empty() || !Structure_Open()) return;
                continue;
            }
            Operation run = Operation_Of(letter);
            if (run == nullptr) continue;
            ++Step;
            Op = letter;
            run(*this);
            if (Verdict.empty()) Check_All();
            for (const Val *v : Free_After_Check)
                if (Verdict.empty()) Free_Value(v);
            Free_After_Check.clear();
        }
        if (!Verdict.empty()) return; // a damaged structure is reported, not walked again
        Op = '$';
        Free_Orphans();
        Structure_Close();
    }
};

} // namespace

std::string Fuzz_Engine_One(const uint8_t *Data, size_t Size)
{
    Engine *engine = new Engine;
    H = &engine->Hs;
    engine->In = Reader{Data, Data + Size};
    TR_Library_Open_I(0);
    TR_Library_Stderr_Set_I(Fuzz_Sink());
    engine->Run();
    TR_Library_Stderr_Set_I(nullptr);
    TR_Library_Close_I();
    std::string verdict = engine->Verdict;
    // Values the structure never gave back (a run that ended on a finding) are the caller's.
    if (!verdict.empty() && engine->Root == nullptr)
        for (auto &[serial, v] : engine->Hs.Live)
            std::free(v);
    H = nullptr;
    delete engine;
    return verdict;
}
