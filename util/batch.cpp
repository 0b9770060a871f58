// SPDX-License-Identifier: MIT
// batch.cpp - the batch runner: a text file of choice lines run as if they had been typed.
//
// Batch_Run adds no parsing of its own: it opens the file and hands it to Command_Loop as the
// input stream, without menu or prompt, on the program's current structure. What the batch opens
// or closes stays so after it. A batch line may run another batch file; the inner file has its
// own stream and its Quit ends only the inner run.
//
// Nested runs are bounded twice: in depth by TRBENCH_BATCH_DEPTH_MAX (the stack grows by one
// Command_Loop frame per level), and in total by TRBENCH_BATCH_RUN_MAX, the number of runs that
// one outermost run may start, itself included. The depth bound alone lets a file that runs
// itself twice start 2^64 runs; with the total bound any set of files ends after at most
// TRBENCH_BATCH_RUN_MAX runs. The count starts again with the next outermost run, so a long
// interactive session is not limited.
//
// The file name, when the choice line gives none, is read from the console even inside a batch
// run; it loses an actual line end (LF or CR LF), and the end of the console input leaves an
// empty name, which can't be opened. A name longer than a line (TRBENCH_LINE_LEN characters, NUL
// bytes counted) is refused with the rest of its line, never cut into another file's name and a
// command; a name that holds a NUL byte is the text before it. The file is open exactly while its
// commands run.
//
// A batch file that is the console's own file (the same device and inode: "--batch_run
// /dev/stdin", or standard input redirected from the batch file) is refused, since the console
// questions would read, and lose, its lines. So is the file the run writes to ("--batch_run
// f.trb >> f.trb", or "--batch_run /dev/stdout" into a pipe), which would read its own output
// back as commands, growing as it is read, until the disk is full. A directory, or a file whose
// first read fails, is treated as a file that can't be opened; a read error later on is reported
// when the run ends.
#include "trbench.h"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Batch_Depth = 0;                      // batch runs in progress
int Batch_Runs = 0;                       // runs started since the outermost one began
Batch_Opener_Func Batch_Opener = nullptr; // replaces the file system when set

enum Open_Status { OPEN_OK, OPEN_FAILED, OPEN_CONSOLE, OPEN_OUTPUT };

#ifndef TRBENCH_FUZZ
// Whether the descriptor Fd (may be -1) is open on the file that File_Stat describes.
bool Same_File(int Fd, const struct stat &File_Stat)
{
    struct stat fd_stat;
    return Fd >= 0 && fstat(Fd, &fd_stat) == 0 && fd_stat.st_dev == File_Stat.st_dev &&
           fd_stat.st_ino == File_Stat.st_ino;
}
#endif

// Opens the batch file named Name for reading, refusing the console's own file and the file
// that Out writes to.
Open_Status Batch_File_Open(const char *Name, [[maybe_unused]] FILE *Out, FILE **File)
{
    *File = nullptr;
    if (Batch_Opener != nullptr) {
        *File = Batch_Opener(Name);
        return *File != nullptr ? OPEN_OK : OPEN_FAILED;
    }
#ifdef TRBENCH_FUZZ
    return OPEN_FAILED; // the fuzzing build reads no files
#else
    int fd = open(Name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OPEN_FAILED;
    struct stat file_stat;
    if (fstat(fd, &file_stat) != 0 || S_ISDIR(file_stat.st_mode)) {
        close(fd);
        return OPEN_FAILED;
    }
    Open_Status refused = OPEN_OK;
    if (Same_File(fileno(Console_Input()), file_stat))
        refused = OPEN_CONSOLE;
    else if (Same_File(fileno(Out), file_stat))
        refused = OPEN_OUTPUT;
    if (refused != OPEN_OK) {
        close(fd);
        return refused;
    }
    FILE *file = fdopen(fd, "r");
    if (file == nullptr) {
        close(fd);
        return OPEN_FAILED;
    }
    // A file that opens but can't be read (EIO, EISDIR on some file systems) is no batch file.
    int first = std::getc(file);
    if (first == EOF && std::ferror(file)) {
        std::fclose(file);
        return OPEN_FAILED;
    }
    if (first != EOF) std::ungetc(first, file);
    *File = file;
    return OPEN_OK;
#endif
}

// Reads the batch file name asked for from the console into Name (TRBENCH_LINE_LEN + 1 bytes),
// without its line end (LF or CR LF). False when the name is longer than TRBENCH_LINE_LEN
// characters: the rest of its line is read too, so that no part of it is taken for a command or
// an answer. At the end of the console input the name is empty.
bool Name_Read(char *Name, FILE *Console)
{
    size_t len = Line_Read(Name, Console);
    if (len == TRBENCH_LINE_LEN && Name[len - 1] != '\n' && !Line_Rest_Skip(Console)) return false;
    if (len > 0 && Name[len - 1] == '\n') Name[--len] = '\0';
    if (len > 0 && Name[len - 1] == '\r') Name[--len] = '\0';
    return true;
}

} // namespace

void Batch_Opener_Set(Batch_Opener_Func Opener)
{
    Batch_Opener = Opener;
}

void Batch_Run(TR_Root **Root, FILE *Out, const char *Name)
{
    const char *command = Command_Tab[Command_Batch_Run].Name; // begins every message
    char asked[TRBENCH_LINE_LEN + 1];
    if (Name == nullptr) {
        std::fprintf(Out, "%s: Batch file name ? ", command);
        std::fflush(Out);
        if (!Name_Read(asked, Console_Input())) {
            std::fprintf(Out, "%s: File name too long (over %d characters), not run!\n", command,
                         TRBENCH_LINE_LEN);
            return;
        }
        Name = asked;
    }
    if (Batch_Depth >= TRBENCH_BATCH_DEPTH_MAX) {
        std::fprintf(Out, "%s: Too many nested batch runs (%d), file (%s) not run!\n", command,
                     TRBENCH_BATCH_DEPTH_MAX, Name);
        return;
    }
    if (Batch_Depth == 0) Batch_Runs = 0;
    if (Batch_Runs >= TRBENCH_BATCH_RUN_MAX) {
        std::fprintf(Out, "%s: Too many batch runs (%d), file (%s) not run!\n", command,
                     TRBENCH_BATCH_RUN_MAX, Name);
        return;
    }
    FILE *file = nullptr;
    switch (Batch_File_Open(Name, Out, &file)) {
    case OPEN_OK:
        break;
    case OPEN_FAILED:
        std::fprintf(Out, "%s: Can't open file (%s)!\n", command, Name);
        return;
    case OPEN_CONSOLE:
        std::fprintf(Out, "%s: File (%s) is the console input, not run!\n", command, Name);
        return;
    case OPEN_OUTPUT:
        std::fprintf(Out, "%s: File (%s) is the program's output, not run!\n", command, Name);
        return;
    }
    Batch_Runs++;
    std::fputs(
        "\n\n--------------------------------------------------------------------------------\n",
        Out);
    std::fprintf(Out, "%s: Starting execution (%s)...\n", command, Name);
    Batch_Depth++;
    Command_Loop(Root, Out, file, 0);
    Batch_Depth--;
    if (std::ferror(file)) std::fprintf(Out, "%s: Can't read file (%s)!\n", command, Name);
    std::fputs("\n", Out);
    std::fprintf(Out, "%s: Ending execution (%s)...\n", command, Name);
    std::fclose(file);
}
