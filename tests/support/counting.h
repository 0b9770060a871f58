/* SPDX-License-Identifier: MIT */
// counting.h - the counting allocator every test program shares (the suites, the reliability
// workloads and the fuzz targets), and the one rule by which an injected failure fires. Needs no
// test framework.
#ifndef TRELM_TESTS_COUNTING_H
#define TRELM_TESTS_COUNTING_H

#include "trelm.h"

#include <cstddef>
#include <vector>

namespace trt {

// Whether call number Call (1-based) of a counted callback fails, when failures are injected at
// call Fail_At (0: never), once or (Persistent) at every call from then on.
inline bool Fails_At(long Call, long Fail_At, bool Persistent)
{
    return Fail_At != 0 && (Call == Fail_At || (Persistent && Call > Fail_At));
}

// An allocator that counts its calls and outstanding blocks, and can fail its Nth call
// (1-based) once or from then on. Its address is the structure's User_Ptr.
struct Counting_Allocator {
    long Calls = 0;
    long Frees = 0;
    long Outstanding = 0;
    long Fail_At = 0;        // 0: never
    bool Persistent = false; // fail every call from Fail_At on
    int Fail_Status = TRD_STATUS_ERR_ALLOC;
    void *Fail_Block = nullptr; // what a failing call leaves in the pointer to fill
    std::vector<size_t> Sizes;
};

int Counting_Alloc(size_t Size, void **Out, void *User);
int Counting_Free(void *Block, void *User);

} // namespace trt

#endif
