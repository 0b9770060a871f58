// SPDX-License-Identifier: MIT
// probe.cpp - the readability probe of the check: can the 32-bit word at an address be read?
//
// This is the library's only platform-specific code (Linux system calls). Its contract:
//
//   TR_PROBE_READABLE    the 4 bytes at Address can be read.
//   TR_PROBE_UNREADABLE  reading them would fault (NULL, unmapped, PROT_NONE, or a word that
//                        straddles into such a page). This answer is only given when the kernel
//                        said so (EFAULT, or a short copy), never when a probe could not be made.
//   TR_PROBE_UNKNOWN     no probe could be made: the caller must keep what it was about to judge.
//
// The word is never touched by the library itself: the kernel reads it on the library's behalf
// and fails with EFAULT where a plain read would fault, so no signal handler is installed and
// the host's SIGSEGV handling is left alone. errno is preserved.
//
// The first probe is process_vm_readv on the process itself. Where the system refuses that call
// (some sandboxes answer EPERM or ENOSYS), the refusal is remembered and the word is written to
// a pipe the library keeps instead, which fails the same way, and the pipe is drained.
//
// The pipe is the library's only descriptor pair. It is created on first use with O_CLOEXEC and
// O_NONBLOCK, and the device and inode of both ends are recorded. A caller may close any
// descriptor, or reopen its number on a file of its own, behind the library's back; so before
// each use both ends are looked at again (fstat) and, unless both are still that very pipe, the
// numbers are given up (never read, written or closed: they are no longer the library's) and a
// new pipe is made. When no pipe can be made (descriptor limit), the answer is UNKNOWN.
//
// Threads: two threads may each check their own structure at once. The refusal flag is atomic;
// the pipe and its identity sit behind one mutex, held across the ownership test, the write and
// the drain, so that one thread's word is never drained by the other and the pipe is never
// created twice. A mutex rather than a pipe per thread: descriptors are the scarce resource here
// (the very limit this probe must survive), a per-thread pipe would cost two for every thread
// that ever checks and would need closing at thread exit, and the fallback is already two system
// calls per word, so the lock is not what it waits for.
#include "internal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// One end of the probe pipe: its number and the identity it had when the library made it.
struct Pipe_End {
    int Fd = -1;
    dev_t Dev = 0;
    ino_t Ino = 0;
};

pthread_mutex_t Pipe_Lock = PTHREAD_MUTEX_INITIALIZER;
Pipe_End Pipe_Read;  // guarded by Pipe_Lock
Pipe_End Pipe_Write; // guarded by Pipe_Lock
std::atomic<bool> Vm_Read_Refused{false};

// True when End's number still names the pipe end the library created.
bool Still_Owned(const Pipe_End &End)
{
    if (End.Fd < 0) return false;
    struct stat now {};
    if (fstat(End.Fd, &now) != 0) return false;
    return S_ISFIFO(now.st_mode) && now.st_dev == End.Dev && now.st_ino == End.Ino;
}

bool Identify(Pipe_End &End, int Fd)
{
    struct stat now {};
    if (fstat(Fd, &now) != 0) return false;
    End.Fd = Fd;
    End.Dev = now.st_dev;
    End.Ino = now.st_ino;
    return true;
}

// Makes sure the library holds a pipe of its own; false when none can be had. An end that is
// no longer the library's is forgotten, not closed; one that still is, is closed before the
// pair is replaced. Called with Pipe_Lock held.
bool Pipe_Ready()
{
    bool read_ok = Still_Owned(Pipe_Read);
    bool write_ok = Still_Owned(Pipe_Write);
    if (read_ok && write_ok) return true;
    if (read_ok) close(Pipe_Read.Fd);
    if (write_ok) close(Pipe_Write.Fd);
    Pipe_Read = Pipe_End{};
    Pipe_Write = Pipe_End{};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    if (!Identify(Pipe_Read, fds[0]) || !Identify(Pipe_Write, fds[1])) {
        close(fds[0]);
        close(fds[1]);
        Pipe_Read = Pipe_End{};
        Pipe_Write = Pipe_End{};
        return false;
    }
    return true;
}

// Empties the pipe (it only ever holds the library's own words). Called with Pipe_Lock held.
void Pipe_Drain()
{
    char sink[64];
    while (read(Pipe_Read.Fd, sink, sizeof sink) > 0) {
    }
}

int Pipe_Probe(const void *Address)
{
    pthread_mutex_lock(&Pipe_Lock);
    int answer = TR_PROBE_UNKNOWN;
    if (Pipe_Ready()) {
        // The raw system call, so that a sanitizer's write interceptor does not check the
        // probe's own read of the word.
        long written = syscall(SYS_write, Pipe_Write.Fd, Address, 4);
        if (written == 4)
            answer = TR_PROBE_READABLE;
        else if (written > 0 || (written < 0 && errno == EFAULT))
            answer = TR_PROBE_UNREADABLE; // a short copy stops at an unreadable page
        if (written > 0) Pipe_Drain();
    }
    pthread_mutex_unlock(&Pipe_Lock);
    return answer;
}

} // namespace

int TR_Address_Pipe_Check(const void *Address)
{
    if (Address == nullptr) return TR_PROBE_UNREADABLE;
    int saved_errno = errno;
    int answer = Pipe_Probe(Address);
    errno = saved_errno;
    return answer;
}

int TR_Address_Check(const void *Address)
{
    if (Address == nullptr) return TR_PROBE_UNREADABLE;
    int saved_errno = errno;
    if (!Vm_Read_Refused.load(std::memory_order_relaxed)) {
        char word[4];
        iovec local{word, sizeof word};
        iovec remote{const_cast<void *>(Address), sizeof word};
        ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (n >= 0 || errno == EFAULT) {
            errno = saved_errno;
            // A short read straddles into an unreadable page.
            return n == 4 ? TR_PROBE_READABLE : TR_PROBE_UNREADABLE;
        }
        // Refused outright by the system: use the pipe from now on. Any other failure (a
        // transient ENOMEM, say) only sends this one word to the pipe.
        if (errno == EPERM || errno == ENOSYS) Vm_Read_Refused.store(true);
    }
    int answer = Pipe_Probe(Address);
    errno = saved_errno;
    return answer;
}
