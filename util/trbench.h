/* SPDX-License-Identifier: MIT */
// trbench.h - what the parts of the benchmark program share.
//
// trbench is a pure client of trelm.h: it opens one data structure of 32 indexes over its own
// value records (Module_Value, handled by Module_Manager), and runs the 24 commands of Command_Tab
// on it, read as choice lines from the console or from batch files. Every library call is an
// unchecked (_I) entry; the program guards the few states in which an unchecked entry would do
// harm (no structure open, opening an opened index, closing a closed one) itself.
//
// The program is single-threaded. Its program-wide records are the command table (read-only),
// the timer and the index type table (both rewritten by the command that uses them), the batch
// nesting depth and run count, the batch opener hook and the console input stream.
//
// The parsing of choice lines and range texts lives in pure functions (Choice_Line_Trim,
// Choice_Line_Parse, Range_Parse, Leading_Int) that touch no stream, so that tests and fuzzers can
// feed them buffers. Command_Loop runs over any FILE *, so a whole session can be driven from an
// in-memory stream.
//
// Compile-time limits (override with -D, or define TRBENCH_FUZZ for the fuzzing build):
//   TRBENCH_BATCH_DEPTH_MAX  the deepest nesting of batch runs; 0 switches Batch_Run off.
//   TRBENCH_BATCH_RUN_MAX    the batch runs one outermost run may start, itself included.
//   TRBENCH_RANGE_SPAN_MAX   the largest high - low of a value or search range; -1 for none.
// The fuzzing build reads no files: its Batch_Run opens only what a Batch_Opener_Set hook gives.
#ifndef TRBENCH_H
#define TRBENCH_H

#include "command_tab.h"
#include "trelm.h"

#include <cstdio>

#ifdef TRBENCH_FUZZ
#ifndef TRBENCH_BATCH_DEPTH_MAX
#define TRBENCH_BATCH_DEPTH_MAX 4
#endif
#ifndef TRBENCH_BATCH_RUN_MAX
#define TRBENCH_BATCH_RUN_MAX 7
#endif
#ifndef TRBENCH_RANGE_SPAN_MAX
#define TRBENCH_RANGE_SPAN_MAX 1000
#endif
#endif
#ifndef TRBENCH_BATCH_DEPTH_MAX
#define TRBENCH_BATCH_DEPTH_MAX 64
#endif
#ifndef TRBENCH_BATCH_RUN_MAX
#define TRBENCH_BATCH_RUN_MAX 1000
#endif
#ifndef TRBENCH_RANGE_SPAN_MAX
#define TRBENCH_RANGE_SPAN_MAX (-1)
#endif

// ---------------------------------------------------------------------------------------------
// Limits of the program's texts (those of the command table are in command_tab.h)
// ---------------------------------------------------------------------------------------------

#define TRBENCH_LINE_LEN 98 // longest line read at once; longer lines come in pieces
#define TRBENCH_ARG_LEN 32  // longest argument; longer ones are cut
#define TRBENCH_INDEX_NB 32 // indexes of every structure the program opens

// ---------------------------------------------------------------------------------------------
// Demonstration manager (module_manager.cpp)
// ---------------------------------------------------------------------------------------------

struct Module_Value {
    int Id;    // the value's number, the only key compared
    char *Nom; // the value's name, a heap copy owned by the record
};

// The program's manager (a TR_Manager_Func); its two messages go to standard output.
int Module_Manager(TR_Root *Root, short Index, TR_Node *Node, int Command_Code, va_list Args);

// The identification text Module_Manager hands out for TRD_CMD_MANAGER_VERSION.
extern const char Module_Manager_Version[];

// ---------------------------------------------------------------------------------------------
// Pure parsing (parse.cpp): no stream, no allocation
// ---------------------------------------------------------------------------------------------

// One parsed choice line. Number is 0 to 23 for a command; TRBENCH_COMMAND_NB or any other
// number outside 0 to 23 when the line names none.
struct Choice {
    int Number;
    bool Has_First;                   // a first argument is present (it may be empty)
    bool Has_Second;                  // a second argument is present (it may be empty)
    bool First_Cut;                   // the first argument was longer and has been cut
    char First[TRBENCH_ARG_LEN + 1];  // the first argument, cut to TRBENCH_ARG_LEN characters
    char Second[TRBENCH_ARG_LEN + 1]; // the second argument, same limit
};

// Removes trailing carriage returns, line feeds, tabs and blanks in place. Cannot fail.
void Choice_Line_Trim(char *Line);

// Parses a trimmed line: the leading decimal number when it starts with a digit (saturating, so a
// long number is simply out of range), else the first row whose Name is a prefix of the line;
// then the arguments split at the first and second blanks, each cut to TRBENCH_ARG_LEN
// characters (First_Cut tells when the first one was). Cannot fail.
Choice Choice_Line_Parse(const char *Line);

// The leading integer of a text: white space skipped, an optional sign, decimal digits up to the
// first other character; 0 when there are none; saturated to the int range.
int Leading_Int(const char *Text);

enum Range_Status {
    RANGE_OK,        // *Low and *High hold the range
    RANGE_NO_DASH,   // the text holds no '-'
    RANGE_BAD_BOUNDS // high < low, an index range past 31, or a span over the cap; *Low and
                     // *High hold the bounds read, for the message
};

// Parses a range text "low-high" split at its first '-'. Index_Range limits high to 31.
Range_Status Range_Parse(const char *Text, bool Index_Range, int *Low, int *High);

// ---------------------------------------------------------------------------------------------
// Menu and command loop (menu.cpp)
// ---------------------------------------------------------------------------------------------

// Prints the menu with the marks for Root (may be null).
void Menu_Print(FILE *Out, const TR_Root *Root);

// Reads choice lines from In until one names a command (Quit at the end of the input). The
// arguments are heap buffers of TRBENCH_ARG_LEN + 1 bytes, or null; the caller frees them. A
// Batch_Run line whose file name is longer than TRBENCH_ARG_LEN characters is refused with a
// message, and the rest of its line is read with it, since the name cut would be another file.
void Menu_Choice_Get(int *Number, char **Arg1, char **Arg2, FILE *Out, FILE *In, short Interactive);

// Runs commands read from In until Quit, the end of In, or an output error on Out.
void Command_Loop(TR_Root **Root, FILE *Out, FILE *In, short Interactive);

// ---------------------------------------------------------------------------------------------
// Command executor (commands.cpp) and batch runner (batch.cpp)
// ---------------------------------------------------------------------------------------------

// A reading of the monotonic clock: whole seconds and milliseconds within the second.
struct Clock_Reading {
    long long Sec;
    int Msec;
};

struct Timer {
    double Elapsed;      // seconds from Start to Stop, set after Stop
    Clock_Reading Start; // just before the timed work
    Clock_Reading Stop;  // just after it
};

// Runs one command on *Root. Arg1 and Arg2 may be null.
void Command_Exec(TR_Root **Root, FILE *Out, int Number, char *Arg1, char *Arg2, FILE *In);

// "%s: %s...\n" with the command's Name and Description, then a flush.
void Command_Title_Print(FILE *Out, int Number);

// The time line of a command: without a rate when Count is 1.
void Command_Time_Print(FILE *Out, int Number, const Timer *T, int Count);

// The range a command reads: the word of its question ("Value", "Search", "Index"), and for an
// index range the limit of its high bound to the last index. RANGE_NONE: the command reads none.
enum Range_Kind { RANGE_NONE, RANGE_VALUE, RANGE_SEARCH, RANGE_INDEX };

// Reads a range of Kind (not RANGE_NONE) from Preset, else asked for on Out and read from In;
// returns false, with both bounds -1, after printing why it was refused.
bool Range_Get(FILE *Out, int *Low, int *High, const char *Preset, FILE *In, int Number,
               Range_Kind Kind);

// Command 23: runs the batch file named Name (asked for on the console when null).
void Batch_Run(TR_Root **Root, FILE *Out, const char *Name);

// Where Batch_Run opens its files: the hook's stream for Name (null: can't be opened), which
// Batch_Run closes after the run; null (the default) restores the file system. For tests and
// fuzzers, which run batch texts from memory.
typedef FILE *(*Batch_Opener_Func)(const char *Name);
void Batch_Opener_Set(Batch_Opener_Func Opener);

// The stream the program's console questions read (the order of DS_Value_Add, the selection of
// Index_Tree_SubType_Set, a batch file name): standard input unless set otherwise.
FILE *Console_Input();
void Console_Input_Set(FILE *In);

// Reads one line of at most TRBENCH_LINE_LEN characters into Buffer (TRBENCH_LINE_LEN + 1 bytes),
// through its line feed when it fits, and returns the number of characters read, the line feed
// and any NUL bytes included; a NUL byte is a character of the line, never its end. The result is
// 0 only at the end of the input or after a read error, with Buffer empty. The parsers see the
// line as a C string, that is its text up to its first NUL byte; the bytes after that NUL belong
// to the same line and are dropped with it.
size_t Line_Read(char *Buffer, FILE *In);

// Reads the rest of the current line of In, through its line feed; true when it held nothing but
// a line end (LF, CR LF, or a CR or nothing before the end of the input).
bool Line_Rest_Skip(FILE *In);

#endif // TRBENCH_H
