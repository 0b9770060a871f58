/* SPDX-License-Identifier: MIT */
/*
 * phonebook.c - a small caller of the trelm library.
 *
 * A phone book kept in one data structure of two indexes over the same entries:
 *
 *     index 0  SORTED list      ordered by name     (the primary index: it owns the entries)
 *     index 1  BALANCED tree    ordered by number
 *
 * Everything that depends on what an entry is lives in Book_Manager: creating an entry from the
 * caller's arguments, freeing it, comparing two entries (by name in index 0, by number in index
 * 1), choosing the index of a structure-level search, printing an entry (TRD_CMD_VALUE_PRINT,
 * whose print arguments nest the caller's own), and the per-node work of the program's own
 * traversals (TRD_CMD_USER_TRAVERSE, with the caller's further arguments in a nested va_list).
 * The library's own records (the root and the nodes) come from Book_Alloc and go back through
 * Book_Free, which count the blocks they hand out in the structure's User_Ptr.
 *
 * The program adds, finds, removes, walks and checks entries, verifies every result it prints
 * and exits with status 1 if any verification fails. Its output holds no address, so it can be
 * compared with expected_output.txt.
 */
#include <trelm.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NAME_MAX_LEN 23

/* One phone-book entry: the value the library stores a pointer to, one node per index. */
typedef struct Entry {
    char Name[NAME_MAX_LEN + 1]; /* the key of index 0 */
    int Number;                  /* the key of index 1 */
} Entry;

/* Caller data reached through the structure's User_Ptr, by the callbacks and the manager. */
typedef struct Book_Stats {
    long Blocks;  /* blocks obtained from Book_Alloc and not yet given back */
    long Entries; /* entries created by the manager and not yet freed */
} Book_Stats;

/* The actions of the program's traversals: the first item of the caller's further arguments. */
enum { WALK_PRINT = 1, WALK_COUNT_RANGE = 2 };

static const char *Book_Manager_Version = "Book_Manager 1.0 (phone book example)";

static int failures = 0;

static void expect(int ok, const char *what)
{
    if (!ok) {
        printf("CHECK FAILED: %s\n", what);
        ++failures;
    }
}

static int compare_ints(int a, int b)
{
    return a == b ? TRD_COMP_EQUAL : a > b ? TRD_COMP_GREATER : TRD_COMP_LOWER;
}

static int compare_names(const char *a, const char *b)
{
    int c = strcmp(a, b);
    return c == 0 ? TRD_COMP_EQUAL : c > 0 ? TRD_COMP_GREATER : TRD_COMP_LOWER;
}

static void print_entry(FILE *out, const char *prefix, const Entry *entry)
{
    fprintf(out, "%s%-8s %03d-%04d\n", prefix, entry->Name, entry->Number / 10000,
            entry->Number % 10000);
}

/* The per-node work of a TRD_CMD_USER_TRAVERSE walk. The caller's further arguments arrive as a
 * va_list * (a fresh copy on every call): an action code, then the action's own items. */
static int walk_node(const Entry *entry, va_list *more)
{
    switch (va_arg(*more, int)) {
    case WALK_PRINT: {
        FILE *out = va_arg(*more, FILE *);
        const char *prefix = va_arg(*more, const char *);
        print_entry(out, prefix, entry);
        return TRD_STATUS_OK;
    }
    case WALK_COUNT_RANGE: {
        int low = va_arg(*more, int);
        int high = va_arg(*more, int);
        int *count = va_arg(*more, int *);
        if (entry->Number >= low && entry->Number <= high) ++*count;
        return TRD_STATUS_OK;
    }
    default:
        return TRD_STATUS_ERR_API; /* an unknown action stops the walk with this answer */
    }
}

static int Book_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
{
    Book_Stats *stats = (Book_Stats *)root->User_Ptr;

    switch (command) {
    case TRD_CMD_MANAGER_VERSION:
        *va_arg(args, const char **) = Book_Manager_Version;
        return TRD_STATUS_OK;

    case TRD_CMD_INDEX_GET: {
        /* A search by an entry with no name looks the number up in the tree; any other request
         * keeps the index and the command the library proposes. */
        short *index_out = va_arg(args, short *);
        int *command_out = va_arg(args, int *);
        int proposed = va_arg(args, int);
        const Entry *reference = va_arg(args, const Entry *);
        *index_out = index;
        *command_out = proposed;
        if (proposed == TRD_CMD_VALUE_FIND && reference != NULL && reference->Name[0] == '\0')
            *index_out = 1;
        return TRD_STATUS_OK;
    }

    case TRD_CMD_VALUE_ALLOC: {
        /* Items: the address to fill, then the caller's further arguments (name, number). */
        void **out = va_arg(args, void **);
        va_list *more = va_arg(args, va_list *);
        const char *name = va_arg(*more, const char *);
        int number = va_arg(*more, int);
        Entry *entry;
        if (strlen(name) > NAME_MAX_LEN) return TRD_STATUS_KO; /* refused: nothing created */
        entry = (Entry *)malloc(sizeof *entry);
        if (entry == NULL) return TRD_STATUS_ERR_ALLOC;
        strcpy(entry->Name, name);
        entry->Number = number;
        *out = entry;
        ++stats->Entries;
        return TRD_STATUS_OK;
    }

    case TRD_CMD_VALUE_FREE:
        /* From a flush of index 0, from TR_Value_Free, or from a freeing traversal: the entry is
         * ours to release and the library will not touch it again. */
        free(va_arg(args, void *));
        --stats->Entries;
        return TRD_STATUS_OK;

    case TRD_CMD_VALUE_COMP: {
        const Entry *first = va_arg(args, const Entry *);
        const Entry *second = va_arg(args, const Entry *);
        if (index == 0) return compare_names(first->Name, second->Name);
        if (index == 1) return compare_ints(first->Number, second->Number);
        return TRD_STATUS_ERR_API; /* no other index is ever opened */
    }

    case TRD_CMD_VALUE_ADD:    /* the entry has been linked into one index */
    case TRD_CMD_VALUE_REMOVE: /* the entry is about to be unlinked from one index */
        return TRD_STATUS_OK;

    case TRD_CMD_USER_TRAVERSE: {
        /* Items: the next node of the walk (unused here), then the caller's arguments. */
        (void)va_arg(args, TR_Node *);
        return walk_node((const Entry *)node->Value, va_arg(args, va_list *));
    }

    case TRD_CMD_VALUE_PRINT: {
        /* Items: the next node, then the print arguments (stream, mode, depth, offset) with the
         * caller's further arguments nested once more inside them. */
        va_list *print, *more;
        FILE *out;
        (void)va_arg(args, TR_Node *);
        print = va_arg(args, va_list *);
        out = va_arg(*print, FILE *);
        (void)va_arg(*print, int); /* Recursive_Mode */
        (void)va_arg(*print, int); /* Recursive_Depth */
        (void)va_arg(*print, int); /* Recursive_Offset */
        more = va_arg(*print, va_list *);
        print_entry(out, va_arg(*more, const char *), (const Entry *)node->Value);
        return TRD_STATUS_OK;
    }

    default:
        return TRD_STATUS_ERR_API; /* TRD_CMD_INFO_PRINT and unknown commands are refused */
    }
}

/* The allocator and desallocator: the heap, with a count of the blocks outstanding. */
static int Book_Alloc(size_t size, void **out, void *user)
{
    *out = malloc(size);
    if (*out == NULL) return TRD_STATUS_ERR_ALLOC;
    ++((Book_Stats *)user)->Blocks;
    return TRD_STATUS_OK;
}

static int Book_Free(void *block, void *user)
{
    if (block == NULL) return TRD_STATUS_ERR_API;
    free(block);
    --((Book_Stats *)user)->Blocks;
    return TRD_STATUS_OK;
}

static int add(TR_Root *root, const char *name, int number)
{
    void *entry = NULL;
    int status = TR_Value_Alloc_C(root, &entry, name, number);
    if (status > 0) status = TR_DataStruct_Value_Add_C(root, entry);
    return status;
}

/* Finds by name (in index 0) or, when name is NULL, by number (the manager sends that search to
 * index 1). Returns the stored entry or NULL. */
static Entry *find(TR_Root *root, const char *name, int number)
{
    Entry key;
    void *found = NULL;
    memset(&key, 0, sizeof key);
    if (name != NULL) strcpy(key.Name, name);
    key.Number = number;
    expect(TR_DataStruct_Value_Find_C(&found, root, &key) == TRD_STATUS_OK, "search status");
    return (Entry *)found;
}

static void print_found(const char *what, const Entry *entry)
{
    printf("find %-9s -> ", what);
    if (entry == NULL)
        printf("not found\n");
    else
        print_entry(stdout, "", entry);
}

static void print_by_number(TR_Root *root)
{
    TR_Node *node = NULL;
    TR_Index_Node_First_Get_C(&node, root, 1);
    while (node != NULL) {
        print_entry(stdout, "  ", (const Entry *)node->Value);
        TR_Index_Node_Next_Get_C(&node, node);
    }
}

int main(void)
{
    static const struct {
        const char *Name;
        int Number;
    } people[] = {
        {"Mallory", 5550177}, {"Alice", 5550142}, {"Trent", 5550101}, {"Bob", 5550168},
        {"Eve", 5550199},     {"Carol", 5550123}, {"Dave", 5550150},  {"Peggy", 5550111},
    };
    const int people_nb = (int)(sizeof people / sizeof people[0]);
    const int types[2] = {TRD_INDEX_OPENED_SORTED_LIST, TRD_INDEX_OPENED_BALANCED_TREE};
    Book_Stats stats = {0, 0};
    TR_Root *root = NULL;
    Entry *entry;
    int i, count, detected = 0, corrected = 0;
    FILE *report;

    TR_Library_Open_C(1); /* the library's error lines go to standard error */

    expect(TR_DataStruct_Open_C(&root, 2, types, "Book_Manager", Book_Manager, "Book_Alloc",
                                Book_Alloc, "Book_Free", Book_Free, 0, &stats) == TRD_STATUS_OK,
           "open");
    if (root == NULL) return 1;
    printf("opened a phone book: manager %s, allocator %s, desallocator %s\n", root->Manager_Name,
           root->Allocator_Name, root->Desallocator_Name);

    for (i = 0; i < people_nb; ++i)
        expect(add(root, people[i].Name, people[i].Number) == TRD_STATUS_OK, "add");
    expect(add(root, "Bartholomew-Montgomery-Jr", 5550100) == TRD_STATUS_KO,
           "a name too long is refused by the manager");
    printf("added %d entries: index 0 holds %d nodes, index 1 holds %d\n", people_nb,
           root->Index_Tab[0].Node_Number, root->Index_Tab[1].Node_Number);
    expect(root->Index_Tab[0].Node_Number == people_nb &&
               root->Index_Tab[1].Node_Number == people_nb,
           "one node per entry in each index");
    expect(stats.Entries == people_nb, "one entry per person");

    printf("\nby name (index 0, a traversal with TRD_CMD_USER_TRAVERSE):\n");
    expect(TR_Index_Traverse_C(root, 0, TRD_CMD_USER_TRAVERSE, WALK_PRINT, stdout, "  ") ==
               TRD_STATUS_OK,
           "print walk");

    printf("\nby number (index 1, first and next):\n");
    print_by_number(root);

    count = 0;
    expect(TR_Index_Traverse_C(root, 1, TRD_CMD_USER_TRAVERSE, WALK_COUNT_RANGE, 5550110, 5550160,
                               &count) == TRD_STATUS_OK,
           "count walk");
    printf("\nnumbers from 555-0110 to 555-0160: %d\n", count);
    expect(count == 4, "four numbers in the range (Peggy, Carol, Alice, Dave)");
    expect(TR_Index_Traverse_C(root, 0, TRD_CMD_USER_TRAVERSE, 99) == TRD_STATUS_ERR_API,
           "an action the manager refuses stops the walk with its answer");

    printf("\n");
    print_found("Carol", entry = find(root, "Carol", 0));
    expect(entry != NULL && entry->Number == 5550123, "Carol's number");
    print_found("555-0101", entry = find(root, NULL, 5550101));
    expect(entry != NULL && strcmp(entry->Name, "Trent") == 0, "the owner of 555-0101");
    print_found("Zoe", entry = find(root, "Zoe", 0));
    expect(entry == NULL, "Zoe is not in the book");
    print_found("555-0000", entry = find(root, NULL, 5550000));
    expect(entry == NULL, "555-0000 is nobody's");

    printf("\nremoving Bob and Mallory\n");
    entry = find(root, "Bob", 0);
    expect(entry != NULL, "Bob is found before his removal");
    expect(TR_DataStruct_Value_Remove_C(root, entry) == TRD_STATUS_OK, "remove Bob");
    expect(TR_Value_Free_C(root, entry) == TRD_STATUS_OK, "free Bob");
    entry = find(root, NULL, 5550177);
    expect(entry != NULL && strcmp(entry->Name, "Mallory") == 0, "Mallory by her number");
    expect(TR_DataStruct_Value_Remove_C(root, entry) == TRD_STATUS_OK, "remove Mallory");
    expect(TR_Value_Free_C(root, entry) == TRD_STATUS_OK, "free Mallory");
    expect(find(root, "Bob", 0) == NULL && find(root, NULL, 5550168) == NULL,
           "Bob is gone from both indexes");
    expect(root->Index_Tab[0].Node_Number == people_nb - 2 &&
               root->Index_Tab[1].Node_Number == people_nb - 2,
           "two nodes fewer in each index");
    printf("by name (a value print, which walks index 0):\n");
    expect(TR_DataStruct_Value_Print_C(stdout, root, 3, 99, 0, "  ") == TRD_STATUS_OK,
           "value print");
    printf("by number:\n");
    print_by_number(root);

    /* The check writes one summary per index, holding addresses: keep it out of the output. */
    report = tmpfile();
    expect(report != NULL, "a scratch file for the check's report");
    if (report != NULL) {
        expect(TR_DataStruct_Check_C(root, &detected, &corrected, report) > 0, "check status");
        fclose(report);
    }
    printf("\ncheck: %d errors detected, %d corrected\n", detected, corrected);
    expect(detected == 0 && corrected == 0, "a sound structure");

    expect(TR_DataStruct_Close_C(root) == TRD_STATUS_OK, "close");
    printf("closed: %ld entries and %ld blocks left\n", stats.Entries, stats.Blocks);
    expect(stats.Entries == 0 && stats.Blocks == 0, "closing frees every entry and every block");

    TR_Library_Close_C();
    printf("%s\n", failures == 0 ? "all checks passed" : "SOME CHECKS FAILED");
    return failures == 0 ? 0 : 1;
}
