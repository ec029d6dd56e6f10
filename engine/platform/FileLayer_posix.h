#pragma once

// What the POSIX sources of the file layer share: names as the system
// follows them, outputs opened, and the interrupt signals held back while
// a name the interrupt handler removes changes. Only for
// engine/platform/*_posix.cpp.

#include "FileAccess.h"
#include "PathDelim.h"

#include <csignal>
#include <string>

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
// (FileIdentity_posix.cpp)
std::string FollowLinks(const std::string& Path, int* Refused = nullptr);

// Holds the interrupt signals back for its lifetime, so that the handler
// never sees a name half written. (Interrupts_posix.cpp)
class TInterruptsHeld {
public:
    TInterruptsHeld();
    TInterruptsHeld(const TInterruptsHeld&) = delete;
    TInterruptsHeld& operator=(const TInterruptsHeld&) = delete;
    ~TInterruptsHeld();

private:
    sigset_t FSaved{};
};

// Puts the handler in front of each signal's action of the moment, once per
// process; a signal that is ignored stays ignored. (Interrupts_posix.cpp)
void InstallInterruptHandler();

} // namespace FileLayerDetail
