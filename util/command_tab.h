/* SPDX-License-Identifier: MIT */
// command_tab.h - the 24 commands of trbench.
//
// One static, read-only table indexed by command number: the row's position is its number, and
// every loop over it counts TRBENCH_COMMAND_NB rows. The Name chooses a command on a choice line
// (matched as a case-sensitive prefix; no Name is a prefix of another, so the first match is the
// only one) and begins the command's messages; the Description is shown in the menu and the
// title line. Flags and Mask decide the menu's marks (Menu_Print). The texts are the program's
// own, spelling included ("Bach", the two blanks of "Flush  Index" and "Check  Index").
//
// The table is a constant expression, so that the code can name a command by its Name
// (Command_Number) and the executor's table of actions (commands.cpp) is checked against it row
// by row while the program is compiled.
#ifndef TRBENCH_COMMAND_TAB_H
#define TRBENCH_COMMAND_TAB_H

#include "trelm.h"

#define TRBENCH_COMMAND_NB 24      // rows of Command_Tab
#define TRBENCH_NAME_LEN 24        // longest command Name
#define TRBENCH_DESCRIPTION_LEN 64 // longest command Description

// Menu flags: value 1 marks a command usable when index 0 has one of the Mask bits, value 2 one
// usable while no structure is open (Menu_Print).
#define TRBENCH_FLAG_STRUCTURE 1
#define TRBENCH_FLAG_NO_STRUCTURE 2
#define TRBENCH_FLAG_BOTH (TRBENCH_FLAG_STRUCTURE | TRBENCH_FLAG_NO_STRUCTURE)

// The Mask of a command that suits either kind of index 0.
#define TRBENCH_MASK_ANY (TRD_INDEX_LIST | TRD_INDEX_TREE)

struct Command {
    short Number;                    // equal to the row's position
    char Name[TRBENCH_NAME_LEN + 1]; // keyword of choice lines, first word of messages
    char Description[TRBENCH_DESCRIPTION_LEN + 1]; // shown in the menu and the title line
    short Flags;                                   // TRBENCH_FLAG_* bits
    int Mask;                                      // index type bits tested against index 0's Type
};

inline constexpr Command Command_Tab[TRBENCH_COMMAND_NB] = {
    {0, "Quit", "Quit", TRBENCH_FLAG_BOTH, TRBENCH_MASK_ANY},
    {1, "DS_Open", "Open DataStructure", TRBENCH_FLAG_NO_STRUCTURE, TRBENCH_MASK_ANY},
    {2, "DS_Close", "Close DataStructure", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {3, "DS_Flush", "Flush DataStructure", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {4, "DS_Check", "Check DataStructure", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {5, "DS_Reorg", "Reorg DataStructure", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {6, "DS_Info_Print", "Print DataStructure Informations", TRBENCH_FLAG_STRUCTURE,
     TRBENCH_MASK_ANY},
    {7, "DS_Value_Add", "Add Values to DataStructure", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {8, "DS_Value_Remove", "Remove Values from DataStructure", TRBENCH_FLAG_STRUCTURE,
     TRBENCH_MASK_ANY},
    {9, "DS_Value_Print", "Print DataStructure Values", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {10, "DS_Value_Find", "Find Values in DataStructure", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {11, "Index_List_Open", "Open List Index", TRBENCH_FLAG_NO_STRUCTURE, TRBENCH_MASK_ANY},
    {12, "Index_Tree_Open", "Open Tree Index", TRBENCH_FLAG_NO_STRUCTURE, TRBENCH_MASK_ANY},
    {13, "Index_Close", "Close Index", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {14, "Index_Flush", "Flush  Index", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {15, "Index_Check", "Check  Index", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {16, "Index_List_SubType_Set", "Set List SubType", TRBENCH_FLAG_STRUCTURE, TRD_INDEX_LIST},
    {17, "Index_List_To_Tree", "Convert List to Tree", TRBENCH_FLAG_STRUCTURE, TRD_INDEX_LIST},
    {18, "Index_Tree_SubType_Set", "Set Tree SubType", TRBENCH_FLAG_STRUCTURE, TRD_INDEX_TREE},
    {19, "Index_Tree_To_List", "Convert Tree to List", TRBENCH_FLAG_STRUCTURE, TRD_INDEX_TREE},
    {20, "Index_Reorg", "Reorg Index", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {21, "Index_Info_Print", "Print Index Informations", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {22, "Index_Value_Print", "Print Index Values", TRBENCH_FLAG_STRUCTURE, TRBENCH_MASK_ANY},
    {23, "Batch_Run", "Run TRBench Bach", TRBENCH_FLAG_BOTH, TRBENCH_MASK_ANY},
};

// Whether two texts are equal; usable in constant expressions. Cannot fail.
constexpr bool Command_Text_Equal(const char *A, const char *B)
{
    for (; *A != '\0' && *A == *B; A++, B++) {
    }
    return *A == *B;
}

// The number of the command whose Name is exactly Name; TRBENCH_COMMAND_NB when there is none.
constexpr int Command_Number(const char *Name)
{
    int number = 0;
    while (number < TRBENCH_COMMAND_NB && !Command_Text_Equal(Command_Tab[number].Name, Name))
        number++;
    return number;
}

// Every row's Number is its position.
constexpr bool Command_Tab_Numbered()
{
    for (int number = 0; number < TRBENCH_COMMAND_NB; number++)
        if (Command_Tab[number].Number != number || Command_Tab[number].Name[0] == '\0')
            return false;
    return true;
}
static_assert(Command_Tab_Numbered(), "every row of Command_Tab holds its own number and a Name");

// The commands the code names: Quit ends a command loop (and is what the end of the input
// chooses), Batch_Run is what "--batch_run" runs and begins the batch runner's messages, and the
// Names of DS_Value_Print and DS_Info_Print begin the messages of Index_Value_Print and
// Index_Info_Print as well.
inline constexpr int Command_Quit = Command_Number("Quit");
inline constexpr int Command_Batch_Run = Command_Number("Batch_Run");
inline constexpr int Command_DS_Value_Print = Command_Number("DS_Value_Print");
inline constexpr int Command_DS_Info_Print = Command_Number("DS_Info_Print");
static_assert(Command_Quit < TRBENCH_COMMAND_NB && Command_Batch_Run < TRBENCH_COMMAND_NB &&
                  Command_DS_Value_Print < TRBENCH_COMMAND_NB &&
                  Command_DS_Info_Print < TRBENCH_COMMAND_NB,
              "the commands the code names are rows of Command_Tab");

#endif // TRBENCH_COMMAND_TAB_H
