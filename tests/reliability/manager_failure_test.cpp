// SPDX-License-Identifier: MIT
// manager_failure_test.cpp - a manager that answers the scripted workload with failures, from
// every call in turn.
//
// The Nth manager call (N = 1, 2, ... until a run no longer reaches it), and in the persistent
// mode every call after it, is answered 0, -2 or -9 instead of being served. The workload
// (workload.h) expects the step that meets a refused command to return that answer unchanged
// (TRD_STATUS_KO from the secondary index fill) and to stop there. A refused comparison is
// different: its answer is never a status, the library treats an answer other than 1, 2 or 3 by
// its documented fallbacks and the step goes on; the order checks of the verifier are dropped from
// then on, since such answers place nodes out of order by design. Every other structural
// invariant must hold after every step, and closing the structure afterwards with a manager that
// answers normally must give every block back and free exactly the values of the primary index.
#include "workload.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Manager_Injector : rel::Injector {
    long Fired() const override { return rel::State().Status_Answers; }
    int Status() const override { return rel::State().Manager_Answer; }
    bool Order_Kept() const override { return rel::State().Comparison_Answers == 0; }
};

struct Mode {
    int Answer;
    bool Persistent;
};

class Manager_Failure : public ::testing::TestWithParam<Mode> {};

TEST_P(Manager_Failure, EveryManagerCallOfTheWorkload)
{
    const Mode mode = GetParam();
    long comparisons = 0;
    long runs = rel::Every_Failure_Point([&](long n, trt::Counting_Allocator &alloc) {
        Manager_Injector inject;
        rel::Workload work(inject, alloc,
                           "manager call " + std::to_string(n) +
                               (mode.Persistent ? " and every later one" : "") + " answered " +
                               std::to_string(mode.Answer));
        rel::Run_State &state = rel::State();
        state.Manager_Fail_At = n;
        state.Manager_Persistent = mode.Persistent;
        state.Manager_Answer = mode.Answer;
        work.Run();
        bool met = state.Status_Answers + state.Comparison_Answers > 0;
        if (met && state.First_On_Comparison) ++comparisons;
        long calls = state.Manager_Calls;
        state.Manager_Fail_At = 0; // the manager answers normally from here on
        work.Finish();
        return rel::Point_Run{met, calls};
    });
    EXPECT_GT(runs, 200);
    EXPECT_GT(comparisons, 0);
    std::printf("[figures] manager answered %d %s: %ld runs, each from a different call (%ld of "
                "them from a comparison)\n",
                mode.Answer, mode.Persistent ? "from then on" : "once", runs, comparisons);
}

std::string Mode_Name(const Mode &M)
{
    std::string answer = M.Answer == 0 ? "Zero" : "Minus" + std::to_string(-M.Answer);
    return (M.Persistent ? "Persistent" : "Transient") + answer;
}

void PrintTo(const Mode &M, std::ostream *Out)
{
    *Out << Mode_Name(M);
}

INSTANTIATE_TEST_SUITE_P(Answers, Manager_Failure,
                         ::testing::Values(Mode{0, false}, Mode{-2, false}, Mode{-9, false},
                                           Mode{0, true}, Mode{-2, true}, Mode{-9, true}),
                         [](const auto &Info) { return Mode_Name(Info.param); });

} // namespace
