#include "SampleCopy.h"

#include "Errors.h"
#include "platform/FileSystem.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signals that end the program with its removals on interrupt.
const std::array<int, 4> CleanupSignals = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

// Holds those signals back for its lifetime, so that the file and its
// removal on interrupt come and go together.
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

} // namespace

TSampleCopy::TSampleCopy(const char* Stem, const std::function<void(TFileHandle&)>& Fill)
{
    TFileHandle Copy;
    {
        const TSignalsHeld Held;
        const std::string Template = TemporaryFolder() + Stem + "XXXXXX";
        std::string Pattern = Template;
        const int Fd = ::mkostemp(Pattern.data(), O_CLOEXEC);
        if (Fd < 0)
            RaiseInOutError(errno, Template, TFileOperation::Create);
        FFile.Path = Pattern;
        FFile.Removal.emplace(Pattern);
        Copy = TFileHandle(Fd, Pattern);
    }
    Fill(Copy);
    Copy.Close();
}

TSampleCopy::TOwnedName::~TOwnedName()
{
    const TSignalsHeld Held;
    if (!Path.empty())
        (void)::unlink(Path.c_str());
    Removal.reset();
}
