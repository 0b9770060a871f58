// SPDX-License-Identifier: MIT
// fixtures.cpp - the shared test fixtures (see fixtures.h).
#include "fixtures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace trt {

namespace {
// Holds the state and helpers behind the shared fixtures. Test_Manager logs each command in
// g_recorder, consults the Answer hook, then acts by default unless the hook overrides it.
// Recorder_Scope swaps in a fresh recorder and puts the former one back, so scopes can nest. The
// other helpers create values, render trees and text, capture output and set up pages that fault.
Recorder g_recorder;
const char *Test_Version = "$Revision: test $ $Name: Test_Manager $ $Date: 2026/12/24 $";

int Key_Of(const void *Value)
{
    return static_cast<const Val *>(Value)->Key;
}
} // namespace

Recorder &Current()
{
    return g_recorder;
}

std::string Recorder::Commands() const
{
    std::string out;
    for (const Call &c : Calls) {
        if (!out.empty()) out += ' ';
        out += std::to_string(c.Command);
    }
    return out;
}

std::string Recorder::Sent() const
{
    std::string out;
    for (const Call &c : Calls) {
        if (!out.empty()) out += ' ';
        out += std::to_string(c.Command) + "@" + std::to_string(c.Index);
    }
    return out;
}

std::string Sprintf(const char *Format, ...)
{
    char text[512];
    va_list args;
    va_start(args, Format);
    std::vsnprintf(text, sizeof text, Format, args);
    va_end(args);
    return text;
}

Recorder_Scope::Recorder_Scope() : Saved(std::move(g_recorder))
{
    // A moved-from Recorder has unspecified contents, so a new one is assigned to start from known
    // counts.
    g_recorder = Recorder();
}
Recorder_Scope::~Recorder_Scope()
{
    g_recorder = std::move(Saved);
}

Val *New_Val(int Key)
{
    // Allocated with malloc because Free_Val releases it with free.
    Val *v = static_cast<Val *>(std::malloc(sizeof(Val)));
    v->Key = Key;
    // Serials come from the current recorder, so they start at 1 again in each scope.
    v->Serial = ++g_recorder.Serial;
    return v;
}

void Free_Val(void *Value)
{
    std::free(Value);
}

int Test_Manager(TR_Root *, short Index, TR_Node *Node, int Command, va_list Args)
{
    Recorder &r = g_recorder;
    Call call{Command, Index, Node, nullptr, nullptr};
    va_list args;
    va_copy(args, Args);
    // Peek at the pointer items without disturbing the list the default answer reads.
    switch (Command) {
    case TRD_CMD_VALUE_COMP:
        call.Item1 = va_arg(args, void *);
        call.Item2 = va_arg(args, void *);
        break;
    case TRD_CMD_MANAGER_VERSION:
    case TRD_CMD_INDEX_GET:
    case TRD_CMD_VALUE_ALLOC:
    case TRD_CMD_VALUE_FREE:
    case TRD_CMD_VALUE_ADD:
    case TRD_CMD_VALUE_REMOVE:
    default:
        call.Item1 = va_arg(args, void *);
        break;
    }
    va_end(args);
    if (r.Record) r.Calls.push_back(call);
    // Counted even when Record is off or the hook replaces the answer.
    if (Command == TRD_CMD_VALUE_COMP) ++r.Comparisons;

    int answer = Keep;
    if (r.Answer) answer = r.Answer(call);

    switch (Command) {
    case TRD_CMD_MANAGER_VERSION: {
        const char **text = va_arg(Args, const char **);
        if (answer != Keep) return answer;
        *text = Test_Version;
        return TRD_STATUS_OK;
    }
    case TRD_CMD_INDEX_GET: {
        short *index_out = va_arg(Args, short *);
        int *command_out = va_arg(Args, int *);
        int proposed = va_arg(Args, int);
        *index_out = r.Index_Get_Index == -32768 ? Index : r.Index_Get_Index;
        *command_out = r.Index_Get_Command == -1 ? proposed : r.Index_Get_Command;
        return answer != Keep ? answer : TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_ALLOC: {
        void **out = va_arg(Args, void **);
        // The caller's own variadic arguments arrive as a pointer to a list, and the key is the
        // first of them.
        va_list *more = va_arg(Args, va_list *);
        int key = va_arg(*more, int);
        if (answer != Keep) return answer;
        *out = New_Val(key);
        ++r.Allocs;
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_FREE: {
        void *value = va_arg(Args, void *);
        // A refused free leaves the value allocated and the count of frees unchanged.
        if (answer != Keep) return answer;
        Free_Val(value);
        ++r.Frees;
        return TRD_STATUS_OK;
    }
    case TRD_CMD_VALUE_COMP: {
        void *a = va_arg(Args, void *);
        void *b = va_arg(Args, void *);
        if (answer != Keep) return answer;
        int ka = Key_Of(a), kb = Key_Of(b);
        // The first value is judged against the second: keys 3 and 5 give TRD_COMP_LOWER.
        return ka == kb ? TRD_COMP_EQUAL : ka > kb ? TRD_COMP_GREATER : TRD_COMP_LOWER;
    }
    case TRD_CMD_VALUE_PRINT: {
        (void)va_arg(Args, TR_Node *);
        va_list *print = va_arg(Args, va_list *);
        std::FILE *stream = va_arg(*print, std::FILE *);
        if (answer != Keep) return answer;
        if (Node != nullptr && Node->Value != nullptr)
            std::fprintf(stream, "%d\n", Key_Of(Node->Value));
        return TRD_STATUS_OK;
    }
    default:
        return answer != Keep ? answer : TRD_STATUS_OK;
    }
}

long Val_Key(const void *Value)
{
    return Key_Of(Value);
}

std::string Verify(TR_Root *Root, short Index, Key_Order Order)
{
    return Verify_Index(Root, Index, Val_Key, Order);
}

std::string Verify_All(TR_Root *Root, Key_Order Order)
{
    return Verify_Structure(Root, Val_Key, Order);
}

std::string Shape(const TR_Node *Node)
{
    if (Node == nullptr) return ".";
    std::string s = std::to_string(Key_Of(Node->Value));
    // A leaf is its key alone; a node 2 with only a left child 1 gives "2(1, .)".
    if (Node->Left == nullptr && Node->Right == nullptr) return s;
    return s + "(" + Shape(Node->Left) + ", " + Shape(Node->Right) + ")";
}

void Stdout_Capture::Start()
{
    // Text buffered before the capture must reach the old output first, or it would end up in the
    // file.
    std::fflush(stdout);
    File = std::tmpfile();
    Saved_Fd = dup(1);
    dup2(fileno(File), 1);
}

std::string Stdout_Capture::Stop()
{
    // Pushes the captured text into the file while descriptor 1 still points there.
    std::fflush(stdout);
    dup2(Saved_Fd, 1);
    close(Saved_Fd);
    std::string text;
    // Writes through descriptor 1 moved the offset it shares with this file, so reading has to
    // restart at the beginning.
    std::rewind(File);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, File)) > 0)
        text.append(buf, n);
    std::fclose(File);
    File = nullptr;
    return text;
}

Pages::Pages() : Size(sysconf(_SC_PAGESIZE)), Base(nullptr)
{
    const size_t size = static_cast<size_t>(Size);
    // Mapping all three pages at once makes them adjacent; the second then loses its access rights
    // and the third is unmapped.
    void *p = mmap(nullptr, 3 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    Base = static_cast<char *>(p);
    std::memset(Base, 0x5a, size);
    EXPECT_EQ(mprotect(Base + Size, size, PROT_NONE), 0);
    EXPECT_EQ(munmap(Base + 2 * Size, size), 0);
}

Pages::~Pages()
{
    // Only two pages are left to unmap; the address of the third may belong to another mapping by
    // now.
    munmap(Base, 2 * static_cast<size_t>(Size));
}

Mem_Stream::Mem_Stream() : File(std::tmpfile()) {}
Mem_Stream::~Mem_Stream()
{
    std::fclose(File);
}

std::string Mem_Stream::Text()
{
    std::fflush(File);
    // The position is taken as the length, which holds as long as the stream stands at its end.
    long end = std::ftell(File);
    std::string text(static_cast<size_t>(end), '\0');
    std::rewind(File);
    size_t got = std::fread(text.data(), 1, text.size(), File);
    text.resize(got);
    // Going back to the end lets later writes append and the next call measure the full length.
    std::fseek(File, 0, SEEK_END);
    return text;
}

} // namespace trt
