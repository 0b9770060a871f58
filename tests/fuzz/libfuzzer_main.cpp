// SPDX-License-Identifier: MIT
// libfuzzer_main.cpp - the libFuzzer entry of one target, chosen at compile time with
// -DTRELM_FUZZ_ENTRY=<function>. A verdict that is not empty is printed and turned into an
// abort, which libFuzzer records as a finding with the input that caused it; crashes, leaks and
// undefined behaviour are found by the sanitizers the target is built with.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int * /* argc */, char *** /* argv */)
{
    // The library's information lines and trbench's direct prints would flood the terminal;
    // libFuzzer itself reports on standard error.
    Fuzz_Stdout_Silence();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    std::string verdict = TRELM_FUZZ_ENTRY(Data, Size);
    if (!verdict.empty()) {
        std::fprintf(stderr, "\n== finding: %s\n", verdict.c_str());
        std::abort();
    }
    return 0;
}
