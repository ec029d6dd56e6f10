#pragma once

// Turns and locks: runs that share a folder take turns in it.

#include "FileAccess.h"
#include "Interrupts.h"

#include <memory>
#include <string>
#include <vector>

// Holds an exclusive lock on each of the directories for as long as it
// lives, so that runs sharing a directory take turns: the program's folder
// for its scratch file, the outputs' folders for their names. The locks
// are taken in one order, that of the folders' identities, so that runs
// whose folders overlap never wait for each other in a ring. A folder may
// be one the run can write but not read: on POSIX systems the lock is then
// held on a lock file in it, ".tindrel2.lock", and on the folder itself
// where it can be opened, so that runs with either right meet; the lock
// file goes when the lock does (a run killed outright leaves it, and the
// next run in that folder takes it over and removes it). On Windows each
// lock is a named mutex, which leaves no file behind. A folder that can't
// be found gives no lock: the run then fails on its own file operations.
class TDirectoryLock {
public:
    explicit TDirectoryLock(const std::vector<std::string>& Directories);
    explicit TDirectoryLock(const std::string& Directory)
        : TDirectoryLock(std::vector<std::string>{Directory})
    {
    }
    TDirectoryLock(const TDirectoryLock&) = delete;
    TDirectoryLock& operator=(const TDirectoryLock&) = delete;
    ~TDirectoryLock();

private:
    struct THeld {
        TNativeFile Lock = NoNativeFile;
        std::string LockFile; // removed while still held; empty for none
        std::unique_ptr<TRemovedOnInterrupt> Removal; // of LockFile
    };
    std::vector<THeld> FHeld;
};

// Opens the file Path to be written in place, in turn: made when it is not
// there, then held under an exclusive lock on the open file until it is
// closed, and emptied only once the lock is held. Runs that write one file
// in place thus take turns on the file itself, whatever they may do in its
// folder. Raises TInOutError of creating Path.
TFileHandle CreateInTurn(const std::string& Path, TSharing Sharing);
