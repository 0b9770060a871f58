/*
 * trelm.h - the public interface of the trelm library.
 *
 * The model
 * ---------
 * A *data structure* is one root record (TR_Root) that owns a fixed number of *indexes* over one
 * set of caller-owned values. Each index is a doubly linked list (FIFO, LIFO or SORTED) or a
 * binary search tree (UNBALANCED, or BALANCED: rebuilt whole into a perfectly balanced shape when
 * its depth spread grows beyond Max_Dif). Index 0 is the *primary* index: it is opened first and
 * closed last, secondary indexes are filled from it when they open, and flushing it releases the
 * values.
 *
 * The library never looks inside a value. Everything value-specific (creating, freeing, comparing
 * and printing values, choosing the index of a structure-level operation) is asked of the
 * structure's *manager*, a callback answering numbered commands (TRD_CMD_*). The memory of the
 * library's own records (the root and the nodes) goes through the structure's *allocator* and
 * *desallocator* callbacks, which receive the structure's User_Ptr on every call.
 *
 * Ownership: a structure owns its root and nodes; the caller owns the values, which are created
 * and released only through the manager (TRD_CMD_VALUE_ALLOC, TRD_CMD_VALUE_FREE). The library
 * stores value pointers and never copies or frees a value itself.
 *
 * Statuses: every entry and every callback returns an int status. Positive is success. Each step
 * of an operation is tested and a status that is not positive is returned at once, unchanged, so
 * a callback's own answer reaches the caller; nothing done by earlier steps is undone. A search
 * that finds nothing is not an error: it returns TRD_STATUS_OK with a null result.
 *
 * Entry forms: every operation has an unchecked entry (_I) that trusts its arguments and a checked
 * entry (_C) that first tests its pointer arguments in a fixed order; on the first failed test the
 * checked entry writes a fixed message into the library's error buffer, prints it on the library
 * error stream when one is set (TR_Library_Stderr_Set_I, or TR_Library_Open_I with mode 1) and
 * returns TRD_STATUS_ERR_API, changing nothing. Operations whose further arguments travel to the
 * manager also exist with a va_list in their place (_VI, _VC).
 *
 * Threads: there are none. The library takes no lock; callbacks run on the caller's thread inside
 * the operation that sends them. The error buffer and stream are library-wide, so a program that
 * shares the library between threads serialises every call.
 *
 * Nested argument lists
 * ---------------------
 * Wherever the library puts an argument list inside a manager's list (the caller's further
 * arguments of TRD_CMD_VALUE_ALLOC, the second item of every traversal request, the print
 * arguments and the caller's list nested in them, the caller's further arguments of a search's
 * comparison), the item is a POINTER to a va_list (va_list *). Every manager call receives a
 * fresh, unread copy, so a manager may consume the nested list with va_arg on every call. Null
 * items are passed as (void *)0.
 *
 *     static int My_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
 *     {
 *         switch (command) {
 *         case TRD_CMD_VALUE_ALLOC: {
 *             void **out = va_arg(args, void **);
 *             va_list *more = va_arg(args, va_list *);   // the caller's further arguments
 *             int key = va_arg(*more, int);
 *             int *value = malloc(sizeof *value);
 *             if (value == NULL) return TRD_STATUS_ERR_ALLOC;
 *             *value = key;
 *             *out = value;
 *             return TRD_STATUS_OK;
 *         }
 *         case TRD_CMD_VALUE_FREE: free(va_arg(args, void *)); return TRD_STATUS_OK;
 *         case TRD_CMD_VALUE_COMP: {
 *             int a = *(int *)va_arg(args, void *), b = *(int *)va_arg(args, void *);
 *             return a == b ? TRD_COMP_EQUAL : a > b ? TRD_COMP_GREATER : TRD_COMP_LOWER;
 *         }
 *         default: return TRD_STATUS_OK;              // ADD, REMOVE, INDEX_GET, ... accepted
 *         }
 *     }
 *
 *     TR_Value_Alloc_I(root, &value, 42);              // My_Manager reads 42 from *more
 *
 * (A real manager also answers TRD_CMD_INDEX_GET by writing the proposed index and command back,
 * and TRD_CMD_MANAGER_VERSION with its version text.)
 *
 * ABI
 * ---
 * The three records below are part of the interface: managers read node fields, callers read and
 * rewrite descriptor fields (an index's Type word, to change its subtype). Field order, widths and
 * signedness are fixed: index numbers, Own_Value, Index_Nb and Index_Open_Count are short; type
 * words, counters and statuses are int; names are char[TRD_NAME_LEN + 1]. A TR_Index and a
 * TR_Node are 48 bytes each on a 64-bit platform. The library exports exactly the 90 entries
 * declared here and no data.
 */
#ifndef TRELM_H
#define TRELM_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#if defined(_WIN32)
#  if defined(TRELM_BUILDING)
#    define TR_API __declspec(dllexport)
#  else
#    define TR_API
#  endif
#elif defined(__GNUC__)
#  define TR_API __attribute__((visibility("default")))
#else
#  define TR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Limits
 * ------------------------------------------------------------------------------------------- */

#define TRD_NAME_LEN 64 /* longest callback name; stored with its NUL in char[TRD_NAME_LEN + 1] */
#define TRD_ERROR_MSG_LEN 512 /* size of the library's error buffer, NUL included */

/* ---------------------------------------------------------------------------------------------
 * Status codes: the int result of every entry and every callback. Positive is success.
 * ------------------------------------------------------------------------------------------- */

#define TRD_STATUS_OK 1        /* success */
#define TRD_STATUS_KO 0        /* an inner step failed or the request did not apply */
#define TRD_STATUS_ERR_ALLOC (-1) /* the default allocator obtained no memory */
#define TRD_STATUS_ERR_API (-2)   /* invalid call: failed argument check, unknown type word, ... */

/* ---------------------------------------------------------------------------------------------
 * The index type word: three independent bit fields, each tested through its mask.
 * ------------------------------------------------------------------------------------------- */

#define TRD_INDEX_STATUS_MASK 0x0003 /* status field */
#define TRD_INDEX_OPENED 0x0001      /* the index is opened */
#define TRD_INDEX_CLOSED 0x0002      /* the index is closed (0 means cleared) */

#define TRD_INDEX_TYPE_MASK 0x0030 /* type field */
#define TRD_INDEX_LIST 0x0010      /* a doubly linked list */
#define TRD_INDEX_TREE 0x0020      /* a binary search tree */

#define TRD_INDEX_SUBTYPE_MASK 0x0700 /* subtype field */
#define TRD_INDEX_FIFO 0x0100         /* list: new nodes appended after the tail */
#define TRD_INDEX_LIFO 0x0200         /* list: new nodes pushed before the head */
#define TRD_INDEX_SORTED 0x0300       /* list: new nodes placed in value order */
#define TRD_INDEX_UNBALANCED 0x0400   /* tree: never reshaped by insertion */
#define TRD_INDEX_BALANCED 0x0500     /* tree: rebuilt when Max_Depth - Min_Depth > Max_Dif */

/* ---------------------------------------------------------------------------------------------
 * Manager commands. The items each command carries in the manager's va_list, in order:
 *
 *  1 TRD_CMD_MANAGER_VERSION  char ** to set to the manager's constant version text
 *  2 TRD_CMD_INDEX_GET        short * index to fill, int * command to fill, int proposed command,
 *                             then NULL (traversal) or the reference value (value search)
 *  3 TRD_CMD_VALUE_ALLOC      void ** value to fill, va_list * the caller's further arguments
 *  4 TRD_CMD_VALUE_FREE       void * value (a traversal adds va_list * the caller's arguments)
 *  5 TRD_CMD_VALUE_COMP       void * first value, void * second value, then NULL (linking and
 *                             sorting) or va_list * the caller's further arguments (searches)
 *  6 TRD_CMD_VALUE_ADD        void * value, NULL
 *  7 TRD_CMD_VALUE_REMOVE     void * value (a traversal adds va_list * the caller's arguments)
 *  8 TRD_CMD_VALUE_PRINT      TR_Node * next node of the walk, va_list * holding FILE * stream,
 *                             int mode, int depth, int offset, va_list * the caller's arguments
 *  9 TRD_CMD_VALUE_FIND       never sent: the purpose named in a value search's INDEX_GET
 * 10 TRD_CMD_INFO_PRINT       TR_Node * next node, va_list * holding FILE * stream, int 3,
 *                             int depth, int offset
 * 17 TRD_CMD_USER_TRAVERSE    (any other traversal command) TR_Node * next node of the walk,
 *                             va_list * the caller's further arguments
 * ------------------------------------------------------------------------------------------- */

#define TRD_CMD_MANAGER_VERSION 1
#define TRD_CMD_INDEX_GET 2
#define TRD_CMD_VALUE_ALLOC 3
#define TRD_CMD_VALUE_FREE 4
#define TRD_CMD_VALUE_COMP 5
#define TRD_CMD_VALUE_ADD 6
#define TRD_CMD_VALUE_REMOVE 7
#define TRD_CMD_VALUE_PRINT 8
#define TRD_CMD_VALUE_FIND 9
#define TRD_CMD_INFO_PRINT 10
#define TRD_CMD_USER_TRAVERSE 17

/* Answers to TRD_CMD_VALUE_COMP (first value against second). */
#define TRD_COMP_EQUAL 1   /* the two values are equal */
#define TRD_COMP_GREATER 2 /* the first value is greater */
#define TRD_COMP_LOWER 3   /* the first value is lower */

/* ---------------------------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------------------------- */

typedef struct TR_Root TR_Root;
typedef struct TR_Index TR_Index;
typedef struct TR_Node TR_Node;

/* The manager: answers every value-specific command (see the command table above). index is -1
 * and node NULL when the command concerns none. A positive answer means success; for
 * TRD_CMD_VALUE_COMP the answer is a TRD_COMP_* value. */
typedef int (*TR_Manager_Func)(TR_Root *root, short index, TR_Node *node, int command,
                               va_list args);

/* The allocator: stores in *out the address of a new block of at least size bytes; user is the
 * structure's User_Ptr. */
typedef int (*TR_Allocator_Func)(size_t size, void **out, void *user);

/* The desallocator: gives back a block obtained from the matching allocator. */
typedef int (*TR_Desallocator_Func)(void *block, void *user);

/* The descriptor of one index (48 bytes on 64-bit platforms). */
struct TR_Index {
    int Type;        /* type word: status | type | subtype bits */
    int Node_Number; /* number of nodes linked in the index */
    int Min_Depth;   /* trees: smallest leaf depth seen; 16777215 when cleared */
    int Max_Depth;   /* trees: greatest depth; 0 when cleared */
    int Max_Dif;     /* balanced trees: largest allowed Max_Depth - Min_Depth; 100 when cleared */
    int Nb_Equ;      /* number of rebuilds since the descriptor was reset */
    TR_Node *Head;   /* a list's first node; a tree's root node */
    TR_Node *Tail;   /* a list's last node; a tree: NULL or the root node */
    TR_Node *Save;   /* a subtree parked during a tree removal; NULL at rest */
};

/* The root of a data structure. The block it lives in holds Index_Nb descriptors in Index_Tab
 * (the record declares one; the block is sized for that one plus Index_Nb more). */
struct TR_Root {
    TR_Manager_Func Manager_Ptr;                  /* the structure's manager */
    char Manager_Name[TRD_NAME_LEN + 1];          /* the manager's name */
    TR_Allocator_Func Allocator_Ptr;              /* obtains the root's and the nodes' memory */
    char Allocator_Name[TRD_NAME_LEN + 1];        /* the allocator's name */
    TR_Desallocator_Func Desallocator_Ptr;        /* gives back nodes and the root */
    char Desallocator_Name[TRD_NAME_LEN + 1];     /* the desallocator's name */
    short Own_Value;                              /* caller's own-value flag; never read here */
    void *User_Ptr;                               /* handed to every allocator/desallocator call */
    short Index_Nb;                               /* number of descriptors in Index_Tab */
    short Index_Open_Count;                       /* number of OPENED indexes */
    TR_Index Index_Tab[1];                        /* the descriptors, 0 to Index_Nb - 1 */
};

/* One node: one value in one index (48 bytes on 64-bit platforms). */
struct TR_Node {
    TR_Root *Root;   /* the structure the node is linked in; NULL when unlinked */
    short Index;     /* the index the node is linked in; -1 when unlinked */
    TR_Node *Parent; /* trees: the parent (NULL at the tree's root); lists: NULL */
    TR_Node *Left;   /* lists: the previous node; trees: the left (lower) subtree */
    TR_Node *Right;  /* lists: the next node; trees: the right (equal or greater) subtree */
    void *Value;     /* the caller's value; never dereferenced by the library */
};

/* ---------------------------------------------------------------------------------------------
 * Library lifecycle and error stream. These never fail and always return TRD_STATUS_OK; the
 * checked forms make no test.
 * ------------------------------------------------------------------------------------------- */

/* Mode 1 makes the process's standard error the library error stream; other modes change
 * nothing. */
TR_API int TR_Library_Open_I(int Output_Mode);
TR_API int TR_Library_Open_C(int Output_Mode);

/* Ends the caller's use of the library; touches neither structures nor the error stream. May be
 * called more than once. */
TR_API int TR_Library_Close_I(void);
TR_API int TR_Library_Close_C(void);

/* Makes Stream the library error stream; NULL turns printing off (messages are still recorded
 * in the library's error buffer). The stream stays the caller's. */
TR_API int TR_Library_Stderr_Set_I(FILE *Stream);
TR_API int TR_Library_Stderr_Set_C(FILE *Stream);

/* ---------------------------------------------------------------------------------------------
 * Structure lifecycle
 * ------------------------------------------------------------------------------------------- */

/* Opens a structure of Index_Nb indexes. Each NULL callback is replaced by the library's default
 * (and its name recorded instead of the one given). Index i is opened with type word
 * Index_Type_Tab[i] when that word's status bits read TRD_INDEX_OPENED, else left CLOSED (Type 2);
 * a list that opens any index must open index 0. Names longer than TRD_NAME_LEN, or a secondary
 * opened first: TRD_STATUS_ERR_API, the root given back and *Root set to NULL. An allocator
 * failure returns the allocator's status. Never reads Index_Type_Tab beyond Index_Nb entries. The
 * checked form makes no test. */
TR_API int TR_DataStruct_Open_I(TR_Root **Root, short Index_Nb, const int *Index_Type_Tab,
                                const char *Manager_Name, TR_Manager_Func Manager_Ptr,
                                const char *Allocator_Name, TR_Allocator_Func Allocator_Ptr,
                                const char *Desallocator_Name,
                                TR_Desallocator_Func Desallocator_Ptr, short Own_Value,
                                void *User_Ptr);
TR_API int TR_DataStruct_Open_C(TR_Root **Root, short Index_Nb, const int *Index_Type_Tab,
                                const char *Manager_Name, TR_Manager_Func Manager_Ptr,
                                const char *Allocator_Name, TR_Allocator_Func Allocator_Ptr,
                                const char *Desallocator_Name,
                                TR_Desallocator_Func Desallocator_Ptr, short Own_Value,
                                void *User_Ptr);

/* Flushes every index (last to first), then gives the root back; returns the desallocator's
 * answer. A refused flush keeps the root in place and returns the refusing status. Checked form
 * tests: root. */
TR_API int TR_DataStruct_Close_I(TR_Root *Root);
TR_API int TR_DataStruct_Close_C(TR_Root *Root);

/* Empties every index from Index_Nb - 1 down to 0: secondaries send TRD_CMD_VALUE_REMOVE per
 * node, the primary TRD_CMD_VALUE_FREE. Indexes stay in their state. Stops at the first refusal
 * and undoes nothing. Checked form tests: root. */
TR_API int TR_DataStruct_Flush_I(TR_Root *Root);
TR_API int TR_DataStruct_Flush_C(TR_Root *Root);

/* Opens a CLOSED index with the type word's low 16 bits and the OPENED status, and fills a
 * secondary from the primary (TRD_STATUS_KO when a value cannot be added). Refuses a secondary
 * while no index is open. Checked form tests: root, index CLOSED. */
TR_API int TR_Index_Open_I(TR_Root *Root, short Index, int Type);
TR_API int TR_Index_Open_C(TR_Root *Root, short Index, int Type);

/* Flushes an OPENED index and marks it CLOSED, keeping its type and subtype bits. Index 0 only
 * when it is the last opened. Checked form tests: root, index OPENED. */
TR_API int TR_Index_Close_I(TR_Root *Root, short Index);
TR_API int TR_Index_Close_C(TR_Root *Root, short Index);

/* Empties one index (TRD_CMD_VALUE_FREE per node for index 0, TRD_CMD_VALUE_REMOVE otherwise);
 * its state is unchanged. Stops at the first refusal. Checked form tests: root. */
TR_API int TR_Index_Flush_I(TR_Root *Root, short Index);
TR_API int TR_Index_Flush_C(TR_Root *Root, short Index);

/* ---------------------------------------------------------------------------------------------
 * Values
 * ------------------------------------------------------------------------------------------- */

/* Adds a value to one index: a new node, linked by the index's rule, then TRD_CMD_VALUE_ADD.
 * Checked form tests: root, value. */
TR_API int TR_Index_Value_Add_I(TR_Root *Root, short Index, void *Value);
TR_API int TR_Index_Value_Add_C(TR_Root *Root, short Index, void *Value);

/* Adds a value to every opened index in ascending order; stops at the first refusal and undoes
 * nothing. Checked form tests: root, value. */
TR_API int TR_DataStruct_Value_Add_I(TR_Root *Root, void *Value);
TR_API int TR_DataStruct_Value_Add_C(TR_Root *Root, void *Value);

/* Removes from one index the node holding this very value (else the first that compares equal):
 * TRD_CMD_VALUE_REMOVE, unlink, node given back. The value itself is not freed. A value not found
 * is TRD_STATUS_OK. Checked form tests: root, value. */
TR_API int TR_Index_Value_Remove_I(TR_Root *Root, short Index, void *Value);
TR_API int TR_Index_Value_Remove_C(TR_Root *Root, short Index, void *Value);

/* Removes a value from every opened index in ascending order; stops at the first refusal.
 * Checked form tests: root, value. */
TR_API int TR_DataStruct_Value_Remove_I(TR_Root *Root, void *Value);
TR_API int TR_DataStruct_Value_Remove_C(TR_Root *Root, void *Value);

/* Asks the manager for a new value (TRD_CMD_VALUE_ALLOC with the further arguments as a
 * va_list *); returns the manager's answer. Checked form tests: root. */
TR_API int TR_Value_Alloc_I(TR_Root *Root, void **Value, ...);
TR_API int TR_Value_Alloc_C(TR_Root *Root, void **Value, ...);

/* Asks the manager to release a value (TRD_CMD_VALUE_FREE); returns the manager's answer.
 * Checked form tests: root, value. */
TR_API int TR_Value_Free_I(TR_Root *Root, void *Value);
TR_API int TR_Value_Free_C(TR_Root *Root, void *Value);

/* ---------------------------------------------------------------------------------------------
 * Nodes and navigation
 * ------------------------------------------------------------------------------------------- */

/* Links a node the caller holds into an index by its rule; no allocation, no manager call except
 * comparisons. A tree keeps the node's own subtree. Checked form tests: root, node. */
TR_API int TR_Index_Node_Add_I(TR_Root *Root, short Index, TR_Node *Node);
TR_API int TR_Index_Node_Add_C(TR_Root *Root, short Index, TR_Node *Node);

/* Unlinks a node from the index named by its own Root and Index; the node stays allocated and
 * blank. Checked form tests: node. */
TR_API int TR_Index_Node_Remove_I(TR_Node *Node);
TR_API int TR_Index_Node_Remove_C(TR_Node *Node);

/* First and last node of an index (list order, or in-order for trees); NULL for an empty index
 * or an unknown type. Checked forms test: root. */
TR_API int TR_Index_Node_First_Get_I(TR_Node **Node, TR_Root *Root, short Index);
TR_API int TR_Index_Node_First_Get_C(TR_Node **Node, TR_Root *Root, short Index);
TR_API int TR_Index_Node_Last_Get_I(TR_Node **Node, TR_Root *Root, short Index);
TR_API int TR_Index_Node_Last_Get_C(TR_Node **Node, TR_Root *Root, short Index);

/* Next and previous node of a linked node in its index's order; NULL past either end; *Out left
 * as it was for an unknown type. Checked forms test: node. */
TR_API int TR_Index_Node_Next_Get_I(TR_Node **Out, TR_Node *Node);
TR_API int TR_Index_Node_Next_Get_C(TR_Node **Out, TR_Node *Node);
TR_API int TR_Index_Node_Previous_Get_I(TR_Node **Out, TR_Node *Node);
TR_API int TR_Index_Node_Previous_Get_C(TR_Node **Out, TR_Node *Node);

/* Gives the structure a node is linked in (NULL for a blank node); always TRD_STATUS_OK.
 * Checked form tests: node. */
TR_API int TR_Node_Root_Get_I(TR_Root **Root, TR_Node *Node);
TR_API int TR_Node_Root_Get_C(TR_Root **Root, TR_Node *Node);

/* ---------------------------------------------------------------------------------------------
 * Searches. The further arguments travel, as a va_list *, with every comparison.
 * ------------------------------------------------------------------------------------------- */

/* Finds in one index the first node (from the head, or on the descent path) whose value the
 * manager finds equal to Value; *Node NULL and TRD_STATUS_OK when none. Never changes the
 * structure. Checked forms test: root, value. */
TR_API int TR_Index_Node_Find_I(TR_Node **Node, TR_Root *Root, short Index, void *Value, ...);
TR_API int TR_Index_Node_Find_VI(TR_Node **Node, TR_Root *Root, short Index, void *Value,
                                 va_list Args);
TR_API int TR_Index_Node_Find_C(TR_Node **Node, TR_Root *Root, short Index, void *Value, ...);
TR_API int TR_Index_Node_Find_VC(TR_Node **Node, TR_Root *Root, short Index, void *Value,
                                 va_list Args);

/* Lets the manager choose the index (TRD_CMD_INDEX_GET proposing 0) and yields the stored value
 * that compares equal to Value_Ref, or NULL. Checked forms test: root, reference value. */
TR_API int TR_DataStruct_Value_Find_I(void **Value, TR_Root *Root, void *Value_Ref, ...);
TR_API int TR_DataStruct_Value_Find_VI(void **Value, TR_Root *Root, void *Value_Ref,
                                       va_list Args);
TR_API int TR_DataStruct_Value_Find_C(void **Value, TR_Root *Root, void *Value_Ref, ...);
TR_API int TR_DataStruct_Value_Find_VC(void **Value, TR_Root *Root, void *Value_Ref,
                                       va_list Args);

/* ---------------------------------------------------------------------------------------------
 * Traversal: one manager command per node, in index order. TRD_CMD_VALUE_FREE and
 * TRD_CMD_VALUE_REMOVE also unlink and free each node (the index ends empty). _I forms return the
 * last positive answer, _VI forms TRD_STATUS_OK; the first answer that is not positive stops the
 * walk and is returned. Checked forms test: root.
 * ------------------------------------------------------------------------------------------- */

TR_API int TR_Index_Traverse_I(TR_Root *Root, short Index, int Command, ...);
TR_API int TR_Index_Traverse_VI(TR_Root *Root, short Index, int Command, va_list Args);
TR_API int TR_Index_Traverse_C(TR_Root *Root, short Index, int Command, ...);
TR_API int TR_Index_Traverse_VC(TR_Root *Root, short Index, int Command, va_list Args);

/* The manager chooses the index (-1 meaning 0) and the command through TRD_CMD_INDEX_GET. */
TR_API int TR_DataStruct_Traverse_I(TR_Root *Root, int Command, ...);
TR_API int TR_DataStruct_Traverse_VI(TR_Root *Root, int Command, va_list Args);
TR_API int TR_DataStruct_Traverse_C(TR_Root *Root, int Command, ...);
TR_API int TR_DataStruct_Traverse_VC(TR_Root *Root, int Command, va_list Args);

/* ---------------------------------------------------------------------------------------------
 * Printing. Recursive_Mode bit 1 prints the record's information lines (on standard output),
 * bit 2 descends; Recursive_Offset indents by 8 spaces per level (0 to 31); Recursive_Depth is
 * handed to the manager untouched. Checked forms test: root, stream.
 * ------------------------------------------------------------------------------------------- */

TR_API int TR_DataStruct_Info_Print_I(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                      int Recursive_Depth, int Recursive_Offset);
TR_API int TR_DataStruct_Info_Print_C(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                      int Recursive_Depth, int Recursive_Offset);
TR_API int TR_Index_Info_Print_I(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                 int Recursive_Depth, int Recursive_Offset);
TR_API int TR_Index_Info_Print_C(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                 int Recursive_Depth, int Recursive_Offset);

/* Has the manager print every value (TRD_CMD_VALUE_PRINT) of the manager's chosen index or of
 * one index; returns the traversal's result. */
TR_API int TR_DataStruct_Value_Print_I(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                       int Recursive_Depth, int Recursive_Offset, ...);
TR_API int TR_DataStruct_Value_Print_VI(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                        int Recursive_Depth, int Recursive_Offset, va_list Args);
TR_API int TR_DataStruct_Value_Print_C(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                       int Recursive_Depth, int Recursive_Offset, ...);
TR_API int TR_Index_Value_Print_I(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                  int Recursive_Depth, int Recursive_Offset, ...);
TR_API int TR_Index_Value_Print_VI(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                   int Recursive_Depth, int Recursive_Offset, va_list Args);
TR_API int TR_Index_Value_Print_C(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                  int Recursive_Depth, int Recursive_Offset, ...);

/* ---------------------------------------------------------------------------------------------
 * Conversion and reorganisation: nodes are rearranged, never allocated or freed.
 * ------------------------------------------------------------------------------------------- */

/* Converts an opened index to the target word (list to tree, tree to list, list to list);
 * TRD_STATUS_KO for a target the index cannot take; a closed index is left alone. Checked form
 * tests: root. */
TR_API int TR_Index_Convert_I(TR_Root *Root, short Index, int Target_Type);
TR_API int TR_Index_Convert_C(TR_Root *Root, short Index, int Target_Type);

/* Converts every index to its entry of Target_Types (Index_Nb words); stops at the first status
 * that is not positive. Checked form tests: root, table. */
TR_API int TR_DataStruct_Convert_I(TR_Root *Root, const int *Target_Types);
TR_API int TR_DataStruct_Convert_C(TR_Root *Root, const int *Target_Types);

/* Sorts a FIFO or LIFO list in place (keeping its subtype) or rebuilds a tree into the balanced
 * shape (Nb_Equ + 1). Checked forms test: root. */
TR_API int TR_Index_Reorg_I(TR_Root *Root, short Index);
TR_API int TR_Index_Reorg_C(TR_Root *Root, short Index);
TR_API int TR_DataStruct_Reorg_I(TR_Root *Root);
TR_API int TR_DataStruct_Reorg_C(TR_Root *Root);

/* ---------------------------------------------------------------------------------------------
 * Check and repair: repairs damaged links on the spot and writes one line per repair and one
 * summary per index on Stream. The index form sets both counters to 0 first; the structure form
 * adds to them. Checked forms test: root (also counting one detected error), stream.
 * ------------------------------------------------------------------------------------------- */

TR_API int TR_Index_Check_I(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                            FILE *Stream);
TR_API int TR_Index_Check_C(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                            FILE *Stream);
TR_API int TR_DataStruct_Check_I(TR_Root *Root, int *Nb_Detected, int *Nb_Corrected,
                                 FILE *Stream);
TR_API int TR_DataStruct_Check_C(TR_Root *Root, int *Nb_Detected, int *Nb_Corrected,
                                 FILE *Stream);

/* ---------------------------------------------------------------------------------------------
 * Callback executors
 * ------------------------------------------------------------------------------------------- */

/* Calls the root's manager with the further arguments as its va_list; returns its answer.
 * Checked forms test: root, Manager_Ptr. */
TR_API int TR_Manager_Exec_I(TR_Root *Root, short Index, TR_Node *Node, int Command, ...);
TR_API int TR_Manager_Exec_VI(TR_Root *Root, short Index, TR_Node *Node, int Command,
                              va_list Args);
TR_API int TR_Manager_Exec_C(TR_Root *Root, short Index, TR_Node *Node, int Command, ...);
TR_API int TR_Manager_Exec_VC(TR_Root *Root, short Index, TR_Node *Node, int Command,
                              va_list Args);

/* Sets *Block to NULL, then calls the allocator; returns its answer. Checked form tests: the
 * allocator (after clearing *Block). */
TR_API int TR_Allocator_Exec_I(TR_Allocator_Func Allocator, void **Block, size_t Size,
                               void *User_Ptr);
TR_API int TR_Allocator_Exec_C(TR_Allocator_Func Allocator, void **Block, size_t Size,
                               void *User_Ptr);

/* Calls the desallocator; returns its answer. Checked form tests: the desallocator. */
TR_API int TR_Desallocator_Exec_I(TR_Desallocator_Func Desallocator, void *Block,
                                  void *User_Ptr);
TR_API int TR_Desallocator_Exec_C(TR_Desallocator_Func Desallocator, void *Block,
                                  void *User_Ptr);

#ifdef __cplusplus
}
#endif

#endif /* TRELM_H */
