/* SPDX-License-Identifier: MIT */
// internal.h - what the library's source files share, and nothing more.
//
// Everything declared here has hidden visibility (the library is built with
// -fvisibility=hidden; only the TR_API entries of trelm.h are exported). Tests reach these
// functions by linking the static build of the same sources.
//
// Conventions every file follows:
// - A status that is not positive is returned at once, unchanged.
// - Nothing here allocates except TR_Node_Alloc / TR_Root_Alloc and the list value add (through
//   the structure's allocator), TR_List_Sort (its one temporary block of 2n node pointers,
//   malloc) and TR_Tree_Equalize (one array of n node pointers, operator new nothrow; without it
//   the rebuild takes the same steps along the chain, so its refusal is no failure).
// - No function recurses to a depth the caller controls: an UNBALANCED tree fed sorted values is a
//   chain as deep as its node count, so walks use Parent links or loops. The median build recurses
//   only log2(n) deep.
// - Every manager call goes through TR_Manager_Exec_I; a nested argument list is passed as a
//   pointer to a fresh va_copy, released after the call (TR_Manager_Exec_Nested, TR_With_Copy).
#ifndef TRELM_INTERNAL_H
#define TRELM_INTERNAL_H

#include "trelm.h"
#include "trelm_nodes.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#if defined(__GNUC__)
#define TR_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define TR_PRINTF_LIKE(f, a)
#endif

// Forced inline: GCC otherwise takes a function whose only effect is a prefetch for a pure one
// and drops its calls, prefetches and all.
#if defined(__GNUC__)
#define TR_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TR_ALWAYS_INLINE inline
#endif

// ---------------------------------------------------------------------------------------------
// Type words
// ---------------------------------------------------------------------------------------------

// The name of a type word's subtype as the information print shows it: "FIFO", "LIFO",
// "SORTED", "UNBALANCED", "BALANCED", "UNKNOWN" for none and "???" for another. Cannot fail.
const char *TR_Subtype_Name(int Type);

// The fields of a type word and the tests made on them; none can fail.
inline int TR_Type_Status(int Type)
{
    return Type & TRD_INDEX_STATUS_MASK;
}
inline int TR_Type_Kind(int Type)
{
    return Type & TRD_INDEX_TYPE_MASK;
}
inline int TR_Type_Subtype(int Type)
{
    return Type & TRD_INDEX_SUBTYPE_MASK;
}
inline bool TR_Type_Is_Opened(int Type)
{
    return TR_Type_Status(Type) == TRD_INDEX_OPENED;
}
inline bool TR_Type_Is_Closed(int Type)
{
    return TR_Type_Status(Type) == TRD_INDEX_CLOSED;
}
inline bool TR_Type_Is_List(int Type)
{
    return TR_Type_Kind(Type) == TRD_INDEX_LIST;
}
inline bool TR_Type_Is_Tree(int Type)
{
    return TR_Type_Kind(Type) == TRD_INDEX_TREE;
}
// True when the subtype field of Type is Subtype (TRD_INDEX_FIFO ... TRD_INDEX_BALANCED).
inline bool TR_Type_Is_Subtype(int Type, int Subtype)
{
    return TR_Type_Subtype(Type) == Subtype;
}

// ---------------------------------------------------------------------------------------------
// Library-wide state and error reporting (library.cpp)
// ---------------------------------------------------------------------------------------------

// The text of the last error the library reported; every error overwrites it (also read by the
// tests).
extern char TR_Error_Msg[TRD_ERROR_MSG_LEN];
// The library error stream; NULL means messages are recorded but not printed.
extern FILE *TR_Stderr;

// Formats a message into TR_Error_Msg (truncated to fit), writes it with "%s\n" on TR_Stderr
// when a stream is set, and returns Status. Cannot fail. User text must be an argument, never
// the format.
int TR_Report(int Status, const char *Format, ...) TR_PRINTF_LIKE(2, 3);

// The checked-entry test: returns true when Pointer is set; otherwise reports Message (a fixed
// text, printed as is) and the caller returns TRD_STATUS_ERR_API.
inline bool TR_Check_Ptr(const void *Pointer, const char *Message)
{
    if (Pointer != nullptr) return true;
    TR_Report(TRD_STATUS_ERR_API, "%s", Message);
    return false;
}

// The checked-entry test of an index number, made before anything reads the descriptor table:
// true when Index is Lowest .. Index_Nb - 1 (Lowest is 0, or -1 where -1 means "no index", as for
// the manager executor); otherwise reports "<Entry> the index number (<Index>) is out of
// <Lowest> to <Index_Nb - 1>" and the caller returns TRD_STATUS_ERR_API. Entry is the entry's
// message prefix with its separator, e.g. "Error TR_Index_Open_C:".
inline bool TR_Check_Index(const TR_Root *Root, short Index, const char *Entry, int Lowest = 0)
{
    if (Index >= Lowest && Index < Root->Index_Nb) return true;
    TR_Report(TRD_STATUS_ERR_API, "%s the index number (%d) is out of %d to %d", Entry, Index,
              Lowest, Root->Index_Nb - 1);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Callbacks and node memory (callbacks.cpp)
// ---------------------------------------------------------------------------------------------

// The callbacks a structure opened without its own uses. The manager answers
// TRD_CMD_MANAGER_VERSION and TRD_CMD_INDEX_GET and refuses any other command (ERR_API); the
// allocator fails with ERR_ALLOC when the heap does; the desallocator refuses a NULL block
// (ERR_API).
int TR_Default_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args);
int TR_Default_Allocator(size_t Size, void **Out, void *User);
int TR_Default_Desallocator(void *Block, void *User);

// Makes Node blank: in no structure (Root NULL, Index -1) and without links; its Value is left
// as it is. What a fresh node is, and what unlinking leaves. Cannot fail.
inline void TR_Node_Blank(TR_Node *Node)
{
    TR_Link_Blank(Node);
}

// Runs Call with a pointer to a fresh copy of Args and releases the copy after it: the one way a
// caller's argument list is held by pointer or nested. Returns Call's answer; fails only as Call.
template <typename Call> int TR_With_Copy(va_list Args, Call &&call)
{
    va_list copy;
    va_copy(copy, Args);
    int status = call(&copy);
    va_end(copy);
    return status;
}

// A manager request whose last item nests Args: Items in order, then a pointer to a fresh copy
// of Args (released after the call), which the manager may consume. Returns the manager's answer.
template <typename... Items>
int TR_Manager_Exec_Nested(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args,
                           Items... items)
{
    return TR_With_Copy(Args, [&](va_list *nested) {
        return TR_Manager_Exec_I(Root, Index, Node, Command, items..., nested);
    });
}

// The library's own allocator call: TR_Allocator_Exec_I, with a positive answer that leaves
// *Block NULL taken as the refusal it is (ERR_ALLOC), so that no caller ever builds on a null
// block. On any failure *Block is NULL and the status is not positive.
int TR_Block_Alloc(TR_Allocator_Func Allocator, void **Block, size_t Size, void *User_Ptr);

// Obtains one blank node (Root NULL, Index -1, links and Value NULL) through the structure's
// allocator. On failure returns the allocator's status (ERR_ALLOC for a null block answered as a
// success) with *Node NULL.
int TR_Node_Alloc(TR_Root *Root, TR_Node **Node);
// Gives an unlinked node back through the structure's desallocator; returns its answer.
int TR_Node_Free(TR_Root *Root, TR_Node *Node);

// A hint that Address will be read soon; never faults, NULL included.
TR_ALWAYS_INLINE void TR_Prefetch(const void *Address)
{
#if defined(__GNUC__)
    __builtin_prefetch(Address);
#else
    (void)Address;
#endif
}

// Asks for the 48 bytes of a node; they may straddle two cache lines, so both ends are asked
// for (one request when they share a line). NULL is harmless.
TR_ALWAYS_INLINE void TR_Node_Prefetch(const TR_Node *Node)
{
    TR_Prefetch(Node);
    // Integer arithmetic: Node may be NULL, and no pointer arithmetic is done on it. The address
    // only feeds a prefetch hint, so the cast's loss of pointer provenance costs nothing.
    const uintptr_t last_byte = reinterpret_cast<uintptr_t>(Node) + sizeof(TR_Node) - 1;
    TR_Prefetch(reinterpret_cast<const void *>(last_byte)); // NOLINT(performance-no-int-to-ptr)
}

// The look-ahead of a tree descent at Node, made while the manager compares Node's value: both
// children are fetched, and from each child already at hand (fetched one level earlier) its value
// and its two children. In a tree larger than the caches the next level's node and value are
// then on their way together, and the level after it is already requested. The only loads are
// of Node's children, which the check (check.cpp) trusts and walks as the descent itself would;
// everything further is only prefetched, which never faults.
TR_ALWAYS_INLINE void TR_Descent_Prefetch(const TR_Node *Node)
{
    const TR_Node *left = Node->Left;
    const TR_Node *right = Node->Right;
    TR_Node_Prefetch(left);
    TR_Node_Prefetch(right);
    if (left != nullptr) {
        TR_Prefetch(left->Value);
        TR_Node_Prefetch(left->Left);
        TR_Node_Prefetch(left->Right);
    }
    if (right != nullptr) {
        TR_Prefetch(right->Value);
        TR_Node_Prefetch(right->Left);
        TR_Node_Prefetch(right->Right);
    }
}

// Which indexes a structure-level operation runs its index form on, and in which order.
enum class TR_Fan_Out {
    Opened,         // the OPENED indexes, first to last
    All,            // every index, first to last (the index form itself passes over a closed one)
    All_Last_First, // every index, last to first: each secondary lets go before the primary
};

// The structure-level fan-out: runs Step(i) on the indexes Mode names. The first status that is
// not positive is returned at once, undoing nothing; otherwise TRD_STATUS_OK.
template <typename Step> int TR_Over_Indexes(TR_Root *Root, TR_Fan_Out Mode, Step &&step)
{
    const bool last_first = Mode == TR_Fan_Out::All_Last_First;
    for (int k = 0; k < Root->Index_Nb; ++k) {
        short i = static_cast<short>(last_first ? Root->Index_Nb - 1 - k : k);
        if (Mode == TR_Fan_Out::Opened && !TR_Type_Is_Opened(Root->Index_Tab[i].Type)) continue;
        int status = step(i);
        if (status <= 0) return status;
    }
    return TRD_STATUS_OK;
}

// The descriptor a linked node belongs to. Cannot fail on a linked node.
inline TR_Index *TR_Index_Of(TR_Node *Node)
{
    return &Node->Root->Index_Tab[Node->Index];
}

// ---------------------------------------------------------------------------------------------
// Structure lifecycle (structure.cpp)
// ---------------------------------------------------------------------------------------------

// Writes the cleared descriptor with Type as its type word: no node, no depth measured
// (Min_Depth 0xFFFFFF, Max_Depth 0), Max_Dif 100, Nb_Equ 0. Save is left as it is, so that a
// conversion does not lose a node parked there. Cannot fail.
void TR_Index_Reset(TR_Index *Index, int Type);
// The cleared descriptor of a fresh or closed index: TR_Index_Reset with type word 0, and Save
// NULL. Returns TRD_STATUS_OK; cannot fail.
int TR_Index_Clear(TR_Root *Root, short Index);

// ---------------------------------------------------------------------------------------------
// Lists (list.cpp)
// ---------------------------------------------------------------------------------------------

// Reports a list type word whose subtype is none of FIFO, LIFO and SORTED (printed on stdout) and
// returns TRD_STATUS_ERR_API.
int TR_List_Type_Unknown(int Type);

// A comparison made while linking or sorting: first value against second, no further items.
inline int TR_List_Compare(TR_Root *Root, short Index, TR_Node *Node, void *First, void *Second)
{
    return TR_Manager_Exec_I(Root, Index, Node, TRD_CMD_VALUE_COMP, First, Second,
                             static_cast<void *>(nullptr));
}

// Links Node into the list by its subtype (FIFO after the Tail, LIFO before the Head, SORTED
// after the last node its value is not LOWER than) and counts it. An unknown subtype is refused
// (ERR_API, printed on stdout) with nothing changed; a comparison that fails only places the
// node.
inline int TR_List_Node_Link(TR_Root *Root, short Index, TR_Node *Node)
{
    TR_Index *index = &Root->Index_Tab[Index];
    switch (TR_Type_Subtype(index->Type)) {
    case TRD_INDEX_FIFO:
        TR_Link_List_Append(Root, Index, Node);
        return TRD_STATUS_OK;
    case TRD_INDEX_LIFO:
        TR_Link_List_Push(Root, Index, Node);
        return TRD_STATUS_OK;
    case TRD_INDEX_SORTED: {
        // Any answer but LOWER (errors included) stops the scan: the node goes right after it.
        TR_Node *prev = index->Tail;
        while (prev != nullptr) {
            int answer = TR_List_Compare(Root, Index, prev, Node->Value, prev->Value);
            if (!TR_Nav_Sorted_Scan_Goes_On(answer)) break;
            prev = prev->Left;
        }
        TR_Link_List_After(Root, Index, Node, prev);
        return TRD_STATUS_OK;
    }
    default:
        return TR_List_Type_Unknown(index->Type);
    }
}
// TR_List_Node_Link out of line, for the callers off the value path.
int TR_List_Node_Add(TR_Root *Root, short Index, TR_Node *Node);
// Unlinks Node from its list and leaves it blank. Cannot fail.
int TR_List_Node_Remove(TR_Node *Node);
// Sorts the list in ascending order, stably. Returns ERR_ALLOC with the list untouched when its
// temporary block cannot be had; a bad comparison answer counts as equal (and is reported).
int TR_List_Sort(TR_Root *Root, short Index);
// TR_List_Sort's order test over the list's Count nodes given in list order: compares each node
// with the next until one compares GREATER (false) or the end (true). The same comparisons in
// the same order as TR_List_Sort's own pass, with the values fetched ahead. Cannot fail.
bool TR_List_Ordered(TR_Node *const *Tab, size_t Count);
// The rest of TR_List_Sort once its order test has failed: the merge sort into the list, with
// its failure (ERR_ALLOC, the list untouched). Makes no comparison before the merges.
int TR_List_Sort_Unordered(TR_Root *Root, short Index);
// The sort's comparison of two nodes, qsort-style (also reached by the tests): -1, 0 or 1; an
// answer of the manager that is not LOWER, EQUAL or GREATER is reported and counts as 0.
int TR_Node_Compare(const void *Node_Ptr1, const void *Node_Ptr2);

// ---------------------------------------------------------------------------------------------
// Trees (tree.cpp)
// ---------------------------------------------------------------------------------------------

// Inserts Node (with whatever subtree it carries) by descent and records the depths; a BALANCED
// tree whose depths then differ by more than Max_Dif is rebuilt, and that rebuild's status is
// returned (the node stays linked). Cannot fail otherwise.
int TR_Tree_Node_Add(TR_Root *Root, short Index, TR_Node *Node);
// The descent of TR_Tree_Node_Add below Slot (Parent its holder, Depth its level), kept under
// its historical name and reached by the tests. Cannot fail.
void TR_Tree_Node_Recursive_Add(TR_Root *Root, short Index, TR_Node *Parent, TR_Node **Slot,
                                int Depth, TR_Node *Node);
// Unlinks Node from its tree, keeping the in-order sequence, and leaves it blank. Cannot fail.
int TR_Tree_Node_Remove(TR_Node *Node);
// The depth of the deepest node, and of the shallowest node missing a child, of the subtree
// under Node (Node at 1; 0 for NULL). Cannot fail.
int TR_Tree_Max_Depth_Get(TR_Node *Node);
int TR_Tree_Min_Depth_Get(TR_Node *Node);
// Rebuilds the tree into the median-built shape, keeping its type word and Max_Dif, Nb_Equ + 1.
// A failing step's status is returned with the intermediate type word left in place.
int TR_Tree_Equalize(TR_Root *Root, short Index);
// Turns the tree into an ascending FIFO list (type word 0x111). Returns KO when a node cannot
// be linked, the nodes before it relinked.
int TR_Tree_List_Convert(TR_Root *Root, short Index);
// Turns the list into the median-built tree (type word 0x521), sorting a SORTED list first;
// returns the sort's refusal with the list untouched.
int TR_List_Tree_Convert(TR_Root *Root, short Index);
// Builds the median tree over the chain from First along Right, Count nodes, top at Depth;
// returns its top (reached by the tests). Cannot fail; a chain shorter than Count ends early.
TR_Node *TR_Tree_Median_Build(int Depth, int Count, TR_Node *First);
// The lowest and highest node of the subtree under Node (NULL for NULL), and the nearest
// ancestor to the right and to the left (NULL at the root). Cannot fail. The navigation itself is
// trelm_nodes.h's, the one the C++ layer plans with.
TR_Node *TR_Tree_Leftmost_Get(TR_Node *Node);
TR_Node *TR_Tree_Rightmost_Get(TR_Node *Node);
TR_Node *TR_Tree_Next_Ancestor_Get(TR_Node *Node);
TR_Node *TR_Tree_Previous_Ancestor_Get(TR_Node *Node);

// ---------------------------------------------------------------------------------------------
// Searches (find.cpp), shared with the removal by value (nodes.cpp)
// ---------------------------------------------------------------------------------------------

// One comparison of a search: Value against Node's value, with a fresh copy of Args nested.
// Returns the manager's answer as it is.
int TR_Search_Compare(TR_Root *Root, short Index, TR_Node *Node, void *Value, va_list Args);

// The node search of one index, shared by every find entry and the removal by value: sets *Node
// to the first node that compares equal to Value (NULL on a miss) and returns TRD_STATUS_OK; an
// index that is neither a list nor a tree is reported as "Error <Entry>: unknown structure type
// (<type>)" and refused (ERR_API) with *Node untouched. Every comparison nests a fresh copy of
// *More; a caller without further arguments passes More NULL, and the comparisons then nest this
// call's own empty list (the only use of the trailing ..., which spares such a caller a variadic
// frame of its own).
int TR_Index_Search(TR_Node **Node, TR_Root *Root, short Index, void *Value, const char *Entry,
                    va_list *More, ...);

// ---------------------------------------------------------------------------------------------
// Walks (traverse.cpp), shared by the traversals and the prints
// ---------------------------------------------------------------------------------------------

// The node loop of every walk: visits the nodes of one index in its navigation order, fetching
// each node's successor before Visit(Node, Next) runs, so Visit may unlink or free Node (never
// Next). Returns the last positive answer of Visit (TRD_STATUS_OK for an empty index), or the
// first one that is not positive, where the loop stops. Checked navigates through the checked
// entries (which report an unlinked node instead of reading through its Root), for the check's
// walk over links it has not proven.
template <typename Visit>
int TR_Index_Node_Loop(TR_Root *Root, short Index, Visit &&visit, bool Checked = false)
{
    int status = TRD_STATUS_OK;
    TR_Node *node = nullptr;
    if (Checked)
        TR_Index_Node_First_Get_C(&node, Root, Index);
    else
        TR_Index_Node_First_Get_I(&node, Root, Index);
    while (node != nullptr) {
        TR_Node *next = nullptr;
        if (Checked)
            TR_Index_Node_Next_Get_C(&next, node);
        else
            TR_Index_Node_Next_Get_I(&next, node);
        status = visit(node, next);
        if (status <= 0) return status;
        node = next;
    }
    return status;
}

// Sends one per-node request of a walk. First_Item is the node's value for TRD_CMD_VALUE_FREE
// and TRD_CMD_VALUE_REMOVE, the next node of the walk (NULL after the last) otherwise; the sender
// adds its own nested list after it. Returns the manager's answer.
typedef int (*TR_Walk_Send_Func)(TR_Root *Root, short Index, TR_Node *Node, int Command,
                                 void *First_Item, void *Context);
// Walks one index in its order, one request per node (the destructive commands also unlink and
// free each node); returns the last positive result, or the first one that is not positive.
int TR_Index_Walk(TR_Root *Root, short Index, int Command, TR_Walk_Send_Func Send, void *Context);
// Asks the manager for the index and command (TRD_CMD_INDEX_GET), then walks that index;
// TRD_STATUS_OK after a complete walk. An index outside the structure is refused (ERR_API).
int TR_DataStruct_Walk(TR_Root *Root, int Command, TR_Walk_Send_Func Send, void *Context);

// ---------------------------------------------------------------------------------------------
// Readability probe (probe.cpp, the only platform-specific code)
// ---------------------------------------------------------------------------------------------

// The probe's three answers. UNREADABLE is given only when the system showed that reading the
// word would fault; when no probe could be made, the answer is UNKNOWN, and whoever asked must
// keep what it was about to judge.
constexpr int TR_PROBE_UNKNOWN = -1;
constexpr int TR_PROBE_UNREADABLE = 0;
constexpr int TR_PROBE_READABLE = 1;

// Whether the 32-bit word at Address can be read (NULL is UNREADABLE). Never touches the word,
// never ends the process, installs no signal handler and keeps errno. Where process_vm_readv is
// refused, falls back to a pipe the library keeps; that pipe is checked to be still the
// library's own (device and inode) before each use and recreated otherwise, so a descriptor the
// caller closed or reopened is never read, written or closed. Safe when two threads probe at
// once (the pipe is used under a mutex).
int TR_Address_Check(const void *Address);
// The same answer found through the fallback pipe alone, so that the fallback can be exercised
// where the first probe works.
int TR_Address_Pipe_Check(const void *Address);

#endif // TRELM_INTERNAL_H
