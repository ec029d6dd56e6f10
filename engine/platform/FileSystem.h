#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../Errors.h"

// The file operations the conversion needs, each checked right after the
// system call: a failure raises TInOutError with the file layer's code.

// An open file; closing it in the destructor is silent and only meant for
// error paths, the normal path calls Close() and so sees its failure.
class TFileHandle {
public:
    TFileHandle() = default;
    TFileHandle(int Fd, std::string Path) : FFd(Fd), FPath(std::move(Path)) {}
    TFileHandle(TFileHandle&& Other) noexcept;
    TFileHandle& operator=(TFileHandle&& Other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle();

    bool IsOpen() const noexcept { return FFd >= 0; }
    int Fd() const noexcept { return FFd; }
    const std::string& Path() const noexcept { return FPath; }

    void Close();

private:
    int FFd = -1;
    std::string FPath;
};

TFileHandle OpenForReading(const std::string& Path);
// Creates Path anew, replacing any file of that name.
TFileHandle CreateForWriting(const std::string& Path);

// Reads at most Size bytes; 0 means the end of the file.
std::size_t ReadSome(TFileHandle& File, char* Buffer, std::size_t Size);
// Reads exactly Size bytes; fewer raise "Read beyond end of file".
void ReadExact(TFileHandle& File, char* Buffer, std::size_t Size);
// Writes all Size bytes; a write that is accepted but takes nothing raises "Disk full".
void WriteAll(TFileHandle& File, const char* Buffer, std::size_t Size);
std::uint64_t FileSizeOf(TFileHandle& File);

// True only for a plain file that can be found (links followed); an empty
// name, a directory or a device never exists.
bool FileExists(const std::string& Path);
// True for a directory that can be found (links followed); an empty name
// never exists.
bool DirectoryExists(const std::string& Path);
// Removes Path and ignores any failure.
void DeleteFileQuietly(const std::string& Path);

// The file layer's code for a system error number met on Path.
int InOutCodeOf(int Errno, const std::string& Path);
[[noreturn]] void RaiseInOutError(int Errno, const std::string& Path, TFileOperation Operation);

// Which file on disk a name stands for, or would stand for once created:
// names that reach one file through hard or symbolic links compare equal.
struct TFileIdentity {
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::string ResolvedPath; // for a file that does not exist yet

    bool operator==(const TFileIdentity& Other) const;
};
TFileIdentity IdentifyFile(const std::string& Path);

// Holds an exclusive lock on a directory for as long as it lives, so that
// runs sharing that directory take turns. A directory that can't be opened
// gives no lock: the run then fails on its own file operations.
class TDirectoryLock {
public:
    explicit TDirectoryLock(const std::string& Directory);
    TDirectoryLock(const TDirectoryLock&) = delete;
    TDirectoryLock& operator=(const TDirectoryLock&) = delete;
    ~TDirectoryLock();

private:
    int FFd = -1;
};
