// SPDX-License-Identifier: MIT
// parse_target.cpp - fuzz target 1: trbench's choice-line parsing and range reading.
//
// The input is any text. Every line of it (split at line feeds, cut at its first NUL as a C
// string is) goes through the pure parsers, each result checked against a reference reading of
// the same rule written independently here with std::string and strtoll:
//   Choice_Line_Trim    only trailing blanks, tabs, carriage returns and line feeds go;
//   Choice_Line_Parse   the number (leading digits, saturated) or the first Name that prefixes
//                       the line; the arguments split at the first and second blanks, each cut
//                       to 32 characters, none for a line that names no command;
//   Leading_Int         white space, a sign, digits, saturated to int (strtoll, then clamped);
//   Range_Parse         split at the first '-', both bounds, and the refusals (high < low, an
//                       index range past 31, a value span over the fuzz build's cap).
// Then the whole input is read as a stream, the way the program reads a batch file: choice
// after choice through Menu_Choice_Get (lines come in pieces of at most 98 characters), each
// choice's first argument, or the next line when there is none, through Range_Get. The
// arguments must fit their 33-byte buffers and a refused range must read -1-(-1).
#include "fuzz_support.h"

#include "trbench.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Ref_Leading_Int(const std::string &Text)
{
    long long v = std::strtoll(Text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool Trimmable(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

std::string Check_Trim(const std::string &Line, std::string *Trimmed)
{
    std::vector<char> buffer(Line.begin(), Line.end());
    buffer.push_back('\0');
    Choice_Line_Trim(buffer.data());
    *Trimmed = buffer.data();
    size_t keep = Line.size();
    while (keep > 0 && Trimmable(Line[keep - 1]))
        --keep;
    if (*Trimmed != Line.substr(0, keep)) return "Choice_Line_Trim [" + Line + "]";
    return "";
}

std::string Check_Choice(const std::string &Line)
{
    int number = TRBENCH_COMMAND_NB;
    if (!Line.empty() && Line[0] >= '0' && Line[0] <= '9') {
        long long n = 0;
        for (size_t i = 0; i < Line.size() && Line[i] >= '0' && Line[i] <= '9'; ++i)
            n = n * 10 + (Line[i] - '0') > INT_MAX ? INT_MAX : n * 10 + (Line[i] - '0');
        number = static_cast<int>(n);
    } else {
        for (int row = 0; row < TRBENCH_COMMAND_NB; ++row)
            if (Line.rfind(Command_Tab[row].Name, 0) == 0) {
                number = row;
                break;
            }
    }
    bool has_first = false, has_second = false;
    std::string first, second;
    if (number >= 0 && number < TRBENCH_COMMAND_NB) {
        size_t blank = Line.find(' ');
        if (blank != std::string::npos) {
            has_first = true;
            size_t blank2 = Line.find(' ', blank + 1);
            first = Line.substr(blank + 1, blank2 == std::string::npos ? std::string::npos
                                                                       : blank2 - blank - 1);
            if (blank2 != std::string::npos) {
                has_second = true;
                second = Line.substr(blank2 + 1);
            }
        }
    }
    first = first.substr(0, TRBENCH_ARG_LEN);
    second = second.substr(0, TRBENCH_ARG_LEN);

    Choice c = Choice_Line_Parse(Line.c_str());
    if (c.Number != number)
        return "Choice_Line_Parse [" + Line + "] number " + std::to_string(c.Number) +
               ", expected " + std::to_string(number);
    if (c.Has_First != has_first || c.Has_Second != has_second)
        return "Choice_Line_Parse [" + Line + "] argument presence";
    if (c.First[TRBENCH_ARG_LEN] != '\0' || c.Second[TRBENCH_ARG_LEN] != '\0')
        return "Choice_Line_Parse [" + Line + "] unterminated argument";
    if (has_first && c.First != first)
        return "Choice_Line_Parse [" + Line + "] first argument [" + c.First + "]";
    if (has_second && c.Second != second)
        return "Choice_Line_Parse [" + Line + "] second argument [" + c.Second + "]";
    return "";
}

std::string Check_Range(const std::string &Text, bool Index_Range)
{
    int low = 7, high = 7;
    Range_Status status = Range_Parse(Text.c_str(), Index_Range, &low, &high);
    std::string what = std::string(Index_Range ? "index" : "value") + " range [" + Text + "]";
    size_t dash = Text.find('-');
    if (dash == std::string::npos) {
        if (status != RANGE_NO_DASH || low != -1 || high != -1) return what + ": no dash";
        return "";
    }
    int ref_low = Ref_Leading_Int(Text.substr(0, dash));
    int ref_high = Ref_Leading_Int(Text.substr(dash + 1));
    if (low != ref_low || high != ref_high)
        return what + " read " + std::to_string(low) + "-" + std::to_string(high) + ", expected " +
               std::to_string(ref_low) + "-" + std::to_string(ref_high);
    if (low < 0) return what + ": a negative low bound";
    bool bad = ref_high < ref_low || (Index_Range && ref_high >= TRBENCH_INDEX_NB) ||
               (!Index_Range && TRBENCH_RANGE_SPAN_MAX >= 0 &&
                static_cast<long long>(ref_high) - ref_low > TRBENCH_RANGE_SPAN_MAX);
    if (status != (bad ? RANGE_BAD_BOUNDS : RANGE_OK)) return what + ": wrong verdict";
    return "";
}

std::string Check_Line(const std::string &Raw)
{
    std::string line = Raw.substr(0, Raw.find('\0'));
    std::string trimmed;
    std::string e = Check_Trim(line, &trimmed);
    if (e.empty()) e = Check_Choice(trimmed);
    if (e.empty() && Leading_Int(line.c_str()) != Ref_Leading_Int(line))
        e = "Leading_Int [" + line + "]";
    if (e.empty()) e = Check_Range(line, false);
    if (e.empty()) e = Check_Range(line, true);
    if (e.empty()) {
        Choice c = Choice_Line_Parse(trimmed.c_str());
        if (c.Has_First) e = Check_Range(c.First, c.Number % 2 == 0);
    }
    return e;
}

// The input read as a batch file: choices, and a range for each.
std::string Check_Stream(const uint8_t *Data, size_t Size)
{
    FILE *in =
        Size > 0 ? fmemopen(const_cast<uint8_t *>(Data), Size, "r") : std::fopen("/dev/null", "r");
    if (in == nullptr) return "";
    std::string verdict;
    static const Range_Kind kinds[] = {RANGE_VALUE, RANGE_SEARCH, RANGE_INDEX};
    for (size_t round = 0; round <= Size + 1 && verdict.empty(); ++round) {
        int number = -1;
        char *arg1 = nullptr;
        char *arg2 = nullptr;
        Menu_Choice_Get(&number, &arg1, &arg2, Fuzz_Sink(), in, static_cast<short>(round % 2));
        if (number < 0 || number >= TRBENCH_COMMAND_NB) verdict = "Menu_Choice_Get number";
        for (const char *arg : {arg1, arg2})
            if (arg != nullptr && std::strlen(arg) > TRBENCH_ARG_LEN)
                verdict = "Menu_Choice_Get argument longer than 32 characters";
        bool at_end = number == 0 && std::feof(in);
        if (verdict.empty() && !at_end) {
            int low = 7, high = 7;
            bool ok = Range_Get(Fuzz_Sink(), &low, &high, arg1, in, number, kinds[round % 3]);
            if (!ok && (low != -1 || high != -1)) verdict = "Range_Get refused without -1-(-1)";
            if (ok && (low < 0 || high < low)) verdict = "Range_Get accepted a bad range";
            if (ok && round % 3 == 2 && high >= TRBENCH_INDEX_NB)
                verdict = "Range_Get accepted an index past 31";
        }
        std::free(arg1);
        std::free(arg2);
        if (at_end) break;
    }
    std::fclose(in);
    return verdict;
}

} // namespace

std::string Fuzz_Parse_One(const uint8_t *Data, size_t Size)
{
    std::string text(reinterpret_cast<const char *>(Data), Size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string e = Check_Line(text.substr(start, end - start));
        if (!e.empty()) return e;
        start = end + 1;
    }
    return Check_Stream(Data, Size);
}
