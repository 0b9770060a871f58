/* SPDX-License-Identifier: MIT */
/*
 * index_kinds.c - what each kind of index costs, for the README's "Choosing an index kind".
 *
 *     trelm_kinds table [N]      the five kinds against insert, find, remove and walk, for random,
 *                                ascending and equal keys (N values, 10000 by default)
 *     trelm_kinds pitfalls [N]   the remedies of the pitfalls, each beside the plain way
 *                                (N values, 100000 by default)
 *     trelm_kinds ascending [N]  only the first of them: ascending values into a BALANCED tree,
 *                                or into a FIFO list converted to one
 *
 * The values are ints in one array, ordered by a manager that compares them; the program owns
 * them, so the manager never allocates or frees one. Every figure is the wall time of one loop of
 * library calls divided by its number of operations, and the comparisons the manager answered in
 * that loop (exact). "walk" is TR_Index_Traverse_I with a command the manager answers at once,
 * per node; "memory" is what the structure's allocator handed out, per value, after the inserts.
 * Finds look every key up once in a random order; removes take the stored values out in another
 * random order (TR_Index_Value_Remove_I with the value's own pointer). The orders come from a
 * fixed seed, so runs differ only in their times.
 */
#include <trelm.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long comparisons; /* manager comparisons since the last reset */
static long alloc_bytes; /* bytes obtained from Count_Alloc and not yet given back */

static int Int_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
{
    (void)root;
    (void)node;
    switch (command) {
    case TRD_CMD_MANAGER_VERSION:
        *va_arg(args, const char **) = "index_kinds 1.0";
        return TRD_STATUS_OK;
    case TRD_CMD_INDEX_GET: {
        short *index_out = va_arg(args, short *);
        int *command_out = va_arg(args, int *);
        *index_out = index;
        *command_out = va_arg(args, int);
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_COMP: {
        int a = *(const int *)va_arg(args, void *);
        int b = *(const int *)va_arg(args, void *);
        ++comparisons;
        return a == b ? TRD_COMP_EQUAL : a > b ? TRD_COMP_GREATER : TRD_COMP_LOWER;
    }
    default:
        return TRD_STATUS_OK; /* adds, removes and walk visits: nothing to do */
    }
}

/* The node blocks come from malloc with a size header, so the live bytes can be counted. */
static int Count_Alloc(size_t size, void **out, void *user)
{
    size_t *block = malloc(size + sizeof(size_t));
    (void)user;
    if (block == NULL) return TRD_STATUS_ERR_ALLOC;
    block[0] = size;
    alloc_bytes += (long)size;
    *out = block + 1;
    return TRD_STATUS_OK;
}

static int Count_Free(void *block, void *user)
{
    size_t *start = (size_t *)block - 1;
    (void)user;
    alloc_bytes -= (long)start[0];
    free(start);
    return TRD_STATUS_OK;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static unsigned long long rng_state = 0x9E3779B97F4A7C15ull;

static unsigned long long rng(void)
{
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}

static void shuffle(int *a, int n)
{
    for (int i = n - 1; i > 0; --i) {
        int j = (int)(rng() % (unsigned long long)(i + 1));
        int t = a[i];
        a[i] = a[j];
        a[j] = t;
    }
}

static void fail(const char *what, int status)
{
    fprintf(stderr, "trelm_kinds: %s failed with status %d\n", what, status);
    exit(1);
}

/* A structure of one index of the given type word, the counting allocator and Int_Manager. */
static TR_Root *open_one(int type)
{
    TR_Root *root = NULL;
    int status = TR_DataStruct_Open_I(&root, 1, &type, "Int_Manager", Int_Manager, "Count_Alloc",
                                      Count_Alloc, "Count_Free", Count_Free, 0, NULL);
    if (status != TRD_STATUS_OK) fail("TR_DataStruct_Open_I", status);
    return root;
}

/* One measured loop: nanoseconds and comparisons per operation. */
typedef struct Cost {
    double ns;
    double cmp;
} Cost;

static double t0;
static long c0;

static void start(void)
{
    c0 = comparisons;
    t0 = now();
}

static Cost stop(long ops)
{
    Cost c;
    c.ns = (now() - t0) * 1e9 / (double)ops;
    c.cmp = (double)(comparisons - c0) / (double)ops;
    return c;
}

static Cost add_all(TR_Root *root, int *values, const int *order, int n)
{
    start();
    for (int i = 0; i < n; ++i) {
        int status = TR_Index_Value_Add_I(root, 0, &values[order[i]]);
        if (status != TRD_STATUS_OK) fail("TR_Index_Value_Add_I", status);
    }
    return stop(n);
}

static Cost find_all(TR_Root *root, const int *values, const int *order, int n)
{
    start();
    for (int i = 0; i < n; ++i) {
        int probe = values[order[i]]; /* a search key: a copy, not the stored value */
        TR_Node *node = NULL;
        TR_Index_Node_Find_I(&node, root, 0, &probe);
        if (node == NULL || *(int *)node->Value != probe) fail("TR_Index_Node_Find_I", 0);
    }
    return stop(n);
}

static Cost remove_all(TR_Root *root, int *values, const int *order, int n)
{
    start();
    for (int i = 0; i < n; ++i) {
        int status = TR_Index_Value_Remove_I(root, 0, &values[order[i]]);
        if (status != TRD_STATUS_OK) fail("TR_Index_Value_Remove_I", status);
    }
    return stop(n);
}

static const struct {
    const char *name;
    int type;
} kinds[] = {
    {"FIFO", TRD_INDEX_OPENED_FIFO_LIST},         {"LIFO", TRD_INDEX_OPENED_LIFO_LIST},
    {"SORTED", TRD_INDEX_OPENED_SORTED_LIST},     {"UNBALANCED", TRD_INDEX_OPENED_UNBALANCED_TREE},
    {"BALANCED", TRD_INDEX_OPENED_BALANCED_TREE},
};

enum { RANDOM, ASCENDING, EQUAL };
static const char *input_names[] = {"random", "ascending", "equal"};

static void table(int n)
{
    int *values = malloc(sizeof *values * (size_t)n);
    int *in = malloc(sizeof *in * (size_t)n);
    int *probes = malloc(sizeof *probes * (size_t)n);
    int *out = malloc(sizeof *out * (size_t)n);
    if (values == NULL || in == NULL || probes == NULL || out == NULL) fail("malloc", 0);

    printf("N = %d; ns and comparisons per operation (walk: per node; memory: bytes per value)\n",
           n);
    printf("%-10s %-9s %18s %18s %18s %6s %6s\n", "kind", "input", "insert ns (cmp)",
           "find ns (cmp)", "remove ns (cmp)", "walk", "memory");
    for (int input = RANDOM; input <= EQUAL; ++input) {
        for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
            char cell[3][40];
            Cost add, find, del, walk;
            double memory;
            TR_Root *root = open_one(kinds[k].type);
            for (int i = 0; i < n; ++i) {
                values[i] = input == EQUAL ? 7 : i + 1;
                in[i] = probes[i] = out[i] = i;
            }
            if (input == RANDOM) shuffle(in, n);
            shuffle(probes, n);
            shuffle(out, n);

            add = add_all(root, values, in, n);
            memory = (double)alloc_bytes / (double)n;
            find = find_all(root, values, probes, n);
            start();
            TR_Index_Traverse_I(root, 0, TRD_CMD_USER_TRAVERSE);
            walk = stop(n);
            del = remove_all(root, values, out, n);
            if (root->Index_Tab[0].Node_Number != 0) fail("removing every value", 0);
            snprintf(cell[0], sizeof cell[0], "%.0f (%.0f)", add.ns, add.cmp);
            snprintf(cell[1], sizeof cell[1], "%.0f (%.0f)", find.ns, find.cmp);
            snprintf(cell[2], sizeof cell[2], "%.0f (%.0f)", del.ns, del.cmp);
            printf("%-10s %-9s %18s %18s %18s %6.1f %6.0f\n", kinds[k].name, input_names[input],
                   cell[0], cell[1], cell[2], walk.ns, memory);
            fflush(stdout);
            TR_DataStruct_Close_I(root);
        }
    }
    free(values);
    free(in);
    free(probes);
    free(out);
}

static void pitfalls(int n, int all)
{
    int *values = malloc(sizeof *values * (size_t)n);
    int *order = malloc(sizeof *order * (size_t)n);
    TR_Root *root;
    Cost c;
    double t;
    int keep = n / 10;
    if (values == NULL || order == NULL) fail("malloc", 0);
    for (int i = 0; i < n; ++i) {
        values[i] = i + 1;
        order[i] = i;
    }
    printf("N = %d\n", n);

    /* 1. Ascending input: straight into a BALANCED tree, or into a FIFO list and converted. */
    root = open_one(TRD_INDEX_OPENED_BALANCED_TREE);
    c = add_all(root, values, order, n);
    printf("ascending into BALANCED:          %.3f s (%d rebuilds)\n", c.ns * n * 1e-9,
           root->Index_Tab[0].Nb_Equ);
    TR_DataStruct_Close_I(root);
    root = open_one(TRD_INDEX_OPENED_FIFO_LIST);
    t = now();
    add_all(root, values, order, n);
    if (TR_Index_Convert_I(root, 0, TRD_INDEX_OPENED_BALANCED_TREE) != TRD_STATUS_OK)
        fail("TR_Index_Convert_I", 0);
    printf("ascending into FIFO, converted:   %.3f s\n", now() - t);
    TR_DataStruct_Close_I(root);
    if (!all) {
        free(values);
        free(order);
        return;
    }

    /* 2. Removals never rebalance: search cost after removing 90 % in random order, then after
     *    TR_Index_Reorg_I. */
    root = open_one(TRD_INDEX_OPENED_BALANCED_TREE);
    shuffle(order, n);
    add_all(root, values, order, n);
    c = find_all(root, values, order, n);
    printf("BALANCED, %d random values:   find %.0f ns (%.1f cmp)\n", n, c.ns, c.cmp);
    shuffle(order, n);
    c = remove_all(root, values, order, n - keep);
    /* the values left are order[n - keep .. n - 1] */
    c = find_all(root, values, order + (n - keep), keep);
    printf("  after removing 90 %%:            find %.0f ns (%.1f cmp)\n", c.ns, c.cmp);
    if (TR_Index_Reorg_I(root, 0) != TRD_STATUS_OK) fail("TR_Index_Reorg_I", 0);
    c = find_all(root, values, order + (n - keep), keep);
    printf("  after TR_Index_Reorg_I:         find %.0f ns (%.1f cmp)\n", c.ns, c.cmp);
    TR_DataStruct_Close_I(root);

    /* 3. Removal by a search key from a FIFO list scans the whole rest of the list for the very
     *    value (the key is not it); find, then remove the stored value, stops where the search
     *    stops. A queue's use: the values leave from the head, in the order they came. */
    {
        int m = n / 10;
        root = open_one(TRD_INDEX_OPENED_FIFO_LIST);
        for (int i = 0; i < m; ++i)
            order[i] = i;
        add_all(root, values, order, m);
        start();
        for (int i = 0; i < m / 2; ++i) {
            int key = values[i];
            TR_Index_Value_Remove_I(root, 0, &key);
        }
        printf("FIFO of %d, remove by key:     %.3f s for %d removals\n", m, now() - t0, m / 2);
        TR_DataStruct_Close_I(root);
        root = open_one(TRD_INDEX_OPENED_FIFO_LIST);
        add_all(root, values, order, m);
        start();
        for (int i = 0; i < m / 2; ++i) {
            int key = values[i];
            TR_Node *node = NULL;
            TR_Index_Node_Find_I(&node, root, 0, &key);
            TR_Index_Value_Remove_I(root, 0, node->Value);
        }
        printf("FIFO of %d, find then remove:  %.3f s for %d removals\n", m, now() - t0, m / 2);
        TR_DataStruct_Close_I(root);
    }

    /* 4. Random keys into a SORTED list, or into a FIFO list converted to a SORTED one. */
    {
        int m = n / 10;
        for (int i = 0; i < m; ++i)
            order[i] = i;
        shuffle(order, m);
        root = open_one(TRD_INDEX_OPENED_SORTED_LIST);
        c = add_all(root, values, order, m);
        printf("%d random into SORTED:         %.3f s\n", m, c.ns * m * 1e-9);
        TR_DataStruct_Close_I(root);
        root = open_one(TRD_INDEX_OPENED_FIFO_LIST);
        t = now();
        add_all(root, values, order, m);
        if (TR_Index_Convert_I(root, 0, TRD_INDEX_OPENED_SORTED_LIST) != TRD_STATUS_OK)
            fail("TR_Index_Convert_I", 0);
        printf("%d random into FIFO, converted: %.3f s\n", m, now() - t);
        TR_DataStruct_Close_I(root);
    }

    /* 5. Equal keys: removing a given stored value scans the run of equal ones; removing the one
     *    the search finds does not. */
    {
        int m = n / 10;
        for (int i = 0; i < m; ++i) {
            values[i] = 7;
            order[i] = i;
        }
        root = open_one(TRD_INDEX_OPENED_BALANCED_TREE);
        add_all(root, values, order, m);
        shuffle(order, m);
        c = remove_all(root, values, order, m);
        printf("%d equal keys, remove each:    %.0f ns (%.0f cmp) per removal\n", m, c.ns, c.cmp);
        TR_DataStruct_Close_I(root);
        root = open_one(TRD_INDEX_OPENED_BALANCED_TREE);
        for (int i = 0; i < m; ++i)
            order[i] = i;
        add_all(root, values, order, m);
        start();
        for (int i = 0; i < m; ++i) {
            int key = 7;
            TR_Node *node = NULL;
            TR_Index_Node_Find_I(&node, root, 0, &key);
            TR_Index_Value_Remove_I(root, 0, node->Value);
        }
        c = stop(m);
        printf("%d equal keys, find then remove: %.0f ns (%.0f cmp) per removal\n", m, c.ns, c.cmp);
        TR_DataStruct_Close_I(root);
    }
    free(values);
    free(order);
}

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "table";
    int n = argc > 2 ? atoi(argv[2]) : 0;
    if (strcmp(mode, "table") == 0) {
        table(n > 0 ? n : 10000);
    } else if (strcmp(mode, "pitfalls") == 0 || strcmp(mode, "ascending") == 0) {
        pitfalls(n > 9 ? n : 100000, strcmp(mode, "pitfalls") == 0);
    } else {
        fprintf(stderr, "usage: %s table|pitfalls|ascending [N]\n", argv[0]);
        return 2;
    }
    return 0;
}
