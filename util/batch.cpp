// batch.cpp - the batch runner: a text file of choice lines run as if they had been typed.
//
// Batch_Run adds no parsing of its own: it opens the file and hands it to Command_Loop as the
// input stream, without menu or prompt, on the program's current structure. What the batch opens
// or closes stays so after it. A batch line may run another batch file; the inner file has its
// own stream and its Quit ends only the inner run. Nesting is bounded by TRBENCH_BATCH_DEPTH_MAX
// (a file that runs itself stops there with a message instead of exhausting file handles); the
// stack depth grows by one Command_Loop frame per level.
//
// The file name, when the choice line gives none, is read from the console even inside a batch
// run; it loses only an actual line end, and the end of the console input leaves an empty name,
// which can't be opened. The file is open exactly while its commands run.
#include "trbench.h"

#include <cstring>

namespace {

int Batch_Depth = 0; // batch runs in progress

} // namespace

void Batch_Run(TR_Root **Root, FILE *Out, const char *Name)
{
    char asked[TRBENCH_LINE_LEN + 1];
    if (Name == nullptr) {
        std::fputs("Batch_Run: Batch file name ? ", Out);
        std::fflush(Out);
        Line_Read(asked, Console_Input());
        size_t len = std::strlen(asked);
        if (len > 0 && asked[len - 1] == '\n') asked[len - 1] = '\0';
        Name = asked;
    }
    if (Batch_Depth >= TRBENCH_BATCH_DEPTH_MAX) {
        std::fprintf(Out, "Batch_Run: Too many nested batch runs (%d), file (%s) not run!\n",
                     TRBENCH_BATCH_DEPTH_MAX, Name);
        return;
    }
    FILE *file = std::fopen(Name, "r");
    if (file == nullptr) {
        std::fprintf(Out, "Batch_Run: Can't open file (%s)!\n", Name);
        return;
    }
    std::fputs(
        "\n\n--------------------------------------------------------------------------------\n",
        Out);
    std::fprintf(Out, "Batch_Run: Starting execution (%s)...\n", Name);
    Batch_Depth++;
    Command_Loop(Root, Out, file, 0);
    Batch_Depth--;
    std::fputs("\n", Out);
    std::fprintf(Out, "Batch_Run: Ending execution (%s)...\n", Name);
    std::fclose(file);
}
