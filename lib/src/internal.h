// internal.h - what the library's source files share, and nothing more.
//
// Everything declared here has hidden visibility (the library is built with
// -fvisibility=hidden; only the TR_API entries of trelm.h are exported). Tests reach these
// functions by linking the static build of the same sources.
//
// Conventions every file follows:
// - A status that is not positive is returned at once, unchanged.
// - Nothing here allocates except TR_Node_Alloc / TR_Root_Alloc (through the structure's
//   allocator) and TR_List_Sort (its one temporary block of 2n node pointers, from the heap).
// - No function recurses to a depth the caller controls: an UNBALANCED tree fed sorted values is a
//   chain as deep as its node count, so walks use Parent links or loops. The median build recurses
//   only log2(n) deep.
// - Every manager call goes through TR_Manager_Exec_I; a nested argument list is passed as a
//   pointer to a fresh va_copy, released after the call.
#ifndef TRELM_INTERNAL_H
#define TRELM_INTERNAL_H

#include "trelm.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#if defined(__GNUC__)
#define TR_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define TR_PRINTF_LIKE(f, a)
#endif

// ---------------------------------------------------------------------------------------------
// Library-wide state and error reporting (library.cpp)
// ---------------------------------------------------------------------------------------------

// The text of the last error the library reported; every error overwrites it.
extern char TR_Error_Msg[TRD_ERROR_MSG_LEN];
// The library error stream; NULL means messages are recorded but not printed.
extern FILE *TR_Stderr;

// Writes TR_Error_Msg on TR_Stderr with "%s\n" when a stream is set. Cannot fail.
void TR_Error_Print();

// Formats a message into TR_Error_Msg, prints it with TR_Error_Print and returns Status.
// User text must be an argument, never the format.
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

// The checked-entry test of a node a node-level entry reads its index through: true when it is
// linked (its Root set and its Index one of that root's descriptors); a blank node, fresh from
// the allocator or unlinked, has a null Root. Otherwise reports Message (a fixed text).
inline bool TR_Check_Linked(const TR_Node *Node, const char *Message)
{
    if (Node->Root != nullptr && Node->Index >= 0 && Node->Index < Node->Root->Index_Nb)
        return true;
    TR_Report(TRD_STATUS_ERR_API, "%s", Message);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Callbacks and node memory (callbacks.cpp)
// ---------------------------------------------------------------------------------------------

int TR_Default_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args);
int TR_Default_Allocator(size_t Size, void **Out, void *User);
int TR_Default_Desallocator(void *Block, void *User);

// The identification text the default manager hands out for TRD_CMD_MANAGER_VERSION.
extern const char TR_Default_Manager_Version[];

// Obtains one blank node (Root NULL, Index -1, links and Value NULL) through the structure's
// allocator. On failure returns the allocator's status with *Node NULL.
int TR_Node_Alloc(TR_Root *Root, TR_Node **Node);
// Gives an unlinked node back through the structure's desallocator; returns its answer.
int TR_Node_Free(TR_Root *Root, TR_Node *Node);

// Forced inline: GCC otherwise takes a function whose only effect is a prefetch for a pure one
// and drops its calls, prefetches and all.
#if defined(__GNUC__)
#define TR_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TR_ALWAYS_INLINE inline
#endif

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
    // Integer arithmetic: Node may be NULL, and no pointer arithmetic is done on it.
    TR_Prefetch(
        reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(Node) + sizeof(TR_Node) - 1));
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

// The descriptor a linked node belongs to.
inline TR_Index *TR_Index_Of(TR_Node *Node)
{
    return &Node->Root->Index_Tab[Node->Index];
}

// ---------------------------------------------------------------------------------------------
// Structure lifecycle (structure.cpp)
// ---------------------------------------------------------------------------------------------

int TR_Root_Alloc(TR_Root **Root, short Index_Nb, const int *Index_Type_Tab,
                  const char *Manager_Name, TR_Manager_Func Manager_Ptr,
                  const char *Allocator_Name, TR_Allocator_Func Allocator_Ptr,
                  const char *Desallocator_Name, TR_Desallocator_Func Desallocator_Ptr,
                  short Own_Value, void *User_Ptr);
int TR_Root_Free(TR_Root *Root);
int TR_Index_Clear(TR_Root *Root, short Index);

// ---------------------------------------------------------------------------------------------
// Lists (list.cpp)
// ---------------------------------------------------------------------------------------------

int TR_List_Node_Add(TR_Root *Root, short Index, TR_Node *Node);
int TR_List_Node_Remove(TR_Node *Node);
int TR_List_Sort(TR_Root *Root, short Index);
int TR_Node_Compare(const void *Node_Ptr1, const void *Node_Ptr2);

// ---------------------------------------------------------------------------------------------
// Trees (tree.cpp)
// ---------------------------------------------------------------------------------------------

int TR_Tree_Node_Add(TR_Root *Root, short Index, TR_Node *Node);
void TR_Tree_Node_Recursive_Add(TR_Root *Root, short Index, TR_Node *Parent, TR_Node **Slot,
                                int Depth, TR_Node *Node);
int TR_Tree_Node_Remove(TR_Node *Node);
int TR_Tree_Max_Depth_Get(TR_Node *Node);
int TR_Tree_Min_Depth_Get(TR_Node *Node);
int TR_Tree_Equalize(TR_Root *Root, short Index);
int TR_Tree_List_Convert(TR_Root *Root, short Index);
int TR_Tree_Recursive_List_Add(TR_Node *Node, TR_Root *Root, short Index);
int TR_List_Tree_Convert(TR_Root *Root, short Index);
TR_Node *TR_Tree_Median_Build(int Depth, int Count, TR_Node *First);
TR_Node *TR_Tree_Leftmost_Get(TR_Node *Node);
TR_Node *TR_Tree_Rightmost_Get(TR_Node *Node);
TR_Node *TR_Tree_Next_Ancestor_Get(TR_Node *Node);
TR_Node *TR_Tree_Previous_Ancestor_Get(TR_Node *Node);

// ---------------------------------------------------------------------------------------------
// Value linking (nodes.cpp) and searches (find.cpp)
// ---------------------------------------------------------------------------------------------

int TR_List_Value_Add(TR_Root *Root, short Index, void *Value);
int TR_Tree_Value_Add(TR_Root *Root, short Index, void *Value);

// Searches one list or tree; *Node is the result (NULL for a miss). Args are the caller's
// further arguments, handed to every comparison as a fresh va_list *.
// One comparison of a search: Value against Node's value, with a fresh copy of Args nested.
int TR_Search_Compare(TR_Root *Root, short Index, TR_Node *Node, void *Value, va_list Args);
int TR_List_Node_Find(TR_Node **Node, TR_Root *Root, short Index, void *Value, va_list Args);
int TR_Tree_Node_Find(TR_Node **Node, TR_Root *Root, short Index, void *Value, va_list Args);

// ---------------------------------------------------------------------------------------------
// Walks (traverse.cpp), shared by the traversals and the prints
// ---------------------------------------------------------------------------------------------

// Sends one per-node request of a walk. First_Item is the node's value for TRD_CMD_VALUE_FREE
// and TRD_CMD_VALUE_REMOVE, the next node of the walk (NULL after the last) otherwise; the sender
// adds its own nested list after it. Returns the manager's answer.
typedef int (*TR_Walk_Send_Func)(TR_Root *Root, short Index, TR_Node *Node, int Command,
                                 void *First_Item, void *Context);
// Walks one index in its order, one request per node (the destructive commands also unlink and
// free each node); returns the last positive result, or the first one that is not positive.
int TR_Index_Walk(TR_Root *Root, short Index, int Command, TR_Walk_Send_Func Send,
                  void *Context);
// Asks the manager for the index and command (TRD_CMD_INDEX_GET), then walks that index;
// TRD_STATUS_OK after a complete walk. An index outside the structure is refused (ERR_API).
int TR_DataStruct_Walk(TR_Root *Root, int Command, TR_Walk_Send_Func Send, void *Context);

// ---------------------------------------------------------------------------------------------
// Check and repair (check.cpp)
// ---------------------------------------------------------------------------------------------

int TR_List_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                  FILE *Stream);
int TR_List_Link_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                       FILE *Stream);
int TR_Tree_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                  FILE *Stream);
int TR_Tree_Link_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                       FILE *Stream);
int TR_Tree_Node_Link_Check(TR_Node *Node, int *Nb_Detected, int *Nb_Corrected, FILE *Stream);
int TR_Node_Value_Check(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                        FILE *Stream);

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
