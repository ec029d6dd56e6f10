#pragma once

// What the POSIX sources of the file layer share: names as the system
// follows them, outputs opened, and the interrupt handler. Only for
// engine/platform/*_posix.cpp.

#include "FileAccess.h"
#include "FileIdentity.h"
#include "PathDelim.h"

#include <string>
#include <sys/stat.h>

namespace FileLayerDetail {

inline std::string DirectoryOf(const std::string& Path)
{
    const std::string Dir = Path.substr(0, DirectoryPartLength(Path));
    return Dir.empty() ? std::string(".") : Dir;
}

// Path opened for writing as an output is, made when missing, with Flags
// besides (O_TRUNC, say): without waiting for a pipe's reader, its writes
// then waiting as usual. (FileAccess_posix.cpp)
TFileHandle OpenedForWriting(const std::string& Path, int Flags);

// The name at the end of Path's symbolic links, Path itself when it is
// none; the links are followed as far as they lead, dangling or not. With
// Refused, a link in a sticky folder that all may write is followed only
// when the user or the folder's owner owns it, as the kernel's rule has
// it; the one not followed is given, and Refused set to EACCES.
// With Last, the look-up of the name given, when it is found and no link
// (Found then 0): what stat of Path itself would tell. Found is the error
// number of a look-up of it that failed, -1 when the links were not
// followed to the end. (FileIdentity_posix.cpp)
std::string FollowLinks(const std::string& Path, int* Refused = nullptr, struct stat* Last = nullptr,
                        int* Found = nullptr);

// The identity of the file St tells of, found as Name. (FileIdentity_posix.cpp)
TFileIdentity IdentityOf(const struct stat& St, const std::string& Name);
// The identity of a file not there, Target its name with no link left
// to follow: its folder's, with its own name. (FileIdentity_posix.cpp)
TFileIdentity IdentityOfMissing(const std::string& Target, const std::string& Name);

// Puts the handler in front of each signal's action of the moment, once per
// process; a signal that is ignored stays ignored. (Interrupts_posix.cpp)
void InstallInterruptHandler();

} // namespace FileLayerDetail
