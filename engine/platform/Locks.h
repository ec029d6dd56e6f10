#pragma once

// Turns and locks: runs that share a folder take turns in it.

#include "FileAccess.h"
#include "Interrupts.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// How a run waits for its turn: Notice is told, once, what it waits for
// when the wait lasts beyond NoticeAfter seconds; a wait beyond Bound
// seconds, when set, raises TWaitExpired.
struct TTurnWait {
    std::function<void(const std::string& What)> Notice;
    double NoticeAfter = 3;
    std::optional<double> Bound;
};

// Holds an exclusive lock on each of the directories for as long as it
// lives, so that runs sharing a directory take turns: the program's folder
// for its scratch file, the outputs' folders for their names. The locks
// are taken in one order, that of the folders' identities, so that runs
// whose folders overlap never wait for each other in a ring. On POSIX
// systems the lock is held on a lock file in the folder, ".tindrel2.lock",
// which only those who may write the folder may open (it is not readable
// by others, and writable by the folder's group and others as the folder
// is), so that a user who may only read the folder can't hold its turn;
// the lock file goes when the lock does (a run killed outright leaves it,
// and the next run in that folder takes it over and removes it). Only in
// a folder the run may not write, where it makes nothing and writes only
// files in place, each in a turn of its own, is the lock held on the
// folder itself. On Windows each lock is a named mutex, which leaves no
// file behind. A folder that can't be found gives no lock: the run then
// fails on its own file operations. A lock that can't be made or opened
// raises TInOutError naming the lock file (POSIX) or the folder (Windows),
// as a run never goes on without its turn.
class TDirectoryLock {
public:
    explicit TDirectoryLock(const std::vector<std::string>& Directories, const TTurnWait& Wait = {});
    explicit TDirectoryLock(const std::string& Directory)
        : TDirectoryLock(std::vector<std::string>{Directory})
    {
    }
    TDirectoryLock(const TDirectoryLock&) = delete;
    TDirectoryLock& operator=(const TDirectoryLock&) = delete;
    ~TDirectoryLock();

private:
    void Take(const std::vector<std::string>& Directories, const TTurnWait& Wait);
    // Lets go of every lock held, also when the constructor fails midway.
    void Release() noexcept;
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
