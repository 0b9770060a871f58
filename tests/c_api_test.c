/* SPDX-License-Identifier: MIT */
/* A C99 caller of the shared library: the headers compile under -std=c99 -pedantic -Werror, and
 * the records, constants, entries and the navigation of trelm_nodes.h are usable from C. */
#include "trelm.h"
#include "trelm_nodes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

/* A failed check is printed and counted but does not stop the function, so code that goes on to
   use a pointer needs its own NULL test. The condition is evaluated once, which lets callers put
   expected++ in it. */
#define EXPECT(cond)                                                                               \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #cond);                    \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

static int manager_calls = 0;

/* Answers an allocation from a static slot and adds the index to the requested number, so the
   value shows which index the library passed: 41 with index -1 gives 40. Release succeeds without
   doing anything; any other command is refused. */
static int C_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
{
    (void)root;
    (void)node;
    ++manager_calls;
    if (command == TRD_CMD_VALUE_ALLOC) {
        void **out = va_arg(args, void **);
        /* The creation arguments come as a pointer to another va_list, read after the out pointer. */
        va_list *more = va_arg(args, va_list *);
        /* Static, so the address stays valid after the return; a second allocation would overwrite
           the first value. */
        static int slot;
        slot = va_arg(*more, int) + index;
        *out = &slot;
        return TRD_STATUS_OK;
    }
    return command == TRD_CMD_VALUE_FREE ? TRD_STATUS_OK : TRD_STATUS_ERR_API;
}

/* A manager of int values, enough to run a structure from C. */
static int Int_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
{
    (void)root;
    (void)node;
    switch (command) {
    /* Three arguments in this order: where to put the index, where to put the command, and the
       command asked about. */
    case TRD_CMD_INDEX_GET: {
        short *index_out = va_arg(args, short *);
        int *command_out = va_arg(args, int *);
        *index_out = index;
        *command_out = va_arg(args, int);
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_ALLOC: {
        void **out = va_arg(args, void **);
        va_list *more = va_arg(args, va_list *);
        int *value = (int *)malloc(sizeof *value);
        if (value == NULL) return TRD_STATUS_ERR_ALLOC;
        *value = va_arg(*more, int);
        *out = value;
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_FREE:
        free(va_arg(args, void *));
        return TRD_STATUS_OK;
    /* The answer places the first value relative to the second: 3 against 5 gives TRD_COMP_LOWER. */
    case TRD_CMD_VALUE_COMP: {
        int a = *(int *)va_arg(args, void *);
        int b = *(int *)va_arg(args, void *);
        return a == b ? TRD_COMP_EQUAL : a > b ? TRD_COMP_GREATER : TRD_COMP_LOWER;
    }
    /* Linking and unlinking need no work here. In particular a removal does not free the value, so
       the caller must still free it afterwards. */
    case TRD_CMD_VALUE_ADD:
    case TRD_CMD_VALUE_REMOVE:
        return TRD_STATUS_OK;
    default:
        return TRD_STATUS_ERR_API;
    }
}

/* Opens a structure of a FIFO primary and a balanced tree, fills, searches, empties a value
 * and closes it, all through the checked entries. */
static void Structure_From_C(void)
{
    int types[3] = {TRD_INDEX_OPENED_FIFO_LIST, TRD_INDEX_CLOSED, TRD_INDEX_OPENED_BALANCED_TREE};
    TR_Root *root = NULL;
    TR_Node *node = NULL;
    void *value = NULL;
    int key = 0;
    int i;

    EXPECT(TR_DataStruct_Open_C(&root, 3, types, "Int_Manager", Int_Manager, NULL, NULL, NULL, NULL,
                                0, NULL) == TRD_STATUS_OK);
    if (root == NULL) return;
    EXPECT(root->Index_Open_Count == 2 && root->Index_Tab[1].Type == TRD_INDEX_CLOSED);
    /* Descending input makes insertion order and sorted order differ: the FIFO list starts with 5,
       the sorted list opened below with 1. */
    for (i = 5; i >= 1; --i) {
        EXPECT(TR_Value_Alloc_C(root, &value, i) == TRD_STATUS_OK);
        EXPECT(TR_DataStruct_Value_Add_C(root, value) == TRD_STATUS_OK);
    }
    EXPECT(root->Index_Tab[0].Node_Number == 5 && root->Index_Tab[2].Node_Number == 5);
    /* Opened after the five values went in, so the opening itself has to fill the index from what
       the structure already holds. */
    EXPECT(TR_Index_Open_C(root, 1, TRD_INDEX_LIST | TRD_INDEX_SORTED) == TRD_STATUS_OK);
    EXPECT(TR_Index_Node_First_Get_C(&node, root, 1) == TRD_STATUS_OK);
    EXPECT(node != NULL && *(int *)node->Value == 1);
    EXPECT(TR_Index_Node_First_Get_C(&node, root, 0) == TRD_STATUS_OK);
    EXPECT(node != NULL && *(int *)node->Value == 5);

    key = 3;
    value = NULL;
    EXPECT(TR_DataStruct_Value_Find_C(&value, root, &key) == TRD_STATUS_OK);
    EXPECT(value != NULL && *(int *)value == 3);
    EXPECT(TR_Index_Node_Find_C(&node, root, 2, &key) == TRD_STATUS_OK);
    EXPECT(node != NULL && node->Value == value);
    /* Removal comes before release: it takes the value out of the open indexes, and freeing first
       would leave nodes pointing at dead memory that later comparisons read. */
    EXPECT(TR_DataStruct_Value_Remove_C(root, value) == TRD_STATUS_OK);
    EXPECT(TR_Value_Free_C(root, value) == TRD_STATUS_OK);
    /* A miss is a success with a NULL node, not an error status. Only key is used from here, since
       value now dangles. */
    EXPECT(TR_Index_Node_Find_C(&node, root, 1, &key) == TRD_STATUS_OK);
    EXPECT(node == NULL);
    EXPECT(root->Index_Tab[1].Node_Number == 4);
    EXPECT(TR_DataStruct_Close_C(root) == TRD_STATUS_OK);
}

/* The navigation header from C, on an UNBALANCED tree whose shape the insertion order fixes:
 *
 *              4
 *            /   \
 *           2     6
 *          / \   / \
 *         1   3 5   7
 *
 * The in-order steps visit 1 .. 7 both ways; the removal of the root would hand its place to 6
 * and hang 2 under 5, and an insertion's descent takes Left only for LOWER. */
static void Navigation_From_C(void)
{
    const int keys[7] = {4, 2, 6, 1, 3, 5, 7};
    int types[1] = {TRD_INDEX_OPENED_UNBALANCED_TREE};
    TR_Root *root = NULL;
    TR_Node *node = NULL;
    TR_Node *top = NULL;
    void *value = NULL;
    int expected;
    int i;

    EXPECT(TR_DataStruct_Open_C(&root, 1, types, "Int_Manager", Int_Manager, NULL, NULL, NULL, NULL,
                                0, NULL) == TRD_STATUS_OK);
    if (root == NULL) return;
    for (i = 0; i < 7; ++i) {
        EXPECT(TR_Value_Alloc_C(root, &value, keys[i]) == TRD_STATUS_OK);
        EXPECT(TR_Index_Value_Add_C(root, 0, value) == TRD_STATUS_OK);
    }
    top = root->Index_Tab[0].Head;
    EXPECT(top != NULL && *(int *)top->Value == 4);
    if (top == NULL) return;

    expected = 1;
    for (node = TR_Nav_Leftmost(top); node != NULL; node = TR_Nav_Tree_Next(node))
        EXPECT(*(int *)node->Value == expected++);
    /* One past the last key: 8 shows seven steps, where a walk that ended early would leave less. */
    EXPECT(expected == 8);
    expected = 7;
    for (node = TR_Nav_Rightmost(top); node != NULL; node = TR_Nav_Tree_Previous(node))
        EXPECT(*(int *)node->Value == expected--);
    EXPECT(expected == 0);

    EXPECT(*(int *)TR_Nav_Removal_Heir(top)->Value == 6);
    EXPECT(TR_Nav_Removal_Heir(top->Left->Left) == NULL);
    node = TR_Nav_Leftmost(top->Right);
    EXPECT(*(int *)node->Value == 5);
    /* The removed node is 4, and 5 is where its left subtree would hang. Side 0 of 5, empty now,
       answers 2; side 1 of 6 keeps 7. */
    EXPECT(TR_Nav_Child_After_Removal(node, 0, top, node) == top->Left);
    EXPECT(TR_Nav_Child_After_Removal(top->Right, 1, top, node) == top->Right->Right);
    EXPECT(TR_Nav_Descent_Slot(top, TRD_COMP_LOWER) == &top->Left);
    EXPECT(TR_Nav_Descent_Slot(top, TRD_COMP_EQUAL) == &top->Right);
    EXPECT(TR_Nav_Descent_Slot(top, TRD_COMP_GREATER) == &top->Right);
    EXPECT(TR_DataStruct_Close_C(root) == TRD_STATUS_OK);
}

int main(void)
{
    TR_Root stack_root;
    TR_Root *root = NULL;
    int types[2] = {TRD_INDEX_CLOSED, TRD_INDEX_CLOSED};
    void *value = NULL;
    /* Starts non-NULL so that the later NULL check proves the refused call cleared it. */
    void *block = (void *)&types;

    /* Five pointers and Index, which padding widens to one pointer: 48 bytes where pointers take
       8. */
    EXPECT(sizeof(TR_Node) == 6 * sizeof(void *));
    EXPECT(TR_Library_Open_I(0) == TRD_STATUS_OK);
    EXPECT(TR_Library_Stderr_Set_I(NULL) == TRD_STATUS_OK);
    EXPECT(TR_Value_Free_C(NULL, NULL) == TRD_STATUS_ERR_API);
    EXPECT(TR_Allocator_Exec_C(NULL, &block, 8, NULL) == TRD_STATUS_ERR_API);
    EXPECT(block == NULL);

    /* A root set up by hand is enough for the executors and the value entries. */
    memset(&stack_root, 0, sizeof stack_root);
    stack_root.Manager_Ptr = C_Manager;
    root = &stack_root;
    EXPECT(TR_Value_Alloc_I(root, &value, 41) == TRD_STATUS_OK);
    EXPECT(value != NULL && *(int *)value == 40);
    /* The refusal is C_Manager's own, since it has no case for this command; the count of 2, one
       allocation and this call, shows that the executor let index -1 through. */
    EXPECT(TR_Manager_Exec_C(root, -1, NULL, TRD_CMD_VALUE_PRINT, (void *)0) == TRD_STATUS_ERR_API);
    EXPECT(manager_calls == 2);
    EXPECT(TR_Value_Free_C(root, value) == TRD_STATUS_OK);
    Structure_From_C();
    Navigation_From_C();
    EXPECT(TR_Library_Close_I() == TRD_STATUS_OK);
    if (failures == 0) printf("c_api_test: all checks passed\n");
    /* The count itself would be a poor exit status: 256 failures would be cut to 0 on POSIX
       systems. */
    return failures == 0 ? 0 : 1;
}
