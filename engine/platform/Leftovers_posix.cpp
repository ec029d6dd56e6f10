// Leftovers on POSIX systems: a plain file that no run holds locked is
// removed, never through a link.

#include "Leftovers.h"

#include "FileAccess.h"
#include "PathDelim.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TLeftover RemoveLeftover(const std::string& Path)
{
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0) {
        struct stat St {};
        return lstat(Path.c_str(), &St) != 0 && errno == ENOENT ? TLeftover::None : TLeftover::Kept;
    }
    const TFileHandle File(Fd, Path);
    // A run writing the file holds its lock from the moment it made it.
    struct stat Opened {}, Named {};
    if (fstat(Fd, &Opened) != 0 || !S_ISREG(Opened.st_mode) || flock(Fd, LOCK_EX | LOCK_NB) != 0)
        return TLeftover::Kept;
    if (lstat(Path.c_str(), &Named) != 0)
        return TLeftover::None;
    if (Named.st_dev != Opened.st_dev || Named.st_ino != Opened.st_ino || ::unlink(Path.c_str()) != 0)
        return TLeftover::Kept;
    return TLeftover::Removed;
}

std::optional<std::vector<std::string>> FilesStartingWith(const std::string& Start)
{
    const std::string Folder = Start.substr(0, DirectoryPartLength(Start));
    const std::string First = Start.substr(Folder.size());
    const std::unique_ptr<DIR, int (*)(DIR*)> Listing(::opendir(Folder.empty() ? "." : Folder.c_str()), &::closedir);
    if (!Listing)
        return std::nullopt;
    std::vector<std::string> Names;
    while (const dirent* Entry = ::readdir(Listing.get()))
        if (std::string Name = Entry->d_name; Name.rfind(First, 0) == 0)
            Names.push_back(Folder + Name);
    return Names;
}
