// SPDX-License-Identifier: MIT
// replay_test.cpp - every file of the fuzz corpora run through its target, as one GoogleTest
// case per file, in the normal test suite (and so also under the sanitizer build).
//
// The corpora hold the seeds written by hand and the inputs that once were findings; the latter
// have names that say what went wrong, so that a failing case names its fault. Files are found
// when the test program starts, so a file added to a corpus needs no change here. A corpus
// directory that is missing or empty is itself a failure: a replay that runs nothing must not
// pass.
#include "fuzz_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Corpus_File {
    std::string Target; // "parse", "loop", "engine" or "cpp"
    std::filesystem::path Path;
};

void PrintTo(const Corpus_File &F, std::ostream *Out)
{
    *Out << F.Path.string();
}

std::vector<Corpus_File> Corpus_Files()
{
    std::vector<Corpus_File> files;
    for (const char *target : {"parse", "loop", "engine", "cpp"}) {
        std::filesystem::path dir = std::filesystem::path(TRELM_FUZZ_CORPUS_DIR) / target;
        std::vector<std::filesystem::path> paths;
        if (std::filesystem::is_directory(dir))
            for (const auto &entry : std::filesystem::directory_iterator(dir))
                if (entry.is_regular_file()) paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const auto &p : paths)
            files.push_back({target, p});
    }
    return files;
}

std::string Case_Name(const Corpus_File &F)
{
    std::string name = F.Target + "_" + F.Path.filename().string();
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class Replay : public ::testing::TestWithParam<Corpus_File> {};

TEST_P(Replay, NoFinding)
{
    const Corpus_File &f = GetParam();
    std::ifstream in(f.Path, std::ios::binary);
    ASSERT_TRUE(in) << f.Path;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    std::string verdict;
    Fuzz_Stdout_Silence();
    if (f.Target == "parse")
        verdict = Fuzz_Parse_One(data.data(), data.size());
    else if (f.Target == "loop")
        verdict = Fuzz_Loop_One(data.data(), data.size());
    else if (f.Target == "engine")
        verdict = Fuzz_Engine_One(data.data(), data.size());
    else
        verdict = Fuzz_Cpp_One(data.data(), data.size());
    Fuzz_Stdout_Restore();
    EXPECT_EQ(verdict, "") << f.Path;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Replay, ::testing::ValuesIn(Corpus_Files()),
                         [](const auto &Info) { return Case_Name(Info.param); });

TEST(ReplayCorpus, EveryTargetHasFiles)
{
    std::vector<Corpus_File> files = Corpus_Files();
    for (const char *target : {"parse", "loop", "engine", "cpp"})
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [&](const Corpus_File &f) { return f.Target == target; }))
            << "no corpus file for " << target;
}

} // namespace
