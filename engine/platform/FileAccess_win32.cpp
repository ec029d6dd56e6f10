// Files and reading on Windows: handles opened with the sharing the run
// asks for, read, written and closed, and what a name stands for; with the
// names handed to the system and what an open file says of itself
// (FileLayer_win32.h).

#include "FileAccess.h"

#include "../Errors.h"
#include "ErrorCodes.h"
#include "FileLayer_win32.h"
#include "WideText.h"

#include <windows.h>

#include <algorithm>

namespace {

// Full paths this long or longer go to the system with the \\?\ prefix,
// which lifts the MAX_PATH limit; 12 characters are kept free because
// folders are limited to MAX_PATH - 12.
constexpr std::size_t LongPathFrom = MAX_PATH - 12;

} // namespace

namespace FileLayerDetail {

std::wstring FullPathOf(const std::wstring& Path)
{
    // One call where the name fits a first guess: under wine each call on
    // a Linux-style name walks its folders on the host.
    std::wstring Full(MAX_PATH, L'\0');
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        const DWORD Size = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
        if (Size == 0)
            return {};
        if (Size < Full.size()) {
            Full.resize(Size);
            return Full;
        }
        Full.assign(Size, L'\0');
    }
    return {};
}

} // namespace FileLayerDetail

namespace {

// How much longer than Path its full path can be, at most: the current
// folder before a relative name, or a drive (or wine's \\?\unix) before a
// rooted one. Nothing known for a name relative to another drive's
// current folder ("D:name"), which only the system knows.
std::optional<std::size_t> FullPathGrowthOf(const std::wstring& Path)
{
    const bool DriveRelative = Path.size() >= 2 && Path[1] == L':' &&
                               (Path.size() == 2 || (Path[2] != L'\\' && Path[2] != L'/'));
    if (DriveRelative)
        return std::nullopt;
    constexpr std::size_t Prefix = 16;
    const DWORD Current = GetCurrentDirectoryW(0, nullptr);
    return Current == 0 ? std::nullopt : std::optional<std::size_t>(Current + 1 + Prefix);
}

} // namespace

namespace FileLayerDetail {

std::optional<std::wstring> SystemPath(const std::string& Path)
{
    std::optional<std::wstring> Wide = WideFromUtf8(Path);
    if (Wide && Wide->find(L'\uFFFD') != std::wstring::npos)
        return std::nullopt;
    if (!Wide || Wide->empty() || HasPrefix(*Wide, L"\\\\?\\") || HasPrefix(*Wide, L"\\\\.\\"))
        return Wide;
    // A name whose full path cannot reach the limit goes as it is without
    // asking for that path, which under wine costs a walk of its folders.
    if (const std::optional<std::size_t> Growth = FullPathGrowthOf(*Wide);
        Growth && Wide->size() + *Growth < LongPathFrom)
        return Wide;
    std::wstring Full = FullPathOf(*Wide);
    if (Full.size() < LongPathFrom)
        return Wide;
    if (HasPrefix(Full, L"\\\\"))
        return L"\\\\?\\UNC\\" + Full.substr(2);
    return L"\\\\?\\" + Full;
}

TInOutError InvalidNameError(const std::string& Path, TFileOperation Operation)
{
    const std::optional<std::wstring> Wide = WideFromUtf8(Path);
    const bool NotKept = !Path.empty() && (!Wide || Wide->find(L'\uFFFD') != std::wstring::npos);
    return TInOutError(ioInvalidFilename, Path, Operation, NotKept ? TFailureCause::NameNotKept : TFailureCause::None);
}

TOwnedHandle OpenForQuery(const std::string& Path)
{
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Name)
        return TOwnedHandle(INVALID_HANDLE_VALUE);
    return TOwnedHandle(CreateFileW(Name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<DWORD> AttributesOf(HANDLE Handle)
{
    FILE_BASIC_INFO Info {};
    if (!GetFileInformationByHandleEx(Handle, FileBasicInfo, &Info, sizeof Info))
        return std::nullopt;
    return Info.FileAttributes;
}

} // namespace FileLayerDetail

using FileLayerDetail::AsHandle;
using FileLayerDetail::AsNative;
using FileLayerDetail::AttributesOf;
using FileLayerDetail::InvalidNameError;
using FileLayerDetail::IsNamedFile;
using FileLayerDetail::LastError;
using FileLayerDetail::OpenForQuery;
using FileLayerDetail::ShareModeOf;
using FileLayerDetail::SystemPath;
using FileLayerDetail::TOwnedHandle;

namespace {

// Opens Path with the given access; the failure, if any, is raised as an
// I/O error of Operation on Path.
TFileHandle OpenWith(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition,
                     TFileOperation Operation)
{
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Name)
        throw InvalidNameError(Path, Operation);
    const HANDLE Handle = CreateFileW(Name->c_str(), Access, Share, nullptr, Disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        RaiseInOutError(LastError(), Path, Operation);
    return TFileHandle(AsNative(Handle), Path);
}

} // namespace

TFileHandle::TFileHandle(TFileHandle&& Other) noexcept
    : FFile(Other.FFile), FPath(std::move(Other.FPath))
{
    Other.FFile = NoNativeFile;
}

TFileHandle& TFileHandle::operator=(TFileHandle&& Other) noexcept
{
    if (this != &Other) {
        if (FFile != NoNativeFile)
            CloseHandle(AsHandle(FFile));
        FFile = Other.FFile;
        FPath = std::move(Other.FPath);
        Other.FFile = NoNativeFile;
    }
    return *this;
}

TFileHandle::~TFileHandle()
{
    if (FFile != NoNativeFile)
        CloseHandle(AsHandle(FFile));
}

void TFileHandle::Close()
{
    const TNativeFile Closing = FFile;
    FFile = NoNativeFile;
    if (Closing != NoNativeFile && !CloseHandle(AsHandle(Closing)))
        RaiseInOutError(LastError(), FPath, TFileOperation::Close);
}

TFileHandle OpenForReading(const std::string& Path, TSharing Sharing)
{
    return OpenWith(Path, GENERIC_READ, ShareModeOf(Sharing), OPEN_EXISTING, TFileOperation::Open);
}

TFileHandle CreateForWriting(const std::string& Path, TSharing Sharing)
{
    return OpenWith(Path, GENERIC_WRITE, ShareModeOf(Sharing), CREATE_ALWAYS, TFileOperation::Create);
}

TFileHandle CreateOwnFile(const std::string& Path)
{
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Name)
        throw InvalidNameError(Path, TFileOperation::Create);
    // CREATE_NEW follows no link and opens no pipe (under wine: O_EXCL).
    // What stands at the name is opened only to be looked at, then removed
    // through that handle when it is a plain file there itself.
    for (int Attempt = 0; Attempt < 8; ++Attempt) {
        const HANDLE Handle = CreateFileW(Name->c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Handle != INVALID_HANDLE_VALUE)
            return TFileHandle(AsNative(Handle), Path);
        const DWORD Error = GetLastError();
        if (Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS)
            RaiseInOutError(static_cast<int>(Error), Path, TFileOperation::Create);
        const TOwnedHandle Old(CreateFileW(Name->c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!Old.IsValid()) {
            const DWORD Failure = GetLastError();
            if (Failure == ERROR_FILE_NOT_FOUND)
                continue;
            // A dangling link, say, which exclusive creation met.
            throw TInOutError(ioAccessDenied, Path, TFileOperation::Create, TFailureCause::NotOwnFile);
        }
        const std::optional<DWORD> Attributes =
            GetFileType(Old.Get()) == FILE_TYPE_DISK ? AttributesOf(Old.Get()) : std::nullopt;
        FILE_STANDARD_INFO Standard{};
        if (!Attributes || (*Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            !GetFileInformationByHandleEx(Old.Get(), FileStandardInfo, &Standard, sizeof Standard) ||
            Standard.NumberOfLinks != 1 || !IsNamedFile(Old.Get(), Path))
            throw TInOutError(ioAccessDenied, Path, TFileOperation::Create, TFailureCause::NotOwnFile);
        FILE_DISPOSITION_INFO Disposition{};
        Disposition.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(Old.Get(), FileDispositionInfo, &Disposition, sizeof Disposition))
            RaiseInOutError(LastError(), Path, TFileOperation::Create);
    }
    throw TInOutError(ioAccessDenied, Path, TFileOperation::Create, TFailureCause::NotOwnFile);
}

void RewindFile(const TFileHandle& File)
{
    LARGE_INTEGER Start{};
    if (!SetFilePointerEx(AsHandle(File.Native()), Start, nullptr, FILE_BEGIN))
        RaiseInOutError(LastError(), File.Path(), TFileOperation::Read);
}

std::size_t ReadSome(TFileHandle& File, char* Buffer, std::size_t Size)
{
    const DWORD Asked = static_cast<DWORD>(std::min<std::size_t>(Size, 1U << 30));
    DWORD Got = 0;
    if (!ReadFile(AsHandle(File.Native()), Buffer, Asked, &Got, nullptr)) {
        // The other end of a pipe that has gone is the end of the data.
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        RaiseInOutError(LastError(), File.Path(), TFileOperation::Read);
    }
    return Got;
}

void WriteAll(TFileHandle& File, const char* Buffer, std::size_t Size)
{
    // As on POSIX systems: a short write is retried, only a write that
    // takes nothing is "Disk full".
    while (Size > 0) {
        const DWORD Asked = static_cast<DWORD>(std::min<std::size_t>(Size, 1U << 30));
        DWORD Done = 0;
        if (!WriteFile(AsHandle(File.Native()), Buffer, Asked, &Done, nullptr))
            RaiseInOutError(LastError(), File.Path(), TFileOperation::Write);
        if (Done == 0)
            throw TInOutError(ioDiskFull, File.Path(), TFileOperation::Write);
        Buffer += Done;
        Size -= Done;
    }
}

std::uint64_t FileSizeOf(TFileHandle& File)
{
    LARGE_INTEGER Size {};
    if (!GetFileSizeEx(AsHandle(File.Native()), &Size))
        RaiseInOutError(LastError(), File.Path(), TFileOperation::Read);
    return static_cast<std::uint64_t>(Size.QuadPart);
}

TFileLookup LookUpFile(const std::string& Path)
{
    // Opened rather than asked for its attributes, so that a device such as
    // NUL, which has attributes too, is not taken for a file.
    const TOwnedHandle File = OpenForQuery(Path);
    if (!File.IsValid()) {
        const int Error = LastError();
        // An empty name, or one that is not UTF-8, never reached the system.
        const bool Refused = Path.empty() || !WideFromUtf8(Path);
        return {TFileKind::None, Refused ? static_cast<int>(ERROR_INVALID_NAME) : Error};
    }
    if (const DWORD Type = GetFileType(File.Get()); Type != FILE_TYPE_DISK)
        return {Type == FILE_TYPE_PIPE ? TFileKind::Pipe : TFileKind::Other, 0};
    const std::optional<DWORD> Attributes = AttributesOf(File.Get());
    if (!Attributes)
        return {TFileKind::Other, 0};
    return {(*Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TFileKind::Directory : TFileKind::PlainFile, 0};
}

bool FileExists(const std::string& Path)
{
    return LookUpFile(Path).Kind == TFileKind::PlainFile;
}

bool DirectoryExists(const std::string& Path)
{
    const TOwnedHandle Dir = OpenForQuery(Path);
    if (!Dir.IsValid()) {
        // A folder that may be written but not read does not open under
        // wine; its attributes still tell it.
        const bool Denied = GetLastError() == ERROR_ACCESS_DENIED;
        const std::optional<std::wstring> Name = Path.empty() || !Denied ? std::nullopt : SystemPath(Path);
        const DWORD Attributes = Name ? GetFileAttributesW(Name->c_str()) : INVALID_FILE_ATTRIBUTES;
        return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    const std::optional<DWORD> Attributes = AttributesOf(Dir.Get());
    return Attributes && (*Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TFileOpening OpenIfExists(const std::string& Path, TSharing Sharing)
{
    try {
        TFileHandle File = OpenForReading(Path, Sharing);
        // A name that opens exists when FileExists would say so: a plain
        // file on a disk (folders don't open this way).
        const HANDLE Handle = AsHandle(File.Native());
        const std::optional<DWORD> Attributes =
            GetFileType(Handle) == FILE_TYPE_DISK ? AttributesOf(Handle) : std::nullopt;
        if (!Attributes || (*Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return {false, TFileHandle(), nullptr, Path, Sharing};
        return {true, std::move(File), nullptr, Path, Sharing};
    } catch (const TInOutError&) {
        // Only a failed open pays for the second one, which a file that
        // exists but may not be read passes.
        return {FileExists(Path), TFileHandle(), std::current_exception(), Path, Sharing};
    }
}

TFileOpening OpenKnownIfExists(const std::string& Path, const TFileIdentity& /*Known*/, TSharing Sharing)
{
    return OpenIfExists(Path, Sharing);
}

void DeleteFileQuietly(const std::string& Path)
{
    // Through a handle of the name itself: wine's DeleteFileW removes what
    // a link leads to, and leaves the link.
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Name)
        return;
    const TOwnedHandle File(CreateFileW(Name->c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!File.IsValid() || !IsNamedFile(File.Get(), Path))
        return;
    FILE_DISPOSITION_INFO Disposition{};
    Disposition.DeleteFile = TRUE;
    (void)SetFileInformationByHandle(File.Get(), FileDispositionInfo, &Disposition, sizeof Disposition);
}
