#include "SampleCopy.h"

#include "Errors.h"
#include "platform/FileSystem.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    const std::string Folder = TemporaryFolder();
    if (const auto Found = FilesStartingWith(Folder + Stem))
        for (const std::string& Name : *Found)
            (void)RemoveLeftover(Name);
    TFileHandle Copy;
    const std::string Template = Folder + Stem + "XXXXXX";
    for (int Attempt = 0; !Copy.IsOpen(); ++Attempt) {
        const TSignalsHeld Held;
        std::string Pattern = Template;
        const int Fd = ::mkostemp(Pattern.data(), O_CLOEXEC);
        if (Fd < 0)
            RaiseInOutError(errno, Template, TFileOperation::Create);
        TFileHandle Made(Fd, Pattern);
        // Claimed at once; the name is looked at again once locked, as
        // another run may have taken the file for a leftover in between.
        int Locked;
        do
            Locked = flock(Fd, LOCK_EX);
        while (Locked != 0 && errno == EINTR);
        struct stat Opened {}, Named {};
        if (Locked != 0 || fstat(Fd, &Opened) != 0 || lstat(Pattern.c_str(), &Named) != 0 ||
            Opened.st_dev != Named.st_dev || Opened.st_ino != Named.st_ino) {
            if (Attempt >= 8)
                RaiseInOutError(Locked != 0 ? errno : EEXIST, Template, TFileOperation::Create);
            continue;
        }
        const int Claim = fcntl(Fd, F_DUPFD_CLOEXEC, 0);
        if (Claim < 0) {
            const int Error = errno;
            (void)::unlink(Pattern.c_str());
            RaiseInOutError(Error, Pattern, TFileOperation::Create);
        }
        FFile.Path = Pattern;
        FFile.Removal.emplace(Pattern);
        FFile.Claim = TFileHandle(Claim, Pattern);
        Copy = std::move(Made);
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
