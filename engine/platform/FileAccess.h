#pragma once

// Files opened, read and written, and what a name stands for. Each call is
// checked right after the system call: a failure raises TInOutError with
// the file layer's code (ErrorCodes.h).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

// The system's own token for an open file: a descriptor on POSIX systems, a
// HANDLE on Windows (kept as an integer, so that this header needs no
// <windows.h>). -1 is no file on both.
#ifdef _WIN32
using TNativeFile = std::intptr_t;
#else
using TNativeFile = int;
#endif
constexpr TNativeFile NoNativeFile = -1;

// An open file; closing it in the destructor is silent and only meant for
// error paths, the normal path calls Close() and so sees its failure.
class TFileHandle {
public:
    TFileHandle() = default;
    TFileHandle(TNativeFile File, std::string Path) : FFile(File), FPath(std::move(Path)) {}
    TFileHandle(TFileHandle&& Other) noexcept;
    TFileHandle& operator=(TFileHandle&& Other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle();

    bool IsOpen() const noexcept { return FFile != NoNativeFile; }
    TNativeFile Native() const noexcept { return FFile; }
    const std::string& Path() const noexcept { return FPath; }

    void Close();

private:
    TNativeFile FFile = NoNativeFile;
    std::string FPath;
};

// What others may do with a file while this program holds it open. Windows
// enforces it; POSIX systems have no such rule and ignore it.
enum class TSharing {
    ReadOnly,  // others may read, not write (templates, outputs)
    ReadWrite, // others may read and write (the sample, the scratch file)
};

TFileHandle OpenForReading(const std::string& Path, TSharing Sharing = TSharing::ReadOnly);
// Creates Path anew, replacing any file of that name.
TFileHandle CreateForWriting(const std::string& Path, TSharing Sharing = TSharing::ReadOnly);
// Creates Path as a new plain file of this run's own, to write and read
// back, never opening what stands at its name: a plain file there of one
// name only (an earlier run's) is removed first, anything else (a link, a
// second name of another file, a pipe, a device, a folder) is refused,
// raising TInOutError of creating Path with the cause NotOwnFile. For the
// files the program makes beside itself, where others may plant names.
TFileHandle CreateOwnFile(const std::string& Path);
// Back to the start of File, to read what was written.
void RewindFile(const TFileHandle& File);

// Reads at most Size bytes; 0 means the end of the file.
std::size_t ReadSome(TFileHandle& File, char* Buffer, std::size_t Size);
// Reads exactly Size bytes; fewer raise "Read beyond end of file".
void ReadExact(TFileHandle& File, char* Buffer, std::size_t Size);
// Writes all Size bytes; a write that is accepted but takes nothing raises "Disk full".
void WriteAll(TFileHandle& File, const char* Buffer, std::size_t Size);
std::uint64_t FileSizeOf(TFileHandle& File);

// What a name stands for (links followed), for a caller that says why it
// is no plain file; for None, the system's error number that InOutCodeOf
// takes. An empty name stands for none. Pipe: a FIFO or another pipe.
enum class TFileKind { None, PlainFile, Directory, Pipe, Other };
struct TFileLookup {
    TFileKind Kind = TFileKind::None;
    int SystemError = 0;
};
TFileLookup LookUpFile(const std::string& Path);

// True only for a plain file that can be found (links followed); an empty
// name, a directory or a device never exists.
bool FileExists(const std::string& Path);
// True for a directory that can be found (links followed); an empty name
// never exists.
bool DirectoryExists(const std::string& Path);
// Opening a file for reading that may not be there, in two steps: whether
// it exists, as FileExists tells it, and then the handle, or the failure of
// the open raised only when taken, so that a caller keeps its own order of
// outcomes. On Windows one open serves both steps; on POSIX systems the
// test comes first and Take() opens, so that a FIFO is never opened.
class TFileOpening {
public:
    TFileOpening(bool Exists, TFileHandle File, std::exception_ptr Failure, std::string Path, TSharing Sharing)
        : FExists(Exists), FFile(std::move(File)), FFailure(std::move(Failure)), FPath(std::move(Path)),
          FSharing(Sharing)
    {
    }

    bool Exists() const noexcept { return FExists; }
    // The handle opened already, or opened now; raises the failure of the open.
    TFileHandle Take()
    {
        if (FFailure)
            std::rethrow_exception(FFailure);
        return FFile.IsOpen() ? std::move(FFile) : OpenForReading(FPath, FSharing);
    }

private:
    bool FExists;
    TFileHandle FFile;
    std::exception_ptr FFailure;
    std::string FPath;
    TSharing FSharing;
};
TFileOpening OpenIfExists(const std::string& Path, TSharing Sharing = TSharing::ReadOnly);
// The same for a file whose identity was just taken (IdentifyFile(Path)):
// on POSIX systems it tells whether the file exists, without a second
// look-up; on Windows the one open serves as before.
struct TFileIdentity;
TFileOpening OpenKnownIfExists(const std::string& Path, const TFileIdentity& Known,
                               TSharing Sharing = TSharing::ReadOnly);
// Removes Path and ignores any failure; a link is removed itself, never
// what it leads to.
void DeleteFileQuietly(const std::string& Path);
