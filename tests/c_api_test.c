/* A C99 caller of the shared library: the header compiles under -std=c99 -pedantic -Werror, and
 * the records, constants and entries are usable from C. */
#include "trelm.h"

#include <stdio.h>
#include <string.h>

static int failures = 0;

#define EXPECT(cond)                                                       \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

static int manager_calls = 0;

static int C_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
{
    (void)root;
    (void)node;
    ++manager_calls;
    if (command == TRD_CMD_VALUE_ALLOC) {
        void **out = va_arg(args, void **);
        va_list *more = va_arg(args, va_list *);
        static int slot;
        slot = va_arg(*more, int) + index;
        *out = &slot;
        return TRD_STATUS_OK;
    }
    return command == TRD_CMD_VALUE_FREE ? TRD_STATUS_OK : TRD_STATUS_ERR_API;
}

int main(void)
{
    TR_Root stack_root;
    TR_Root *root = NULL;
    int types[2] = {TRD_INDEX_CLOSED, TRD_INDEX_CLOSED};
    void *value = NULL;
    void *block = (void *)&types;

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
    EXPECT(TR_Manager_Exec_C(root, -1, NULL, TRD_CMD_VALUE_PRINT, (void *)0) == TRD_STATUS_ERR_API);
    EXPECT(manager_calls == 2);
    EXPECT(TR_Value_Free_C(root, value) == TRD_STATUS_OK);
    EXPECT(TR_Library_Close_I() == TRD_STATUS_OK);
    if (failures == 0) printf("c_api_test: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
