/* SPDX-License-Identifier: MIT */
// fixtures.h - what the test suites share: a value record, a recording manager, the fixture base,
// the name generator of tables of cases, a tree-shape printer, the lines the check writes, a
// page that faults and output captures; and, from the headers that need no test framework (the
// fuzz targets use them too), the counting allocator that can be told to fail (counting.h), the
// structural verifier and the tree depth measures (verify.h), the variadic fronts of the va_list
// entries (fronts.h) and the short names of the whole type words (type_words.h).
//
// The manager is a plain function (TR_Manager_Func has no context argument), so it answers from
// one process-wide Recorder that each test installs with a Recorder_Scope.
#ifndef TRELM_TESTS_FIXTURES_H
#define TRELM_TESTS_FIXTURES_H

extern "C" {
#include "trelm.h"
}
#include "internal.h"
#include "counting.h"
#include "fronts.h"
#include "type_words.h"
#include "verify.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace trt {

// What a Recorder's Answer returns to keep the manager's default answer.
constexpr int Keep = 0x7fffffff;

// A test value: compared by Key alone; Serial tells equal keys apart.
struct Val {
    int Key;
    int Serial;
};

// One manager call as the recording manager saw it.
struct Call {
    int Command;
    short Index;
    TR_Node *Node;
    void *Item1; // the first item when it is a pointer (value, next node, out pointer)
    void *Item2; // the second item when it is a pointer value (COMP's second value)
};

struct Recorder {
    std::vector<Call> Calls;
    bool Record = true; // keep Calls (switch off for big workloads)
    long Comparisons = 0;
    long Frees = 0;
    long Allocs = 0;
    int Serial = 0;
    // When set, called for every command before the default answer; a value other than Keep
    // replaces the answer (and, for INDEX_GET, the writes below still happen).
    std::function<int(const Call &)> Answer;
    short Index_Get_Index = -32768; // INDEX_GET: index to write back (-32768 = echo)
    int Index_Get_Command = -1;     // INDEX_GET: command to write back (-1 = echo)
    std::string Printed;            // what VALUE_PRINT wrote, when Print_To_String

    std::string Commands() const; // "5 5 6 ..." the sequence of command codes
    std::string Sent() const;     // "6@0 6@2 ..." the (command, index) pairs
};

Recorder &Current();

// Installs a fresh Recorder for the scope of a test.
struct Recorder_Scope {
    Recorder Saved;
    Recorder_Scope();
    ~Recorder_Scope();
};

// The recording manager; see Recorder for its answers.
int Test_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args);

// A new heap value; freed by the manager's VALUE_FREE or by Free_Val.
Val *New_Val(int Key);
void Free_Val(void *Value);

// Opens a structure over the test manager with the counting allocator. Types lists the type
// words of the indexes. Fails the test on a bad status.
TR_Root *Open(const std::vector<int> &Types, Counting_Allocator *Alloc = nullptr);

// Adds New_Val(k) for each key at structure level; returns the values in order.
std::vector<Val *> Add_Keys(TR_Root *Root, const std::vector<int> &Keys);

// Nodes of an index in navigation order (first, next, ...), walked with the public getters.
std::vector<TR_Node *> Nodes(TR_Root *Root, short Index);

// Keys of an index in navigation order (first, next, ...), walked with the public getters.
std::vector<int> Keys(TR_Root *Root, short Index);

// Builds in linear time the tree an UNBALANCED index gets when it is fed the keys 1..Count in
// ascending order (a chain down the Right links, Ascending) or in descending order (down the
// Left links), with the insertion's own depth bookkeeping. The index must be an empty tree; no
// manager call is made. Returns the values, in key order.
std::vector<Val *> Chain(TR_Root *Root, short Index, int Count, bool Ascending = true);

// The key of a test value, for the verifier.
long Val_Key(const void *Value);

// The structural verifier (verify.h) over test values: one index, or the whole structure (every
// opened index, the closed ones empty, the count of opened indexes). "" when sound.
std::string Verify(TR_Root *Root, short Index, Key_Order Order = Key_Order::Strict);
std::string Verify_All(TR_Root *Root, Key_Order Order = Key_Order::Strict);

// The shape of a small tree: root(left, right), '.' for a missing child, keys as numbers.
std::string Shape(const TR_Node *Node);

// The fixture base of the suites: a fresh Recorder, the counting allocator and the structure
// under test. After each test the Recorder's Answer is dropped, the structure (when one is
// open) is verified with End_Order (unless End_Verify is off) and closed, and every block the
// allocator gave out must be back.
class Structure_Test : public ::testing::Test {
  protected:
    Recorder_Scope scope;
    Counting_Allocator alloc;
    TR_Root *root = nullptr;
    bool End_Verify = true;
    Key_Order End_Order = Key_Order::Strict;

    void TearDown() override;
};

// The name generator of a table of cases whose record has a Name: the case's name.
struct Case_Name {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case> &Info) const
    {
        return Info.param.Name;
    }
};

// printf into a string (up to 511 characters), for expected lines built with the platform's own
// conversions (%p) as the library builds them.
std::string Sprintf(const char *Format, ...) __attribute__((format(printf, 1, 2)));

// A pointer to const as the plain pointer that %p takes.
inline void *Unconst(const void *Pointer)
{
    return const_cast<void *>(Pointer);
}

// The lines the check writes (check_lines.cpp) about index Index of Root: its verdict when it
// found nothing, its summary, and one line per repair.
std::string No_Error(TR_Root *Root, short Index);
std::string Summary(int Corrected, int Detected, TR_Root *Root, short Index);
std::string Count_Line(TR_Root *Root, short Index);
std::string Left_Line(TR_Node *Node, TR_Root *Root, short Index);
std::string Right_Line(TR_Node *Node, TR_Root *Root, short Index);
std::string Tail_Line(TR_Root *Root, short Index);
std::string Head_Line(TR_Root *Root, short Index);
std::string Root_Line(TR_Node *Node, TR_Root *Root, short Index);
std::string Parent_Line(TR_Node *Node, TR_Root *Root, short Index);
std::string Null_Value_Line(TR_Node *Node, TR_Root *Root, short Index);
std::string Unreadable_Line(TR_Node *Node, TR_Root *Root, short Index);
std::string Restored_Line(TR_Node *Node, TR_Root *Root, short Index);

// Three pages side by side: a readable one (its bytes 0x5a), one that faults on any access
// (PROT_NONE) and one that is not mapped; for values the check cannot read, and words that
// straddle from one kind of page into the next.
struct Pages {
    long Size;
    char *Base; // [readable][PROT_NONE][unmapped]
    Pages();
    ~Pages();
    Pages(const Pages &) = delete;
    Pages &operator=(const Pages &) = delete;
    char *Readable() const { return Base; }
    char *Protected() const { return Base + Size; }
    char *Unmapped() const { return Base + 2 * Size; }
};

// Captures what the process writes on standard output (fd 1) between Start and Stop.
struct Stdout_Capture {
    void Start();
    std::string Stop();
    int Saved_Fd = -1;
    std::FILE *File = nullptr;
};

// A tmpfile stream whose content can be read back.
struct Mem_Stream {
    std::FILE *File;
    Mem_Stream();
    ~Mem_Stream();
    std::string Text();
};

} // namespace trt

#endif
