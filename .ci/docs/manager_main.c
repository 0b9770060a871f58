/* SPDX-License-Identifier: MIT */
/* The program of the manager guide: its manager-case blocks (cases.inc) make one manager,
 * Book_Manager; its manager-call blocks (calls.inc) run in turn; then every command the cases
 * answer is sent and each answer checked. */
#define _POSIX_C_SOURCE 200809L /* open_memstream */
#include <trelm.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The context of the manager guide's fragments: the phone book's entries and walk actions. */
typedef struct Entry {
    char Name[24];
    int Number;
} Entry;
enum { WALK_PRINT = 1, WALK_COUNT_RANGE = 2 };
static TR_Root *root = NULL;
static int types[2] = {TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_SORTED,
                       TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_BALANCED};
static int my_state = 0;
static long entries = 0; /* entries made and not yet freed */

static int Book_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
{
    (void)root;
    (void)index;
    (void)node;
    switch (command) {
#include "cases.inc"
    default:
        return TRD_STATUS_OK;
    }
}

/* Fills an opened, empty structure with three entries through the guide's TRD_CMD_VALUE_ALLOC. */
static void fill(void)
{
    static const char *const names[] = {"Ada", "Bea", "Cyd"};
    static const int numbers[] = {5550123, 5550150, 5550199};
    for (int i = 0; i < 3; ++i) {
        void *value = NULL;
        if (TR_Value_Alloc_I(root, &value, names[i], numbers[i]) != TRD_STATUS_OK ||
            value == NULL || strcmp(((Entry *)value)->Name, names[i]) != 0 ||
            ((Entry *)value)->Number != numbers[i]) {
            fprintf(stderr, "TRD_CMD_VALUE_ALLOC did not make the entry %s\n", names[i]);
            exit(1);
        }
        ++entries;
        if (TR_DataStruct_Value_Add_I(root, value) != TRD_STATUS_OK) exit(1);
    }
}

#include "calls.inc"

int main(void)
{
    TR_Library_Open_I(1);
    run_calls(); /* each call fragment in turn; the structure is filled once it is opened */
    if (root == NULL && TR_DataStruct_Open_I(&root, 2, types, "Book_Manager", Book_Manager, NULL,
                                             NULL, NULL, NULL, 0, &my_state) != TRD_STATUS_OK)
        return 1;
    if (root->Index_Tab[0].Node_Number == 0) fill();

    /* Every command the guide's fragments answer, sent by the entries that send it. */
    FILE *sink = fopen("/dev/null", "w");
    if (sink == NULL || TR_DataStruct_Info_Print_I(sink, root, 3, 0, 0) != TRD_STATUS_OK) {
        fprintf(stderr, "the information print (TRD_CMD_MANAGER_VERSION) failed\n");
        return 1;
    }
    Entry key = {"Bea", 0};
    void *found = NULL;
    if (TR_DataStruct_Value_Find_I(&found, root, &key) != TRD_STATUS_OK || found == NULL ||
        ((Entry *)found)->Number != 5550150) {
        fprintf(stderr, "the structure search (TRD_CMD_INDEX_GET) did not find Bea\n");
        return 1;
    }
    char *text = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (out == NULL || TR_Index_Value_Print_I(out, root, 1, 3, 99, 0, "  ") != TRD_STATUS_OK)
        return 1;
    fclose(out);
    if (strcmp(text, "  Ada\n  Bea\n  Cyd\n") != 0) {
        fprintf(stderr, "TRD_CMD_VALUE_PRINT printed:\n%s", text);
        return 1;
    }
    free(text);
    int count = 0;
    if (TR_Index_Traverse_I(root, 1, TRD_CMD_USER_TRAVERSE, WALK_COUNT_RANGE, 5550110, 5550160,
                            &count) != TRD_STATUS_OK ||
        count != 2) {
        fprintf(stderr, "TRD_CMD_USER_TRAVERSE counted %d in the range, not 2\n", count);
        return 1;
    }
    int detected = 0, corrected = 0;
    if (TR_DataStruct_Check_I(root, &detected, &corrected, sink) != TRD_STATUS_OK ||
        detected != 0 || TR_DataStruct_Close_I(root) != TRD_STATUS_OK)
        return 1;
    fclose(sink);
    if (ENTRIES_COUNTED && entries != 0) {
        fprintf(stderr, "%ld entries not freed by TRD_CMD_VALUE_FREE\n", entries);
        return 1;
    }
    return 0;
}
