// SPDX-License-Identifier: MIT
// counting.cpp - the counting allocator (see counting.h).
#include "counting.h"

#include <cstdlib>

namespace trt {

// Wraps malloc and free as allocator callbacks that keep their tallies in the Counting_Allocator
// passed as User; a failed allocation counts in Calls but not in Sizes or Outstanding.
int Counting_Alloc(size_t Size, void **Out, void *User)
{
    Counting_Allocator *a = static_cast<Counting_Allocator *>(User);
    ++a->Calls;
    if (Fails_At(a->Calls, a->Fail_At, a->Persistent)) {
        *Out = a->Fail_Block;
        return a->Fail_Status;
    }
    *Out = std::malloc(Size);
    if (*Out == nullptr) return TRD_STATUS_ERR_ALLOC;
    a->Sizes.push_back(Size);
    ++a->Outstanding;
    return TRD_STATUS_OK;
}

int Counting_Free(void *Block, void *User)
{
    Counting_Allocator *a = static_cast<Counting_Allocator *>(User);
    // A null block is refused before the tallies change.
    if (Block == nullptr) return TRD_STATUS_ERR_API;
    ++a->Frees;
    --a->Outstanding;
    std::free(Block);
    return TRD_STATUS_OK;
}

} // namespace trt
