// SPDX-License-Identifier: MIT
// menu.cpp - the menu, the reading of choice lines and the command loop.
//
// One loop serves the console and every batch file: it reads a choice line from its input
// stream, hands the command to Command_Exec with the same output and input streams, frees the
// arguments and goes on until Quit, the end of the input or an error on the output stream. Only
// the interactive flag differs: with it, the menu is printed before each choice and the
// "Choice ? " question before each line.
//
// Lines are read in pieces of at most TRBENCH_LINE_LEN characters (a longer line becomes several
// lines) and parsed by the pure functions of parse.cpp. Only a line feed ends a line: a NUL byte
// ends the text that is parsed, and the rest of its line is dropped with it, so whether a piece
// holds the whole line is told by the length read, never by the end of a C string. The one
// exception is a Batch_Run line whose file name does not fit its argument: it is refused, and the
// rest of the line goes with it. The arguments handed to Command_Exec are heap buffers of
// TRBENCH_ARG_LEN + 1 bytes owned by the loop; Command_Exec may write into them.
//
// The menu marks look at index 0's type word only: '-' for a command that suits the current
// state, '*' otherwise. Marks are advice; nothing refuses a command because of its mark.
#include "trbench.h"

#include <cstdlib>
#include <cstring>

size_t Line_Read(char *Buffer, FILE *In)
{
    size_t length = 0;
    while (length < TRBENCH_LINE_LEN) {
        int c = std::getc(In);
        if (c == EOF) {
            // A read error loses the line, as the end of the input does.
            if (std::ferror(In)) length = 0;
            break;
        }
        Buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    Buffer[length] = '\0';
    return length;
}

bool Line_Rest_Skip(FILE *In)
{
    int c = std::getc(In);
    if (c == '\r') {
        c = std::getc(In);
        if (c == '\n' || c == EOF) return true;
    } else if (c == '\n' || c == EOF) {
        return true;
    }
    while (c != '\n' && c != EOF)
        c = std::getc(In);
    return false;
}

void Menu_Print(FILE *Out, const TR_Root *Root)
{
    std::fputs("\n-----------------------------------------------------------------------\n"
               "Menu :\n",
               Out);
    for (int i = 0; i < TRBENCH_COMMAND_NB; i++) {
        const Command &row = Command_Tab[i];
        bool usable;
        if (Root != nullptr)
            usable = (row.Flags & TRBENCH_FLAG_STRUCTURE) && (Root->Index_Tab[0].Type & row.Mask);
        else
            usable = (row.Flags & TRBENCH_FLAG_NO_STRUCTURE) != 0;
        int width = 25 - static_cast<int>(std::strlen(row.Name));
        std::fprintf(Out, "\t%c (%2d) [%s]%*s%s\n", usable ? '-' : '*', i, row.Name, width, " ",
                     row.Description);
    }
}

namespace {

// A heap copy of an argument, or null when there is none or no memory for it.
char *Argument_Dup(bool Present, const char *Text)
{
    if (!Present) return nullptr;
    char *copy = static_cast<char *>(std::malloc(TRBENCH_ARG_LEN + 1));
    if (copy != nullptr) std::snprintf(copy, TRBENCH_ARG_LEN + 1, "%s", Text);
    return copy;
}

} // namespace

void Menu_Choice_Get(int *Number, char **Arg1, char **Arg2, FILE *Out, FILE *In, short Interactive)
{
    char line[TRBENCH_LINE_LEN + 1];
    *Arg1 = nullptr;
    *Arg2 = nullptr;
    for (;;) {
        if (Interactive) {
            std::fputs("\nChoice ? ", Out);
            std::fflush(Out);
        }
        size_t length = Line_Read(line, In);
        if (length == 0) {
            *Number = Command_Quit;
            return;
        }
        bool line_ends = line[length - 1] == '\n'; // else it goes on in the next piece
        Choice_Line_Trim(line);
        Choice choice = Choice_Line_Parse(line);
        if (choice.Number < 0 || choice.Number >= TRBENCH_COMMAND_NB) {
            if (line[0] != '\0') std::fprintf(Out, "\nUndefined choice (%s) !\n", line);
            continue;
        }
        if (choice.Number == Command_Batch_Run && choice.First_Cut) {
            // Cut, the name would run another file, and the rest of a long line a command.
            if (!line_ends) Line_Rest_Skip(In);
            std::fprintf(Out, "\n%s: File name too long (over %d characters), not run!\n",
                         Command_Tab[Command_Batch_Run].Name, TRBENCH_ARG_LEN);
            continue;
        }
        *Number = choice.Number;
        *Arg1 = Argument_Dup(choice.Has_First, choice.First);
        *Arg2 = Argument_Dup(choice.Has_Second, choice.Second);
        return;
    }
}

void Command_Loop(TR_Root **Root, FILE *Out, FILE *In, short Interactive)
{
    int number;
    do {
        char *arg1;
        char *arg2;
        if (Interactive) Menu_Print(Out, *Root);
        Menu_Choice_Get(&number, &arg1, &arg2, Out, In, Interactive);
        if (number != Command_Quit) Command_Exec(Root, Out, number, arg1, arg2, In);
        std::free(arg1);
        std::free(arg2);
        // Output that can't be written (a full disk, a closed pipe) ends the run: nothing it
        // does from then on can be seen.
    } while (number != Command_Quit && !std::ferror(Out));
}
