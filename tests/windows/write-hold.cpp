// Holds a program under wine at one moment of its writing, for the tests
// that signal it there: preloaded into wine (LD_PRELOAD), it makes the
// first write that would take what the program wrote to files whose names
// end in TINDREL2_HOLD_NAME past TINDREL2_HOLD_AFTER bytes wait on the pipe
// TINDREL2_HOLD_PIPE, which the test keeps open and never writes, until
// the test closes it. Once it waits, it makes the file
// TINDREL2_HOLD_PIPE.held, which the test waits for. Wine's own processes
// get it too; they write no such file.
//   g++ -shared -fPIC -o write-hold.so write-hold.cpp -ldl

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TWrite = ssize_t (*)(int, const void*, size_t);

std::atomic<unsigned long long> Written{0};
std::atomic<bool> Held{false};

bool NameEndsWith(int Fd, const char* Ending)
{
    // Most writes go to pipes and sockets (wine's requests to its server):
    // only a plain file's name is looked up.
    struct stat St {};
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode))
        return false;
    char Path[4096];
    const ssize_t N = ::readlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), Path, sizeof Path);
    const std::size_t Size = std::strlen(Ending);
    return N > 0 && static_cast<std::size_t>(N) >= Size &&
           std::memcmp(Path + static_cast<std::size_t>(N) - Size, Ending, Size) == 0;
}

// Waits on the pipe before the write that goes past the moment.
void HoldBefore(int Fd, std::size_t Count)
{
    const char* Name = std::getenv("TINDREL2_HOLD_NAME");
    const char* After = std::getenv("TINDREL2_HOLD_AFTER");
    const char* Pipe = std::getenv("TINDREL2_HOLD_PIPE");
    // Wine's server, when the held program starts it, gets the library too.
    if (Name == nullptr || After == nullptr || Pipe == nullptr || Held ||
        std::strncmp(program_invocation_short_name, "wineserver", 10) == 0 || !NameEndsWith(Fd, Name))
        return;
    if (Written.fetch_add(Count) + Count <= std::strtoull(After, nullptr, 10) || Held.exchange(true))
        return;
    const int Wait = ::open(Pipe, O_RDONLY | O_CLOEXEC);
    const int Told = ::open((std::string(Pipe) + ".held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (Told >= 0)
        ::close(Told);
    char Byte;
    while (Wait >= 0 && ::read(Wait, &Byte, 1) > 0) {
    }
    if (Wait >= 0)
        ::close(Wait);
}

} // namespace

extern "C" ssize_t write(int Fd, const void* Buffer, size_t Count)
{
    static const TWrite Real = reinterpret_cast<TWrite>(::dlsym(RTLD_NEXT, "write"));
    HoldBefore(Fd, Count);
    return Real(Fd, Buffer, Count);
}
