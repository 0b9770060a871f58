// SPDX-License-Identifier: MIT
// library.cpp - the library-wide state, the library lifecycle and error reporting.
//
// The library's process-wide state, shared by every structure, is of two kinds. Here: the text
// of the last error (TR_Error_Msg) and the stream errors are printed on (TR_Stderr). In the
// check's readability probe (probe.cpp), created on first use and never by these entries: the
// flag that remembers a refused process_vm_readv, the probe pipe's two ends with their
// identities, and the mutex guarding them. Nothing is allocated between calls, so opening and
// closing the library only choose the stream; both may be called any number of times, in any
// order, and structures work without them.
//
// Every error goes the same way: format into TR_Error_Msg (truncated safely at 511 characters),
// then TR_Error_Print writes it with "%s\n" when a stream is set.
#include "internal.h"

#include <cstdarg>
#include <cstdio>

char TR_Error_Msg[TRD_ERROR_MSG_LEN] = "";
FILE *TR_Stderr = nullptr;

namespace {

// Writes TR_Error_Msg on TR_Stderr with "%s\n" when a stream is set.
void TR_Error_Print()
{
    if (TR_Stderr != nullptr) std::fprintf(TR_Stderr, "%s\n", TR_Error_Msg);
}

} // namespace

int TR_Report(int Status, const char *Format, ...)
{
    va_list args;
    va_start(args, Format);
    std::vsnprintf(TR_Error_Msg, sizeof TR_Error_Msg, Format, args);
    va_end(args);
    TR_Error_Print();
    return Status;
}

extern "C" {

int TR_Library_Open_I(int Output_Mode)
{
    if (Output_Mode == 1) TR_Stderr = stderr;
    return TRD_STATUS_OK;
}

int TR_Library_Open_C(int Output_Mode)
{
    return TR_Library_Open_I(Output_Mode);
}

int TR_Library_Close_I(void)
{
    return TRD_STATUS_OK;
}

int TR_Library_Close_C(void)
{
    return TR_Library_Close_I();
}

int TR_Library_Stderr_Set_I(FILE *Stream)
{
    TR_Stderr = Stream;
    return TRD_STATUS_OK;
}

int TR_Library_Stderr_Set_C(FILE *Stream)
{
    return TR_Library_Stderr_Set_I(Stream);
}

} // extern "C"
