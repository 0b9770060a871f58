// SPDX-License-Identifier: MIT
// module_manager.cpp - the demonstration manager: trbench's values and how the library handles
// them.
//
// A value is a Module_Value: an Id, the only key ever compared, and a name (always "x" in this
// program) copied onto the heap. Records and names come from malloc and strdup and go back with
// free; they never pass through the structure's allocator. Every index, whatever its type, is
// ordered by ascending Id, so two values with the same Id are equal everywhere, and a search key
// needs only its Id set.
//
// The manager keeps no state. It answers every command the library sends while values are
// added, removed, found, printed and flushed; any other command (TRD_CMD_VALUE_FIND, which is
// never sent, or a caller's traversal command) is refused with TRD_STATUS_ERR_API. Its two
// messages go to standard output, whatever stream the caller prints on.
//
// Nested argument lists arrive as va_list pointers (see trelm.h): the caller's further arguments
// of TRD_CMD_VALUE_ALLOC, and the print arguments of TRD_CMD_VALUE_PRINT. Every command costs
// constant time.
#include "trbench.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char Module_Manager_Version[] =
    "$Revision: 1.0 $ $Name: trbench_module_manager $ $Date: 2024/12/24 00:00:00 $";

int Module_Manager(TR_Root * /* Root */, short Index, TR_Node *Node, int Command_Code, va_list Args)
{
    switch (Command_Code) {
    case TRD_CMD_MANAGER_VERSION: {
        const char **text = va_arg(Args, const char **);
        *text = Module_Manager_Version;
        return TRD_STATUS_OK;
    }
    case TRD_CMD_INDEX_GET: {
        // The request is answered with the index and the command it proposes.
        short *index_out = va_arg(Args, short *);
        int *command_out = va_arg(Args, int *);
        int command = va_arg(Args, int);
        *index_out = Index;
        *command_out = command;
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_ALLOC: {
        void **value_out = va_arg(Args, void **);
        va_list *more = va_arg(Args, va_list *);
        const char *name = va_arg(*more, const char *);
        int id = va_arg(*more, int);
        *value_out = nullptr;
        Module_Value *value = static_cast<Module_Value *>(std::malloc(sizeof(Module_Value)));
        if (value == nullptr) return TRD_STATUS_KO;
        value->Nom = strdup(name);
        if (value->Nom == nullptr) {
            // A record without its name could not be printed: refuse it whole.
            std::free(value);
            return TRD_STATUS_KO;
        }
        value->Id = id;
        *value_out = value;
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_FREE: {
        Module_Value *value = va_arg(Args, Module_Value *);
        std::free(value->Nom);
        std::free(value);
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_COMP: {
        if (Index < 0 || Index >= TRBENCH_INDEX_NB) {
            std::printf("Unknown COMP idx (%d) !\n", Index);
            return TRD_STATUS_KO;
        }
        const Module_Value *first = va_arg(Args, const Module_Value *);
        const Module_Value *second = va_arg(Args, const Module_Value *);
        if (first->Id < second->Id) return TRD_COMP_LOWER;
        if (first->Id > second->Id) return TRD_COMP_GREATER;
        return TRD_COMP_EQUAL;
    }
    case TRD_CMD_VALUE_ADD:
    case TRD_CMD_VALUE_REMOVE:
    case TRD_CMD_INFO_PRINT:
        return TRD_STATUS_OK;
    case TRD_CMD_VALUE_PRINT: {
        (void)va_arg(Args, TR_Node *); // the next node of the walk
        va_list *print_args = va_arg(Args, va_list *);
        FILE *stream = va_arg(*print_args, FILE *);
        const Module_Value *value = static_cast<const Module_Value *>(Node->Value);
        std::fprintf(stream, "Id=%d\tNom=\"%s\"\n", value->Id, value->Nom);
        return TRD_STATUS_OK;
    }
    default:
        std::printf("Module_Manager() called with an undefined command %d\n", Command_Code);
        return TRD_STATUS_ERR_API;
    }
}
