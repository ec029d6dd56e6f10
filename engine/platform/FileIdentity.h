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
    std::string ResolvedPath; // for a file that does not exist yet
    std::string Name;         // the name it was taken from

    bool operator==(const TFileIdentity& Other) const;
};
TFileIdentity IdentifyFile(const std::string& Path);
