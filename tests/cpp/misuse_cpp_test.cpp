// SPDX-License-Identifier: MIT
// misuse_cpp_test.cpp - what the layer refuses and how it reports: misuse that costs O(1) to
// see (an index out of range, end() or another structure's iterator given to a member, a unique
// FIFO or LIFO index, a moved-from structure) refused with trelm::error and nothing changed;
// stale or unfit index views refusing each member; modifying calls from inside the structure's
// own callbacks refused; the library's refusals carried as trelm::error with its text, the
// layer's own text where the library gives none, both on the error stream; check() and
// verify(), which also sees an order changed behind the container's back.
#include "cpp_fixtures.hpp"
#include "cpp_support.hpp"
#include "trelm.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace {

using namespace cpp_fixtures; // Rec, its callbacks and allocators, trelm::kind
using namespace cpp_support;  // snapshot, depths, library_sound

// Misuse that costs O(1) to see is refused with trelm::error (TRD_STATUS_ERR_API), and the
// structure is left as it was.
TEST(CppMisuse, MisuseIsRefused)
{
    trelm::structure<Rec> a{trelm::balanced_tree(&Rec::id, trelm::unique), trelm::fifo(),
                            trelm::closed()};
    trelm::structure<Rec> b{trelm::balanced_tree(&Rec::id, trelm::unique), trelm::fifo()};
    for (int i = 0; i < 5; ++i) {
        a.emplace(i, i);
        b.emplace(i, i);
    }
    auto before = snapshot(a);
    auto of_b = b.index(0).find(2);
    const trelm::index_def<int Rec::*> unique_fifo{kind::fifo, true, true, &Rec::id};
    const trelm::index_def<int Rec::*> unique_lifo{kind::lifo, true, true, &Rec::id};
    const std::pair<const char *, std::function<void()>> misuses[] = {
        {"index(-1)", [&] { (void)a.index(-1); }},
        {"index(count)", [&] { (void)a.index(a.index_count()); }},
        {"index(40)", [&] { (void)a.index(40).size(); }},
        {"a closed slot's view", [&] { (void)a.index(2).size(); }},
        {"erase(end())", [&] { a.erase(a.end()); }},
        {"erase(end() of index 1)", [&] { a.erase(a.index(1).end()); }},
        {"extract(end())", [&] { (void)a.extract(a.end()); }},
        {"modify(end())", [&] { a.modify(a.end(), [](Rec &) {}); }},
        {"project(end()) to a closed slot", [&] { (void)a.project(a.end(), 2); }},
        {"project to a closed slot", [&] { (void)a.project(a.begin(), 2); }},
        {"project to slot 9", [&] { (void)a.project(a.begin(), 9); }},
        {"erase(b's iterator)", [&] { a.erase(of_b); }},
        {"erase(b's range)", [&] { a.erase(of_b, b.end()); }},
        {"extract(b's iterator)", [&] { (void)a.extract(of_b); }},
        {"modify(b's iterator)", [&] { a.modify(of_b, [](Rec &r) { r.id = 9; }); }},
        {"project(b's iterator)", [&] { (void)a.project(of_b, 1); }},
        {"erase(a singular iterator)", [&] { a.erase(trelm::structure<Rec>::iterator{}); }},
        {"a unique FIFO", [&] { trelm::structure<Rec> x{unique_fifo}; }},
        {"a unique LIFO",
         [&] {
             trelm::structure<Rec> x{trelm::fifo(), unique_lifo};
         }},
        {"open a unique LIFO", [&] { a.open_index(2, unique_lifo); }},
        {"reorganise(index_count())", [&] { a.reorganise(a.index_count()); }},
        {"reorganise(-1)", [&] { a.reorganise(-1); }},
        {"convert(index_count())", [&] { a.convert(a.index_count(), kind::fifo); }},
        {"close the primary", [&] { a.close_index(0); }},
    };
    for (const auto &[what, call] : misuses) {
        try {
            call();
            ADD_FAILURE() << what << ": accepted";
        } catch (const trelm::error &e) {
            EXPECT_EQ(e.status(), TRD_STATUS_ERR_API) << what;
            EXPECT_EQ(std::string(e.what()).rfind("trelm: ", 0), 0u) << what << ": " << e.what();
        }
        EXPECT_EQ(snapshot(a), before) << what;
        EXPECT_EQ(b.size(), 5u) << what;
    }
    // With four slots the table ends where a slot past the last would be read.
    trelm::structure<Rec> four{trelm::fifo(), trelm::fifo(), trelm::fifo(), trelm::fifo()};
    EXPECT_THROW(four.reorganise(4), trelm::error);
    EXPECT_THROW(four.convert(4, kind::lifo), trelm::error);
    EXPECT_FALSE(a.is_open(2));
    EXPECT_FALSE(a.is_open(-1));
    EXPECT_FALSE(a.is_open(3));
    EXPECT_TRUE(a.verify());
    EXPECT_TRUE(b.verify());

    // The primary cannot be closed even when it is the only opened index.
    trelm::structure<Rec> alone{trelm::fifo(), trelm::closed()};
    alone.emplace(1, 1);
    EXPECT_THROW(alone.close_index(0), trelm::error);
    EXPECT_EQ(alone.size(), 1u);
    EXPECT_TRUE(alone.verify());

    // A moved-from structure refuses everything but destruction and assignment; a view taken
    // before the move refuses too.
    auto view = a.index(0);
    trelm::structure<Rec> c(std::move(a));
    // NOLINTBEGIN(bugprone-use-after-move): the uses after the move are what is tested
    const std::pair<const char *, std::function<void()>> moved[] = {
        {"size", [&] { (void)a.size(); }},
        {"empty", [&] { (void)a.empty(); }},
        {"begin", [&] { (void)a.begin(); }},
        {"index_count", [&] { (void)a.index_count(); }},
        {"emplace", [&] { a.emplace(9, 9); }},
        {"clear", [&] { a.clear(); }},
        {"verify", [&] { (void)a.verify(); }},
        {"reorganise", [&] { a.reorganise(); }},
        {"project", [&] { (void)a.project(trelm::structure<Rec>::iterator{}, 0); }},
        {"an old view's size", [&] { (void)view.size(); }},
        {"an old view's find", [&] { (void)view.find(3); }},
    };
    for (const auto &[what, call] : moved)
        EXPECT_THROW(call(), trelm::error) << what;
    // NOLINTEND(bugprone-use-after-move)
    EXPECT_EQ(c.size(), 5u);
    a = std::move(c);
    EXPECT_EQ(a.size(), 5u);
}

// Every member of an index view checks the view once: a view on no structure, and a view of an
// index closed since it was taken (whose slot still holds the key), refuse every search and
// walk; a keyless index refuses searches, an unordered one the bounds.
TEST(CppMisuse, IndexViewsRefuseEveryMemberOnceStale)
{
    using view = trelm::structure<Rec>::index_type;
    trelm::structure<Rec> s{trelm::fifo(), trelm::balanced_tree(&Rec::key), trelm::fifo(&Rec::id)};
    for (int i = 0; i < 5; ++i)
        s.emplace(i, i);
    const view closed = s.index(1);
    s.close_index(1);
    const std::pair<const char *, view> stale[] = {{"no structure", view{}}, {"closed", closed}};
    // What each member needs of its index: a key (a search), an order (a bound).
    struct member {
        const char *name;
        bool search, bound;
        std::function<void(const view &)> call;
    };
    const member members[] = {
        {"find", true, false, [](const view &v) { (void)v.find(2); }},
        {"find(T)", true, false, [](const view &v) { (void)v.find(Rec(0, 2)); }},
        {"contains", true, false, [](const view &v) { (void)v.contains(2); }},
        {"count", true, false, [](const view &v) { (void)v.count(2); }},
        {"lower_bound", true, true, [](const view &v) { (void)v.lower_bound(2); }},
        {"upper_bound", true, true, [](const view &v) { (void)v.upper_bound(2); }},
        {"equal_range", true, true, [](const view &v) { (void)v.equal_range(2); }},
        {"begin", false, false, [](const view &v) { (void)v.begin(); }},
        {"end", false, false, [](const view &v) { (void)v.end(); }},
        {"size", false, false, [](const view &v) { (void)v.size(); }},
    };
    const auto refused = [](const member &m, const view &v) {
        try {
            m.call(v);
        } catch (const trelm::error &e) {
            return e.status() == TRD_STATUS_ERR_API;
        }
        return false;
    };
    for (const auto &[state, v] : stale)
        for (const member &m : members)
            EXPECT_TRUE(refused(m, v)) << state << " " << m.name;
    for (const member &m : members) {
        EXPECT_EQ(refused(m, s.index(0)), m.search) << "keyless " << m.name;
        EXPECT_EQ(refused(m, s.index(2)), m.bound) << "unordered " << m.name;
    }
    EXPECT_EQ(s.index(2).count(3), 1u);
    EXPECT_EQ(s.size(), 5u);
    EXPECT_TRUE(s.verify());
}

// Structures a callback can reach from inside its own calls.
trelm::structure<Rec> *g_reentered = nullptr;
enum class Reentry { none, insert, erase, modify, read };
Reentry g_reentry = Reentry::none;
int g_reads = 0;
struct ReenteringKey {
    int operator()(const Rec &r) const
    {
        switch (std::exchange(g_reentry, Reentry::none)) {
        case Reentry::insert:
            g_reentered->emplace(r.id + 1000, r.key);
            break;
        case Reentry::erase:
            g_reentered->erase(g_reentered->begin());
            break;
        case Reentry::modify:
            g_reentered->modify(g_reentered->begin(), [](Rec &x) { x.key = -x.key; });
            break;
        case Reentry::read:
            g_reads += static_cast<int>(g_reentered->size());
            break;
        case Reentry::none:
            break;
        }
        return r.key;
    }
};

// A modifying call made from inside one of the structure's own callbacks (a key function, a
// comparator, modify's function) is refused with trelm::error: the outer operation fails as
// when its callback throws, and the structure is as before. Reading calls are allowed.
TEST(CppMisuse, CallbacksCannotModifyTheirOwnStructure)
{
    {
        trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::balanced_tree(ReenteringKey{}),
                                trelm::sorted_list(&Rec::key)};
        g_reentered = &s;
        for (int i = 0; i < 50; ++i)
            s.emplace(i, (i * 13) % 50);
        auto before = snapshot(s);
        const std::pair<Reentry, const char *> attempts[] = {
            {Reentry::insert, "insert"}, {Reentry::erase, "erase"}, {Reentry::modify, "modify"}};
        for (const auto &attempt : attempts) {
            const Reentry how = attempt.first;
            const char *const name = attempt.second;
            // From a comparison the library asks for while inserting.
            g_reentry = how;
            EXPECT_THROW(s.emplace(100, 25), trelm::error) << name;
            EXPECT_EQ(snapshot(s), before) << name;
            EXPECT_TRUE(s.verify()) << name;
            // From a search of the layer's own.
            g_reentry = how;
            EXPECT_THROW((void)s.index(1).find(Rec(0, 13)), trelm::error) << name;
            EXPECT_EQ(snapshot(s), before) << name;
            // From modify's function, with and without a rollback.
            EXPECT_THROW(s.modify(
                             s.index(0).find(7),
                             [&](Rec &) {
                                 g_reentry = how;
                                 (void)ReenteringKey{}(Rec(0, 0));
                             },
                             [](Rec &) {}),
                         trelm::error)
                << name;
            EXPECT_EQ(snapshot(s), before) << name;
            EXPECT_TRUE(s.verify()) << name;
        }
        g_reentry = Reentry::read;
        EXPECT_TRUE(s.emplace(100, 25).second);
        EXPECT_EQ(g_reads, 51); // the primary FIFO list was linked first
        g_reentered = nullptr;
    }
    EXPECT_EQ(Rec::live, 0);
}

// A library refusal becomes trelm::error with the library's text, and the error stream set
// through trelm::set_error_stream keeps receiving the library's messages.
TEST(CppMisuse, LibraryRefusalsBecomeErrorsWithTheMessage)
{
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    trelm::set_error_stream(stream);
    trelm::structure<Rec> s{trelm::fifo(&Rec::id), trelm::fifo(&Rec::key)};
    s.emplace(1, 1);
    s.c_root()->Index_Tab[1].Type = 0x141; // neither list nor tree bits
    try {
        s.reorganise(1);
        ADD_FAILURE() << "no error";
    } catch (const trelm::error &e) {
        EXPECT_EQ(e.status(), TRD_STATUS_ERR_API);
        EXPECT_NE(
            std::string(e.what()).find("Error TR_DataStruct_Reorg : unknown structure type (321)"),
            std::string::npos)
            << e.what();
    }
    s.c_root()->Index_Tab[1].Type = 0x111;
    // The library's own stream is the caller's again: a C-level failure prints there.
    EXPECT_EQ(TR_Index_Open_C(nullptr, 0, 0x111), TRD_STATUS_ERR_API);
    std::string text = trelm::detail::read_all(stream);
    EXPECT_NE(text.find("unknown structure type (321)"), std::string::npos) << text;
    EXPECT_NE(text.find("Error TR_Index_Open_C: structure root is null"), std::string::npos)
        << text;
    trelm::set_error_stream(nullptr);
    std::fclose(stream);
    try {
        s.convert(0, kind::sorted);
        s.convert(0, kind::balanced);
        s.convert(0, kind::unbalanced);
        ADD_FAILURE() << "tree to tree accepted";
    } catch (const trelm::error &e) {
        EXPECT_EQ(e.status(), TRD_STATUS_KO);
    }
    EXPECT_TRUE(s.verify());
}

// A refusal the library gives without a message (a tree converted to a tree) gets the layer's
// own text, on what() and on the error stream; so does a misuse the layer sees.
TEST(CppMisuse, RefusalsWithoutALibraryMessageAreReported)
{
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    trelm::set_error_stream(stream);
    trelm::structure<Rec> s{trelm::balanced_tree(&Rec::id)};
    s.emplace(1, 1);
    std::string what;
    try {
        s.convert(0, kind::unbalanced);
    } catch (const trelm::error &e) {
        EXPECT_EQ(e.status(), TRD_STATUS_KO);
        what = e.what();
    }
    EXPECT_EQ(what, "trelm: TR_Index_Convert_I refused (status 0)");
    EXPECT_THROW((void)s.index(5), trelm::error);
    trelm::set_error_stream(nullptr);
    std::string text = trelm::detail::read_all(stream);
    std::fclose(stream);
    EXPECT_EQ(text, "trelm: TR_Index_Convert_I refused (status 0)\n"
                    "trelm: index(5): the structure has 1 index slots\n");
    EXPECT_TRUE(s.verify());
}

// check() reports the library's counts; verify() also sees an order the links do not show.
TEST(CppMisuse, DiagnosticsReportAndVerifyOrder)
{
    trelm::structure<Rec> s{trelm::balanced_tree(&Rec::id, trelm::unique),
                            trelm::sorted_list(&Rec::key)};
    for (int i = 0; i < 20; ++i)
        s.emplace(i, i);
    auto report = s.check();
    EXPECT_EQ(report.detected, 0);
    EXPECT_EQ(report.corrected, 0);
    EXPECT_FALSE(report.text.empty());
    EXPECT_TRUE(s.verify());
    std::ostringstream info;
    s.print_info(info);
    EXPECT_NE(info.str().find("index 0: balanced unique, 20 values"), std::string::npos)
        << info.str();
    EXPECT_NE(info.str().find("index 1: sorted, 20 values"), std::string::npos);
    const_cast<Rec &>(*s.index(1).find(5)).key = 50; // behind the container's back
    EXPECT_EQ(s.check().detected, 0);
    EXPECT_FALSE(s.verify());
}

} // namespace
