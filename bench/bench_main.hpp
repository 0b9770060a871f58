// SPDX-License-Identifier: MIT
// bench_main.hpp - what trelm_bench and cpp_bench share: the main() of both (bench_main.cpp),
// the sizes they run at and the registration of one benchmark.
//
// A benchmark is named <workload>/<contestant>/<N>; the run scripts split the name on '/'. Each
// program defines the two hooks below; main() takes Google Benchmark's options, then
// --trelm_max_n=N (skip every size above N), --trelm_iterations=K (below) and the program's own
// options, opens the library, registers the benchmarks of every size kept and runs them.
#ifndef TRELM_BENCH_MAIN_HPP
#define TRELM_BENCH_MAIN_HPP

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

// The sizes of every workload.
inline constexpr int Sizes[] = {1000, 10000, 100000, 1000000};

// --trelm_iterations=K: every benchmark runs exactly K iterations (0, the default: as many as
// Google Benchmark's --benchmark_min_time asks for). The counting script runs each row at two
// such counts and takes the difference.
inline int Fixed_Iterations = 0;

// Registers Body(State, N) as <Name>/<N>, timed in wall-clock time, reported in microseconds.
template <typename Function>
benchmark::internal::Benchmark *Add(const std::string &Name, int N, Function &&Body)
{
    benchmark::internal::Benchmark *row =
        benchmark::RegisterBenchmark((Name + "/" + std::to_string(N)).c_str(),
                                     [Body, N](benchmark::State &State) { Body(State, N); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    return Fixed_Iterations > 0 ? row->Iterations(Fixed_Iterations) : row;
}

// Defined by each program. Program_Option takes one argument that is neither Google
// Benchmark's nor --trelm_max_n and says whether it was one of the program's own options;
// Program_Register registers the program's benchmarks of size N (called once per size kept,
// smallest first, after the library is opened).
bool Program_Option(const char *Argument);
void Program_Register(int N);

} // namespace bench

#endif
