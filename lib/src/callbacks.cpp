// SPDX-License-Identifier: MIT
// callbacks.cpp - the manager protocol: callback executors, the default manager, allocator and
// desallocator, value creation and release, and node memory.
//
// Every manager call of the library goes through TR_Manager_Exec_I, every allocation through
// TR_Allocator_Exec_I (by way of TR_Block_Alloc, which refuses a null block) and every release
// through TR_Desallocator_Exec_I, with the structure's User_Ptr. The executors add nothing to a
// callback's answer: a status that is not positive reaches the caller of the operation unchanged.
//
// A node costs exactly one allocator call of sizeof(TR_Node) and nothing else.
#include "internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The identification text the default manager hands out for TRD_CMD_MANAGER_VERSION.
const char TR_Default_Manager_Version[] =
    "$Revision: 1.0 $ $Name: TR_Default_Manager $ $Date: 2026/12/24 00:00:00 $";

} // namespace

// Root and Node are left unnamed because neither command answered here needs them. Arguments come
// off Args untyped, so each case must read exactly the types the caller passed, in the same order.
int TR_Default_Manager(TR_Root *, short Index, TR_Node *, int Command, va_list Args)
{
    switch (Command) {
    case TRD_CMD_MANAGER_VERSION: {
        const char **text = va_arg(Args, const char **);
        *text = TR_Default_Manager_Version;
        return TRD_STATUS_OK;
    }
    // The index the caller passed in and the command it proposed are sent straight back. When
    // TR_DataStruct_Value_Find_VI asks with Index 0 and TRD_CMD_VALUE_FIND, the search therefore
    // runs on index 0. The trailing pointer is the value concerned, which plays no part in the
    // choice.
    case TRD_CMD_INDEX_GET: {
        short *index_out = va_arg(Args, short *);
        int *command_out = va_arg(Args, int *);
        int proposed = va_arg(Args, int);
        (void)va_arg(Args, void *);
        *index_out = Index;
        *command_out = proposed;
        return TRD_STATUS_OK;
    }
    // Comparing, allocating and freeing values all end up here, so a structure that needs any of
    // them must supply its own manager.
    default:
        std::printf("Default_Manager() called with an undefined command %d\n", Command);
        return TRD_STATUS_ERR_API;
    }
}

int TR_Default_Allocator(size_t Size, void **Out, void *)
{
    *Out = std::malloc(Size);
    // malloc may also return null for a Size of 0, which is then reported as a failed allocation.
    return *Out == nullptr ? TRD_STATUS_ERR_ALLOC : TRD_STATUS_OK;
}

int TR_Default_Desallocator(void *Block, void *)
{
    // free would accept null silently; refusing it here makes a release without a block visible to
    // the caller.
    if (Block == nullptr) return TRD_STATUS_ERR_API;
    std::free(Block);
    return TRD_STATUS_OK;
}

int TR_Block_Alloc(TR_Allocator_Func Allocator, void **Block, size_t Size, void *User_Ptr)
{
    int status = TR_Allocator_Exec_I(Allocator, Block, Size, User_Ptr);
    if (status <= 0) {
        // Whatever the allocator left there is not a block the library may use or give back.
        *Block = nullptr;
        return status;
    }
    return *Block == nullptr ? TRD_STATUS_ERR_ALLOC : status;
}

int TR_Node_Alloc(TR_Root *Root, TR_Node **Node)
{
    void *block;
    int status = TR_Block_Alloc(Root->Allocator_Ptr, &block, sizeof(TR_Node), Root->User_Ptr);
    if (status <= 0) {
        *Node = nullptr;
        return status;
    }
    TR_Node *node = static_cast<TR_Node *>(block);
    TR_Node_Blank(node);
    node->Value = nullptr;
    *Node = node;
    return TRD_STATUS_OK;
}

// Only the node's memory is released. The node must already be unlinked and its value dealt with,
// because neither is looked at here. The desallocator has to match the allocator that made the
// block, as free matches malloc in the default pair.
int TR_Node_Free(TR_Root *Root, TR_Node *Node)
{
    return TR_Desallocator_Exec_I(Root->Desallocator_Ptr, Node, Root->User_Ptr);
}

extern "C" {

// The manager may consume Args, so the caller can only va_end it afterwards, not read on from it.
int TR_Manager_Exec_VI(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args)
{
    return Root->Manager_Ptr(Root, Index, Node, Command, Args);
}

// Variadic arguments are promoted, so a short passed here must be read by the manager as an int.
int TR_Manager_Exec_I(TR_Root *Root, short Index, TR_Node *Node, int Command, ...)
{
    va_list args;
    va_start(args, Command);
    int status = Root->Manager_Ptr(Root, Index, Node, Command, args);
    va_end(args);
    return status;
}

int TR_Manager_Exec_C(TR_Root *Root, short Index, TR_Node *Node, int Command, ...)
{
    // The order matters: Root is tested first because the next test already reads
    // Root->Manager_Ptr, and || stops at the first failure.
    if (!TR_Check_Ptr(Root, "Error TR_Manager_Exec_C : structure root is null") ||
        !TR_Check_Ptr(reinterpret_cast<const void *>(Root->Manager_Ptr),
                      "Error TR_Manager_Exec_C : undefined function name") ||
        !TR_Check_Index(Root, Index, "Error TR_Manager_Exec_C :", -1))
        return TRD_STATUS_ERR_API;
    va_list args;
    va_start(args, Command);
    int status = TR_Manager_Exec_VI(Root, Index, Node, Command, args);
    va_end(args);
    return status;
}

int TR_Manager_Exec_VC(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args)
{
    if (!TR_Check_Ptr(Root, "Error TR_Manager_Exec_VC : structure root is null") ||
        !TR_Check_Ptr(reinterpret_cast<const void *>(Root->Manager_Ptr),
                      "Error TR_Manager_Exec_VC : undefined function name") ||
        !TR_Check_Index(Root, Index, "Error TR_Manager_Exec_VC :", -1))
        return TRD_STATUS_ERR_API;
    return TR_Manager_Exec_VI(Root, Index, Node, Command, Args);
}

// Block is cleared before the call, so an allocator that fails without writing to it leaves null
// rather than a stale pointer. The callback takes Size before Block, the reverse of this function.
int TR_Allocator_Exec_I(TR_Allocator_Func Allocator, void **Block, size_t Size, void *User_Ptr)
{
    *Block = nullptr;
    return Allocator(Size, Block, User_Ptr);
}

int TR_Allocator_Exec_C(TR_Allocator_Func Allocator, void **Block, size_t Size, void *User_Ptr)
{
    // Clearing comes before the checks so that a missing allocator also leaves the caller with
    // null; Block itself is only checked below, hence the guard.
    if (Block != nullptr) *Block = nullptr;
    if (!TR_Check_Ptr(reinterpret_cast<const void *>(Allocator),
                      "Error TR_Allocator_Exec : undefined function name") ||
        !TR_Check_Ptr(Block, "Error TR_Allocator_Exec : the block address to fill is null"))
        return TRD_STATUS_ERR_API;
    return Allocator(Size, Block, User_Ptr);
}

int TR_Desallocator_Exec_I(TR_Desallocator_Func Desallocator, void *Block, void *User_Ptr)
{
    return Desallocator(Block, User_Ptr);
}

// Only the function is checked. A null Block still reaches the callback, and the default one
// answers it with TRD_STATUS_ERR_API.
int TR_Desallocator_Exec_C(TR_Desallocator_Func Desallocator, void *Block, void *User_Ptr)
{
    if (!TR_Check_Ptr(reinterpret_cast<const void *>(Desallocator),
                      "Error TR_Desallocator_Exec : undefined function name"))
        return TRD_STATUS_ERR_API;
    return Desallocator(Block, User_Ptr);
}

// The caller's further arguments travel as one nested list: the manager receives a pointer to
// a va_list it may consume.
static int Value_Alloc(TR_Root *Root, void **Value, va_list *More)
{
    // Index -1 and a null node tell the manager that the value is not tied to any index or node.
    // It must read a void ** first, then a va_list *.
    return TR_Manager_Exec_I(Root, -1, nullptr, TRD_CMD_VALUE_ALLOC, Value, More);
}

int TR_Value_Alloc_I(TR_Root *Root, void **Value, ...)
{
    va_list more;
    va_start(more, Value);
    int status = Value_Alloc(Root, Value, &more);
    // The list ends here, so the manager must not keep the pointer to it after returning.
    va_end(more);
    return status;
}

int TR_Value_Alloc_C(TR_Root *Root, void **Value, ...)
{
    if (!TR_Check_Ptr(Root, "Error TR_Value_Alloc : structure root is null") ||
        !TR_Check_Ptr(Value, "Error TR_Value_Alloc : the value address to fill is null"))
        return TRD_STATUS_ERR_API;
    va_list more;
    va_start(more, Value);
    int status = Value_Alloc(Root, Value, &more);
    va_end(more);
    return status;
}

int TR_Value_Free_I(TR_Root *Root, void *Value)
{
    return TR_Manager_Exec_I(Root, -1, nullptr, TRD_CMD_VALUE_FREE, Value);
}

// A null value is refused here, while the _I form hands it on to the manager.
int TR_Value_Free_C(TR_Root *Root, void *Value)
{
    if (!TR_Check_Ptr(Root, "Error TR_Value_Free_C : structure root is null") ||
        !TR_Check_Ptr(Value, "Error TR_Value_Free_C : the value to free is null"))
        return TRD_STATUS_ERR_API;
    return TR_Value_Free_I(Root, Value);
}

int TR_Node_Root_Get_I(TR_Root **Root, TR_Node *Node)
{
    *Root = Node->Root;
    return TRD_STATUS_OK;
}

int TR_Node_Root_Get_C(TR_Root **Root, TR_Node *Node)
{
    if (!TR_Check_Ptr(Node, "Error TR_Node_Root_Get : node is null") ||
        !TR_Check_Ptr(Root, "Error TR_Node_Root_Get : the root address to fill is null"))
        return TRD_STATUS_ERR_API;
    return TR_Node_Root_Get_I(Root, Node);
}

} // extern "C"
