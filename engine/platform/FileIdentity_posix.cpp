// File identities on POSIX systems: a file's device and inode, or for a
// file not there yet the real path of where it would be made.

#include "FileIdentity.h"

#include "FileLayer_posix.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace FileLayerDetail {

std::string FollowLinks(const std::string& Path, int* Refused)
{
    std::string Target = Path;
    for (int Hop = 0; Hop < 40; ++Hop) {
        struct stat Lst {};
        if (lstat(Target.c_str(), &Lst) != 0 || !S_ISLNK(Lst.st_mode))
            break;
        if (Refused != nullptr) {
            // The kernel's rule for sticky folders that all may write
            // (fs.protected_symlinks), which the kernel itself applies only
            // to the links it follows.
            struct stat Dir {};
            if (stat(DirectoryOf(Target).c_str(), &Dir) == 0 && (Dir.st_mode & S_ISVTX) != 0 &&
                (Dir.st_mode & S_IWOTH) != 0 && Lst.st_uid != geteuid() && Lst.st_uid != Dir.st_uid) {
                *Refused = EACCES;
                break;
            }
        }
        std::string Link(PATH_MAX, '\0');
        const ssize_t N = readlink(Target.c_str(), Link.data(), Link.size());
        if (N <= 0)
            break;
        Link.resize(static_cast<std::size_t>(N));
        Target = Link.front() == '/' ? Link : Target.substr(0, DirectoryPartLength(Target)) + Link;
    }
    return Target;
}

} // namespace FileLayerDetail

using FileLayerDetail::DirectoryOf;
using FileLayerDetail::FollowLinks;

bool TFileIdentity::operator==(const TFileIdentity& Other) const
{
    if (Exists != Other.Exists)
        return false;
    return Exists ? Device == Other.Device && Inode == Other.Inode
                  : ResolvedPath == Other.ResolvedPath;
}

TFileIdentity IdentifyFile(const std::string& Path)
{
    TFileIdentity Id;
    Id.Name = Path;
    struct stat St {};
    if (!Path.empty() && stat(Path.c_str(), &St) == 0) {
        Id.Exists = true;
        Id.Device = static_cast<std::uint64_t>(St.st_dev);
        Id.Inode = static_cast<std::uint64_t>(St.st_ino);
        return Id;
    }
    // Not there yet: follow dangling links to where creating it would land.
    const std::string Target = FollowLinks(Path);
    const std::size_t DirLength = DirectoryPartLength(Target);
    const std::string Dir = DirectoryOf(Target);
    if (char* Real = realpath(Dir.c_str(), nullptr)) {
        Id.ResolvedPath = std::string(Real) + "/" + Target.substr(DirLength);
        std::free(Real);
    } else {
        Id.ResolvedPath = Target;
    }
    return Id;
}
