/*
 * Replaces six file calls with wrappers that consult one shared set of hooks, then either set
 * errno and return -1 or go on to the real function. A guard fills that set and empties it again;
 * while it is empty, calls pass through unchanged. The hook set is shared by all threads, but the
 * mark for being inside a hook is per thread.
 */
#include "FileCallSeam.h"

#include <cstdarg>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

extern "C" int __real_open(const char* Path, int Flags, ...);
extern "C" ssize_t __real_read(int Fd, void* Buffer, std::size_t Count);
extern "C" ssize_t __real_write(int Fd, const void* Buffer, std::size_t Count);
extern "C" int __real_fdatasync(int Fd);
extern "C" int __real_close(int Fd);
extern "C" int __real_rename(const char* From, const char* To);

namespace {

TFileCallHooks Hooks;
thread_local bool InHook = false;

// Marks the time spent inside a hook, so that its own calls are not hooked.
class TInHook {
public:
    TInHook() { InHook = true; }
    TInHook(const TInHook&) = delete;
    TInHook& operator=(const TInHook&) = delete;
    // Resets to false, not to an earlier value, so a mark is made only after InHook was found
    // false.
    ~TInHook() { InHook = false; }
};

// The errno the hooks give the call, 0 for none.
int FailureOf(const char* Call, const std::string& Path)
{
    if (!Hooks.FailCall || InHook)
        return 0;
    const TInHook Mark;
    return Hooks.FailCall(Call, Path);
}

} // namespace

TFileCallHookGuard::TFileCallHookGuard(TFileCallHooks NewHooks)
{
    Hooks = std::move(NewHooks);
}

TFileCallHookGuard::~TFileCallHookGuard()
{
    // Clears the hooks instead of restoring earlier ones, so guards must not overlap.
    Hooks = {};
}

std::string PathOfDescriptor(int Fd)
{
    std::string Path(4096, '\0');
    const ssize_t N = ::readlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), Path.data(), Path.size());
    // readlink() adds no terminator and gives -1 on failure; the length alone ends the path.
    Path.resize(N > 0 ? static_cast<std::size_t>(N) : 0);
    return Path;
}

extern "C" int __wrap_open(const char* Path, int Flags, ...)
{
    int Mode = 0;
    // O_TMPFILE shares a bit with O_DIRECTORY, so all its bits are compared; opening a plain
    // directory passes no mode to fetch.
    if ((Flags & O_CREAT) != 0 || (Flags & O_TMPFILE) == O_TMPFILE) {
        va_list Args;
        va_start(Args, Flags);
        Mode = va_arg(Args, int);
        va_end(Args);
    }
    if (Hooks.BeforeOpen && !InHook) {
        const TInHook Mark;
        Hooks.BeforeOpen(Path, Flags);
    }
    if (const int Error = FailureOf("open", Path)) {
        errno = Error;
        return -1;
    }
    return __real_open(Path, Flags, static_cast<mode_t>(Mode));
}

extern "C" ssize_t __wrap_read(int Fd, void* Buffer, std::size_t Count)
{
    if (Hooks.BeforeRead && !InHook) {
        const TInHook Mark;
        // May shorten the read, but must not exceed the caller's buffer.
        Count = Hooks.BeforeRead(Fd, Count);
    }
    // Tests FailCall first to spare the /proc lookup when no hook wants the path.
    if (const int Error = Hooks.FailCall ? FailureOf("read", PathOfDescriptor(Fd)) : 0) {
        errno = Error;
        return -1;
    }
    return __real_read(Fd, Buffer, Count);
}

extern "C" ssize_t __wrap_write(int Fd, const void* Buffer, std::size_t Count)
{
    if (const int Error = Hooks.FailCall ? FailureOf("write", PathOfDescriptor(Fd)) : 0) {
        errno = Error;
        return -1;
    }
    return __real_write(Fd, Buffer, Count);
}

extern "C" int __wrap_fdatasync(int Fd)
{
    if (const int Error = Hooks.FailCall ? FailureOf("fdatasync", PathOfDescriptor(Fd)) : 0) {
        errno = Error;
        return -1;
    }
    return __real_fdatasync(Fd);
}

extern "C" int __wrap_close(int Fd)
{
    // Asked before closing, while the descriptor still leads to its path.
    const int Error = Hooks.FailCall ? FailureOf("close", PathOfDescriptor(Fd)) : 0;
    const int Result = __real_close(Fd);
    if (Error != 0) {
        errno = Error;
        return -1;
    }
    return Result;
}

extern "C" int __wrap_rename(const char* From, const char* To)
{
    if (const int Error = FailureOf("rename", To)) {
        errno = Error;
        return -1;
    }
    return __real_rename(From, To);
}
