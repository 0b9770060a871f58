// manager_failure_test.cpp - a manager that answers one call of the scripted workload with a
// failure, at every call in turn.
//
// The Nth manager call (N = 1, 2, ... until a run no longer reaches it) is answered 0, -2 or -9
// instead of being served. Whatever the command, the workload (workload.h) then expects the step
// that met it to return that answer unchanged (TRD_STATUS_KO from the secondary index fill),
// except for a comparison: its answer is never a status, the library treats an answer other than
// 1, 2 or 3 by its documented fallbacks (equal in a sort, the right-hand side in an insertion, a
// miss in a search) and the step succeeds; the order checks of the verifier are dropped from then
// on, since such an answer places nodes out of order by design. Every other structural invariant
// must hold after every step, and closing the structure afterwards with a manager that answers
// normally must give every block back and free exactly the values of the primary index.
#include "workload.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Manager_Injector : rel::Injector {
    long Fired() const override { return rel::State().Manager_Fired; }
    int Status() const override
    {
        return rel::State().Fired_On_Comparison ? TRD_STATUS_OK : rel::State().Manager_Answer;
    }
    bool Order_Kept() const override { return !rel::State().Comparison_Ever_Failed; }
};

class Manager_Failure : public ::testing::TestWithParam<int> {};

TEST_P(Manager_Failure, EveryManagerCallOfTheWorkload)
{
    const int answer = GetParam();
    long runs = 0;
    long clean_calls = 0;
    long comparisons = 0;
    for (long n = 1;; ++n) {
        trt::Recorder_Scope scope;
        trt::Current().Record = false;
        trt::Counting_Allocator alloc;
        Manager_Injector inject;
        rel::Workload work(inject, alloc,
                           "manager call " + std::to_string(n) + " answered " +
                               std::to_string(answer));
        rel::State().Manager_Fail_At = n;
        rel::State().Manager_Answer = answer;
        work.Run();
        bool met = rel::State().Manager_Fired > 0;
        if (met && rel::State().Fired_On_Comparison) ++comparisons;
        long calls = rel::State().Manager_Calls;
        rel::State().Manager_Fail_At = 0; // the manager answers normally from here on
        work.Finish();
        if (!met) {
            clean_calls = calls;
            break;
        }
        ++runs;
        if (HasFailure()) break;
    }
    EXPECT_EQ(runs, clean_calls);
    EXPECT_GT(runs, 200);
    EXPECT_GT(comparisons, 0);
    std::printf("[figures] manager answered %d: %ld runs, each at a different call (%ld of them "
                "comparisons)\n",
                answer, runs, comparisons);
}

INSTANTIATE_TEST_SUITE_P(Answers, Manager_Failure, ::testing::Values(0, -2, -9),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == 0 ? std::string("Zero")
                                                    : "Minus" + std::to_string(-info.param);
                         });

} // namespace
