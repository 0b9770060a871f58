/* SPDX-License-Identifier: MIT */
// workload.h - the scripted workload that the failure-injection suites replay over and over, the
// callbacks it runs with, and the ledger that follows every value through it.
//
// A run opens one structure of six indexes (one of each kind, and a sixth opened later from the
// primary), then goes through every public operation that allocates or talks to the manager:
// value creation, structure and index level adds, searches, removals, node relinking, a
// secondary index filled from the primary, traversals, value and information prints,
// conversions, reorganisations (with their sorts and rebuilds), checks, an index close and flush,
// a destructive walk, and the structure close. Each operation is one step. A suite plugs in an
// Injector (what it refuses, and how many refusals it has handed out so far); the runner then
// knows, for every step, whether an injected failure was met inside it and so what the step must
// return:
//
//   no refusal met     TRD_STATUS_OK, bad answers to comparisons included: such an answer is
//                      never a status, the library treats it by its documented fallbacks
//                      (equal in a sort, the right-hand side in an insertion, a miss in a
//                      search) and goes on
//   a refusal met      the refusal's status, unchanged (TRD_STATUS_KO from the secondary index
//                      fill, which replaces any refused addition by KO), and no second one: the
//                      operation stops at the first refusal, even when the callback would go on
//                      refusing
//
// After every step every opened index goes through the structural verifier (order checks are
// dropped once a comparison was answered badly, since that leaves nodes out of order by design).
// Steps adapt to what earlier ones achieved, as a careful caller would: a value that could not be
// created is not added, a value is handed back to the manager only after its removal succeeded,
// conversion targets are chosen from each index's current kind.
//
// The ledger watches the manager's traffic: every value it is handed must be one it created and
// has not freed (which catches a use after free in the release build too), and the values freed
// while the structure closes must be exactly those the primary index held. Finish() closes what
// is left with callbacks that answer normally, checks that the allocator has nothing outstanding
// and frees the values still owned by the test, so that the sanitizer's leak check sees exactly
// what the library lost.
#ifndef TRELM_TESTS_RELIABILITY_WORKLOAD_H
#define TRELM_TESTS_RELIABILITY_WORKLOAD_H

#include "fixtures.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rel {

// What a suite injects, seen from the runner.
struct Injector {
    virtual ~Injector() = default;
    virtual long Fired() const = 0; // failures handed out so far in this run
    virtual int Status() const = 0; // what the last one must make its step return
    virtual bool Order_Kept() const { return true; }
};

// Process-wide state of one run (the callbacks are plain functions).
struct Run_State {
    enum Value_State { Live, Freed };
    std::map<void *, Value_State> Values; // every value the manager created
    std::vector<void *> Freed_In_Close;   // VALUE_FREE answered while closing
    bool Closing = false;
    std::vector<std::string> Errors; // ledger breaches, reported by the runner
    long Callback_Depth = 0;
    bool In_Step = false;

    long Manager_Calls = 0;
    long Alloc_Refused = 0;

    // Manager injection: the call numbered Fail_At (1-based; 0 never), and with Persistent every
    // later one, answers Answer instead of being served.
    long Manager_Fail_At = 0;
    bool Manager_Persistent = false;
    int Manager_Answer = 0;
    long Status_Answers = 0;          // bad answers to commands whose answer is a status
    long Comparison_Answers = 0;      // bad answers to VALUE_COMP, which are never statuses
    bool First_On_Comparison = false; // the first bad answer went to a VALUE_COMP
};

Run_State &State();

// True while the library itself runs inside a step, outside any callback: a heap call made then
// is the library's own (the list sort's array).
inline bool Library_Running()
{
    return State().In_Step && State().Callback_Depth == 0;
}

// The callbacks of every run: the recording test manager and the counting allocator, watched.
int Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args);
int Allocator(size_t Size, void **Out, void *User);
int Desallocator(void *Block, void *User);

class Workload {
  public:
    Workload(Injector &Inject, trt::Counting_Allocator &Alloc, std::string Context);
    ~Workload();

    void Run();    // the script; stops early only when the structure cannot be opened
    void Finish(); // close what is left, settle the ledger, free the test's values

    long Steps = 0;

  private:
    enum Kind { Plain, Fill };
    int Step(const char *What, Kind How, const std::function<int()> &Call);
    int Printing_Step(const char *What, const std::function<int()> &Call);
    void *Create(int Key);
    void Add(int Key);
    void Remove_And_Free(void *Value);
    bool Held(const void *Value); // some opened index links Value
    std::vector<void *> Primary_Values();
    void Close_Step();

    Injector &Inject;
    trt::Counting_Allocator &Alloc;
    std::string Context;
    TR_Root *Root = nullptr;
    std::FILE *Sink = nullptr; // where value prints and check lines go
    std::vector<void *> Values;
    std::vector<void *> Primary_At_Close;
    bool Close_Snapshot = false;
};

// What one run of a failure-point loop tells the loop: whether the run met its injected
// refusal, and how many calls that could be refused it made.
struct Point_Run {
    bool Met;
    long Calls;
};

// The loop of the injection suites: Run_Point(N, Alloc) runs the workload with call N refused
// (once or from then on, as the suite chooses), for N = 1, 2, ... until a run no longer meets its
// refusal; each run gets a fresh Recorder, which does not record, and a fresh allocator. Stops
// after a run that failed the test. Asserts that the loop tried every call of the run that went
// clean, and returns the number of runs that met a refusal.
long Every_Failure_Point(
    const std::function<Point_Run(long N, trt::Counting_Allocator &Alloc)> &Run_Point);

} // namespace rel

#endif
