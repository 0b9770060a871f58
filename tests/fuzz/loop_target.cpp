// SPDX-License-Identifier: MIT
// loop_target.cpp - fuzz target 2: trbench's command loop over a whole batch text.
//
// The input is run as a batch file would be: Command_Loop on it, not interactive, on a fresh
// current structure, with every command's output going to a sink. It is built against the
// fuzzing variant of the program's core (TRBENCH_FUZZ), where value ranges span at most 1000
// numbers and batch runs nest at most 4 deep and 7 in all, so that no input runs for minutes.
//
// The input is cut at its NUL bytes into sections: section 0 is the text the loop runs, section 1
// the console (the order of DS_Value_Add, the selection of Index_Tree_SubType_Set, a batch file
// name asked for), and sections 2 to 9 batch files. Batch_Run opens no file: the name "0" to "9"
// is a fresh stream over that section (so "Batch_Run 0" runs the main text inside itself), any
// other name can't be opened, and so does a section that the input does not have. Without a NUL
// the console is empty and its questions meet the end of the input. The library's error lines go
// to the sink too.
//
// The run is also bounded in work. A few kilobytes of lines that each search 1001 keys in a list
// of thousands of values, or add them in descending order to 32 SORTED lists, make a quadratic
// run of minutes or hours, which says nothing new. So every stream of the input reports its end
// (which the loop takes as Quit) once the current structure holds more than Node_Budget nodes
// over all its indexes or the structure's manager has answered more than Call_Budget commands:
// the manager is watched through a wrapper (Watching_Manager) that the streams install in the
// root as soon as a structure is open, before any value exists. The streams are unbuffered, so
// both bounds are looked at before every character the program reads; the command running when
// a bound is passed still ends normally, and it costs at most some millions of calls.
//
// Oracles besides the sanitizers, so that a release build of the replay test finds the same faults:
// after the loop, a structure left open must pass the structural verifier (links, parents,
// counts; not the order of SORTED lists, which the program's in-place subtype setting may
// legitimately break), and every value linked in any index must be one the manager created and
// has not freed; closing the structure must succeed, and afterwards every value the manager
// created must have been freed exactly once.
#include "fuzz_support.h"

#include "trbench.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr long Node_Budget = 5000;
constexpr long Call_Budget = 2000000;

long Manager_Calls = 0;
std::unordered_set<const void *> Alive; // values the manager created and has not freed
std::string Watch_Verdict;              // the first wrong request the manager saw

// Module_Manager, counted, with the values it creates and frees kept track of.
int Watching_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command_Code, va_list Args)
{
    ++Manager_Calls;
    void *item = nullptr; // the value to free, or where the new value goes
    if (Command_Code == TRD_CMD_VALUE_FREE || Command_Code == TRD_CMD_VALUE_ALLOC) {
        va_list items;
        va_copy(items, Args);
        item = va_arg(items, void *);
        va_end(items);
    }
    if (Command_Code == TRD_CMD_VALUE_FREE && Alive.erase(item) == 0 && Watch_Verdict.empty())
        Watch_Verdict = "VALUE_FREE of a value that is not alive";
    int status = Module_Manager(Root, Index, Node, Command_Code, Args);
    if (Command_Code == TRD_CMD_VALUE_ALLOC && status == TRD_STATUS_OK)
        Alive.insert(*static_cast<void **>(item));
    return status;
}

long Module_Key(const void *Value)
{
    return static_cast<const Module_Value *>(Value)->Id;
}

// The batch text, read through a stream that ends early once the structure is over budget.
struct Budget_Stream {
    const uint8_t *Next;
    const uint8_t *End;
    TR_Root *const *Root; // the loop's current structure
};

long Nodes(const TR_Root *Root)
{
    long nodes = 0;
    for (short i = 0; i < Root->Index_Nb; ++i)
        nodes += Root->Index_Tab[i].Node_Number;
    return nodes;
}

ssize_t Budget_Read(void *Cookie, char *Buffer, size_t Size)
{
    Budget_Stream *s = static_cast<Budget_Stream *>(Cookie);
    TR_Root *root = *s->Root;
    if (root != nullptr) {
        if (root->Manager_Ptr == Module_Manager) root->Manager_Ptr = Watching_Manager;
        if (Nodes(root) > Node_Budget || Manager_Calls > Call_Budget) return 0;
    }
    size_t n = std::min(Size, static_cast<size_t>(s->End - s->Next));
    std::memcpy(Buffer, s->Next, n);
    s->Next += n;
    return static_cast<ssize_t>(n);
}

cookie_io_functions_t Budget_Functions{Budget_Read, nullptr, nullptr, nullptr};

// The sections of the current input, and the streams opened over them; a stream's cookie lives
// until the run is over.
std::vector<std::pair<const uint8_t *, const uint8_t *>> Sections;
std::deque<Budget_Stream> Cookies;
TR_Root **Loop_Root = nullptr;

// An unbuffered stream over section Number, null when the input has no such section.
FILE *Section_Open(size_t Number)
{
    if (Number >= Sections.size()) return nullptr;
    Cookies.push_back(Budget_Stream{Sections[Number].first, Sections[Number].second, Loop_Root});
    FILE *stream = fopencookie(&Cookies.back(), "r", Budget_Functions);
    if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

// The batch opener: "0" to "9" name the sections.
FILE *Section_Batch_Open(const char *Name)
{
    if (Name[0] < '0' || Name[0] > '9' || Name[1] != '\0') return nullptr;
    return Section_Open(static_cast<size_t>(Name[0] - '0'));
}

// "" when every node of every index carries a value that is alive.
std::string Linked_Values_Alive(TR_Root *Root)
{
    for (short i = 0; i < Root->Index_Nb; ++i) {
        TR_Node *node = nullptr;
        for (TR_Index_Node_First_Get_I(&node, Root, i); node != nullptr;
             TR_Index_Node_Next_Get_I(&node, node))
            if (Alive.count(node->Value) == 0)
                return "index " + std::to_string(i) + " links a value that was freed";
    }
    return "";
}

} // namespace

std::string Fuzz_Loop_One(const uint8_t *Data, size_t Size)
{
    TR_Root *root = nullptr;
    Loop_Root = &root;
    Sections.clear();
    Cookies.clear();
    const uint8_t *start = Data;
    for (const uint8_t *p = Data; p != Data + Size; ++p)
        if (*p == 0) {
            Sections.emplace_back(start, p);
            start = p + 1;
        }
    Sections.emplace_back(start, Data + Size);
    if (Sections.size() > 10) Sections.resize(10);
    FILE *in = Section_Open(0);
    FILE *console = Sections.size() > 1 ? Section_Open(1) : std::fopen("/dev/null", "r");
    if (in == nullptr || console == nullptr) {
        Loop_Root = nullptr;
        return "cannot open the input streams";
    }
    TR_Library_Open_I(0);
    TR_Library_Stderr_Set_I(Fuzz_Sink());
    Console_Input_Set(console);
    Batch_Opener_Set(Section_Batch_Open);

    std::srand(1); // the program's unseeded sequence, so that a run can be replayed exactly
    Manager_Calls = 0;
    Alive.clear();
    Watch_Verdict.clear();
    Command_Loop(&root, Fuzz_Sink(), in, 0);

    std::string verdict;
    if (root != nullptr) {
        verdict = trt::Verify_Structure(root, Module_Key, trt::Key_Order::Unchecked);
        if (verdict.empty()) verdict = Linked_Values_Alive(root);
        if (verdict.empty()) { // a damaged structure is reported, not walked again
            int status = TR_DataStruct_Close_I(root);
            if (status != TRD_STATUS_OK)
                verdict = "closing the structure left open answered " + std::to_string(status);
        }
    }
    if (verdict.empty()) verdict = Watch_Verdict;
    if (verdict.empty() && !Alive.empty())
        verdict = std::to_string(Alive.size()) + " values were never freed";
    Console_Input_Set(nullptr);
    Batch_Opener_Set(nullptr);
    TR_Library_Stderr_Set_I(nullptr);
    TR_Library_Close_I();
    std::fclose(console);
    std::fclose(in);
    Cookies.clear();
    Loop_Root = nullptr;
    return verdict;
}
