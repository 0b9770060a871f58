// SPDX-License-Identifier: MIT
// alloc_failure_test.cpp - allocation failures at every point of the scripted workload.
//
// Two sources of memory are refused in turn. The structure's allocator (the counting allocator of
// the fixtures) fails its Nth call, once or from then on, answering either the default
// allocator's TRD_STATUS_ERR_ALLOC, TRD_STATUS_KO (0, not positive and so a refusal, which no
// step may mistake for a missing block) or an arbitrary -37 (so that a status the library made
// up could not pass for the allocator's), each of them returned unchanged; or answering
// TRD_STATUS_OK with no block, which every step that meets it must return as
// TRD_STATUS_ERR_ALLOC. A refusing allocator leaves an address in a PROT_NONE page in the
// pointer to fill: whatever it leaves there is not a block, the library must neither touch it
// nor hand it on (a refused open hands back a NULL root). The heap, whose malloc the library itself
// calls only for the list sort's temporary array, is reached through the linker's --wrap=malloc
// (see CMakeLists.txt; a rebuild's node array comes from operator new(std::nothrow), may be refused
// without any step failing, and is tested in rebuild_array_test.cpp): the
// wrapper counts the calls made while the library runs outside every callback, and refuses the
// Nth, once or from then on; the sort must then answer TRD_STATUS_ERR_ALLOC and leave its list as
// it was.
//
// Each loop goes N = 1, 2, ... until a run of the workload no longer reaches its Nth call; the
// workload itself (workload.h) checks every step's status, verifies every opened index after every
// step and settles the values and blocks once the structure is closed. The figures printed at the
// end are those quoted in the README.
#include "workload.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" void *__real_malloc(size_t Size);

namespace {

// The heap as the library sees it.
struct Heap_Refusal {
    long Calls = 0; // the library's own heap calls in this run
    long Refused = 0;
    long Fail_At = 0; // 0: never
    bool Persistent = false;
} g_heap;

} // namespace

extern "C" void *__wrap_malloc(size_t Size)
{
    if (rel::Library_Running()) {
        ++g_heap.Calls;
        if (trt::Fails_At(g_heap.Calls, g_heap.Fail_At, g_heap.Persistent)) {
            ++g_heap.Refused;
            return nullptr;
        }
    }
    return __real_malloc(Size);
}

namespace {

struct Allocator_Injector : rel::Injector {
    const trt::Counting_Allocator &Alloc;
    explicit Allocator_Injector(const trt::Counting_Allocator &A) : Alloc(A) {}
    // The calls refused so far, counted from the allocator's own figures: a null block answered
    // as a success is a refusal the allocator's status does not show.
    long Fired() const override
    {
        if (Alloc.Fail_At <= 0 || Alloc.Calls < Alloc.Fail_At) return 0;
        return Alloc.Persistent ? Alloc.Calls - Alloc.Fail_At + 1 : 1;
    }
    int Status() const override
    {
        return Alloc.Fail_Status > 0 ? TRD_STATUS_ERR_ALLOC : Alloc.Fail_Status;
    }
};

struct Heap_Injector : rel::Injector {
    long Fired() const override { return g_heap.Refused; }
    int Status() const override { return TRD_STATUS_ERR_ALLOC; }
};

struct Mode {
    bool Persistent;
    int Status;
};

std::string Describe(const char *Source, long N, const Mode &M)
{
    return std::string(Source) + " call " + std::to_string(N) + " refused " +
           (M.Persistent ? "from then on" : "once") + " with " + std::to_string(M.Status);
}

// What a refusing allocator leaves in the pointer to fill: an address no access may touch.
void *Not_A_Block()
{
    static const trt::Pages pages;
    return pages.Protected();
}

class Alloc_Failure : public ::testing::TestWithParam<Mode> {};

TEST_P(Alloc_Failure, EveryAllocatorCallOfTheWorkload)
{
    const Mode mode = GetParam();
    long runs = rel::Every_Failure_Point([&mode](long n, trt::Counting_Allocator &alloc) {
        alloc.Fail_At = n;
        alloc.Persistent = mode.Persistent;
        alloc.Fail_Status = mode.Status;
        if (mode.Status <= 0) alloc.Fail_Block = Not_A_Block();
        Allocator_Injector inject(alloc);
        rel::Workload work(inject, alloc, Describe("allocator", n, mode));
        work.Run();
        bool met = inject.Fired() > 0;
        // A persistent refusal stays on through the close: closing needs no memory.
        work.Finish();
        return rel::Point_Run{met, alloc.Calls};
    });
    EXPECT_GT(runs, 50);
    std::printf("[figures] allocator refused %s with %d%s: %ld runs, each at a different call\n",
                mode.Persistent ? "from then on" : "once", mode.Status,
                mode.Status > 0 ? " and no block" : "", runs);
}

std::string Mode_Name(const Mode &M)
{
    std::string status = M.Status == TRD_STATUS_ERR_ALLOC ? "ErrAlloc"
                         : M.Status == TRD_STATUS_KO      ? "Ko"
                         : M.Status > 0                   ? "NullBlock"
                                                          : "Minus" + std::to_string(-M.Status);
    return std::string(M.Persistent ? "Persistent" : "Transient") + status;
}

void PrintTo(const Mode &M, std::ostream *Out)
{
    *Out << Mode_Name(M);
}

INSTANTIATE_TEST_SUITE_P(Modes, Alloc_Failure,
                         ::testing::Values(Mode{false, TRD_STATUS_ERR_ALLOC},
                                           Mode{true, TRD_STATUS_ERR_ALLOC},
                                           Mode{false, TRD_STATUS_KO}, Mode{true, TRD_STATUS_KO},
                                           Mode{false, -37}, Mode{true, -37},
                                           Mode{false, TRD_STATUS_OK}, Mode{true, TRD_STATUS_OK}),
                         [](const auto &Info) { return Mode_Name(Info.param); });

class Heap_Failure : public ::testing::TestWithParam<bool> {};

TEST_P(Heap_Failure, EveryHeapCallOfTheLibrary)
{
    const Mode mode{GetParam(), TRD_STATUS_ERR_ALLOC};
    long runs = rel::Every_Failure_Point([&mode](long n, trt::Counting_Allocator &alloc) {
        g_heap = Heap_Refusal();
        g_heap.Fail_At = n;
        g_heap.Persistent = mode.Persistent;
        Heap_Injector inject;
        rel::Workload work(inject, alloc, Describe("heap", n, mode));
        work.Run();
        bool met = g_heap.Refused > 0;
        work.Finish();
        long calls = g_heap.Calls;
        g_heap = Heap_Refusal();
        return rel::Point_Run{met, calls};
    });
    EXPECT_GE(runs, 3); // the workload sorts unordered lists at least three times
    std::printf("[figures] heap refused %s: %ld runs, each at a different sort\n",
                mode.Persistent ? "from then on" : "once", runs);
}

INSTANTIATE_TEST_SUITE_P(Modes, Heap_Failure, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Persistent" : "Transient");
                         });

} // namespace
