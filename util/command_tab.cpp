// command_tab.cpp - the 24 commands of trbench.
//
// One static, read-only table indexed by command number: the row's position is its number, and
// every loop over it counts TRBENCH_COMMAND_NB rows. The Name chooses a command on a choice line
// (matched as a case-sensitive prefix; no Name is a prefix of another, so the first match is the
// only one) and begins the command's messages; the Description is shown in the menu and the
// title line. Flags and Mask decide the menu's marks (Menu_Print). The texts are the program's
// own, spelling included ("Bach", the two blanks of "Flush  Index" and "Check  Index").
#include "trbench.h"

#define BOTH (TRBENCH_FLAG_STRUCTURE | TRBENCH_FLAG_NO_STRUCTURE)
#define ANY (TRD_INDEX_LIST | TRD_INDEX_TREE)

const Command Command_Tab[TRBENCH_COMMAND_NB] = {
    {0, "Quit", "Quit", BOTH, ANY},
    {1, "DS_Open", "Open DataStructure", TRBENCH_FLAG_NO_STRUCTURE, ANY},
    {2, "DS_Close", "Close DataStructure", TRBENCH_FLAG_STRUCTURE, ANY},
    {3, "DS_Flush", "Flush DataStructure", TRBENCH_FLAG_STRUCTURE, ANY},
    {4, "DS_Check", "Check DataStructure", TRBENCH_FLAG_STRUCTURE, ANY},
    {5, "DS_Reorg", "Reorg DataStructure", TRBENCH_FLAG_STRUCTURE, ANY},
    {6, "DS_Info_Print", "Print DataStructure Informations", TRBENCH_FLAG_STRUCTURE, ANY},
    {7, "DS_Value_Add", "Add Values to DataStructure", TRBENCH_FLAG_STRUCTURE, ANY},
    {8, "DS_Value_Remove", "Remove Values from DataStructure", TRBENCH_FLAG_STRUCTURE, ANY},
    {9, "DS_Value_Print", "Print DataStructure Values", TRBENCH_FLAG_STRUCTURE, ANY},
    {10, "DS_Value_Find", "Find Values in DataStructure", TRBENCH_FLAG_STRUCTURE, ANY},
    {11, "Index_List_Open", "Open List Index", TRBENCH_FLAG_NO_STRUCTURE, ANY},
    {12, "Index_Tree_Open", "Open Tree Index", TRBENCH_FLAG_NO_STRUCTURE, ANY},
    {13, "Index_Close", "Close Index", TRBENCH_FLAG_STRUCTURE, ANY},
    {14, "Index_Flush", "Flush  Index", TRBENCH_FLAG_STRUCTURE, ANY},
    {15, "Index_Check", "Check  Index", TRBENCH_FLAG_STRUCTURE, ANY},
    {16, "Index_List_SubType_Set", "Set List SubType", TRBENCH_FLAG_STRUCTURE, TRD_INDEX_LIST},
    {17, "Index_List_To_Tree", "Convert List to Tree", TRBENCH_FLAG_STRUCTURE, TRD_INDEX_LIST},
    {18, "Index_Tree_SubType_Set", "Set Tree SubType", TRBENCH_FLAG_STRUCTURE, TRD_INDEX_TREE},
    {19, "Index_Tree_To_List", "Convert Tree to List", TRBENCH_FLAG_STRUCTURE, TRD_INDEX_TREE},
    {20, "Index_Reorg", "Reorg Index", TRBENCH_FLAG_STRUCTURE, ANY},
    {21, "Index_Info_Print", "Print Index Informations", TRBENCH_FLAG_STRUCTURE, ANY},
    {22, "Index_Value_Print", "Print Index Values", TRBENCH_FLAG_STRUCTURE, ANY},
    {23, "Batch_Run", "Run TRBench Bach", BOTH, ANY},
};
