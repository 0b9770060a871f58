/* SPDX-License-Identifier: MIT */
// fuzz_support.h - what the four fuzz targets share: their entry points, a sink stream, the
// silencing of standard output and the test of a median shape. Their structural verifier and
// tree depth measures are those of every test program (tests/support/verify.h).
//
// Each target is a plain function from a byte buffer to a verdict: the empty string when every
// oracle held, else the first thing found wrong. The libFuzzer driver (libfuzzer_main.cpp) turns
// a verdict into an abort, which libFuzzer records as a finding; the replay test
// (replay_test.cpp) runs every corpus file through the same functions under GoogleTest. Crashes,
// leaks and undefined behaviour are left to the sanitizers of the build.
//
// A target must leave no state behind between two calls: each one opens what it uses, closes it
// and frees every value it made before it returns.
#ifndef TRELM_FUZZ_SUPPORT_H
#define TRELM_FUZZ_SUPPORT_H

#include "trelm.h"
#include "counting.h"
#include "fronts.h"
#include "type_words.h"
#include "verify.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The four targets.
std::string Fuzz_Parse_One(const uint8_t *Data, size_t Size);  // choice lines and ranges
std::string Fuzz_Loop_One(const uint8_t *Data, size_t Size);   // the command loop over a batch
std::string Fuzz_Engine_One(const uint8_t *Data, size_t Size); // the library against a model
std::string Fuzz_Cpp_One(const uint8_t *Data, size_t Size);    // trelm.hpp against a model

// The reader of an input's bytes, shared by the targets that decode operations from them: a byte
// past the end reads as 0; an argument is a byte read as a digit or a letter (so that a corpus can
// be written by hand: '0'-'9' are 0-9, 'a'-'z' 10-35), reduced modulo its range.
struct Fuzz_Reader {
    const uint8_t *P;
    const uint8_t *End;

    [[nodiscard]] bool More() const { return P < End; }
    int Byte() { return P < End ? *P++ : 0; }
    int Arg(int Range)
    {
        int b = Byte();
        if (b >= '0' && b <= '9')
            b -= '0';
        else if (b >= 'a' && b <= 'z')
            b = b - 'a' + 10;
        return b % Range;
    }
};

// A write stream that discards everything (/dev/null), opened once and never closed.
FILE *Fuzz_Sink();

// Sends file descriptor 1 to /dev/null until Fuzz_Stdout_Restore: the library's information
// lines and the program's direct prints go to standard output, and nobody reads them here.
void Fuzz_Stdout_Silence();
void Fuzz_Stdout_Restore();

// Whether a tree index has exactly the shape a median build gives its node count: at every node
// the left subtree holds size / 2 of the subtree's nodes (the median is the upper middle one).
bool Fuzz_Tree_Median_Shaped(const TR_Root *Root, short Index);

#endif
