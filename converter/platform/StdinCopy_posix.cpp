#include "StdinCopy.h"

#include "Errors.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The copy's name for the signal handler, which may only unlink it; set
// while the copy exists, empty otherwise.
std::array<char, 4096> CleanupPath{};

const std::array<int, 4> CleanupSignals = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

extern "C" void RemoveCopyAndDie(int Signal)
{
    if (CleanupPath[0] != '\0')
        (void)::unlink(CleanupPath.data());
    (void)std::signal(Signal, SIG_DFL);
    (void)std::raise(Signal);
}

// Holds the cleanup signals back for its lifetime, so that the file and
// its name for the handler come and go together.
class TSignalsHeld {
public:
    TSignalsHeld()
    {
        sigset_t Set;
        sigemptyset(&Set);
        for (const int S : CleanupSignals)
            sigaddset(&Set, S);
        (void)sigprocmask(SIG_BLOCK, &Set, &FSaved);
    }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;
    ~TSignalsHeld() { (void)sigprocmask(SIG_SETMASK, &FSaved, nullptr); }

private:
    sigset_t FSaved{};
};

std::string TemporaryFolder()
{
    const char* Dir = std::getenv("TMPDIR");
    std::string Folder = Dir != nullptr && *Dir != '\0' ? Dir : "/tmp";
    if (Folder.back() != '/')
        Folder += '/';
    return Folder;
}

std::size_t ReadStdin(char* Buffer, std::size_t Size)
{
    ssize_t N;
    do
        N = ::read(STDIN_FILENO, Buffer, Size);
    while (N < 0 && errno == EINTR);
    if (N < 0)
        RaiseInOutError(errno, "-", TFileOperation::Read);
    return static_cast<std::size_t>(N);
}

} // namespace

TStdinCopy::TStdinCopy(std::size_t Limit)
{
    TFileHandle Copy;
    {
        const TSignalsHeld Held;
        const std::string Template = TemporaryFolder() + "tindrel2-stdin-XXXXXX";
        std::string Pattern = Template;
        const int Fd = ::mkostemp(Pattern.data(), O_CLOEXEC);
        if (Fd < 0)
            RaiseInOutError(errno, Template, TFileOperation::Create);
        FFile.Path = Pattern;
        Copy = TFileHandle(Fd, Pattern);
        if (Pattern.size() < CleanupPath.size()) {
            std::memcpy(CleanupPath.data(), Pattern.c_str(), Pattern.size() + 1);
            for (const int S : CleanupSignals)
                (void)std::signal(S, RemoveCopyAndDie);
        }
    }
    std::vector<char> Buffer(std::size_t{64} * 1024);
    std::size_t Kept = 0;
    for (;;) {
        const std::size_t N = ReadStdin(Buffer.data(), Buffer.size());
        if (N == 0)
            break;
        const std::size_t Keep = Kept < Limit ? std::min(N, Limit - Kept) : 0;
        WriteAll(Copy, Buffer.data(), Keep);
        Kept += Keep;
    }
    Copy.Close();
}

TStdinCopy::TOwnedName::~TOwnedName()
{
    const TSignalsHeld Held;
    if (!Path.empty())
        (void)::unlink(Path.c_str());
    CleanupPath[0] = '\0';
}
