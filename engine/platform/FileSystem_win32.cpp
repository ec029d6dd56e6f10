#include "FileSystem.h"

#include "../Errors.h"
#include "PathDelim.h"
#include "PointerFromInteger.h"
#include "WideText.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

namespace {

// Full paths this long or longer go to the system with the \\?\ prefix,
// which lifts the MAX_PATH limit; 12 characters are kept free because
// folders are limited to MAX_PATH - 12.
constexpr std::size_t LongPathFrom = MAX_PATH - 12;

HANDLE AsHandle(TNativeFile File)
{
    return PointerFromInteger<HANDLE>(File);
}

TNativeFile AsNative(HANDLE Handle)
{
    return reinterpret_cast<TNativeFile>(Handle);
}

// Closes a handle of the system's own when it goes out of scope.
class TOwnedHandle {
public:
    explicit TOwnedHandle(HANDLE Handle) : FHandle(Handle) {}
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;
    ~TOwnedHandle()
    {
        if (IsValid())
            CloseHandle(FHandle);
    }
    bool IsValid() const { return FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

std::wstring FullPathOf(const std::wstring& Path)
{
    DWORD Size = GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
    if (Size == 0)
        return {};
    std::wstring Full(Size, L'\0');
    Size = GetFullPathNameW(Path.c_str(), Size, Full.data(), nullptr);
    if (Size == 0 || Size >= Full.size())
        return {};
    Full.resize(Size);
    return Full;
}

bool HasPrefix(const std::wstring& Text, const wchar_t* Prefix)
{
    return Text.rfind(Prefix, 0) == 0;
}

// The name to hand to the W functions, or nothing for a name that is not
// valid UTF-8. Names too long for the classic limit get the \\?\ prefix
// on their full path; shorter ones go as they are, so that they mean just
// what they mean anywhere else on Windows.
std::optional<std::wstring> SystemPath(const std::string& Path)
{
    std::optional<std::wstring> Wide = WideFromUtf8(Path);
    if (!Wide || Wide->empty() || HasPrefix(*Wide, L"\\\\?\\") || HasPrefix(*Wide, L"\\\\.\\"))
        return Wide;
    std::wstring Full = FullPathOf(*Wide);
    if (Full.size() < LongPathFrom)
        return Wide;
    if (HasPrefix(Full, L"\\\\"))
        return L"\\\\?\\UNC\\" + Full.substr(2);
    return L"\\\\?\\" + Full;
}

DWORD ShareModeOf(TSharing Sharing)
{
    return Sharing == TSharing::ReadWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                          : FILE_SHARE_READ;
}

int LastError()
{
    return static_cast<int>(GetLastError());
}

// Opens Path with the given access; the failure, if any, is raised as an
// I/O error of Operation on Path.
TFileHandle OpenWith(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition,
                     TFileOperation Operation)
{
    if (Path.empty())
        throw TInOutError(ioInvalidFilename, Path, Operation);
    const std::optional<std::wstring> Name = SystemPath(Path);
    if (!Name)
        throw TInOutError(ioInvalidFilename, Path, Operation);
    const HANDLE Handle = CreateFileW(Name->c_str(), Access, Share, nullptr, Disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        RaiseInOutError(LastError(), Path, Operation);
    return TFileHandle(AsNative(Handle), Path);
}

// A handle that only asks about the file (or folder) itself, or an invalid
// one when Path can't be found.
TOwnedHandle OpenForQuery(const std::string& Path)
{
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Name)
        return TOwnedHandle(INVALID_HANDLE_VALUE);
    return TOwnedHandle(CreateFileW(Name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The attributes of an open file or folder, or nothing when the system
// won't say. Asked by themselves rather than with GetFileInformationByHandle,
// whose volume serial number costs wine a call to its mount manager.
std::optional<DWORD> AttributesOf(HANDLE Handle)
{
    FILE_BASIC_INFO Info {};
    if (!GetFileInformationByHandleEx(Handle, FileBasicInfo, &Info, sizeof Info))
        return std::nullopt;
    return Info.FileAttributes;
}

// The file index of an open file, the number GetFileInformationByHandle
// gives, without the volume serial number beside it (see AttributesOf).
std::optional<std::uint64_t> FileIndexOf(HANDLE Handle)
{
    IO_STATUS_BLOCK Status {};
    FILE_INTERNAL_INFORMATION Info {};
    if (!NT_SUCCESS(NtQueryInformationFile(Handle, &Status, &Info, sizeof Info, FileInternalInformation)))
        return std::nullopt;
    return static_cast<std::uint64_t>(Info.IndexNumber.QuadPart);
}

// The serial number of the volume Path is on, or nothing when Path can't
// be opened.
std::optional<std::uint64_t> VolumeSerialOf(const std::string& Path)
{
    const TOwnedHandle File = OpenForQuery(Path);
    BY_HANDLE_FILE_INFORMATION Info {};
    if (!File.IsValid() || !GetFileInformationByHandle(File.Get(), &Info))
        return std::nullopt;
    return Info.dwVolumeSerialNumber;
}

// The final name of an open file or folder as the system knows it: links
// and short 8.3 names resolved. Empty when the system won't say.
std::wstring FinalPathOf(HANDLE Handle)
{
    std::wstring Buffer(MAX_PATH, L'\0');
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        const DWORD N = GetFinalPathNameByHandleW(Handle, Buffer.data(), static_cast<DWORD>(Buffer.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (N == 0)
            return {};
        if (N < Buffer.size()) {
            Buffer.resize(N);
            return Buffer;
        }
        Buffer.resize(N + 1);
    }
    return {};
}

// The full, final name a file not there yet would get: its folder resolved
// as far as it exists, then its own name.
std::wstring ResolvedPathOf(const std::string& Path)
{
    const std::optional<std::wstring> Name = SystemPath(Path);
    if (!Name || Name->empty())
        return {};
    std::wstring Full = FullPathOf(*Name);
    if (Full.empty())
        return *Name;
    const std::size_t Slash = Full.find_last_of(L"\\/");
    if (Slash == std::wstring::npos)
        return Full;
    std::wstring Folder = Full.substr(0, Slash + 1);
    const std::wstring Own = Full.substr(Slash + 1);
    const TOwnedHandle Dir(CreateFileW(Folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (Dir.IsValid()) {
        std::wstring Final = FinalPathOf(Dir.Get());
        if (!Final.empty()) {
            if (Final.back() != L'\\')
                Final += L'\\';
            return Final + Own;
        }
    }
    return Full;
}

bool SameNameIgnoringCase(const std::string& A, const std::string& B)
{
    const std::optional<std::wstring> X = WideFromUtf8(A);
    const std::optional<std::wstring> Y = WideFromUtf8(B);
    if (!X || !Y)
        return A == B;
    if (X->size() > static_cast<std::size_t>(INT_MAX) || Y->size() > static_cast<std::size_t>(INT_MAX))
        return false;
    return CompareStringOrdinal(X->c_str(), static_cast<int>(X->size()), Y->c_str(),
                                static_cast<int>(Y->size()), TRUE) == CSTR_EQUAL;
}

// One name per folder for the mutex of TDirectoryLock: a hash of the
// folder's final path in upper case, as Windows compares names. Mutex
// names may not hold a backslash and are limited in length.
std::wstring LockNameOf(const std::string& Directory)
{
    // A folder that may be written but not read does not open even for a
    // query under wine: its full name stands in for the final one.
    const TOwnedHandle Dir = OpenForQuery(Directory.empty() ? std::string(".") : Directory);
    std::wstring Folder = Dir.IsValid() ? FinalPathOf(Dir.Get()) : std::wstring();
    if (Folder.empty()) {
        const std::optional<std::wstring> Name = SystemPath(Directory.empty() ? std::string(".") : Directory);
        Folder = Name ? FullPathOf(*Name) : std::wstring();
    }
    // Both spelt alike: no \\?\ prefix, no delimiter at the end.
    if (HasPrefix(Folder, L"\\\\?\\UNC\\"))
        Folder = L"\\\\" + Folder.substr(8);
    else if (HasPrefix(Folder, L"\\\\?\\"))
        Folder = Folder.substr(4);
    while (Folder.size() > 3 && (Folder.back() == L'\\' || Folder.back() == L'/'))
        Folder.pop_back();
    if (Folder.empty() || Folder.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    std::wstring Upper(Folder.size(), L'\0');
    const int Length = static_cast<int>(Folder.size());
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, Folder.c_str(), Length, Upper.data(), Length,
                      nullptr, nullptr, 0) != Length)
        Upper = Folder;
    std::uint64_t Hash = 14695981039346656037ULL; // FNV-1a
    for (const wchar_t C : Upper) {
        Hash ^= static_cast<std::uint16_t>(C);
        Hash *= 1099511628211ULL;
    }
    wchar_t Hex[17] = {};
    for (int I = 15; I >= 0; --I) {
        Hex[I] = L"0123456789abcdef"[Hash & 15];
        Hash >>= 4;
    }
    return std::wstring(L"Tindrel2-folder-") + Hex;
}

// A file's security descriptor, asked for and set through ntdll, which
// every process has loaded, rather than advapi32, which the converter would
// load for this alone.
extern "C" NTSTATUS NTAPI NtQuerySecurityObject(HANDLE Handle, SECURITY_INFORMATION What,
                                                PSECURITY_DESCRIPTOR Descriptor, ULONG Length, PULONG Needed);
extern "C" NTSTATUS NTAPI NtSetSecurityObject(HANDLE Handle, SECURITY_INFORMATION What,
                                              PSECURITY_DESCRIPTOR Descriptor);
extern "C" ULONG NTAPI RtlLengthSecurityDescriptor(PSECURITY_DESCRIPTOR Descriptor);

// The access list of an open file (opened with READ_CONTROL), empty when
// the system won't say.
std::vector<unsigned char> AccessListOf(HANDLE Handle)
{
    std::vector<unsigned char> Descriptor(256);
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        ULONG Needed = 0;
        const NTSTATUS Status = NtQuerySecurityObject(Handle, DACL_SECURITY_INFORMATION, Descriptor.data(),
                                                      static_cast<ULONG>(Descriptor.size()), &Needed);
        if (NT_SUCCESS(Status)) {
            Descriptor.resize(std::min<std::size_t>(Descriptor.size(), RtlLengthSecurityDescriptor(Descriptor.data())));
            return Descriptor;
        }
        if (Needed <= Descriptor.size())
            break;
        Descriptor.resize(Needed);
    }
    return {};
}

// The attributes of a file that go to the file that replaces it; read-only
// is not among them, as such a file is refused before it is replaced.
constexpr DWORD CarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The names the console handler removes, and whether each slot holds one.
// The handler runs on a thread of its own and may come at any moment, so
// the names live here, outside any object.
struct TRemovalSlot {
    std::array<wchar_t, 32768> Name{};
    std::atomic<bool> Set{false};
};
std::array<TRemovalSlot, 8> InterruptRemovals{};

// The status a console program stopped by Ctrl+C ends with.
constexpr UINT InterruptedStatus = 0xC000013AU; // STATUS_CONTROL_C_EXIT

BOOL WINAPI RemoveOnInterrupt(DWORD /*Event*/)
{
    for (TRemovalSlot& Slot : InterruptRemovals)
        if (Slot.Set.load())
            (void)DeleteFileW(Slot.Name.data());
    // Ended here, with the status of an interrupted program, rather than
    // left to go on while its files are gone.
    (void)TerminateProcess(GetCurrentProcess(), InterruptedStatus);
    return TRUE;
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

void ReadExact(TFileHandle& File, char* Buffer, std::size_t Size)
{
    while (Size > 0) {
        const std::size_t N = ReadSome(File, Buffer, Size);
        if (N == 0)
            throw TInOutError(ioReadBeyondEnd, File.Path(), TFileOperation::Read);
        Buffer += N;
        Size -= N;
    }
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
    if (GetFileType(File.Get()) != FILE_TYPE_DISK)
        return {TFileKind::Other, 0};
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

void DeleteFileQuietly(const std::string& Path)
{
    if (const std::optional<std::wstring> Name = SystemPath(Path); Name && !Name->empty())
        (void)DeleteFileW(Name->c_str());
}

TWriteTarget WriteTargetOf(const std::string& Path)
{
    TWriteTarget Target{Path, LookUpFile(Path).Kind};
    // A link's own name would be replaced by the move: it is the file the
    // link leads to that gets the new version.
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (Target.Kind != TFileKind::PlainFile || !Name)
        return Target;
    const DWORD Attributes = GetFileAttributesW(Name->c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES || (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return Target;
    const TOwnedHandle File = OpenForQuery(Path);
    const std::wstring Final = File.IsValid() ? FinalPathOf(File.Get()) : std::wstring();
    if (!Final.empty())
        Target.Path = Utf8FromWide(Final);
    return Target;
}

TReplacement CreateReplacement(const std::string& Output, const TWriteTarget& Target,
                               const std::string& TemporaryPath, TSharing Sharing,
                               std::optional<TRemovedOnInterrupt>& Removal)
{
    const std::optional<std::wstring> Temporary = Output.empty() ? std::nullopt : SystemPath(TemporaryPath);
    if (!Temporary || Temporary->empty())
        throw TInOutError(ioInvalidFilename, Output, TFileOperation::Create);
    // The old file must open for writing with the run's sharing, as when it
    // was written in place: one that another program holds without sharing
    // writing, or that is read-only, is refused as then. Its attributes and
    // access list are taken on the way.
    DWORD Attributes = FILE_ATTRIBUTE_NORMAL;
    std::vector<unsigned char> AccessList;
    if (Target.Kind == TFileKind::PlainFile) {
        const std::optional<std::wstring> Old = SystemPath(Target.Path);
        if (!Old || Old->empty())
            throw TInOutError(ioInvalidFilename, Output, TFileOperation::Create);
        // The move over a file fails while any other program holds it open,
        // whatever it shares: such a file, when it may be written at all, is
        // written in place as before. So the file is first asked for alone,
        // with the right to delete that the move needs.
        const DWORD Access = GENERIC_WRITE | READ_CONTROL;
        const TOwnedHandle File(
            CreateFileW(Old->c_str(), Access | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!File.IsValid()) {
            const TOwnedHandle Writable(CreateFileW(Old->c_str(), Access, ShareModeOf(Sharing), nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!Writable.IsValid())
                RaiseInOutError(LastError(), Output, TFileOperation::Create);
            return {};
        }
        if (const std::optional<DWORD> Own = AttributesOf(File.Get()); Own && (*Own & CarriedAttributes) != 0)
            Attributes = *Own & CarriedAttributes;
        AccessList = AccessListOf(File.Get());
    }
    // Made anew; a file an earlier, killed run left goes first, one that a
    // live run holds open stays. Others may remove the new one while it is
    // written, so that the console handler can.
    HANDLE Handle = INVALID_HANDLE_VALUE;
    for (int Attempt = 0; Attempt < 8 && Handle == INVALID_HANDLE_VALUE; ++Attempt) {
        Handle = CreateFileW(Temporary->c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC,
                             ShareModeOf(Sharing) | FILE_SHARE_DELETE, nullptr, CREATE_NEW, Attributes, nullptr);
        if (Handle != INVALID_HANDLE_VALUE)
            break;
        const DWORD Error = GetLastError();
        if (Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS)
            RaiseInOutError(static_cast<int>(Error), Output, TFileOperation::Create);
        if (RemoveLeftover(TemporaryPath) == TLeftover::Kept)
            return {TFileHandle(), TFileHandle(), true};
    }
    if (Handle == INVALID_HANDLE_VALUE)
        return {TFileHandle(), TFileHandle(), true};
    TFileHandle File(AsNative(Handle), Output);
    Removal.emplace(TemporaryPath);
    // The claim: a handle that stays open until the file is put in place,
    // so that no other run can open it alone and take it for a leftover.
    const HANDLE Claim = CreateFileW(Temporary->c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Claim == INVALID_HANDLE_VALUE) {
        const int Error = LastError();
        File = TFileHandle();
        (void)DeleteFileW(Temporary->c_str());
        RaiseInOutError(Error, Output, TFileOperation::Create);
    }
    // The old file's access list as it was, inherited entries and all: the
    // new file is in the same folder. Only where the folder gave it another
    // one, as wine keeps the list as the file's mode and turns a list it is
    // given into a wider mode. Where the system won't take it, the folder's
    // own stays.
    if (!AccessList.empty() && AccessListOf(Handle) != AccessList)
        (void)NtSetSecurityObject(Handle, DACL_SECURITY_INFORMATION, AccessList.data());
    return {std::move(File), TFileHandle(AsNative(Claim), TemporaryPath), false};
}

TLeftover RemoveLeftover(const std::string& Path)
{
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Name)
        return TLeftover::Kept;
    // Alone: a live run holds its file open, and then this open fails. The
    // link itself, never what it leads to; a folder does not open this way.
    const TOwnedHandle File(CreateFileW(Name->c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!File.IsValid()) {
        const DWORD Error = GetLastError();
        return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ? TLeftover::None : TLeftover::Kept;
    }
    const std::optional<DWORD> Attributes =
        GetFileType(File.Get()) == FILE_TYPE_DISK ? AttributesOf(File.Get()) : std::nullopt;
    if (!Attributes || (*Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return TLeftover::Kept;
    FILE_DISPOSITION_INFO Disposition{};
    Disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(File.Get(), FileDispositionInfo, &Disposition, sizeof Disposition))
        return TLeftover::Kept;
    return TLeftover::Removed;
}

void FlushToDisk(const TFileHandle& File)
{
    if (!FlushFileBuffers(AsHandle(File.Native())))
        RaiseInOutError(LastError(), File.Path(), TFileOperation::Write);
}

void PutInPlace(const std::string& TemporaryPath, const std::string& Target, const std::string& Output)
{
    const std::optional<std::wstring> From = SystemPath(TemporaryPath);
    const std::optional<std::wstring> To = SystemPath(Target);
    if (!From || !To || From->empty() || To->empty())
        throw TInOutError(ioInvalidFilename, Output, TFileOperation::Close);
    // A rename within the folder, which the file system does in one step;
    // write-through has it on the disk when the call returns.
    if (!MoveFileExW(From->c_str(), To->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseInOutError(LastError(), Output, TFileOperation::Close);
}

TRemovedOnInterrupt::TRemovedOnInterrupt(const std::string& Path)
{
    static std::once_flag Installed;
    std::call_once(Installed, [] { (void)SetConsoleCtrlHandler(RemoveOnInterrupt, TRUE); });
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Name)
        return;
    // Only the run's own thread sets and clears the slots.
    for (std::size_t I = 0; I < InterruptRemovals.size(); ++I) {
        TRemovalSlot& Slot = InterruptRemovals[I];
        if (Slot.Set.load() || Name->size() >= Slot.Name.size())
            continue;
        std::copy(Name->begin(), Name->end(), Slot.Name.begin());
        Slot.Name[Name->size()] = L'\0';
        Slot.Set.store(true);
        FSlot = static_cast<int>(I);
        return;
    }
}

TRemovedOnInterrupt::~TRemovedOnInterrupt()
{
    if (FSlot >= 0)
        InterruptRemovals[static_cast<std::size_t>(FSlot)].Set.store(false);
}

int InOutCodeOf(int SystemError, const std::string& Path)
{
    if (Path.empty())
        return ioInvalidFilename;
    switch (static_cast<DWORD>(SystemError)) {
    case ERROR_FILE_NOT_FOUND:
        return ioFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ioInvalidFilename;
    case ERROR_TOO_MANY_OPEN_FILES:
        return ioTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
        return ioAccessDenied;
    default:
        return SystemError;
    }
}

void RaiseInOutError(int SystemError, const std::string& Path, TFileOperation Operation)
{
    throw TInOutError(InOutCodeOf(SystemError, Path), Path, Operation);
}

// ERROR_DISK_QUOTA_EXCEEDED, which the cross-build's headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

TFailureCause FailureCauseOf(int Code)
{
    switch (static_cast<DWORD>(Code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return TFailureCause::DiskFull;
    case DiskQuotaExceeded: return TFailureCause::QuotaExceeded;
    case ERROR_FILE_TOO_LARGE: return TFailureCause::FileTooLarge;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY: return TFailureCause::AlreadyExists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return TFailureCause::InUse;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return TFailureCause::OutOfMemory;
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED: return TFailureCause::NoReader;
    case ERROR_TOO_MANY_LINKS:
    case ERROR_CANT_RESOLVE_FILENAME: return TFailureCause::TooManyLinks;
    case ERROR_CRC:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return TFailureCause::DeviceFailed;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return TFailureCause::NotReady;
    case ERROR_NOT_SUPPORTED:
    case ERROR_NOT_SAME_DEVICE: return TFailureCause::NotSupported;
    case ERROR_SEM_TIMEOUT:
    case ERROR_NETNAME_DELETED: return TFailureCause::TimedOut;
    default: return TFailureCause::None;
    }
}

void RaiseOutOfMemory(const std::string& Path, TFileOperation Operation)
{
    RaiseInOutError(static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), Path, Operation);
}

bool TFileIdentity::operator==(const TFileIdentity& Other) const
{
    if (Exists != Other.Exists)
        return false;
    if (!Exists)
        return SameNameIgnoringCase(ResolvedPath, Other.ResolvedPath);
    // A file index is only unique on its volume; the volume is asked for
    // only when the indexes meet, as it is the dear part under wine.
    if (Inode != Other.Inode)
        return false;
    const std::optional<std::uint64_t> Volume = VolumeSerialOf(Name);
    return Volume && Volume == VolumeSerialOf(Other.Name);
}

TFileIdentity IdentifyFile(const std::string& Path)
{
    TFileIdentity Id;
    Id.Name = Path;
    if (const TOwnedHandle File = OpenForQuery(Path); File.IsValid()) {
        if (const std::optional<std::uint64_t> Index = FileIndexOf(File.Get())) {
            Id.Exists = true;
            Id.Inode = *Index;
            return Id;
        }
    }
    const std::wstring Resolved = ResolvedPathOf(Path);
    Id.ResolvedPath = Resolved.empty() ? Path : Utf8FromWide(Resolved);
    return Id;
}

TDirectoryLock::TDirectoryLock(const std::vector<std::string>& Directories)
{
    // One order for every run: that of the mutexes' names.
    // Each spelling asked for once: under wine every question of the system
    // is a call to its server.
    std::vector<std::string> Spellings = Directories;
    std::sort(Spellings.begin(), Spellings.end());
    Spellings.erase(std::unique(Spellings.begin(), Spellings.end()), Spellings.end());
    std::vector<std::wstring> Names;
    for (const std::string& Directory : Spellings)
        if (std::wstring Name = LockNameOf(Directory); !Name.empty())
            Names.push_back(std::move(Name));
    std::sort(Names.begin(), Names.end());
    Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
    for (const std::wstring& Name : Names) {
        // Global, so that runs in other sessions take turns too; a user who
        // may not make global objects gets one of the session.
        HANDLE Mutex = CreateMutexW(nullptr, FALSE, (L"Global\\" + Name).c_str());
        if (Mutex == nullptr)
            Mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + Name).c_str());
        if (Mutex == nullptr)
            continue;
        // An abandoned mutex, left by a run that ended without letting go,
        // is ours all the same.
        const DWORD Wait = WaitForSingleObject(Mutex, INFINITE);
        if (Wait != WAIT_OBJECT_0 && Wait != WAIT_ABANDONED) {
            CloseHandle(Mutex);
            continue;
        }
        FHeld.push_back({AsNative(Mutex), {}, nullptr});
    }
}

TDirectoryLock::~TDirectoryLock()
{
    for (const THeld& Held : FHeld) {
        ReleaseMutex(AsHandle(Held.Lock));
        CloseHandle(AsHandle(Held.Lock));
    }
}
