#pragma once

// File identities: which file on disk a name stands for, so that two names
// of one file are told apart from two files.

#include <cstdint>
#include <string>

// Which file on disk a name stands for, or would stand for once created:
// names that reach one file through hard or symbolic links compare equal.
// On Windows the inode is the file index, the device is left 0 and the
// volume serial number is asked for, by Name, only when two file indexes
// are equal; names of files not there yet compare as the system compares
// names, without regard to letter case.
struct TFileIdentity {
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // For a file that does not exist yet: on POSIX systems its own name,
    // Device and Inode its folder's; on Windows left empty,
    // its full name found from Name only where a comparison needs it.
    std::string ResolvedPath;
    std::string Name;         // the name it was taken from
    bool PlainFile = false;   // on POSIX systems: a plain file, as the same look-up told

    bool operator==(const TFileIdentity& Other) const;
};
TFileIdentity IdentifyFile(const std::string& Path);
