// main.cpp - trbench's entry point and command line.
//
//   trbench                          the interactive mode: the menu, then one choice per line
//   trbench --version [-v]           the same (no version text is printed)
//   trbench --batch_run [file]       runs one batch file (asks for its name when missing), then
//   ends trbench --help                   the usage text on standard error, status 1 trbench
//   <anything else>          the usage text on standard error, status 0
//
// The library is opened with mode 1, so its own error lines go to standard error, while all of the
// program's output goes to standard output. Only the first argument is looked at.
//
// The current structure is held at static storage: a structure still open at exit is deliberately
// not closed (the process ends anyway), and staying reachable keeps it out of leak reports.
#include "trbench.h"

#include <cstring>

namespace {

TR_Root *Current_Structure = nullptr;

void Usage_Print(const char *Program)
{
    std::fprintf(stderr, "Usage : %s [ --help | --version [-v] | --batch_run <batch_file_name>]\n",
                 Program);
}

} // namespace

int main(int argc, char **argv)
{
    const char *program = argc > 0 ? argv[0] : "trbench";
    if (argc < 2 || std::strcmp(argv[1], "--version") == 0) {
        TR_Library_Open_I(1);
        Command_Loop(&Current_Structure, stdout, stdin, 1);
        TR_Library_Close_I();
        return 0;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        Usage_Print(program);
        return 1;
    }
    if (std::strcmp(argv[1], "--batch_run") == 0) {
        TR_Library_Open_I(1);
        Command_Exec(&Current_Structure, stdout, 23, argc > 2 ? argv[2] : nullptr, nullptr, stdin);
        TR_Library_Close_I();
        return 0;
    }
    Usage_Print(program);
    return 0;
}
