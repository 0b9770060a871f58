// commands.cpp - the command executor: one case per command of Command_Tab, the timer, the title
// and time lines, and the range reader.
//
// Every command begins its output with a blank line, gathers what it needs (a range, an order, a
// selection) from its choice-line arguments or by asking, calls the library's unchecked entries
// and, when it is timed, prints how long the library work took. The timed span holds the library
// calls and whatever a command prints inside its loop; prompts, announcements and the reading of
// answers stay outside it. The clock is monotonic and read as whole seconds plus milliseconds, so
// the resolution is one millisecond and no time is ever negative; a span shorter than the
// resolution gives the rate of an infinite value ("inf").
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
// open, and still reads the answers it would have read from a batch file (Answers_Skip); an index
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

namespace {

// Index type words passed to the library.
constexpr int Type_Fifo_List = TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_FIFO;         // 0x111
constexpr int Type_Sorted_List = TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_SORTED;     // 0x311
constexpr int Type_Balanced_Tree = TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_BALANCED; // 0x521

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

// The commands that work on the current structure: all but Quit, DS_Open, Index_Flush (which
// has no action) and Batch_Run.
bool Needs_Structure(int Number)
{
    return Number != 0 && Number != 1 && Number != 14 && Number != 23;
}

// An answer read from a stream: the line, or an empty text at the end of the input.
bool Answer_Read(char *Buffer, FILE *In)
{
    return Line_Read(Buffer, In);
}

// The order of DS_Value_Add / DS_Value_Remove: the leading integer of the second argument or of
// the answer; 0 is ascending, anything else descending.
int Order_Get(const char *Preset, const char *Question, FILE *Out, FILE *In)
{
    if (Preset != nullptr) return Leading_Int(Preset);
    char answer[TRBENCH_LINE_LEN + 1];
    std::fputs(Question, Out);
    std::fflush(Out);
    Answer_Read(answer, In);
    return Leading_Int(answer);
}

// A command refused because no structure is open reads, without asking, the answers it would
// have read from its own input stream, so that they are not taken for choice lines: its range
// when the line gives none, then, when that range is valid, the order of DS_Value_Remove or the
// selection of Index_List_SubType_Set when the line gives none. Nothing is read when that stream
// is the console: there the questions were never shown, so no answer was typed for them.
void Answers_Skip(int Number, const char *Arg1, const char *Arg2, FILE *In)
{
    static const char Range_Commands[] = {7, 8, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21};
    if (In == Console_Input() ||
        std::memchr(Range_Commands, Number, sizeof Range_Commands) == nullptr)
        return;
    char answer[TRBENCH_LINE_LEN + 1];
    const char *range = Arg1;
    if (range == nullptr) {
        Answer_Read(answer, In);
        range = answer;
    }
    int low, high;
    if (Range_Parse(range, Number >= 11, &low, &high) != RANGE_OK) return;
    if ((Number == 8 || Number == 16) && Arg2 == nullptr) Answer_Read(answer, In);
}

// The selection of a subtype setter; -1 (never valid) at the end of the input.
int Selection_Get(const char *Preset, const char *Question, FILE *Out, FILE *In)
{
    if (Preset != nullptr) return Leading_Int(Preset);
    char answer[TRBENCH_LINE_LEN + 1];
    std::fputs(Question, Out);
    std::fflush(Out);
    if (!Answer_Read(answer, In)) return -1;
    return Leading_Int(answer);
}

// ---------------------------------------------------------------------------------------------
// Whole-structure commands
// ---------------------------------------------------------------------------------------------

void DS_Open(TR_Root **Root, FILE *Out)
{
    Command_Title_Print(Out, 1);
    if (*Root != nullptr) {
        // Opening over the current structure would lose it: close it first, untimed.
        TR_DataStruct_Close_I(*Root);
        *Root = nullptr;
    }
    for (int &type : Index_Type_Tab)
        type = TRD_INDEX_CLOSED;
    for (bool &relabelled : Relabelled_Sorted)
        relabelled = false;
    Timer_Start();
    TR_DataStruct_Open_I(Root, TRBENCH_INDEX_NB, Index_Type_Tab, "Module_Manager", Module_Manager,
                         nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    Timer_Stop();
    Command_Time_Print(Out, 1, &The_Timer, 1);
}

void DS_Close(TR_Root **Root, FILE *Out)
{
    Command_Title_Print(Out, 2);
    Timer_Start();
    TR_DataStruct_Close_I(*Root);
    Timer_Stop();
    *Root = nullptr;
    Command_Time_Print(Out, 2, &The_Timer, 1);
}

void DS_Flush(TR_Root *Root, FILE *Out)
{
    Command_Title_Print(Out, 3);
    Timer_Start();
    TR_DataStruct_Flush_I(Root);
    Timer_Stop();
    Command_Time_Print(Out, 3, &The_Timer, 1);
}

void DS_Check(TR_Root *Root, FILE *Out)
{
    Command_Title_Print(Out, 4);
    int detected = 0;
    int corrected = 0;
    Timer_Start();
    TR_DataStruct_Check_I(Root, &detected, &corrected, Out);
    Timer_Stop();
    Command_Time_Print(Out, 4, &The_Timer, 1);
}

void DS_Reorg(TR_Root *Root, FILE *Out)
{
    Command_Title_Print(Out, 5);
    Timer_Start();
    TR_DataStruct_Reorg_I(Root);
    Timer_Stop();
    Command_Time_Print(Out, 5, &The_Timer, 1);
}

void DS_Info_Print(TR_Root *Root, FILE *Out)
{
    Command_Title_Print(Out, 6);
    TR_DataStruct_Info_Print_I(Out, Root, Print_Mode, Print_Depth, Print_Offset);
}

void DS_Value_Print(TR_Root *Root, FILE *Out)
{
    Command_Title_Print(Out, 9);
    TR_DataStruct_Value_Print_I(Out, Root, Print_Mode, Print_Depth, Print_Offset);
}

void Index_Value_Print(TR_Root *Root, FILE *Out)
{
    std::fputs("DS_Value_Print:\n", Out);
    std::fflush(Out);
    TR_DataStruct_Value_Print_I(Out, Root, Print_Mode, Print_Depth, Print_Offset);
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

void DS_Value_Add(TR_Root *Root, FILE *Out, char *Arg1, char *Arg2, FILE *In)
{
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, 7, "Value")) return;
    int order = Order_Get(Arg2, "DS_Value_Add: Add order ( 0:croissant | 1:decroissant) ? ", Out,
                          Console_Input());
    std::fprintf(Out, "DS_Value_Add: Adding from: (%d)   to: (%d)    order: (%d)...\n", low, high,
                 order);
    std::fflush(Out);

    Timer_Start();
    for (long long n = 0, count = static_cast<long long>(high) - low; n <= count; n++) {
        int id = static_cast<int>(order == 0 ? low + n : high - n);
        void *value = nullptr;
        if (TR_Value_Alloc_I(Root, &value, "x", id) != TRD_STATUS_OK) {
            std::fputs("DS_Value_Add: Allocation Failled !\n", Out);
            break;
        }
        if (TR_DataStruct_Value_Add_I(Root, value) != TRD_STATUS_OK) {
            // The indexes before the one that failed hold the value, the later ones do not:
            // take it back from them all, so that every index holds the same values and none
            // is lost; a value that can't be taken back stays allocated rather than be freed
            // while linked.
            if (Value_Unlink(Root, value, false)) TR_Value_Free_I(Root, value);
            std::fprintf(Out, "DS_Value_Add: Add Failled, value (%d) not added !\n", id);
            return;
        }
        if (Root->Index_Open_Count == 0) TR_Value_Free_I(Root, value); // no index holds it
    }
    Timer_Stop();
    Command_Time_Print(Out, 7, &The_Timer, high - low);
}

void DS_Value_Remove(TR_Root *Root, FILE *Out, char *Arg1, char *Arg2, FILE *In)
{
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, 8, "Value")) return;
    int order = Order_Get(Arg2, "\nDS_Value_Remove: Remove order (croissant=0 | decroissant=1) ? ",
                          Out, In);

    Timer_Start();
    for (long long n = 0, count = static_cast<long long>(high) - low; n <= count; n++) {
        Search_Key.Id = static_cast<int>(order == 0 ? low + n : high - n);
        void *found = nullptr;
        if (TR_DataStruct_Value_Find_I(&found, Root, &Search_Key) != TRD_STATUS_OK ||
            found == nullptr)
            continue;
        if (Value_Remove(Root, found) == TRD_STATUS_OK) TR_Value_Free_I(Root, found);
    }
    Timer_Stop();
    Command_Time_Print(Out, 8, &The_Timer, high - low);
}

void DS_Value_Find(TR_Root *Root, FILE *Out, char *Arg1, FILE *In)
{
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, 10, "Search")) return;
    std::fprintf(Out, "DS_Value_Find: from: (%d)   to: (%d)...\n", low, high);
    std::fflush(Out);

    int span = high - low;
    Timer_Start();
    for (long long n = 0; n <= span; n++) {
        // Keys lie from low to high - 1; a range of one number searches that number.
        Search_Key.Id = span == 0 ? low : low + std::rand() % span;
        void *found = nullptr;
        TR_DataStruct_Value_Find_I(&found, Root, &Search_Key);
    }
    Timer_Stop();
    Command_Time_Print(Out, 10, &The_Timer, span);
}

// ---------------------------------------------------------------------------------------------
// Index range commands
// ---------------------------------------------------------------------------------------------

// Index_List_Open and Index_Tree_Open: every index of the range opened with Type; the library
// fills each secondary from index 0.
void Index_Open(TR_Root *Root, FILE *Out, int Number, char *Arg1, FILE *In, int Type,
                const char *Kind)
{
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, Number, "Index")) return;
    std::fprintf(Out, "%s: Opening a %s from: (%d)   to: (%d)...\n", Name_Of(Number), Kind, low,
                 high);
    std::fflush(Out);
    Timer_Start();
    for (int i = low; i <= high; i++) {
        // Opening an opened index would clear its descriptor and lose its nodes.
        if ((Root->Index_Tab[i].Type & TRD_INDEX_STATUS_MASK) != TRD_INDEX_CLOSED) {
            std::fputs("Error TR_Index_Open_C: index is not closed\n", Out);
            continue;
        }
        Relabelled_Sorted[i] = false;
        TR_Index_Open_I(Root, static_cast<short>(i), Type);
    }
    Timer_Stop();
    Command_Time_Print(Out, Number, &The_Timer, high - low);
}

void Index_Close(TR_Root *Root, FILE *Out, char *Arg1, FILE *In)
{
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, 13, "Index")) return;
    std::fprintf(Out, "Index_Close: Closing index from: (%d)   to: (%d)...\n", low, high);
    std::fflush(Out);
    Timer_Start();
    for (int i = high; i >= low; i--) { // index 0 last, as the library requires
        if ((Root->Index_Tab[i].Type & TRD_INDEX_STATUS_MASK) != TRD_INDEX_OPENED) {
            std::fputs("Error TR_Index_Close_C: index is not opened\n", Out);
            continue;
        }
        TR_Index_Close_I(Root, static_cast<short>(i));
    }
    Timer_Stop();
    Command_Time_Print(Out, 13, &The_Timer, high - low);
}

// Index_List_SubType_Set and Index_Tree_SubType_Set rewrite subtype bits in place: nothing is
// re-sorted or rebuilt.
void Index_List_SubType_Set(TR_Root *Root, FILE *Out, char *Arg1, char *Arg2, FILE *In)
{
    static const int subtypes[] = {TRD_INDEX_FIFO, TRD_INDEX_LIFO, TRD_INDEX_SORTED};
    static const char *const names[] = {"FIFO", "LIFO", "SORTED"};
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, 16, "Index")) return;
    int selection = Selection_Get(
        Arg2, "Index_List_SubType_Set: List SubType ( 0:FIFO | 1:LIFO | 2:Sorted) ? ", Out, In);
    if (selection < 0 || selection > 2) {
        std::printf("Index_List_SubType_Set: Invalid selection (%d) !\n", selection);
        return;
    }
    int subtype = subtypes[selection];
    std::fprintf(Out, "Index_List_SubType_Set: Setting List SubType to: (%d) (%s) !\n", subtype,
                 names[selection]);
    Timer_Start();
    for (int i = low; i <= high; i++) {
        int &type = Root->Index_Tab[i].Type;
        if ((type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_LIST) {
            if (subtype != TRD_INDEX_SORTED)
                Relabelled_Sorted[i] = false;
            else if ((type & TRD_INDEX_SUBTYPE_MASK) != TRD_INDEX_SORTED &&
                     Root->Index_Tab[i].Node_Number > 1) // fewer nodes are in order
                Relabelled_Sorted[i] = true;
            type = (type & 0xF8FF) | subtype;
        } else {
            std::fprintf(Out, "Index_List_SubType_Set: Error: index (%d) is not a List !\n", i);
        }
    }
    Timer_Stop();
    Command_Time_Print(Out, 16, &The_Timer, high - low);
}

void Index_Tree_SubType_Set(TR_Root *Root, FILE *Out, char *Arg1, char *Arg2, FILE *In)
{
    static const int subtypes[] = {TRD_INDEX_UNBALANCED, TRD_INDEX_BALANCED};
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, 18, "Index")) return;
    int selection =
        Selection_Get(Arg2, "Index_Tree_SubType_Set: Tree SubType (0:UnBalanced | 1:Balanced) ? ",
                      Out, Console_Input());
    if (selection < 0 || selection > 1) {
        std::printf("Index_Tree_SubType_Set: Invalid selection (%d)!\n", selection);
        return;
    }
    int subtype = subtypes[selection];
    Timer_Start();
    for (int i = low; i <= high; i++) {
        int &type = Root->Index_Tab[i].Type;
        if ((type & TRD_INDEX_TYPE_MASK) == TRD_INDEX_TREE)
            type = (type & 0xF8FF) | subtype;
        else
            std::fprintf(Out, "Index_Tree_SubType_Set: Error: index (%d) is not a Tree !\n", i);
    }
    Timer_Stop();
    Command_Time_Print(Out, 18, &The_Timer, high - low);
}

void Index_Check(TR_Root *Root, FILE *Out, char *Arg1, FILE *In)
{
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, 15, "Index")) return;
    Timer_Start();
    for (int i = low; i <= high; i++) {
        std::fprintf(Out, "Index_Check: Checking Index (%d)...\n", i);
        std::fputs("Index_Check: ", Out);
        std::fflush(Out);
        int detected = 0;
        int corrected = 0;
        TR_Index_Check_I(Root, static_cast<short>(i), &detected, &corrected, Out);
    }
    Timer_Stop();
    Command_Time_Print(Out, 15, &The_Timer, high - low);
}

void Index_Convert(TR_Root *Root, FILE *Out, int Number, char *Arg1, FILE *In, int Target)
{
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, Number, "Index")) return;
    Timer_Start();
    for (int i = low; i <= high; i++) {
        std::fprintf(Out, "%s: Converting Index (%d)...\n", Name_Of(Number), i);
        std::fflush(Out);
        if (TR_Index_Convert_I(Root, static_cast<short>(i), Target) == TRD_STATUS_OK)
            Relabelled_Sorted[i] = false; // now a tree, or a list sorted from one
    }
    Timer_Stop();
    Command_Time_Print(Out, Number, &The_Timer, high - low);
}

void Index_Reorg(TR_Root *Root, FILE *Out, char *Arg1, FILE *In)
{
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, 20, "Index")) return;
    Timer_Start();
    for (int i = low; i <= high; i++) {
        std::fprintf(Out, "Index_Reorg: Reorganizing index (%d)...\n", i);
        std::fflush(Out);
        TR_Index_Reorg_I(Root, static_cast<short>(i));
    }
    Timer_Stop();
    Command_Time_Print(Out, 20, &The_Timer, high - low);
}

void Index_Info_Print(TR_Root *Root, FILE *Out, char *Arg1, FILE *In)
{
    int low, high;
    if (!Range_Get(Out, &low, &high, Arg1, In, 21, "Index")) return;
    std::fprintf(Out, "DS_Info_Print: Printing index from: (%d)   to: (%d)...\n", low, high);
    std::fflush(Out);
    for (int i = low; i <= high; i++)
        TR_Index_Info_Print_I(Out, Root, static_cast<short>(i), Print_Mode, Print_Depth,
                              Print_Offset);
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
               const char *Word)
{
    char answer[TRBENCH_LINE_LEN + 1];
    const char *text = Preset;
    if (text == nullptr) {
        std::fprintf(Out, "%s: %s range (?-?) : ", Name_Of(Number), Word);
        std::fflush(Out);
        Answer_Read(answer, In);
        text = answer;
    }
    switch (Range_Parse(text, std::strcmp(Word, "Index") == 0, Low, High)) {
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
    if (Number < 0 || Number >= TRBENCH_COMMAND_NB || Number == 14) {
        std::fprintf(Out, "\nUndefined command (%d) !\n", Number);
        return;
    }
    if (Needs_Structure(Number) && *Root == nullptr) {
        std::fprintf(Out, "%s: No DataStructure is open !\n", Name_Of(Number));
        Answers_Skip(Number, Arg1, Arg2, In);
        return;
    }
    TR_Root *root = *Root;
    switch (Number) {
    case 0:
        break;
    case 1:
        DS_Open(Root, Out);
        break;
    case 2:
        DS_Close(Root, Out);
        break;
    case 3:
        DS_Flush(root, Out);
        break;
    case 4:
        DS_Check(root, Out);
        break;
    case 5:
        DS_Reorg(root, Out);
        break;
    case 6:
        DS_Info_Print(root, Out);
        break;
    case 7:
        DS_Value_Add(root, Out, Arg1, Arg2, In);
        break;
    case 8:
        DS_Value_Remove(root, Out, Arg1, Arg2, In);
        break;
    case 9:
        DS_Value_Print(root, Out);
        break;
    case 10:
        DS_Value_Find(root, Out, Arg1, In);
        break;
    case 11:
        Index_Open(root, Out, 11, Arg1, In, Type_Fifo_List, "FIFO List");
        break;
    case 12:
        Index_Open(root, Out, 12, Arg1, In, Type_Balanced_Tree, "balanced Tree");
        break;
    case 13:
        Index_Close(root, Out, Arg1, In);
        break;
    case 15:
        Index_Check(root, Out, Arg1, In);
        break;
    case 16:
        Index_List_SubType_Set(root, Out, Arg1, Arg2, In);
        break;
    case 17:
        Index_Convert(root, Out, 17, Arg1, In, Type_Balanced_Tree);
        break;
    case 18:
        Index_Tree_SubType_Set(root, Out, Arg1, Arg2, In);
        break;
    case 19:
        Index_Convert(root, Out, 19, Arg1, In, Type_Sorted_List);
        break;
    case 20:
        Index_Reorg(root, Out, Arg1, In);
        break;
    case 21:
        Index_Info_Print(root, Out, Arg1, In);
        break;
    case 22:
        Index_Value_Print(root, Out);
        break;
    case 23:
        Batch_Run(Root, Out, Arg1);
        break;
    default:
        break;
    }
}
