// SPDX-License-Identifier: MIT
// parse.cpp - the program's text parsing, as pure functions over buffers.
//
// A choice line (after Choice_Line_Trim) names a command by number or by a Name prefix, and may
// carry two arguments: the first runs from the first blank to the next blank, the second is all
// the rest after that second blank, blanks included. Only the blank separates; a tab belongs to a
// word. A range text is "low-high" split at its FIRST '-', so the low bound can never be negative
// while the high bound may carry a sign.
//
// Nothing here reads a stream, allocates or keeps state: every function is total over any
// NUL-terminated input (numbers saturate instead of overflowing), which is what lets a fuzzer
// call them on arbitrary bytes. Costs are linear in the length of the text (the Name match adds
// at most 24 short comparisons).
#include "trbench.h"

#include <climits>
#include <cstring>

namespace {

bool Is_Digit(char C)
{
    return C >= '0' && C <= '9';
}

bool Is_Space(char C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\v' || C == '\f' || C == '\r';
}

// The leading integer of the first Len characters of Text (see Leading_Int).
int Leading_Int_N(const char *Text, size_t Len)
{
    size_t i = 0;
    while (i < Len && Is_Space(Text[i]))
        i++;
    bool negative = false;
    if (i < Len && (Text[i] == '+' || Text[i] == '-')) {
        negative = Text[i] == '-';
        i++;
    }
    long long value = 0; // magnitude, held below 2^31 + 1 so that it never overflows
    for (; i < Len && Is_Digit(Text[i]); i++) {
        value = value * 10 + (Text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Copies the Len characters at Text into Out (TRBENCH_ARG_LEN + 1 bytes), cut to
// TRBENCH_ARG_LEN characters; true when they had to be cut.
bool Argument_Copy(char *Out, const char *Text, size_t Len)
{
    bool cut = Len > TRBENCH_ARG_LEN;
    if (cut) Len = TRBENCH_ARG_LEN;
    std::memcpy(Out, Text, Len);
    Out[Len] = '\0';
    return cut;
}

} // namespace

void Choice_Line_Trim(char *Line)
{
    size_t len = std::strlen(Line);
    while (len > 0 && (Line[len - 1] == '\r' || Line[len - 1] == '\n' || Line[len - 1] == '\t' ||
                       Line[len - 1] == ' '))
        Line[--len] = '\0';
}

int Leading_Int(const char *Text)
{
    return Leading_Int_N(Text, std::strlen(Text));
}

Choice Choice_Line_Parse(const char *Line)
{
    Choice choice{};
    choice.Number = TRBENCH_COMMAND_NB;

    if (Is_Digit(Line[0])) {
        long long number = 0;
        for (const char *p = Line; Is_Digit(*p); p++) {
            number = number * 10 + (*p - '0');
            if (number > INT_MAX) number = INT_MAX;
        }
        choice.Number = static_cast<int>(number);
    } else {
        for (int row = 0; row < TRBENCH_COMMAND_NB; row++) {
            const char *name = Command_Tab[row].Name;
            if (std::strncmp(Line, name, std::strlen(name)) == 0) {
                choice.Number = row;
                break;
            }
        }
    }
    if (choice.Number < 0 || choice.Number >= TRBENCH_COMMAND_NB) return choice;

    const char *first_blank = std::strchr(Line, ' ');
    if (first_blank == nullptr) return choice;
    const char *first = first_blank + 1;
    const char *second_blank = std::strchr(first, ' ');
    choice.Has_First = true;
    if (second_blank == nullptr) {
        choice.First_Cut = Argument_Copy(choice.First, first, std::strlen(first));
        return choice;
    }
    choice.First_Cut =
        Argument_Copy(choice.First, first, static_cast<size_t>(second_blank - first));
    choice.Has_Second = true;
    Argument_Copy(choice.Second, second_blank + 1, std::strlen(second_blank + 1));
    return choice;
}

Range_Status Range_Parse(const char *Text, bool Index_Range, int *Low, int *High)
{
    const char *dash = std::strchr(Text, '-');
    if (dash == nullptr) {
        *Low = -1;
        *High = -1;
        return RANGE_NO_DASH;
    }
    *Low = Leading_Int_N(Text, static_cast<size_t>(dash - Text));
    *High = Leading_Int(dash + 1);
    if (*High < *Low) return RANGE_BAD_BOUNDS;
    if (Index_Range && *High >= TRBENCH_INDEX_NB) return RANGE_BAD_BOUNDS;
    if (!Index_Range && TRBENCH_RANGE_SPAN_MAX >= 0 &&
        static_cast<long long>(*High) - *Low > TRBENCH_RANGE_SPAN_MAX)
        return RANGE_BAD_BOUNDS;
    return RANGE_OK;
}
