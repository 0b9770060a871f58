// SPDX-License-Identifier: MIT
// bench_main.cpp - the main() of trelm_bench and cpp_bench (see bench_main.hpp).
#include "bench_main.hpp"

#include "trelm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the command line into settings, then registers and runs the benchmarks while the library
// is open; options come first because bench::Add reads Fixed_Iterations as it registers each row.
int main(int argc, char **argv)
{
    // Removes the flags it recognises from argv and lowers argc, so the loop below sees only the
    // rest.
    benchmark::Initialize(&argc, argv);
    long max_n = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--trelm_max_n=", 14) == 0) {
            max_n = std::strtol(argv[i] + 14, nullptr, 10);
        } else if (std::strncmp(argv[i], "--trelm_iterations=", 19) == 0) {
            bench::Fixed_Iterations = static_cast<int>(std::strtol(argv[i] + 19, nullptr, 10));
        } else if (!bench::Program_Option(argv[i])) {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 1;
        }
    }
    if (TR_Library_Open_I(0) != TRD_STATUS_OK) return 1;
    // With --trelm_max_n=50000, only 1000 and 10000 are registered.
    for (int n : bench::Sizes)
        if (n <= max_n) bench::Program_Register(n);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TR_Library_Close_I();
    return 0;
}
