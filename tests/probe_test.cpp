// SPDX-License-Identifier: MIT
// probe_test.cpp - the readability probe where process_vm_readv is refused: each case runs in a
// child process whose seccomp filter answers that call with EPERM, so the check has to go
// through the library's pipe, and the child's descriptors are then taken away from under it (a
// descriptor limit, descriptors closed, one end of the pipe closed, their numbers reopened on the
// caller's files or on a pipe of the caller's). In every case no readable value is judged
// unreadable, no node is lost, no caller file or pipe is read or written, and a PROT_NONE value is
// still found wherever a pipe can be had. Also two threads probing at once, and errno left as the
// caller had it by every probe.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned Audit_Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned Audit_Arch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned Audit_Arch = 0;
#endif

constexpr int Skip_Code = 77; // the child could not install its filter

// Makes process_vm_readv fail with EPERM in this process from now on; every other call is
// allowed. False when the system does not let it be installed.
bool Refuse_Vm_Read()
{
    if (Audit_Arch == 0) return false;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Audit_Arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_process_vm_readv, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return false;
    char word[4];
    int source = 0;
    iovec local{word, sizeof word};
    iovec remote{&source, sizeof word};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) < 0 && errno == EPERM;
}

// Closes every descriptor from 3 up.
void Close_From_3()
{
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
}

// What a child reports: its exit status and everything it wrote on its standard error.
struct Child_Result {
    int Status = -1;
    std::string Errors;
};

// Runs Body in a child whose process_vm_readv is refused. The child's standard error is a pipe
// read here; Body reports each failure there. The child ends with _exit, so nothing of the
// parent's (test framework, sanitizer leak check) runs in it.
Child_Result In_Sandbox(const std::function<void()> &Body)
{
    Child_Result result;
    int out[2];
    if (pipe(out) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        if (!Refuse_Vm_Read()) _exit(Skip_Code);
        Body();
        _exit(0);
    }
    close(out[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        result.Errors.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Reports a failure from the child.
#define CHILD_EXPECT(condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) std::fprintf(stderr, "line %d: %s\n", __LINE__, #condition);             \
    } while (0)

// A structure of a FIFO list and a BALANCED tree over readable values, plus one FIFO node whose
// value lies in a PROT_NONE page (a tree would compare it when linking: only the list holds it).
struct Sandbox_Fixture {
    static constexpr int Count = 6;
    TR_Root *Root = nullptr;
    void *Sealed = nullptr;
    TR_Node *Sealed_Node = nullptr;

    Sandbox_Fixture()
    {
        trt::Current().Record = false;
        Root = trt::Open({trt::Fifo, trt::Balanced});
        for (int k = 0; k < Count; ++k)
            TR_DataStruct_Value_Add_I(Root, trt::New_Val(k));
        long page = sysconf(_SC_PAGESIZE);
        Sealed =
            mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        TR_Index_Value_Add_I(Root, 0, Sealed);
        Sealed_Node = Root->Index_Tab[0].Tail;
    }

    // Runs the whole check on a stream that goes nowhere; returns the detected count.
    int Check(FILE *Stream)
    {
        int detected = 0, corrected = 0;
        CHILD_EXPECT(TR_DataStruct_Check_I(Root, &detected, &corrected, Stream) == TRD_STATUS_OK);
        CHILD_EXPECT(detected == corrected);
        return detected;
    }

    // Every readable value is still linked in both indexes, in order.
    void Expect_Readable_Values_Kept()
    {
        std::vector<int> keys = trt::Keys(Root, 1);
        CHILD_EXPECT(keys.size() == Count);
        for (int k = 0; k < Count && k < static_cast<int>(keys.size()); ++k)
            CHILD_EXPECT(keys[static_cast<size_t>(k)] == k);
        int linked = 0;
        for (TR_Node *n = Root->Index_Tab[0].Head; n != nullptr; n = n->Right)
            if (n->Value != Sealed) ++linked;
        CHILD_EXPECT(linked == Count);
        CHILD_EXPECT(trt::Verify(Root, 1).empty());
    }
    bool Sealed_Linked() const { return Sealed_Node->Root == Root; }
};

// The descriptors open from 3 up.
int Open_Descriptors()
{
    int open_fds = 0;
    for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) >= 0) ++open_fds;
    return open_fds;
}

// Makes the library's pipe (descriptors 3 and 4), closes its read (End 0) or write end (End 1)
// and probes again.
void Probe_After_Closing_One_End(int End)
{
    Close_From_3();
    long page = sysconf(_SC_PAGESIZE);
    void *sealed =
        mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    int word = 5;
    CHILD_EXPECT(TR_Address_Check(&word) == TR_PROBE_READABLE);
    CHILD_EXPECT(Open_Descriptors() == 2);
    CHILD_EXPECT(close(3 + End) == 0);
    CHILD_EXPECT(TR_Address_Check(&word) == TR_PROBE_READABLE);
    CHILD_EXPECT(TR_Address_Check(sealed) == TR_PROBE_UNREADABLE);
    CHILD_EXPECT(Open_Descriptors() == 2);
    for (int fd : {3, 4}) {
        struct stat st {};
        CHILD_EXPECT(fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

// Probes a readable word, a PROT_NONE page, a word that straddles into it and NULL, through
// both probes, each with errno set to a value of the caller's; names those after which errno
// was something else.
std::string Probes_That_Change_Errno()
{
    long page = sysconf(_SC_PAGESIZE);
    char *pages =
        static_cast<char *>(mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(pages + page, static_cast<size_t>(page), PROT_NONE);
    struct Probe {
        const char *Name;
        const void *Address;
    } probes[] = {{"readable", pages},
                  {"prot_none", pages + page},
                  {"straddling", pages + page - 2},
                  {"null", nullptr}};
    std::string changed;
    for (int round = 0; round < 2; ++round) // the first round makes the pipe
        for (const Probe &p : probes)
            for (bool pipe_only : {false, true}) {
                errno = ERANGE;
                if (pipe_only)
                    TR_Address_Pipe_Check(p.Address);
                else
                    TR_Address_Check(p.Address);
                if (errno != ERANGE)
                    changed +=
                        std::string(pipe_only ? "TR_Address_Pipe_Check " : "TR_Address_Check ") +
                        p.Name + ": errno " + std::to_string(errno) + "; ";
            }
    munmap(pages, static_cast<size_t>(2 * page));
    return changed;
}

struct Sandbox_Case {
    const char *Name;
    std::function<void()> Body;
};

void PrintTo(const Sandbox_Case &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

class Probe_Sandbox : public ::testing::TestWithParam<Sandbox_Case> {};

TEST_P(Probe_Sandbox, KeepsEveryReadableValueAndTouchesNoForeignDescriptor)
{
    Child_Result r = In_Sandbox(GetParam().Body);
    if (r.Status == Skip_Code) GTEST_SKIP() << "seccomp filters cannot be installed here";
    EXPECT_EQ(r.Errors, "");
    EXPECT_EQ(r.Status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, Probe_Sandbox,
    ::testing::Values(
        // The pipe cannot be created: every descriptor the limit allows is in use. Nothing can
        // be told, so nothing is removed, the sealed value included.
        Sandbox_Case{"DescriptorLimit",
                     [] {
                         Close_From_3();
                         Sandbox_Fixture f;
                         FILE *sink = std::fopen("/dev/null", "w"); // the last free number
                         rlimit saved{};
                         getrlimit(RLIMIT_NOFILE, &saved);
                         rlimit low = saved;
                         low.rlim_cur = static_cast<rlim_t>(fileno(sink) + 1);
                         CHILD_EXPECT(setrlimit(RLIMIT_NOFILE, &low) == 0);
                         int word = 5;
                         int sealed = TR_Address_Check(f.Sealed);
                         int readable = TR_Address_Check(&word);
                         int detected = f.Check(sink);
                         // The sanitizers' own probes need descriptors too: the limit goes
                         // before anything else is looked at.
                         setrlimit(RLIMIT_NOFILE, &saved);
                         CHILD_EXPECT(sealed == TR_PROBE_UNKNOWN);
                         CHILD_EXPECT(readable == TR_PROBE_UNKNOWN);
                         CHILD_EXPECT(detected == 0);
                         f.Expect_Readable_Values_Kept();
                         CHILD_EXPECT(f.Sealed_Linked());
                     }},
        // The library's pipe was closed behind its back: it makes a new one (close-on-exec)
        // and still finds the sealed value, and only that one.
        Sandbox_Case{"DescriptorsClosed",
                     [] {
                         Close_From_3();
                         Sandbox_Fixture f;
                         int word = 5;
                         CHILD_EXPECT(TR_Address_Check(&word) == TR_PROBE_READABLE);
                         Close_From_3(); // the pipe's two ends go
                         FILE *sink = std::fopen("/dev/null", "w");
                         CHILD_EXPECT(f.Check(sink) == 1);
                         f.Expect_Readable_Values_Kept();
                         CHILD_EXPECT(!f.Sealed_Linked());
                         // The new pipe took the lowest free numbers, after the stream's.
                         int pipe_fd = fileno(sink) + 1;
                         struct stat st {};
                         CHILD_EXPECT(fstat(pipe_fd, &st) == 0 && S_ISFIFO(st.st_mode));
                         CHILD_EXPECT((fcntl(pipe_fd, F_GETFD) & FD_CLOEXEC) != 0);
                         CHILD_EXPECT((fcntl(pipe_fd + 1, F_GETFD) & FD_CLOEXEC) != 0);
                     }},
        // The pipe's numbers now name the caller's files: they are neither read nor written,
        // and the probe goes on through a pipe of its own.
        Sandbox_Case{"NumbersReopenedOnFiles",
                     [] {
                         Close_From_3();
                         Sandbox_Fixture f;
                         int word = 5;
                         CHILD_EXPECT(TR_Address_Check(&word) == TR_PROBE_READABLE);
                         Close_From_3();
                         const char text[] = "the caller's own data";
                         std::vector<int> files;
                         for (int i = 0; i < 8; ++i) {
                             char name[] = "/tmp/trelm_probe_XXXXXX";
                             int fd = mkstemp(name);
                             unlink(name);
                             CHILD_EXPECT(write(fd, text, sizeof text) == sizeof text);
                             lseek(fd, 0, SEEK_SET);
                             files.push_back(fd);
                         }
                         CHILD_EXPECT(files.front() == 3);
                         FILE *sink = std::fopen("/dev/null", "w");
                         CHILD_EXPECT(f.Check(sink) == 1);
                         f.Expect_Readable_Values_Kept();
                         CHILD_EXPECT(!f.Sealed_Linked());
                         CHILD_EXPECT(TR_Address_Check(f.Sealed) == TR_PROBE_UNREADABLE);
                         for (int fd : files) {
                             struct stat st {};
                             CHILD_EXPECT(fstat(fd, &st) == 0 && st.st_size == sizeof text);
                             CHILD_EXPECT(lseek(fd, 0, SEEK_CUR) == 0); // nothing read
                             char back[sizeof text] = {};
                             CHILD_EXPECT(pread(fd, back, sizeof back, 0) == sizeof text);
                             CHILD_EXPECT(std::memcmp(back, text, sizeof text) == 0);
                         }
                     }},
        // The pipe's numbers now name a pipe of the caller's, holding bytes of its own: a pipe
        // too, on the same device, so only its inode tells it from the library's. Its bytes are
        // still there, unread, after the check, and the library's words went into a pipe of its
        // own. (The caller's pipe does not block, so that a probe that took it for its own
        // would empty it rather than wait.)
        Sandbox_Case{"NumbersReopenedOnAPipe",
                     [] {
                         Close_From_3();
                         Sandbox_Fixture f;
                         int word = 5;
                         CHILD_EXPECT(TR_Address_Check(&word) == TR_PROBE_READABLE);
                         Close_From_3();
                         int own[2] = {-1, -1};
                         CHILD_EXPECT(pipe2(own, O_NONBLOCK) == 0);
                         CHILD_EXPECT(own[0] == 3 && own[1] == 4); // the library's numbers
                         const char text[] = "the caller's own bytes";
                         CHILD_EXPECT(write(own[1], text, sizeof text) == sizeof text);
                         FILE *sink = std::fopen("/dev/null", "w");
                         CHILD_EXPECT(f.Check(sink) == 1);
                         f.Expect_Readable_Values_Kept();
                         CHILD_EXPECT(!f.Sealed_Linked());
                         CHILD_EXPECT(TR_Address_Check(&word) == TR_PROBE_READABLE);
                         CHILD_EXPECT(TR_Address_Check(f.Sealed) == TR_PROBE_UNREADABLE);
                         int pending = -1;
                         CHILD_EXPECT(ioctl(own[0], FIONREAD, &pending) == 0);
                         CHILD_EXPECT(pending == sizeof text);
                         char back[sizeof text + 8] = {};
                         CHILD_EXPECT(read(own[0], back, sizeof back) == sizeof text);
                         CHILD_EXPECT(std::memcmp(back, text, sizeof text) == 0);
                     }},
        // One end of the library's pipe was closed behind its back: the library closes the end
        // still its own and makes a new pair, so it holds two descriptors, not three.
        Sandbox_Case{"ReadEndClosed", [] { Probe_After_Closing_One_End(0); }},
        Sandbox_Case{"WriteEndClosed", [] { Probe_After_Closing_One_End(1); }},
        // errno is the caller's before and after every probe through the pipe, whose work
        // (the refused first probe, the pipe's creation, a failed write, the drain's last read)
        // sets it.
        Sandbox_Case{"ErrnoKept",
                     [] {
                         Close_From_3();
                         std::string changed = Probes_That_Change_Errno();
                         CHILD_EXPECT(changed.empty());
                         if (!changed.empty()) std::fprintf(stderr, "%s\n", changed.c_str());
                     }}),
    [](const ::testing::TestParamInfo<Sandbox_Case> &Info) { return Info.param.Name; });

// Two threads probing through the pipe at once each get their own answers, and the pipe is made
// once: the descriptors in use grow by exactly its two ends.
TEST(Probe_Threads, TwoThreadsProbeThroughThePipeAtOnce)
{
    Child_Result r = In_Sandbox([] {
        Close_From_3();
        long page = sysconf(_SC_PAGESIZE);
        void *sealed =
            mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        int wrong[2] = {0, 0};
        auto worker = [sealed, &wrong](int Slot) {
            int word = Slot;
            for (int i = 0; i < 20000; ++i) {
                if (TR_Address_Check(&word) != TR_PROBE_READABLE) ++wrong[Slot];
                if (TR_Address_Check(sealed) != TR_PROBE_UNREADABLE) ++wrong[Slot];
            }
        };
        std::thread a(worker, 0), b(worker, 1);
        a.join();
        b.join();
        CHILD_EXPECT(wrong[0] == 0);
        CHILD_EXPECT(wrong[1] == 0);
        CHILD_EXPECT(Open_Descriptors() == 2);
    });
    if (r.Status == Skip_Code) GTEST_SKIP() << "seccomp filters cannot be installed here";
    EXPECT_EQ(r.Errors, "");
    EXPECT_EQ(r.Status, 0);
}

// errno is kept by both probes where the first one works too.
TEST(Probe_Errno, KeptWhereTheFirstProbeWorks)
{
    EXPECT_EQ(Probes_That_Change_Errno(), "");
}

} // namespace
