// SPDX-License-Identifier: MIT
// commands.cpp - the command executor: the table of what each command of Command_Tab does, the
// commands themselves, the timer, the title and time lines, and the range reader.
//
// Command_Exec is driven by one table, Action_Tab, with a row per row of Command_Tab: the
// command's handler, whether it needs an open structure, and the answers it reads (its range and
// where its second answer comes from). The rows are checked against Command_Tab while the program
// is compiled, and everything that depends on a command's identity reads its row: the dispatch,
// the refusal for want of a structure, the reading of a refused command's answers, the word of
// its range question, the stream of its second answer, and the Name that begins its messages.
//
// Every command begins its output with a blank line, gathers what it needs (a range, an order, a
// selection) from its choice-line arguments or by asking, calls the library's unchecked entries
// and, when it is timed, prints how long the library work took. The timed span holds the library
// calls and whatever a command prints inside its loop; prompts, announcements and the reading of
// answers stay outside it. The commands have two shapes, each written once: a whole-structure
// command prints its title line, then times its library call (Titled_Timed); a range command has
// its range read by Command_Exec, as its row says, prints or asks what comes before its loop,
// then times the loop over the range (Range_Loop). The clock is monotonic and read as whole seconds
// plus milliseconds, so the resolution is one millisecond and no time is ever negative; a span
// shorter than the resolution gives the rate of an infinite value ("inf").
//
// The count of a range command is high - low, not the number of items handled, so a range of one
// item prints a rate (count 0) and a range of two items prints none (count 1).
//
// Where a question is answered: ranges, the order of DS_Value_Remove and the selection of
// Index_List_SubType_Set come from the command's input stream (the next line of a batch file);
// the order of DS_Value_Add and the selection of Index_Tree_SubType_Set come from the console
// (Console_Input) even in a batch run. The end of the input counts as an empty answer: a refused
// range, order 0, an invalid selection.
//
// Guards the unchecked entries lack, kept here so that no command can corrupt the structure:
// every command that works on the current structure refuses, with one line, to run while none is
// open; that command, and one whose range is refused, still reads the answers it would have read
// from a batch file (Answers_Skip), so that no answer line is ever run as a command; an index
// that is already opened (closed) is skipped by the index open (close) commands with the library's
// own words; DS_Open closes the current structure before opening a new one; a value that no index
// took (no index opened) is freed at once instead of being lost; a value whose add fails part-way
// is taken back from the indexes that took it and freed, and the command stops with a message; and
// DS_Value_Remove unlinks a value from every list that Index_List_SubType_Set labelled SORTED over
// unsorted nodes by walking it for that very value, never by the library's sorted search, which can
// miss it or unlink an equal value instead.
#include "trbench.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace {

// Arguments of every print call: print the records and descend, depth 99, no indentation.
constexpr int Print_Mode = 3;
constexpr int Print_Depth = 99;
constexpr int Print_Offset = 0;

Timer The_Timer;
int Index_Type_Tab[TRBENCH_INDEX_NB];
Module_Value Search_Key; // only Id is ever set; the manager compares nothing else
// Lists of two nodes or more that Index_List_SubType_Set labelled SORTED over a FIFO or LIFO
// order. Their nodes keep that order, so the library's sorted search, which stops at the first
// greater value, can miss a value they hold. Cleared by DS_Open, by opening the index, by
// relabelling it FIFO or LIFO and by a conversion that succeeds.
bool Relabelled_Sorted[TRBENCH_INDEX_NB];
FILE *Console = nullptr;

Clock_Reading Clock_Read()
{
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    return Clock_Reading{ms / 1000, static_cast<int>(ms % 1000)};
}

void Timer_Start()
{
    The_Timer.Start = Clock_Read();
}

void Timer_Stop()
{
    The_Timer.Stop = Clock_Read();
    The_Timer.Elapsed = static_cast<double>(The_Timer.Stop.Sec - The_Timer.Start.Sec) +
                        (The_Timer.Stop.Msec - The_Timer.Start.Msec) / 1000.0;
}

const char *Name_Of(int Number)
{
    return Command_Tab[Number].Name;
}

// ---------------------------------------------------------------------------------------------
// A command's row and the call that runs it
// ---------------------------------------------------------------------------------------------

// Where a command reads its second answer (an order, a selection) when its choice line gives
// none.
enum Answer_Source {
    ASKS_NOTHING, // the command has no second answer
    ASKS_INPUT,   // the command's input stream: the next line of a batch file
    ASKS_CONSOLE  // the console, even in a batch run
};

struct Command_Call;
using Command_Handler = void (*)(const Command_Call &Call);

// One row of Action_Tab: what Command_Exec does with one command. The constructor takes the
// columns in the order the table shows them; the fields are laid out without padding.
struct Action {
    constexpr Action(int Number_, const char *Name_, Command_Handler Run_, bool Needs_Structure_,
                     Range_Kind Range_, Answer_Source Second_)
        : Name(Name_), Run(Run_), Number(Number_), Range(Range_), Second(Second_),
          Needs_Structure(Needs_Structure_)
    {
    }
    const char *Name;     // the command's Name in Command_Tab
    Command_Handler Run;  // null for a command without action ("Undefined command")
    int Number;           // the command's number: the row's position, as in Command_Tab
    Range_Kind Range;     // the range Command_Exec reads for it before the handler runs
    Answer_Source Second; // where it reads its second answer, after a valid range
    bool Needs_Structure; // refused, after its answers are read, while no structure is open
};

// One command being run: its row, the structures, the streams, the choice line's arguments and,
// for a command whose row reads a range, that range, read before the handler runs.
struct Command_Call {
    const Action &Row;
    TR_Root **Current; // the current structure pointer (DS_Open sets it, DS_Close clears it)
    TR_Root *Root;     // the current structure as the command begins
    FILE *Out;
    const char *Arg1; // the choice line's first argument, may be null
    const char *Arg2; // its second argument, may be null
    FILE *In;         // the command's input stream
    int Low;          // the range read, when the row reads one
    int High;
};

// The Name of the command being run, which begins its messages.
const char *Name_Of(const Command_Call &C)
{
    return Name_Of(C.Row.Number);
}

// The command's second answer (an order, a selection): the leading integer of its second
// argument, or of the answer read from the stream its row names to the question "Name: Question"
// (after Before); At_End when that stream has ended.
int Second_Answer_Get(const Command_Call &C, const char *Before, const char *Question, int At_End)
{
    if (C.Arg2 != nullptr) return Leading_Int(C.Arg2);
    char answer[TRBENCH_LINE_LEN + 1];
    std::fprintf(C.Out, "%s%s: %s", Before, Name_Of(C), Question);
    std::fflush(C.Out);
    if (Line_Read(answer, C.Row.Second == ASKS_CONSOLE ? Console_Input() : C.In) == 0)
        return At_End;
    return Leading_Int(answer);
}

// A command that is refused reads, without asking, the answers it would have read from its own
// input stream, so that they are never taken for choice lines: its range when the line gives
// none (unless Range_Read: Range_Get has read it already), then its second answer when the line
// gives none and the row reads it from the input stream. Which lines a command reads thus
// depends on its choice line alone, never on whether it runs or on what its answers say: a
// refused range still reads the order line meant for it. Nothing is read when that stream is the
// console: there the questions were never shown, so no answer was typed for them.
void Answers_Skip(const Command_Call &C, bool Range_Read)
{
    if (C.In == Console_Input() || C.Row.Range == RANGE_NONE) return;
    char answer[TRBENCH_LINE_LEN + 1];
    if (!Range_Read && C.Arg1 == nullptr) Line_Read(answer, C.In);
    if (C.Row.Second == ASKS_INPUT && C.Arg2 == nullptr) Line_Read(answer, C.In);
}

// ---------------------------------------------------------------------------------------------
// The two shapes of a command
// ---------------------------------------------------------------------------------------------

// Work between the timer's two readings, then the command's time line with Count.
template <typename Work> void Timed(const Command_Call &C, int Count, Work &&work)
{
    Timer_Start();
    work();
    Timer_Stop();
    Command_Time_Print(C.Out, C.Row.Number, &The_Timer, Count);
}

// A whole-structure command: its title line, then Work timed with the count 1.
template <typename Work> void Titled_Timed(const Command_Call &C, Work &&work)
{
    Command_Title_Print(C.Out, C.Row.Number);
    Timed(C, 1, work);
}

enum class Direction { Up, Down };

// What a step of Range_Loop tells the loop; a step that returns nothing always goes on.
enum class Step {
    Next, // go on with the next number
    Stop, // leave the loop; the time line is printed
    Abort // end the command at once, without the time line
};

// The loop of a range command, after whatever it prints or asks once its range is read: Work for
// every number of the range, from Low up or from High down, all of it timed, then the time line
// with the count High - Low.
template <typename Work> void Range_Loop(const Command_Call &C, Direction Dir, Work &&work)
{
    Timer_Start();
    for (long long n = 0, count = static_cast<long long>(C.High) - C.Low; n <= count; n++) {
        int i = static_cast<int>(Dir == Direction::Up ? C.Low + n : C.High - n);
        if constexpr (std::is_void_v<decltype(work(i))>) {
            work(i);
        } else {
            Step step = work(i);
            if (step == Step::Abort) return;
            if (step == Step::Stop) break;
        }
    }
    Timer_Stop();
    Command_Time_Print(C.Out, C.Row.Number, &The_Timer, C.High - C.Low);
}

// ---------------------------------------------------------------------------------------------
// Whole-structure commands
// ---------------------------------------------------------------------------------------------

void Quit(const Command_Call &) {}

void DS_Open(const Command_Call &C)
{
    Command_Title_Print(C.Out, C.Row.Number);
    if (*C.Current != nullptr) {
        // Opening over the current structure would lose it: close it first, untimed.
        TR_DataStruct_Close_I(*C.Current);
        *C.Current = nullptr;
    }
    for (int &type : Index_Type_Tab)
        type = TRD_INDEX_CLOSED;
    for (bool &relabelled : Relabelled_Sorted)
        relabelled = false;
    Timed(C, 1, [&] {
        TR_DataStruct_Open_I(C.Current, TRBENCH_INDEX_NB, Index_Type_Tab, "Module_Manager",
                             Module_Manager, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    });
}

void DS_Close(const Command_Call &C)
{
    Titled_Timed(C, [&] { TR_DataStruct_Close_I(C.Root); });
    *C.Current = nullptr;
}

void DS_Flush(const Command_Call &C)
{
    Titled_Timed(C, [&] { TR_DataStruct_Flush_I(C.Root); });
}

void DS_Check(const Command_Call &C)
{
    int detected = 0;
    int corrected = 0;
    Titled_Timed(C, [&] { TR_DataStruct_Check_I(C.Root, &detected, &corrected, C.Out); });
}

void DS_Reorg(const Command_Call &C)
{
    Titled_Timed(C, [&] { TR_DataStruct_Reorg_I(C.Root); });
}

void DS_Info_Print(const Command_Call &C)
{
    Command_Title_Print(C.Out, C.Row.Number);
    TR_DataStruct_Info_Print_I(C.Out, C.Root, Print_Mode, Print_Depth, Print_Offset);
}

void DS_Value_Print(const Command_Call &C)
{
    Command_Title_Print(C.Out, C.Row.Number);
    TR_DataStruct_Value_Print_I(C.Out, C.Root, Print_Mode, Print_Depth, Print_Offset);
}

// The whole structure's values, under the structure command's Name, as DS_Value_Print without
// its title.
void Index_Value_Print(const Command_Call &C)
{
    std::fprintf(C.Out, "%s:\n", Name_Of(Command_DS_Value_Print));
    std::fflush(C.Out);
    TR_DataStruct_Value_Print_I(C.Out, C.Root, Print_Mode, Print_Depth, Print_Offset);
}

void Batch_Run(const Command_Call &C)
{
    ::Batch_Run(C.Current, C.Out, C.Arg1);
}

// ---------------------------------------------------------------------------------------------
// Value range commands
// ---------------------------------------------------------------------------------------------

// Whether index I is a list labelled SORTED over unsorted nodes (Relabelled_Sorted).
bool Relabelled(const TR_Root *Root, short I)
{
    int type = Root->Index_Tab[I].Type;
    return I < TRBENCH_INDEX_NB && Relabelled_Sorted[I] &&
           (type & TRD_INDEX_STATUS_MASK) == TRD_INDEX_OPENED &&
           (type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_LIST &&
           (type & TRD_INDEX_SUBTYPE_MASK) == TRD_INDEX_SORTED;
}

// Unlinks the node of index I that holds this very Value, found by walking the index, as the
// library removes one: VALUE_REMOVE, unlink, node given back. True when no node of I holds it
// any more; false when a step is refused and the value may still be linked.
bool Node_Unlink(TR_Root *Root, short I, void *Value)
{
    TR_Node *node = nullptr;
    TR_Index_Node_First_Get_I(&node, Root, I);
    while (node != nullptr && node->Value != Value)
        TR_Index_Node_Next_Get_I(&node, node);
    if (node == nullptr) return true;
    return TR_Manager_Exec_I(Root, I, node, TRD_CMD_VALUE_REMOVE, Value) == TRD_STATUS_OK &&
           TR_Index_Node_Remove_I(node) == TRD_STATUS_OK &&
           TR_Desallocator_Exec_I(Root->Desallocator_Ptr, node, Root->User_Ptr) == TRD_STATUS_OK;
}

// Unlinks Value from every opened index that holds it (Only_Relabelled: from the relabelled
// lists only). False when a step is refused: the value must not be freed then.
bool Value_Unlink(TR_Root *Root, void *Value, bool Only_Relabelled)
{
    for (short i = 0; i < Root->Index_Nb; i++) {
        if ((Root->Index_Tab[i].Type & TRD_INDEX_STATUS_MASK) != TRD_INDEX_OPENED) continue;
        if (Only_Relabelled && !Relabelled(Root, i)) continue;
        if (!Node_Unlink(Root, i, Value)) return false;
    }
    return true;
}

// Removes Value from every opened index, as TR_DataStruct_Value_Remove_I does, except that a
// relabelled list is never searched by key: its nodes are out of order, so the library's sorted
// search may miss Value or, among equal Ids, unlink another value's node. Those lists are walked
// for this very pointer instead. The status of the first step that fails, else TRD_STATUS_OK.
int Value_Remove(TR_Root *Root, void *Value)
{
    bool any = false;
    for (short i = 0; i < Root->Index_Nb && !any; i++)
        any = Relabelled(Root, i);
    if (!any) return TR_DataStruct_Value_Remove_I(Root, Value);
    for (short i = 0; i < Root->Index_Nb; i++) {
        if ((Root->Index_Tab[i].Type & TRD_INDEX_STATUS_MASK) != TRD_INDEX_OPENED) continue;
        int status = TRD_STATUS_OK;
        if (Relabelled(Root, i)) {
            if (!Node_Unlink(Root, i, Value)) status = TRD_STATUS_ERR_API;
        } else {
            status = TR_Index_Value_Remove_I(Root, i, Value);
        }
        if (status != TRD_STATUS_OK) return status;
    }
    return TRD_STATUS_OK;
}

void DS_Value_Add(const Command_Call &C)
{
    int order = Second_Answer_Get(C, "", "Add order ( 0:croissant | 1:decroissant) ? ", 0);
    std::fprintf(C.Out, "%s: Adding from: (%d)   to: (%d)    order: (%d)...\n", Name_Of(C), C.Low,
                 C.High, order);
    std::fflush(C.Out);
    Range_Loop(C, order == 0 ? Direction::Up : Direction::Down, [&](int id) {
        void *value = nullptr;
        if (TR_Value_Alloc_I(C.Root, &value, "x", id) != TRD_STATUS_OK) {
            std::fprintf(C.Out, "%s: Allocation Failled !\n", Name_Of(C));
            return Step::Stop;
        }
        if (TR_DataStruct_Value_Add_I(C.Root, value) != TRD_STATUS_OK) {
            // The indexes before the one that failed hold the value, the later ones do not:
            // take it back from them all, so that every index holds the same values and none
            // is lost; a value that can't be taken back stays allocated rather than be freed
            // while linked.
            if (Value_Unlink(C.Root, value, false)) TR_Value_Free_I(C.Root, value);
            std::fprintf(C.Out, "%s: Add Failled, value (%d) not added !\n", Name_Of(C), id);
            return Step::Abort;
        }
        if (C.Root->Index_Open_Count == 0) TR_Value_Free_I(C.Root, value); // no index holds it
        return Step::Next;
    });
}

void DS_Value_Remove(const Command_Call &C)
{
    int order = Second_Answer_Get(C, "\n", "Remove order (croissant=0 | decroissant=1) ? ", 0);
    Range_Loop(C, order == 0 ? Direction::Up : Direction::Down, [&](int id) {
        Search_Key.Id = id;
        void *found = nullptr;
        if (TR_DataStruct_Value_Find_I(&found, C.Root, &Search_Key) != TRD_STATUS_OK ||
            found == nullptr)
            return;
        if (Value_Remove(C.Root, found) == TRD_STATUS_OK) TR_Value_Free_I(C.Root, found);
    });
}

void DS_Value_Find(const Command_Call &C)
{
    std::fprintf(C.Out, "%s: from: (%d)   to: (%d)...\n", Name_Of(C), C.Low, C.High);
    std::fflush(C.Out);
    int span = C.High - C.Low;
    Range_Loop(C, Direction::Up, [&](int) {
        // Keys lie from low to high - 1; a range of one number searches that number.
        Search_Key.Id = span == 0 ? C.Low : C.Low + std::rand() % span;
        void *found = nullptr;
        TR_DataStruct_Value_Find_I(&found, C.Root, &Search_Key);
    });
}

// ---------------------------------------------------------------------------------------------
// Index range commands
// ---------------------------------------------------------------------------------------------

// Index_List_Open and Index_Tree_Open: every index of the range opened with Type; the library
// fills each secondary from index 0.
void Index_Open(const Command_Call &C, int Type, const char *Kind)
{
    std::fprintf(C.Out, "%s: Opening a %s from: (%d)   to: (%d)...\n", Name_Of(C), Kind, C.Low,
                 C.High);
    std::fflush(C.Out);
    Range_Loop(C, Direction::Up, [&](int i) {
        // Opening an opened index would clear its descriptor and lose its nodes.
        if ((C.Root->Index_Tab[i].Type & TRD_INDEX_STATUS_MASK) != TRD_INDEX_CLOSED) {
            std::fputs("Error TR_Index_Open_C: index is not closed\n", C.Out);
            return;
        }
        Relabelled_Sorted[i] = false;
        TR_Index_Open_I(C.Root, static_cast<short>(i), Type);
    });
}

void Index_List_Open(const Command_Call &C)
{
    Index_Open(C, TRD_INDEX_OPENED_FIFO_LIST, "FIFO List");
}

void Index_Tree_Open(const Command_Call &C)
{
    Index_Open(C, TRD_INDEX_OPENED_BALANCED_TREE, "balanced Tree");
}

void Index_Close(const Command_Call &C)
{
    std::fprintf(C.Out, "%s: Closing index from: (%d)   to: (%d)...\n", Name_Of(C), C.Low, C.High);
    std::fflush(C.Out);
    Range_Loop(C, Direction::Down, [&](int i) { // index 0 last, as the library requires
        if ((C.Root->Index_Tab[i].Type & TRD_INDEX_STATUS_MASK) != TRD_INDEX_OPENED) {
            std::fputs("Error TR_Index_Close_C: index is not opened\n", C.Out);
            return;
        }
        TR_Index_Close_I(C.Root, static_cast<short>(i));
    });
}

// Index_List_SubType_Set and Index_Tree_SubType_Set rewrite subtype bits in place: nothing is
// re-sorted or rebuilt. An invalid selection is reported on standard output.
void Index_List_SubType_Set(const Command_Call &C)
{
    static const int subtypes[] = {TRD_INDEX_FIFO, TRD_INDEX_LIFO, TRD_INDEX_SORTED};
    static const char *const names[] = {"FIFO", "LIFO", "SORTED"};
    int selection = Second_Answer_Get(C, "", "List SubType ( 0:FIFO | 1:LIFO | 2:Sorted) ? ", -1);
    if (selection < 0 || selection > 2) {
        std::printf("%s: Invalid selection (%d) !\n", Name_Of(C), selection);
        return;
    }
    int subtype = subtypes[selection];
    std::fprintf(C.Out, "%s: Setting List SubType to: (%d) (%s) !\n", Name_Of(C), subtype,
                 names[selection]);
    Range_Loop(C, Direction::Up, [&](int i) {
        int &type = C.Root->Index_Tab[i].Type;
        if ((type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_LIST) {
            if (subtype != TRD_INDEX_SORTED)
                Relabelled_Sorted[i] = false;
            else if ((type & TRD_INDEX_SUBTYPE_MASK) != TRD_INDEX_SORTED &&
                     C.Root->Index_Tab[i].Node_Number > 1) // fewer nodes are in order
                Relabelled_Sorted[i] = true;
            type = (type & 0xF8FF) | subtype;
        } else {
            std::fprintf(C.Out, "%s: Error: index (%d) is not a List !\n", Name_Of(C), i);
        }
    });
}

void Index_Tree_SubType_Set(const Command_Call &C)
{
    static const int subtypes[] = {TRD_INDEX_UNBALANCED, TRD_INDEX_BALANCED};
    int selection = Second_Answer_Get(C, "", "Tree SubType (0:UnBalanced | 1:Balanced) ? ", -1);
    if (selection < 0 || selection > 1) {
        std::printf("%s: Invalid selection (%d)!\n", Name_Of(C), selection);
        return;
    }
    int subtype = subtypes[selection];
    Range_Loop(C, Direction::Up, [&](int i) {
        int &type = C.Root->Index_Tab[i].Type;
        if ((type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE)
            type = (type & 0xF8FF) | subtype;
        else
            std::fprintf(C.Out, "%s: Error: index (%d) is not a Tree !\n", Name_Of(C), i);
    });
}

void Index_Check(const Command_Call &C)
{
    Range_Loop(C, Direction::Up, [&](int i) {
        std::fprintf(C.Out, "%s: Checking Index (%d)...\n", Name_Of(C), i);
        std::fprintf(C.Out, "%s: ", Name_Of(C));
        std::fflush(C.Out);
        int detected = 0;
        int corrected = 0;
        TR_Index_Check_I(C.Root, static_cast<short>(i), &detected, &corrected, C.Out);
    });
}

// Index_List_To_Tree and Index_Tree_To_List: every index of the range converted to Target; the
// library refuses, without a message, an index that is not of the kind converted from.
void Index_Convert(const Command_Call &C, int Target)
{
    Range_Loop(C, Direction::Up, [&](int i) {
        std::fprintf(C.Out, "%s: Converting Index (%d)...\n", Name_Of(C), i);
        std::fflush(C.Out);
        if (TR_Index_Convert_I(C.Root, static_cast<short>(i), Target) == TRD_STATUS_OK)
            Relabelled_Sorted[i] = false; // now a tree, or a list sorted from one
    });
}

void Index_List_To_Tree(const Command_Call &C)
{
    Index_Convert(C, TRD_INDEX_OPENED_BALANCED_TREE);
}

void Index_Tree_To_List(const Command_Call &C)
{
    Index_Convert(C, TRD_INDEX_OPENED_SORTED_LIST);
}

void Index_Reorg(const Command_Call &C)
{
    Range_Loop(C, Direction::Up, [&](int i) {
        std::fprintf(C.Out, "%s: Reorganizing index (%d)...\n", Name_Of(C), i);
        std::fflush(C.Out);
        TR_Index_Reorg_I(C.Root, static_cast<short>(i));
    });
}

// Untimed: the announcement, under the structure command's Name, then the information of every
// index of the range.
void Index_Info_Print(const Command_Call &C)
{
    std::fprintf(C.Out, "%s: Printing index from: (%d)   to: (%d)...\n",
                 Name_Of(Command_DS_Info_Print), C.Low, C.High);
    std::fflush(C.Out);
    for (int i = C.Low; i <= C.High; i++)
        TR_Index_Info_Print_I(C.Out, C.Root, static_cast<short>(i), Print_Mode, Print_Depth,
                              Print_Offset);
}

// ---------------------------------------------------------------------------------------------
// The table of actions
// ---------------------------------------------------------------------------------------------

// What Command_Exec does with each command of Command_Tab, in the same order. Command_Exec reads
// the range that the Range column names before it runs the handler, and the handler reads its
// second answer from the stream that the Second column names. A command that needs an open
// structure is refused while none is, and a command whose range is refused ends; either then
// reads, from its input stream, what those two columns say it would have read there
// (Answers_Skip).
constexpr Action Action_Tab[] = {
    // Number, Name, Run, Needs_Structure, Range, Second
    {0, "Quit", Quit, false, RANGE_NONE, ASKS_NOTHING},
    {1, "DS_Open", DS_Open, false, RANGE_NONE, ASKS_NOTHING},
    {2, "DS_Close", DS_Close, true, RANGE_NONE, ASKS_NOTHING},
    {3, "DS_Flush", DS_Flush, true, RANGE_NONE, ASKS_NOTHING},
    {4, "DS_Check", DS_Check, true, RANGE_NONE, ASKS_NOTHING},
    {5, "DS_Reorg", DS_Reorg, true, RANGE_NONE, ASKS_NOTHING},
    {6, "DS_Info_Print", DS_Info_Print, true, RANGE_NONE, ASKS_NOTHING},
    {7, "DS_Value_Add", DS_Value_Add, true, RANGE_VALUE, ASKS_CONSOLE},
    {8, "DS_Value_Remove", DS_Value_Remove, true, RANGE_VALUE, ASKS_INPUT},
    {9, "DS_Value_Print", DS_Value_Print, true, RANGE_NONE, ASKS_NOTHING},
    {10, "DS_Value_Find", DS_Value_Find, true, RANGE_SEARCH, ASKS_NOTHING},
    {11, "Index_List_Open", Index_List_Open, true, RANGE_INDEX, ASKS_NOTHING},
    {12, "Index_Tree_Open", Index_Tree_Open, true, RANGE_INDEX, ASKS_NOTHING},
    {13, "Index_Close", Index_Close, true, RANGE_INDEX, ASKS_NOTHING},
    {14, "Index_Flush", nullptr, false, RANGE_NONE, ASKS_NOTHING},
    {15, "Index_Check", Index_Check, true, RANGE_INDEX, ASKS_NOTHING},
    {16, "Index_List_SubType_Set", Index_List_SubType_Set, true, RANGE_INDEX, ASKS_INPUT},
    {17, "Index_List_To_Tree", Index_List_To_Tree, true, RANGE_INDEX, ASKS_NOTHING},
    {18, "Index_Tree_SubType_Set", Index_Tree_SubType_Set, true, RANGE_INDEX, ASKS_CONSOLE},
    {19, "Index_Tree_To_List", Index_Tree_To_List, true, RANGE_INDEX, ASKS_NOTHING},
    {20, "Index_Reorg", Index_Reorg, true, RANGE_INDEX, ASKS_NOTHING},
    {21, "Index_Info_Print", Index_Info_Print, true, RANGE_INDEX, ASKS_NOTHING},
    {22, "Index_Value_Print", Index_Value_Print, true, RANGE_NONE, ASKS_NOTHING},
    {23, "Batch_Run", Batch_Run, false, RANGE_NONE, ASKS_NOTHING},
};

// Row n is command n of Command_Tab, under its Name, and a second answer is read only after a
// range.
constexpr bool Action_Tab_Matches()
{
    for (int number = 0; number < TRBENCH_COMMAND_NB; number++) {
        const Action &row = Action_Tab[number];
        if (row.Number != number || !Command_Text_Equal(row.Name, Command_Tab[number].Name))
            return false;
        if (row.Second != ASKS_NOTHING && row.Range == RANGE_NONE) return false;
    }
    return true;
}
static_assert(std::size(Action_Tab) == TRBENCH_COMMAND_NB, "one action per row of Command_Tab");
static_assert(Action_Tab_Matches(), "row n of Action_Tab is command n of Command_Tab");

const char *Range_Word(Range_Kind Kind)
{
    switch (Kind) {
    case RANGE_VALUE:
        return "Value";
    case RANGE_SEARCH:
        return "Search";
    case RANGE_INDEX:
        return "Index";
    case RANGE_NONE:
        break;
    }
    return "";
}

} // namespace

FILE *Console_Input()
{
    return Console != nullptr ? Console : stdin;
}

void Console_Input_Set(FILE *In)
{
    Console = In;
}

void Command_Title_Print(FILE *Out, int Number)
{
    std::fprintf(Out, "%s: %s...\n", Command_Tab[Number].Name, Command_Tab[Number].Description);
    std::fflush(Out);
}

void Command_Time_Print(FILE *Out, int Number, const Timer *T, int Count)
{
    if (Count == 1) {
        std::fprintf(Out, "%s: Completed in (%.4f) second !\n", Name_Of(Number), T->Elapsed);
        return;
    }
    double rate = T->Elapsed > 0 ? Count / T->Elapsed : HUGE_VAL;
    std::fprintf(Out, "%s: Completed in (%.4f) second, (%.2f) per second !\n", Name_Of(Number),
                 T->Elapsed, rate);
}

bool Range_Get(FILE *Out, int *Low, int *High, const char *Preset, FILE *In, int Number,
               Range_Kind Kind)
{
    char answer[TRBENCH_LINE_LEN + 1];
    const char *text = Preset;
    if (text == nullptr) {
        std::fprintf(Out, "%s: %s range (?-?) : ", Name_Of(Number), Range_Word(Kind));
        std::fflush(Out);
        Line_Read(answer, In);
        text = answer;
    }
    switch (Range_Parse(text, Kind == RANGE_INDEX, Low, High)) {
    case RANGE_OK:
        return true;
    case RANGE_NO_DASH:
        std::fprintf(Out, "%s: Invalit range !\n", Name_Of(Number));
        break;
    case RANGE_BAD_BOUNDS:
        std::fprintf(Out, "%s: Invalit range (%d-%d) !\n", Name_Of(Number), *Low, *High);
        break;
    }
    *Low = -1;
    *High = -1;
    return false;
}

void Command_Exec(TR_Root **Root, FILE *Out, int Number, char *Arg1, char *Arg2, FILE *In)
{
    std::fputs("\n", Out);
    if (Number < 0 || Number >= TRBENCH_COMMAND_NB || Action_Tab[Number].Run == nullptr) {
        std::fprintf(Out, "\nUndefined command (%d) !\n", Number);
        return;
    }
    const Action &row = Action_Tab[Number];
    Command_Call call{row, Root, *Root, Out, Arg1, Arg2, In, -1, -1};
    if (row.Needs_Structure && *Root == nullptr) {
        std::fprintf(Out, "%s: No DataStructure is open !\n", Name_Of(Number));
        Answers_Skip(call, false);
        return;
    }
    if (row.Range != RANGE_NONE &&
        !Range_Get(Out, &call.Low, &call.High, Arg1, In, Number, row.Range)) {
        Answers_Skip(call, true);
        return;
    }
    row.Run(call);
}
