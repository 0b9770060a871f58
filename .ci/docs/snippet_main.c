/* SPDX-License-Identifier: MIT */
/* The program around each snippet of the documentation: a structure of one index of SNIPPET_TYPE
 * over n = 2000 ascending int keys, with the manager of the README's first C program. The snippet
 * (snippet.inc) is the body of snippet(); what it leaves must pass the library's check. */
#include <trelm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Int_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
{
    (void)root;
    (void)node;
    if (command == TRD_CMD_VALUE_COMP) {
        int a = *(int *)va_arg(args, void *), b = *(int *)va_arg(args, void *);
        return a == b ? TRD_COMP_EQUAL : a > b ? TRD_COMP_GREATER : TRD_COMP_LOWER;
    }
    if (command == TRD_CMD_INDEX_GET) {
        short *index_out = va_arg(args, short *);
        int *command_out = va_arg(args, int *);
        *index_out = index;
        *command_out = va_arg(args, int);
    }
    return TRD_STATUS_OK;
}

static void snippet(TR_Root *root, int *keys, int n);

int main(void)
{
    int n = 2000, type = SNIPPET_TYPE;
    int *keys = malloc(sizeof *keys * (size_t)n);
    TR_Root *root = NULL;
    if (keys == NULL) return 1;
    for (int i = 0; i < n; ++i)
        keys[i] = i + 1;
    TR_Library_Open_I(1);
    if (TR_DataStruct_Open_C(&root, 1, &type, "Int_Manager", Int_Manager, NULL, NULL, NULL, NULL, 0,
                             NULL) != TRD_STATUS_OK)
        return 1;
    snippet(root, keys, n);
    {
        /* What the snippet left must pass the library's own check. */
        int detected = 0, corrected = 0;
        FILE *report = fopen("/dev/null", "w");
        if (report == NULL ||
            TR_DataStruct_Check_C(root, &detected, &corrected, report) != TRD_STATUS_OK ||
            detected != 0)
            return 1;
        fclose(report);
    }
    if (TR_DataStruct_Close_C(root) != TRD_STATUS_OK) return 1;
    free(keys);
    return 0;
}

static void snippet(TR_Root *root, int *keys, int n)
{
#include "snippet.inc"
}
