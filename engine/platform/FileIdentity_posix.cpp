// File identities on POSIX systems: a file's device and inode, or for a
// file not there yet its folder's and its own name.

#include "FileIdentity.h"

#include "FileLayer_posix.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace FileLayerDetail {

std::string FollowLinks(const std::string& Path, int* Refused, struct stat* Last, int* Found)
{
    std::string Target = Path;
    if (Found != nullptr)
        *Found = -1;
    for (int Hop = 0; Hop < 40; ++Hop) {
        struct stat Lst {};
        if (lstat(Target.c_str(), &Lst) != 0) {
            if (Found != nullptr)
                *Found = errno;
            break;
        }
        if (!S_ISLNK(Lst.st_mode)) {
            if (Last != nullptr)
                *Last = Lst;
            if (Found != nullptr)
                *Found = 0;
            break;
        }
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

TFileIdentity IdentityOf(const struct stat& St, const std::string& Name)
{
    TFileIdentity Id;
    Id.Name = Name;
    Id.Exists = true;
    Id.Device = static_cast<std::uint64_t>(St.st_dev);
    Id.Inode = static_cast<std::uint64_t>(St.st_ino);
    Id.PlainFile = S_ISREG(St.st_mode);
    return Id;
}

TFileIdentity IdentityOfMissing(const std::string& Target, const std::string& Name)
{
    // Two names of one file to be made are one name in one folder, however
    // the folder is reached: the folder's device and inode tell it.
    TFileIdentity Id;
    Id.Name = Name;
    struct stat Dir {};
    if (stat(DirectoryOf(Target).c_str(), &Dir) == 0 && S_ISDIR(Dir.st_mode)) {
        Id.Device = static_cast<std::uint64_t>(Dir.st_dev);
        Id.Inode = static_cast<std::uint64_t>(Dir.st_ino);
        Id.ResolvedPath = Target.substr(DirectoryPartLength(Target));
    } else {
        Id.ResolvedPath = Target;
    }
    return Id;
}

} // namespace FileLayerDetail

bool TFileIdentity::operator==(const TFileIdentity& Other) const
{
    return Exists == Other.Exists && Device == Other.Device && Inode == Other.Inode &&
           (Exists || ResolvedPath == Other.ResolvedPath);
}

TFileIdentity IdentifyFile(const std::string& Path)
{
    // The name itself first: for a name that is no link, what stat would
    // tell, and for one not there, that no link stands there either.
    struct stat St {};
    if (Path.empty() || lstat(Path.c_str(), &St) != 0)
        return FileLayerDetail::IdentityOfMissing(Path, Path);
    if (!S_ISLNK(St.st_mode) || stat(Path.c_str(), &St) == 0)
        return FileLayerDetail::IdentityOf(St, Path);
    // Not there yet: follow dangling links to where creating it would land.
    return FileLayerDetail::IdentityOfMissing(FileLayerDetail::FollowLinks(Path), Path);
}
