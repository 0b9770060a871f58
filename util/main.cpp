// SPDX-License-Identifier: MIT
// main.cpp - trbench's entry point and command line.
//
//   trbench                     the interactive mode: the menu, then one choice per line
//   trbench --version [-v]      the same (no version text is printed)
//   trbench --batch_run [file]  runs one batch file (asks for its name when missing), then ends
//   trbench --help              the usage text on standard error, status 1
//   trbench <anything else>     the usage text on standard error, status 0
//
// The library is opened with mode 1, so its own error lines go to standard error, while all of the
// program's output goes to standard output. The first argument alone chooses the mode; only
// --batch_run reads a second one, the file name, and every other argument is ignored.
//
// Exit status 2 reports output that was lost: standard output closed at start (nothing is run
// then), or a write to it that failed (a full disk, a pipe whose reader has gone); the run stops
// at the first failed write and a line on standard error says why. SIGPIPE is ignored first
// thing, so that a write to a pipe whose reader has gone fails with EPIPE, is seen and reported,
// instead of the signal ending the process before it can say so ("trbench | head").
//
// Before anything else, every standard descriptor (0, 1, 2) that is closed is held on /dev/null,
// so that no file the program opens later takes its number: a batch file opened as descriptor 0
// would be read by the console questions as well, and lose its lines to them.
//
// The current structure is held at static storage: a structure still open at exit is deliberately
// not closed (the process ends anyway), and staying reachable keeps it out of leak reports.
#include "trbench.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

TR_Root *Current_Structure = nullptr;

// Holds every closed standard descriptor on /dev/null. False, after a message on standard error,
// when one can't be held; *Out_Closed tells whether descriptor 1 was closed.
bool Standard_Descriptors_Hold(bool *Out_Closed)
{
    *Out_Closed = false;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) *Out_Closed = true;
        // The lower descriptors are open by now, so the lowest free number is fd itself.
        int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held != fd) {
            if (held >= 0) close(held);
            if (fd != 2) std::fprintf(stderr, "trbench: Can't hold descriptor (%d)!\n", fd);
            return false;
        }
    }
    return true;
}

// The exit status of an interactive or batch run: 0 when all of its output reached standard
// output, else 2 after a message on standard error.
int Run_Status()
{
    errno = 0;
    bool failed = std::fflush(stdout) != 0;
    int error = errno;
    if (!failed && !std::ferror(stdout)) return 0;
    if (error != 0)
        std::fprintf(stderr, "trbench: Can't write the standard output (%s)!\n",
                     std::strerror(error));
    else
        std::fputs("trbench: Can't write the standard output!\n", stderr);
    return 2;
}

void Usage_Print(const char *Program)
{
    std::fprintf(stderr, "Usage : %s [ --help | --version [-v] | --batch_run <batch_file_name>]\n",
                 Program);
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const char *program = argc > 0 ? argv[0] : "trbench";
    bool out_closed = false;
    if (!Standard_Descriptors_Hold(&out_closed)) return 2;
    bool runs = argc < 2 || std::strcmp(argv[1], "--version") == 0 ||
                std::strcmp(argv[1], "--batch_run") == 0;
    if (runs && out_closed) {
        std::fputs("trbench: Can't write the standard output (closed)!\n", stderr);
        return 2;
    }
    if (argc < 2 || std::strcmp(argv[1], "--version") == 0) {
        TR_Library_Open_I(1);
        Command_Loop(&Current_Structure, stdout, stdin, 1);
        TR_Library_Close_I();
        return Run_Status();
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        Usage_Print(program);
        return 1;
    }
    if (std::strcmp(argv[1], "--batch_run") == 0) {
        TR_Library_Open_I(1);
        Command_Exec(&Current_Structure, stdout, Command_Batch_Run, argc > 2 ? argv[2] : nullptr,
                     nullptr, stdin);
        TR_Library_Close_I();
        return Run_Status();
    }
    Usage_Print(program);
    return 0;
}
