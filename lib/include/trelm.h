/* SPDX-License-Identifier: MIT */
/**
 * @file trelm.h
 * @brief The public interface of the trelm library: records, constants, callback types and the
 * <!-- fig:exported-entries -->90 entries.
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
 * What a checked entry tests, after the tests its own documentation names and in this order:
 * an index number outside 0 .. Index_Nb - 1 ("<entry> the index number (%d) is out of 0 to %d";
 * the manager executor also takes -1, "no index"; index open and close test it before the index
 * status, which reads the descriptor); a node handed to TR_Index_Node_Remove_C,
 * TR_Index_Node_Next_Get_C or TR_Index_Node_Previous_Get_C that is not linked (NULL Root, as a
 * blank or removed node has, or an Index its root lacks); a NULL address to fill (root, node,
 * value or block); a NULL count of the checks. So no checked entry reads outside the root block
 * or dereferences a NULL it is given. The _I forms test none of this. Not tested: the type
 * words, the names and callbacks given to the structure open, the argument lists, and whether a
 * node handed over belongs to the root or index named with it.
 *
 * So the checked entries test, in this order: the pointers each one's documentation names (the
 * root, the value, the node, the stream, ...); the index number; the node's link; the address to
 * fill; the counter of the checks; and last, for index open and close, that the index is closed
 * or opened. A refusal calls neither the manager nor the allocator; only the two check entries
 * also count a null root as one detected error. The three library-lifecycle entries
 * (TR_Library_Open_C, TR_Library_Close_C, TR_Library_Stderr_Set_C) test nothing, and
 * TR_DataStruct_Open_C tests only its root address and its type table. A damaged structure is
 * found and repaired by TR_Index_Check_I and TR_DataStruct_Check_I, not by the checked entries.
 *
 * Threads: there are none. The library takes no lock of its own but one, held only by the check's
 * readability probe around its fallback pipe; callbacks run on the caller's thread inside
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
 * TR_Node are <!-- fig:node-size -->48 bytes each on a 64-bit platform. The library exports exactly
 * the <!-- fig:exported-entries -->90 entries declared here and no data.
 *
 * Rules of the indexes
 * --------------------
 * What a caller may rely on, beyond each entry's own description (the C++ layer, trelm.hpp,
 * plans its work by these rules; trelm_nodes.h navigates by them):
 * - Tree descent: an insertion into a tree starts at Head and asks the manager one
 *   TRD_CMD_VALUE_COMP per level, the new value first and the node's value second; an answer of
 *   TRD_COMP_LOWER goes to the Left child, any other answer to the Right one, and the node is
 *   linked where the descent meets a NULL child. Lower values therefore lie to the left, equal
 *   and greater ones to the right, and an equal value goes after the equal ones stored.
 * - Tree removal: a node with a right child R is replaced by R, and its left subtree is hung as
 *   the left child of the lowest node of R; without R, its left subtree takes its place. No
 *   comparison is asked and no other node moves; the depth statistics are not updated.
 * - SORTED list insertion: the scan starts at Tail and steps to Left while the manager answers
 *   TRD_COMP_LOWER for the new value against the node's; the node is linked after the node
 *   where it stopped (at the Head when it passed them all).
 * - Allocation: adding a value to an index (TR_Index_Value_Add_I and the structure-level adds,
 *   one index after another) asks the allocator for exactly one block of sizeof(TR_Node) per
 *   index, before that index's descent; a BALANCED rebuild asks it for nothing.
 */
#ifndef TRELM_H
#define TRELM_H

/* ---------------------------------------------------------------------------------------------
 * Version of this header. The build refuses to configure when these disagree with the project's
 * version, so they are also the version of the library the header was installed with.
 * ------------------------------------------------------------------------------------------- */

#define TRELM_VERSION_MAJOR 1 /**< major version: changes with the ABI (the library's SONAME) */
#define TRELM_VERSION_MINOR 0 /**< minor version: compatible additions */
#define TRELM_VERSION_PATCH 0 /**< patch version: fixes, no interface change */
/** The version as one number, MAJOR * 10000 + MINOR * 100 + PATCH, for preprocessor tests such as
 * `#if TRELM_VERSION >= 10100`. */
#define TRELM_VERSION                                                                              \
    (TRELM_VERSION_MAJOR * 10000 + TRELM_VERSION_MINOR * 100 + TRELM_VERSION_PATCH)
#define TRELM_VERSION_STRING "1.0.0" /**< the version as text, "MAJOR.MINOR.PATCH" */

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

/**
 * @def TR_API
 * @brief Marks the library's exported entries (default visibility; dllexport on Windows).
 */
#if defined(_WIN32)
#if defined(TRELM_BUILDING)
#define TR_API __declspec(dllexport)
#else
#define TR_API
#endif
#elif defined(__GNUC__)
#define TR_API __attribute__((visibility("default")))
#else
#define TR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Limits
 * ------------------------------------------------------------------------------------------- */

#define TRD_NAME_LEN 64 /**< longest callback name; kept with its NUL in char[TRD_NAME_LEN + 1] */
#define TRD_ERROR_MSG_LEN 512 /**< size of the library's error buffer, NUL included */

/* ---------------------------------------------------------------------------------------------
 * Status codes: the int result of every entry and every callback. Positive is success.
 * ------------------------------------------------------------------------------------------- */

#define TRD_STATUS_OK 1           /**< success */
#define TRD_STATUS_KO 0           /**< an inner step failed or the request did not apply */
#define TRD_STATUS_ERR_ALLOC (-1) /**< the default allocator obtained no memory */
#define TRD_STATUS_ERR_API (-2)   /**< invalid call: failed check, unknown type word, ... */

/* ---------------------------------------------------------------------------------------------
 * The index type word: three independent bit fields, each tested through its mask.
 * ------------------------------------------------------------------------------------------- */

#define TRD_INDEX_STATUS_MASK 0x0003 /**< status field */
#define TRD_INDEX_OPENED 0x0001      /**< the index is opened */
#define TRD_INDEX_CLOSED 0x0002      /**< the index is closed (0 means cleared) */

#define TRD_INDEX_TYPE_MASK 0x0030 /**< type field */
#define TRD_INDEX_LIST 0x0010      /**< a doubly linked list */
#define TRD_INDEX_TREE 0x0020      /**< a binary search tree */

#define TRD_INDEX_SUBTYPE_MASK 0x0700 /**< subtype field */
#define TRD_INDEX_FIFO 0x0100         /**< list: new nodes appended after the tail */
#define TRD_INDEX_LIFO 0x0200         /**< list: new nodes pushed before the head */
#define TRD_INDEX_SORTED 0x0300       /**< list: new nodes placed in value order */
#define TRD_INDEX_UNBALANCED 0x0400   /**< tree: never reshaped by insertion */
#define TRD_INDEX_BALANCED 0x0500     /**< tree: rebuilt when Max_Depth - Min_Depth > Max_Dif */

/* The whole type word of an opened index of each kind: what DS_Open's type list, Index_Open and
 * Index_Convert are given, and what the library itself writes while it reshapes an index (a
 * rebuild passes through the FIFO list, the SORTED list and the BALANCED tree). */
#define TRD_INDEX_OPENED_FIFO_LIST                                                                 \
    (TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_FIFO) /**< 0x111 */
#define TRD_INDEX_OPENED_LIFO_LIST                                                                 \
    (TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_LIFO) /**< 0x211 */
#define TRD_INDEX_OPENED_SORTED_LIST                                                               \
    (TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_SORTED) /**< 0x311 */
#define TRD_INDEX_OPENED_UNBALANCED_TREE                                                           \
    (TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_UNBALANCED) /**< 0x421 */
#define TRD_INDEX_OPENED_BALANCED_TREE                                                             \
    (TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_BALANCED) /**< 0x521 */

/* ---------------------------------------------------------------------------------------------
 * Manager commands
 * ------------------------------------------------------------------------------------------- */

/**
 * @name Manager commands
 * The codes a manager answers; docs/manager.md is the guide to writing one. The items each
 * command carries in the manager's va_list, in order:
 * @verbatim
 *  1 TRD_CMD_MANAGER_VERSION  const char ** to set to the manager's constant version text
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
   @endverbatim
 * A positive answer lets the sending operation go on; any other answer stops it and becomes its
 * result, unchanged. Codes 11 to 16 are not used by the library.
 * @{
 */
#define TRD_CMD_MANAGER_VERSION 1 /**< set the text pointer to the manager's version text */
#define TRD_CMD_INDEX_GET 2       /**< choose the index and command of a structure request */
#define TRD_CMD_VALUE_ALLOC 3     /**< create a value from the caller's further arguments */
#define TRD_CMD_VALUE_FREE 4      /**< release a value; the library never uses it again */
#define TRD_CMD_VALUE_COMP 5      /**< compare two values: answer a TRD_COMP_ code */
#define TRD_CMD_VALUE_ADD 6       /**< a value has been linked into the index (notification) */
#define TRD_CMD_VALUE_REMOVE 7    /**< a value is about to be unlinked from the index */
#define TRD_CMD_VALUE_PRINT 8     /**< print the node's value on the stream of the print list */
#define TRD_CMD_VALUE_FIND 9      /**< never sent: the purpose of a value search's INDEX_GET */
#define TRD_CMD_INFO_PRINT 10     /**< print information about the node's value */
#define TRD_CMD_USER_TRAVERSE 17  /**< the caller's own per-node command of a traversal */
/** @} */

/** @name Answers to TRD_CMD_VALUE_COMP (first value against second)
 * @{ */
#define TRD_COMP_EQUAL 1   /**< the two values are equal */
#define TRD_COMP_GREATER 2 /**< the first value is greater */
#define TRD_COMP_LOWER 3   /**< the first value is lower */
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------------------------- */

typedef struct TR_Root TR_Root;   /**< the root of a data structure */
typedef struct TR_Index TR_Index; /**< the descriptor of one index */
typedef struct TR_Node TR_Node;   /**< one value in one index */

/**
 * @brief The manager: answers every value-specific command (see the command table above).
 *
 * Called by the library only, on the caller's thread, inside the operation that sends the
 * command. index is -1 and node NULL when the command concerns none. A positive answer means
 * success; for TRD_CMD_VALUE_COMP the answer is a TRD_COMP_ value. Any other answer stops the
 * sending operation and is returned by it unchanged.
 */
typedef int (*TR_Manager_Func)(TR_Root *root, short index, TR_Node *node, int command,
                               va_list args);

/**
 * @brief The allocator: stores in *out the address of a new block of at least size bytes.
 *
 * Obtains the root (one block with its index table) and every node; values never go through it.
 * user is the structure's User_Ptr (during the open, the pointer given to the open call). A
 * positive answer means success; any other answer is returned by the operation that asked. A
 * positive answer that leaves *out NULL is a refusal: the operation that asked returns
 * #TRD_STATUS_ERR_ALLOC (the executors TR_Allocator_Exec_I/_C alone hand the answer on as it is).
 */
typedef int (*TR_Allocator_Func)(size_t size, void **out, void *user);

/**
 * @brief The desallocator: gives back a block obtained from the matching allocator.
 *
 * user is the structure's User_Ptr. A positive answer means success.
 */
typedef int (*TR_Desallocator_Func)(void *block, void *user);

/**
 * @brief The descriptor of one index (<!-- fig:index-size -->48 bytes on 64-bit platforms).
 *
 * Callers read every field; the only field a caller may write is Type, to change the subtype bits
 * of an opened index in place (nothing is re-sorted or rebuilt).
 */
struct TR_Index {
    int Type;        /**< type word: status | type | subtype bits */
    int Node_Number; /**< number of nodes linked in the index */
    int Min_Depth;   /**< trees: smallest leaf depth seen; 16777215 when cleared */
    int Max_Depth;   /**< trees: greatest depth; 0 when cleared */
    int Max_Dif;     /**< BALANCED: depth spread allowed; <!-- fig:max-dif -->100 when cleared */
    int Nb_Equ;      /**< number of rebuilds since the descriptor was reset */
    TR_Node *Head;   /**< a list's first node; a tree's root node */
    TR_Node *Tail;   /**< a list's last node; a tree: NULL or the root node */
    TR_Node *Save;   /**< a subtree parked during a tree removal; NULL at rest */
};

/**
 * @brief The root of a data structure, from TR_DataStruct_Open_I() to TR_DataStruct_Close_I().
 *
 * The block it lives in holds Index_Nb descriptors in Index_Tab (the record declares one; the
 * block is sized for that one plus Index_Nb more). It comes from the structure's allocator and
 * goes back to its desallocator. The names are copies: the caller's strings are not kept.
 */
struct TR_Root {
    TR_Manager_Func Manager_Ptr;              /**< the structure's manager */
    char Manager_Name[TRD_NAME_LEN + 1];      /**< the manager's name */
    TR_Allocator_Func Allocator_Ptr;          /**< obtains the root's and the nodes' memory */
    char Allocator_Name[TRD_NAME_LEN + 1];    /**< the allocator's name */
    TR_Desallocator_Func Desallocator_Ptr;    /**< gives back nodes and the root */
    char Desallocator_Name[TRD_NAME_LEN + 1]; /**< the desallocator's name */
    short Own_Value;                          /**< caller's own-value flag; never read here */
    void *User_Ptr;                           /**< given to every allocator/desallocator call */
    short Index_Nb;                           /**< number of descriptors in Index_Tab */
    short Index_Open_Count;                   /**< number of OPENED indexes */
    TR_Index Index_Tab[1];                    /**< the descriptors, 0 to Index_Nb - 1 */
};

/**
 * @brief One node: one value in one index (<!-- fig:node-size -->48 bytes on 64-bit platforms).
 *
 * A value added at structure level has one node in every opened index. Managers read nodes
 * (their Value above all); only the library links and unlinks them.
 */
struct TR_Node {
    TR_Root *Root;   /**< the structure the node is linked in; NULL when unlinked */
    short Index;     /**< the index the node is linked in; -1 when unlinked */
    TR_Node *Parent; /**< trees: the parent (NULL at the tree's root); lists: NULL */
    TR_Node *Left;   /**< lists: the previous node; trees: the left (lower) subtree */
    TR_Node *Right;  /**< lists: the next node; trees: the right (equal or greater) subtree */
    void *Value;     /**< the caller's value; never dereferenced by the library */
};

/* ---------------------------------------------------------------------------------------------
 * Library lifecycle and error stream. These never fail and always return TRD_STATUS_OK; the
 * checked forms make no test.
 * ------------------------------------------------------------------------------------------- */

/** @name TR_Library_Open
 * @{ */
/**
 * @brief Begins the caller's use of the library; mode 1 makes the process's standard error the
 * library error stream.
 *
 * Any other mode changes nothing. The library keeps no opened state: structures work without
 * this call, which only chooses the error stream. Until a stream is chosen, errors are recorded
 * in the library's error buffer and not printed.
 * @param Output_Mode 1 for standard error; any other value leaves the error stream as it is.
 * @return Always #TRD_STATUS_OK: it cannot fail.
 * Forms: _I; _C, which makes no test.
 */
TR_API int TR_Library_Open_I(int Output_Mode);
TR_API int TR_Library_Open_C(int Output_Mode);
/** @} */

/** @name TR_Library_Close
 * @{ */
/**
 * @brief Ends the caller's use of the library.
 *
 * The library holds no memory between calls, so there is nothing to release: it never touches a
 * structure (an open one stays open) nor the error stream. May be called more than once.
 * @return Always #TRD_STATUS_OK.
 * Forms: _I; _C, which makes no test.
 */
TR_API int TR_Library_Close_I(void);
TR_API int TR_Library_Close_C(void);
/** @} */

/** @name TR_Library_Stderr_Set
 * @{ */
/**
 * @brief Makes Stream the library error stream, at any time.
 *
 * Every error the library reports is formatted into its error buffer of #TRD_ERROR_MSG_LEN
 * (<!-- fig:error-buffer -->512) bytes, a message of at most <!-- fig:error-message-max -->511
 * characters and its NUL (a longer message is cut there), and, when a stream is set, printed on
 * it followed by a line break. NULL turns printing off (messages are
 * still recorded). The stream stays the caller's: the library never closes it.
 * @param Stream an open stream, or NULL.
 * @return Always #TRD_STATUS_OK.
 * Forms: _I; _C, which makes no test.
 */
TR_API int TR_Library_Stderr_Set_I(FILE *Stream);
TR_API int TR_Library_Stderr_Set_C(FILE *Stream);
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Structure lifecycle
 * ------------------------------------------------------------------------------------------- */

/** @name TR_DataStruct_Open
 * @{ */
/**
 * @brief Opens a data structure of Index_Nb indexes and fills *Root with its root.
 *
 * Each NULL callback is replaced by the library's default (TR_Default_Manager,
 * TR_Default_Allocator, TR_Default_Desallocator) and the default's name recorded instead of the
 * one given; the names are copied into the root. The root is obtained from the chosen allocator
 * with User_Ptr. Index i is then opened with the type word Index_Type_Tab[i] when that word's
 * status bits read #TRD_INDEX_OPENED, and left CLOSED (Type exactly 2) otherwise, in index order:
 * a list that opens any index must open index 0.
 * @param Root address of the root pointer to fill.
 * @param Index_Nb number of indexes (fixed for the structure's life).
 * @param Index_Type_Tab Index_Nb type words; never read beyond Index_Nb entries.
 * @param Manager_Name, Manager_Ptr the manager and its name (at most #TRD_NAME_LEN characters).
 * @param Allocator_Name, Allocator_Ptr the allocator and its name.
 * @param Desallocator_Name, Desallocator_Ptr the desallocator and its name.
 * @param Own_Value copied into the root for the caller and the manager; the library never reads it.
 * @param User_Ptr handed to every allocator and desallocator call of the structure.
 * @return #TRD_STATUS_OK; the allocator's status when the root cannot be obtained, and
 * #TRD_STATUS_ERR_ALLOC when it answers a success with no block (*Root NULL in both cases);
 * #TRD_STATUS_ERR_API for a negative Index_Nb, a name longer than
 * #TRD_NAME_LEN or a secondary index opened first (the root is given back and *Root set to NULL).
 * Sends no manager command: the structure starts empty.
 * Forms: _I; _C, which tests Root, then Index_Type_Tab when Index_Nb is above 0 (that refusal
 * also sets *Root to NULL); it tests neither names nor callbacks.
 */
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
/** @} */

/** @name TR_DataStruct_Close
 * @{ */
/**
 * @brief Closes a structure: flushes it as TR_DataStruct_Flush_I() does, then gives the root
 * back to the desallocator.
 *
 * Every secondary node sends #TRD_CMD_VALUE_REMOVE, every node of index 0 #TRD_CMD_VALUE_FREE,
 * and every node and then the root go back to the desallocator.
 * @return The desallocator's answer for the root; a refused flush returns the refusing status and
 * keeps the root (and what was not yet flushed) in place, so the caller may retry.
 * Forms: _I; _C, which first tests the root.
 */
TR_API int TR_DataStruct_Close_I(TR_Root *Root);
TR_API int TR_DataStruct_Close_C(TR_Root *Root);
/** @} */

/** @name TR_DataStruct_Flush
 * @{ */
/**
 * @brief Empties every index, from Index_Nb - 1 down to 0, with TR_Index_Flush_I().
 *
 * The descending order makes the secondaries release their nodes (#TRD_CMD_VALUE_REMOVE) before
 * index 0 releases the values (#TRD_CMD_VALUE_FREE). Indexes stay in their state (an opened index
 * stays opened and empty).
 * @return #TRD_STATUS_OK, or the first status that is not positive: the flush stops there and
 * undoes nothing.
 * Forms: _I; _C, which first tests the root.
 */
TR_API int TR_DataStruct_Flush_I(TR_Root *Root);
TR_API int TR_DataStruct_Flush_C(TR_Root *Root);
/** @} */

/** @name TR_Index_Open
 * @{ */
/**
 * @brief Opens a closed index with the type word's low 16 bits and the OPENED status.
 *
 * The descriptor is cleared first. A secondary index (Index > 0) is filled from index 0, value by
 * value in index 0's order, each with its own node and a #TRD_CMD_VALUE_ADD for the new index.
 * The unchecked form never tests the index's status: call it on a closed index only.
 * @param Root the structure.
 * @param Index the index to open, 0 to Index_Nb - 1 (tested by the checked form only).
 * @param Type the type word, for instance #TRD_INDEX_OPENED | #TRD_INDEX_LIST | #TRD_INDEX_FIFO.
 * @return #TRD_STATUS_OK; #TRD_STATUS_ERR_API for a secondary opened while no index is open;
 * #TRD_STATUS_KO when a value cannot be added to the new index (it stays opened, with the values
 * added so far).
 * Forms: _I; _C, which tests the root, the index number, then that the index is CLOSED.
 */
TR_API int TR_Index_Open_I(TR_Root *Root, short Index, int Type);
TR_API int TR_Index_Open_C(TR_Root *Root, short Index, int Type);
/** @} */

/** @name TR_Index_Close
 * @{ */
/**
 * @brief Flushes an opened index (TR_Index_Flush_I()) and marks it CLOSED, keeping its type and
 * subtype bits.
 *
 * Index 0 can be closed only when it is the last opened index, and its flush frees the values.
 * The unchecked form never tests the index's status: call it on an opened index only.
 * @return #TRD_STATUS_OK; #TRD_STATUS_ERR_API for index 0 while another index is open (nothing
 * changed); a refused flush returns its status and leaves the index OPENED.
 * Forms: _I; _C, which tests the root, the index number, then that the index is OPENED.
 */
TR_API int TR_Index_Close_I(TR_Root *Root, short Index);
TR_API int TR_Index_Close_C(TR_Root *Root, short Index);
/** @} */

/** @name TR_Index_Flush
 * @{ */
/**
 * @brief Empties one index: for each node, #TRD_CMD_VALUE_FREE (index 0) or
 * #TRD_CMD_VALUE_REMOVE (other indexes), then the node is unlinked and given back.
 *
 * The index's state and type are unchanged. Flushing index 0 while secondaries still hold nodes
 * leaves them pointing at released values: flush the secondaries first, as
 * TR_DataStruct_Flush_I() does.
 * @return #TRD_STATUS_OK, or the first status that is not positive (a manager refusal keeps that
 * node and the following ones linked).
 * Forms: _I; _C, which first tests the root.
 */
TR_API int TR_Index_Flush_I(TR_Root *Root, short Index);
TR_API int TR_Index_Flush_C(TR_Root *Root, short Index);
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Values
 * ------------------------------------------------------------------------------------------- */

/** @name TR_Index_Value_Add
 * @{ */
/**
 * @brief Adds a value to one index: a new node from the allocator, linked by the index's rule,
 * then #TRD_CMD_VALUE_ADD for it.
 *
 * FIFO appends, LIFO pushes, SORTED and trees place the value by #TRD_CMD_VALUE_COMP answers (a
 * value equal to stored ones goes after them); a BALANCED tree may rebuild itself. The value is
 * stored, never copied. The index's status is not tested.
 * @return #TRD_STATUS_OK; the allocator's status; #TRD_STATUS_ERR_API for an unknown type or
 * list subtype; the manager's answer to #TRD_CMD_VALUE_ADD when it is not positive (the node then
 * stays linked).
 * Forms: _I; _C, which tests the root, then the value.
 */
TR_API int TR_Index_Value_Add_I(TR_Root *Root, short Index, void *Value);
TR_API int TR_Index_Value_Add_C(TR_Root *Root, short Index, void *Value);
/** @} */

/** @name TR_DataStruct_Value_Add
 * @{ */
/**
 * @brief Adds a value to every opened index, in ascending index order, with
 * TR_Index_Value_Add_C(): one node and one #TRD_CMD_VALUE_ADD per opened index.
 *
 * @return #TRD_STATUS_OK, or the first status that is not positive: the indexes already done keep
 * the value, the later ones do not get it, nothing is undone.
 * Forms: _I; _C, which tests the root, then the value.
 */
TR_API int TR_DataStruct_Value_Add_I(TR_Root *Root, void *Value);
TR_API int TR_DataStruct_Value_Add_C(TR_Root *Root, void *Value);
/** @} */

/** @name TR_Index_Value_Remove
 * @{ */
/**
 * @brief Removes a value from one index: finds the node holding this very value (else the first
 * that compares equal), sends #TRD_CMD_VALUE_REMOVE, unlinks the node and gives it back.
 *
 * Never frees the value itself: that is TR_Value_Free_I()'s work.
 *
 * Cost: the search, then, unless the node it found holds Value itself, a walk for the node that
 * does. In a SORTED list or a tree the walk goes along the run of values equal to Value, one
 * #TRD_CMD_VALUE_COMP per node (a tree forward, then backward), until it meets Value, or over
 * the whole run when no node holds it: with 10^6 equal keys in a BALANCED tree, a key that is
 * not itself linked costs 10^6 comparisons per removal, and a stored value up to as many. In a
 * FIFO or LIFO list the walk compares pointers only, but it goes towards Tail past any value:
 * a search key that is not itself linked is looked for over the whole list after the first
 * equal node before that node is taken, so a queue emptied by key is quadratic. To remove by
 * key, find the stored value first and remove that pointer (TR_Index_Node_Find_I(), then this
 * entry with the found node's Value): the search then stops at the node that holds it, and
 * there is no walk.
 * @return #TRD_STATUS_OK, also when no node holds the value; #TRD_STATUS_ERR_API for an index
 * whose type is neither list nor tree; the manager's refusal (the node stays linked).
 * Forms: _I; _C, which tests the root, then the value.
 */
TR_API int TR_Index_Value_Remove_I(TR_Root *Root, short Index, void *Value);
TR_API int TR_Index_Value_Remove_C(TR_Root *Root, short Index, void *Value);
/** @} */

/** @name TR_DataStruct_Value_Remove
 * @{ */
/**
 * @brief Removes a value from every opened index, in ascending index order, with
 * TR_Index_Value_Remove_I().
 *
 * The value stays alive: release it afterwards with TR_Value_Free_I().
 *
 * Cost: that of TR_Index_Value_Remove_I() in every opened index, walks included. To remove by
 * key, take the stored value from TR_DataStruct_Value_Find_I() and remove that pointer: no
 * walk in the index that search used, and in each other index a walk only where that index's
 * search meets another value equal to it first.
 * @return #TRD_STATUS_OK, or the first status that is not positive (earlier removals stay done).
 * Forms: _I; _C, which tests the root, then the value.
 */
TR_API int TR_DataStruct_Value_Remove_I(TR_Root *Root, void *Value);
TR_API int TR_DataStruct_Value_Remove_C(TR_Root *Root, void *Value);
/** @} */

/** @name TR_Value_Alloc
 * @{ */
/**
 * @brief Asks the manager for a new value: #TRD_CMD_VALUE_ALLOC with index -1, no node, and the
 * items Value and the further arguments as one va_list *.
 *
 * The value is only created, not added to any index. The library never looks at the further
 * arguments: they are whatever the caller and the manager agree on.
 * @param Root the structure whose manager creates the value.
 * @param Value address the manager fills with the new value.
 * @return The manager's answer, unchanged.
 * Forms: _I; _C, which first tests the root. There is no _VI form.
 */
TR_API int TR_Value_Alloc_I(TR_Root *Root, void **Value, ...);
TR_API int TR_Value_Alloc_C(TR_Root *Root, void **Value, ...);
/** @} */

/** @name TR_Value_Free
 * @{ */
/**
 * @brief Asks the manager to release a value: #TRD_CMD_VALUE_FREE with index -1, no node, and the
 * value as the one item.
 *
 * Never unlinks anything: remove the value from the structure first
 * (TR_DataStruct_Value_Remove_I()).
 * @return The manager's answer, unchanged.
 * Forms: _I; _C, which tests the root, then the value.
 */
TR_API int TR_Value_Free_I(TR_Root *Root, void *Value);
TR_API int TR_Value_Free_C(TR_Root *Root, void *Value);
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Nodes and navigation
 * ------------------------------------------------------------------------------------------- */

/** @name TR_Index_Node_Add
 * @{ */
/**
 * @brief Links a node the caller holds (for instance one unlinked by TR_Index_Node_Remove_I())
 * into an index, by the index's rule.
 *
 * The node keeps its Value. Never allocates, and never calls the manager except for the
 * comparisons (no #TRD_CMD_VALUE_ADD). Linking into a list rewrites all the node's links; a tree
 * keeps the node's own Left and Right, so a node heading a subtree brings it along.
 * @return #TRD_STATUS_OK, a rebuild's status, or #TRD_STATUS_ERR_API for an unknown type or list
 * subtype (nothing linked).
 * Forms: _I; _C, which tests the root, then the node, then the index number, and refuses
 * (#TRD_STATUS_ERR_API, "Error TR_Index_Node_Add : the node to add is already linked") a node
 * still linked in the index its Root and Index name, whichever index it is asked to join: a list
 * node that is its list's Head or that a neighbour points back at, a tree node whose Parent chain
 * climbs through parents that hold it to the tree's Head (a climb that comes round in a
 * cycle is taken as linked). A node with a NULL Root is never refused, nor the top of a
 * subtree hanging below a node no longer in the tree. _I links whatever it is given.
 */
TR_API int TR_Index_Node_Add_I(TR_Root *Root, short Index, TR_Node *Node);
TR_API int TR_Index_Node_Add_C(TR_Root *Root, short Index, TR_Node *Node);
/** @} */

/** @name TR_Index_Node_Remove
 * @{ */
/**
 * @brief Unlinks a node from the index named by its own Root and Index.
 *
 * The node stays allocated and blank (Root NULL, Index -1, links NULL); the manager is not told
 * and the node is not freed.
 * @return #TRD_STATUS_OK, or #TRD_STATUS_ERR_API for an index whose type is neither list nor tree.
 * Forms: _I; _C, which first tests the node.
 */
TR_API int TR_Index_Node_Remove_I(TR_Node *Node);
TR_API int TR_Index_Node_Remove_C(TR_Node *Node);
/** @} */

/** @name TR_Index_Node_First_Get
 * @{ */
/**
 * @brief Fills *Node with the first node of an index: a list's Head, a tree's leftmost node.
 *
 * *Node is set to NULL before the index is looked at: NULL for an empty index or a type that is
 * neither list nor tree. Never changes the index.
 * @return Always #TRD_STATUS_OK.
 * Forms: _I; _C, which first tests the root.
 */
TR_API int TR_Index_Node_First_Get_I(TR_Node **Node, TR_Root *Root, short Index);
TR_API int TR_Index_Node_First_Get_C(TR_Node **Node, TR_Root *Root, short Index);
/** @} */
/** @name TR_Index_Node_Last_Get
 * @{ */
/**
 * @brief Fills *Node with the last node of an index: a list's Tail, a tree's rightmost node.
 *
 * As TR_Index_Node_First_Get_I(), from the other end.
 * @return Always #TRD_STATUS_OK.
 * Forms: _I; _C, which first tests the root.
 */
TR_API int TR_Index_Node_Last_Get_I(TR_Node **Node, TR_Root *Root, short Index);
TR_API int TR_Index_Node_Last_Get_C(TR_Node **Node, TR_Root *Root, short Index);
/** @} */

/** @name TR_Index_Node_Next_Get
 * @{ */
/**
 * @brief Fills *Out with the node after Node in its index's order (a list's Right, a tree's
 * in-order successor); NULL after the last node.
 *
 * The index is the node's own Root and Index, so only a linked node can be navigated. *Out is left
 * as it was for an index whose type is neither list nor tree. Constant time in lists, at most the
 * tree's height in trees; never changes anything.
 * @return Always #TRD_STATUS_OK.
 * Forms: _I; _C, which first tests the node.
 */
TR_API int TR_Index_Node_Next_Get_I(TR_Node **Out, TR_Node *Node);
TR_API int TR_Index_Node_Next_Get_C(TR_Node **Out, TR_Node *Node);
/** @} */
/** @name TR_Index_Node_Previous_Get
 * @{ */
/**
 * @brief Fills *Out with the node before Node in its index's order; NULL before the first node.
 *
 * As TR_Index_Node_Next_Get_I(), in the other direction.
 * @return Always #TRD_STATUS_OK.
 * Forms: _I; _C, which first tests the node.
 */
TR_API int TR_Index_Node_Previous_Get_I(TR_Node **Out, TR_Node *Node);
TR_API int TR_Index_Node_Previous_Get_C(TR_Node **Out, TR_Node *Node);
/** @} */

/** @name TR_Node_Root_Get
 * @{ */
/**
 * @brief Fills *Root with the structure a node is linked in (its Root field): NULL for a blank
 * node.
 *
 * @return Always #TRD_STATUS_OK.
 * Forms: _I; _C, which first tests the node.
 */
TR_API int TR_Node_Root_Get_I(TR_Root **Root, TR_Node *Node);
TR_API int TR_Node_Root_Get_C(TR_Root **Root, TR_Node *Node);
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Searches. The further arguments travel, as a va_list *, with every comparison.
 * ------------------------------------------------------------------------------------------- */

/** @name TR_Index_Node_Find
 * @{ */
/**
 * @brief Finds in one index the node whose value the manager finds equal to Value, and fills
 * *Node with it (NULL when there is none).
 *
 * Every node looked at costs one #TRD_CMD_VALUE_COMP (Value first, the node's value second, the
 * further arguments as a va_list *), so a manager can compare by a key chosen at call time. A list
 * is scanned from its head (a SORTED list stops at the first greater value) and a tree descended
 * from its root: the result is the first equal node found that way. Never changes the structure;
 * the index's status is not looked at.
 * @return #TRD_STATUS_OK, also when nothing is found; #TRD_STATUS_ERR_API for an index whose type
 * is neither list nor tree (*Node left as it was).
 * Forms: _I; _VI (further arguments as a started va_list); _C and _VC, which test the root, then
 * the value, and run _VI.
 */
TR_API int TR_Index_Node_Find_I(TR_Node **Node, TR_Root *Root, short Index, void *Value, ...);
TR_API int TR_Index_Node_Find_VI(TR_Node **Node, TR_Root *Root, short Index, void *Value,
                                 va_list Args);
TR_API int TR_Index_Node_Find_C(TR_Node **Node, TR_Root *Root, short Index, void *Value, ...);
TR_API int TR_Index_Node_Find_VC(TR_Node **Node, TR_Root *Root, short Index, void *Value,
                                 va_list Args);
/** @} */

/** @name TR_DataStruct_Value_Find
 * @{ */
/**
 * @brief Finds a value in a structure: the manager chooses the index, then the stored value that
 * compares equal to Value_Ref fills *Value (NULL when there is none).
 *
 * First sends #TRD_CMD_INDEX_GET with index 0 proposed and the items: index to fill, command to
 * fill, #TRD_CMD_VALUE_FIND, Value_Ref; then searches the index written back as
 * TR_Index_Node_Find_VI() does, with the further arguments. A manager that confirms the proposal
 * gets index 0 searched. Never changes the structure.
 * @return #TRD_STATUS_OK, also when nothing is found; the manager's refusal of the index request;
 * the search's error.
 * Forms: _I; _VI (further arguments as a started va_list); _C and _VC, which test the root, then
 * the reference value, and run _VI.
 */
TR_API int TR_DataStruct_Value_Find_I(void **Value, TR_Root *Root, void *Value_Ref, ...);
TR_API int TR_DataStruct_Value_Find_VI(void **Value, TR_Root *Root, void *Value_Ref, va_list Args);
TR_API int TR_DataStruct_Value_Find_C(void **Value, TR_Root *Root, void *Value_Ref, ...);
TR_API int TR_DataStruct_Value_Find_VC(void **Value, TR_Root *Root, void *Value_Ref, va_list Args);
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Traversal: one manager command per node, in index order. TRD_CMD_VALUE_FREE and
 * TRD_CMD_VALUE_REMOVE also unlink and free each node (the index ends empty). _I forms return the
 * last positive answer, _VI forms TRD_STATUS_OK; the first answer that is not positive stops the
 * walk and is returned. Checked forms test: root.
 * ------------------------------------------------------------------------------------------- */

/** @name TR_Index_Traverse
 * @{ */
/**
 * @brief Walks one index in its order (a list from Head to Tail, a tree in order) and sends
 * Command to the manager for every node.
 *
 * Each request carries the index, the node and two items: the next node of the walk (NULL at the
 * last) and the further arguments as a va_list *. The next node is fetched before the manager is
 * called, so the manager may unlink or free the current node, never the next one. With
 * #TRD_CMD_VALUE_FREE or #TRD_CMD_VALUE_REMOVE the first item is the node's value instead, and
 * the walk then unlinks and frees each node itself: the index ends empty. Any other command,
 * #TRD_CMD_USER_TRAVERSE above all, is sent unchanged. The command is not tested, nor the index by
 * the unchecked forms; an empty index makes no manager call.
 * @return _I: the last positive answer (#TRD_STATUS_OK for an empty index); _VI, _C and _VC:
 * #TRD_STATUS_OK; all forms: the first answer (or unlink or free status) that is not positive,
 * which stops the walk where it is, undoing nothing.
 * Forms: _I; _VI (further arguments as a started va_list); _C and _VC, which first test the root
 * and run _VI.
 */
TR_API int TR_Index_Traverse_I(TR_Root *Root, short Index, int Command, ...);
TR_API int TR_Index_Traverse_VI(TR_Root *Root, short Index, int Command, va_list Args);
TR_API int TR_Index_Traverse_C(TR_Root *Root, short Index, int Command, ...);
TR_API int TR_Index_Traverse_VC(TR_Root *Root, short Index, int Command, va_list Args);
/** @} */

/** @name TR_DataStruct_Traverse
 * @{ */
/**
 * @brief Walks the index the manager chooses, sending the command it chooses, as
 * TR_Index_Traverse_VI() does.
 *
 * First sends #TRD_CMD_INDEX_GET with index -1 proposed and the items: index to fill, command to
 * fill, Command, NULL. An index written back as -1 means index 0; the index written must be one the
 * structure has.
 * @return #TRD_STATUS_OK; the manager's refusal of the index request; the walk's first status
 * that is not positive.
 * Forms: _I; _VI (further arguments as a started va_list); _C and _VC, which first test the root.
 */
TR_API int TR_DataStruct_Traverse_I(TR_Root *Root, int Command, ...);
TR_API int TR_DataStruct_Traverse_VI(TR_Root *Root, int Command, va_list Args);
TR_API int TR_DataStruct_Traverse_C(TR_Root *Root, int Command, ...);
TR_API int TR_DataStruct_Traverse_VC(TR_Root *Root, int Command, va_list Args);
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Printing. Recursive_Mode bit 1 prints the record's information lines (on standard output),
 * bit 2 descends; Recursive_Offset indents by 8 spaces per level (0 to 31); Recursive_Depth is
 * handed to the manager untouched. Checked forms test: root, stream.
 * ------------------------------------------------------------------------------------------- */

/** @name TR_DataStruct_Info_Print
 * @{ */
/**
 * @brief Prints a structure's bookkeeping: with mode bit 1 the root block (after asking the
 * manager for its version, #TRD_CMD_MANAGER_VERSION); with bit 2 every index's block, then the
 * information descent over index 0's values.
 *
 * The information lines go to the standard output; Stream is what the manager receives, in the
 * #TRD_CMD_INFO_PRINT requests of the descent, for its own per-value lines. Mode 3 prints
 * everything. Never changes the structure.
 * @param Stream the stream handed to the manager.
 * @param Root the structure.
 * @param Recursive_Mode bit 1: this record's lines; bit 2: descend.
 * @param Recursive_Depth handed to the manager untouched.
 * @param Recursive_Offset indentation, 8 spaces per level (0 to 31).
 * @return #TRD_STATUS_OK, or the first answer that is not positive (a refused version request
 * prints nothing at all).
 * Forms: _I; _C, which tests the root, then the stream.
 */
TR_API int TR_DataStruct_Info_Print_I(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                      int Recursive_Depth, int Recursive_Offset);
TR_API int TR_DataStruct_Info_Print_C(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                      int Recursive_Depth, int Recursive_Offset);
/** @} */
/** @name TR_Index_Info_Print
 * @{ */
/**
 * @brief Prints one index's block (mode bit 1: type word, counts, links, depths) and, with bit 2,
 * walks its nodes sending #TRD_CMD_INFO_PRINT.
 *
 * The block goes to the standard output, indented 4 spaces more than a root block; a closed index
 * prints its fields as they are. The descent's nested print list holds Stream, 3,
 * Recursive_Depth and Recursive_Offset.
 * @return #TRD_STATUS_OK, or the walk's first answer that is not positive.
 * Forms: _I; _C, which tests the root, then the stream.
 */
TR_API int TR_Index_Info_Print_I(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                 int Recursive_Depth, int Recursive_Offset);
TR_API int TR_Index_Info_Print_C(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                 int Recursive_Depth, int Recursive_Offset);
/** @} */

/** @name TR_DataStruct_Value_Print
 * @{ */
/**
 * @brief Has the manager print every value of the index it chooses (#TRD_CMD_INDEX_GET, -1
 * meaning index 0): a structure traversal with #TRD_CMD_VALUE_PRINT.
 *
 * Each request's second item is a va_list * holding Stream, Recursive_Mode, Recursive_Depth,
 * Recursive_Offset and, last, the further arguments as one more va_list *. The library prints
 * nothing itself and does not interpret the three numbers.
 * @return The walk's result: a positive status, or the first answer that is not positive.
 * Forms: _I; _VI (further arguments as a started va_list); _C, which tests the root, then the
 * stream. There is no _VC form.
 */
TR_API int TR_DataStruct_Value_Print_I(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                       int Recursive_Depth, int Recursive_Offset, ...);
TR_API int TR_DataStruct_Value_Print_VI(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                        int Recursive_Depth, int Recursive_Offset, va_list Args);
TR_API int TR_DataStruct_Value_Print_C(FILE *Stream, TR_Root *Root, int Recursive_Mode,
                                       int Recursive_Depth, int Recursive_Offset, ...);
/** @} */
/** @name TR_Index_Value_Print
 * @{ */
/**
 * @brief Has the manager print every value of one index, in the index's order: an index traversal
 * with #TRD_CMD_VALUE_PRINT and the print list of TR_DataStruct_Value_Print_I().
 *
 * @return The walk's result: a positive status, or the first answer that is not positive.
 * Forms: _I; _VI (further arguments as a started va_list); _C, which tests the root, then the
 * stream. There is no _VC form.
 */
TR_API int TR_Index_Value_Print_I(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                  int Recursive_Depth, int Recursive_Offset, ...);
TR_API int TR_Index_Value_Print_VI(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                   int Recursive_Depth, int Recursive_Offset, va_list Args);
TR_API int TR_Index_Value_Print_C(FILE *Stream, TR_Root *Root, short Index, int Recursive_Mode,
                                  int Recursive_Depth, int Recursive_Offset, ...);
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Conversion and reorganisation: nodes are rearranged, never allocated or freed.
 * ------------------------------------------------------------------------------------------- */

/** @name TR_Index_Convert
 * @{ */
/**
 * @brief Converts an opened index to the target type word: list to tree, tree to list, or list
 * to list.
 *
 * Only the target's type and subtype bits decide; the whole word (pass the OPENED bit with it,
 * e.g. 0x521 or 0x311) becomes the index's type. A list becomes a perfectly balanced tree (sorted
 * first); a tree becomes a list in ascending order, whatever list subtype is asked; a SORTED list
 * target sorts, a FIFO or LIFO target relabels and keeps the order. A closed index is left alone.
 * Never allocates or frees a node; the manager is called only for the sorts' comparisons.
 * @return #TRD_STATUS_OK; #TRD_STATUS_KO for a target the index cannot take (a tree to a tree, an
 * unknown target), nothing changed; #TRD_STATUS_ERR_API for an index whose type is neither list
 * nor tree.
 * Forms: _I; _C, which first tests the root.
 */
TR_API int TR_Index_Convert_I(TR_Root *Root, short Index, int Target_Type);
TR_API int TR_Index_Convert_C(TR_Root *Root, short Index, int Target_Type);
/** @} */

/** @name TR_DataStruct_Convert
 * @{ */
/**
 * @brief Converts every index, from 0 up, to its entry of Target_Types (Index_Nb words) with
 * TR_Index_Convert_I(); closed indexes ignore their entry.
 *
 * @return #TRD_STATUS_OK, or the first status that is not positive: indexes converted before stay
 * converted, later ones are untouched.
 * Forms: _I; _C, which tests the root, then the table.
 */
TR_API int TR_DataStruct_Convert_I(TR_Root *Root, const int *Target_Types);
TR_API int TR_DataStruct_Convert_C(TR_Root *Root, const int *Target_Types);
/** @} */

/** @name TR_Index_Reorg
 * @{ */
/**
 * @brief Reorganises an opened index: sorts a FIFO or LIFO list in place (keeping its subtype),
 * leaves a SORTED list alone, rebuilds a tree of either subtype into the balanced shape
 * (Nb_Equ + 1, type word and Max_Dif kept).
 *
 * A closed index is left alone. Never allocates or frees a node. A tree's rebuild (this one, and
 * the one an insertion may start in a BALANCED tree) borrows one temporary array of n node
 * pointers from the heap, and takes the same steps without it when the heap refuses it: the
 * refusal is never a failure.
 * @return #TRD_STATUS_OK, a sort's or rebuild's failure, or #TRD_STATUS_ERR_API for an index whose
 * type is neither list nor tree.
 * Forms: _I; _C, which first tests the root.
 */
TR_API int TR_Index_Reorg_I(TR_Root *Root, short Index);
TR_API int TR_Index_Reorg_C(TR_Root *Root, short Index);
/** @} */
/** @name TR_DataStruct_Reorg
 * @{ */
/**
 * @brief Reorganises every index, from 0 up, with TR_Index_Reorg_I().
 *
 * @return #TRD_STATUS_OK, or the first status that is not positive (earlier indexes stay
 * reorganised).
 * Forms: _I; _C, which first tests the root.
 */
TR_API int TR_DataStruct_Reorg_I(TR_Root *Root);
TR_API int TR_DataStruct_Reorg_C(TR_Root *Root);
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Check and repair: repairs damaged links on the spot and writes one line per repair and one
 * summary per index on Stream. The index form sets both counters to 0 first; the structure form
 * adds to them. Checked forms test: root (also counting one detected error), stream.
 * ------------------------------------------------------------------------------------------- */

/** @name TR_Index_Check
 * @{ */
/**
 * @brief Checks one opened index and repairs it on the spot, writing one line per repair and a
 * summary line on Stream.
 *
 * Lists: the longer of the forward and backward chains is trusted and the other links, Head or
 * Tail and Node_Number are rewritten to match. Trees: every child's Root and Parent are rewritten
 * to match its parent, a subtree left in Save is put back, and the depths recomputed; a parked
 * top whose value is null or cannot be read is unlinked first (its children close up in its place
 * and are put back), never compared. Both: a node whose value cannot be read is unlinked. There is
 * no report-only mode; a closed index is not checked and prints nothing.
 * @param Root the structure.
 * @param Index the index to check (tested by the checked form only).
 * @param Nb_Detected, Nb_Corrected set to 0, then counting the inconsistencies found and repaired.
 * @param Stream receives the repair and summary lines.
 * @return #TRD_STATUS_OK, whatever was found (an unknown type is reported and counted as
 * detected), or the status of an inner step that failed.
 * Forms: _I; _C, which tests the root (a failure also adds 1 to *Nb_Detected), then the stream.
 */
TR_API int TR_Index_Check_I(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                            FILE *Stream);
TR_API int TR_Index_Check_C(TR_Root *Root, short Index, int *Nb_Detected, int *Nb_Corrected,
                            FILE *Stream);
/** @} */
/** @name TR_DataStruct_Check
 * @{ */
/**
 * @brief Checks and repairs every index, from 0 up, with TR_Index_Check_I(), adding each index's
 * counts to the caller's counters (which it does not reset: set them to 0 first).
 *
 * @return #TRD_STATUS_OK, or the first status that is not positive.
 * Forms: _I; _C, which tests the root (a failure also adds 1 to *Nb_Detected), then the stream.
 */
TR_API int TR_DataStruct_Check_I(TR_Root *Root, int *Nb_Detected, int *Nb_Corrected, FILE *Stream);
TR_API int TR_DataStruct_Check_C(TR_Root *Root, int *Nb_Detected, int *Nb_Corrected, FILE *Stream);
/** @} */

/* ---------------------------------------------------------------------------------------------
 * Callback executors
 * ------------------------------------------------------------------------------------------- */

/** @name TR_Manager_Exec
 * @{ */
/**
 * @brief Calls the root's manager with Index, Node, Command and the further arguments as its
 * va_list: the one path of every manager call the library makes.
 *
 * @return The manager's answer, unchanged.
 * Forms: _I; _VI (the va_list given is handed on); _C and _VC, which test the root, then its
 * Manager_Ptr, then the index (-1 .. Index_Nb - 1), calling nothing when a test fails.
 */
TR_API int TR_Manager_Exec_I(TR_Root *Root, short Index, TR_Node *Node, int Command, ...);
TR_API int TR_Manager_Exec_VI(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args);
TR_API int TR_Manager_Exec_C(TR_Root *Root, short Index, TR_Node *Node, int Command, ...);
TR_API int TR_Manager_Exec_VC(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args);
/** @} */

/** @name TR_Allocator_Exec
 * @{ */
/**
 * @brief Sets *Block to NULL, then calls Allocator(Size, Block, User_Ptr).
 *
 * @return The allocator's answer, unchanged (*Block stays NULL unless the allocator fills it).
 * Forms: _I; _C, which clears *Block (when Block is set), then tests the allocator, then Block.
 */
TR_API int TR_Allocator_Exec_I(TR_Allocator_Func Allocator, void **Block, size_t Size,
                               void *User_Ptr);
TR_API int TR_Allocator_Exec_C(TR_Allocator_Func Allocator, void **Block, size_t Size,
                               void *User_Ptr);
/** @} */

/** @name TR_Desallocator_Exec
 * @{ */
/**
 * @brief Calls Desallocator(Block, User_Ptr).
 *
 * @return The desallocator's answer, unchanged.
 * Forms: _I; _C, which first tests the desallocator.
 */
TR_API int TR_Desallocator_Exec_I(TR_Desallocator_Func Desallocator, void *Block, void *User_Ptr);
TR_API int TR_Desallocator_Exec_C(TR_Desallocator_Func Desallocator, void *Block, void *User_Ptr);
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* TRELM_H */
