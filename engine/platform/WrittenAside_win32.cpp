// Files written aside on Windows: made anew beside the target with its
// attributes and access list, sent to the disk, moved over the target.

#include "WrittenAside.h"

#include "../Errors.h"
#include "ErrorCodes.h"
#include "FileLayer_win32.h"
#include "Leftovers.h"
#include "WideText.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

using FileLayerDetail::AsHandle;
using FileLayerDetail::AsNative;
using FileLayerDetail::AttributesOf;
using FileLayerDetail::FinalPathOf;
using FileLayerDetail::LastError;
using FileLayerDetail::OpenForQuery;
using FileLayerDetail::ShareModeOf;
using FileLayerDetail::SystemPath;
using FileLayerDetail::TOwnedHandle;

namespace {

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

// Path spelt as its full name, in the form the system keeps, or Path itself
// where the system won't say: the names later asked for (the target, the
// temporary names made from it) then need no conversion again, which
// under wine maps a Linux-style name to a drive at every call.
std::string FullNameOf(const std::string& Path, const std::wstring& Name)
{
    const std::wstring Full = FileLayerDetail::FullPathOf(Name);
    if (Full.empty() || Full.find(L'\uFFFD') != std::wstring::npos)
        return Path;
    std::string Spelt = Utf8FromWide(Full);
    return Spelt.empty() ? Path : Spelt;
}

} // namespace

TWriteTarget WriteTargetOf(const std::string& Path)
{
    // One handle, opened for query, tells what is there, which file it is
    // and, for a link, the file it leads to. Opened rather than asked for
    // its attributes, so that a device such as NUL is not taken for a file.
    TWriteTarget Target;
    Target.Path = Path;
    std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (Name) {
        Target.Path = FullNameOf(Path, *Name);
        Name = SystemPath(Target.Path);
    }
    const TOwnedHandle File = Name ? OpenForQuery(Target.Path) : TOwnedHandle(INVALID_HANDLE_VALUE);
    if (!File.IsValid())
        return Target;
    if (const DWORD Type = GetFileType(File.Get()); Type != FILE_TYPE_DISK) {
        Target.Kind = Type == FILE_TYPE_PIPE ? TFileKind::Pipe : TFileKind::Other;
        return Target;
    }
    const std::optional<DWORD> Own = AttributesOf(File.Get());
    if (!Own) {
        Target.Kind = TFileKind::Other;
        return Target;
    }
    Target.Kind = (*Own & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TFileKind::Directory : TFileKind::PlainFile;
    if (Target.Kind != TFileKind::PlainFile)
        return Target;
    if (const std::optional<std::uint64_t> Index = FileLayerDetail::FileIndexOf(File.Get())) {
        Target.Identity.Name = Path;
        Target.Identity.Exists = true;
        Target.Identity.Inode = *Index;
        Target.Identified = true;
    }
    // A link's own name would be replaced by the move: it is the file the
    // link leads to that gets the new version.
    const DWORD Attributes = GetFileAttributesW(Name->c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES || (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return Target;
    const std::wstring Final = FinalPathOf(File.Get());
    if (!Final.empty())
        Target.Path = Utf8FromWide(Final);
    return Target;
}

std::string WriteTargetPathOf(const std::string& Path)
{
    // Asked by attributes, which opens nothing; only a link is opened. Spelt
    // as WriteTargetOf spells it.
    const std::optional<std::wstring> Given = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Given)
        return Path;
    std::string Full = FullNameOf(Path, *Given);
    const std::optional<std::wstring> Name = SystemPath(Full);
    const DWORD Attributes = Name ? GetFileAttributesW(Name->c_str()) : INVALID_FILE_ATTRIBUTES;
    if (Attributes == INVALID_FILE_ATTRIBUTES || (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return Full;
    return WriteTargetOf(Path).Path;
}

TReplacement CreateReplacement(const std::string& Output, const TWriteTarget& Target,
                               const std::string& TemporaryPath, TSharing Sharing,
                               std::optional<TRemovedOnInterrupt>& Removal)
{
    return CreateReplacementUnlessKept(Output, Target, TemporaryPath, Sharing, Removal, {});
}

TReplacement CreateReplacementUnlessKept(const std::string& Output, const TWriteTarget& Target,
                                         const std::string& TemporaryPath, TSharing Sharing,
                                         std::optional<TRemovedOnInterrupt>& Removal,
                                         const std::function<bool()>& IsKept)
{
    const std::optional<std::wstring> Temporary = Output.empty() ? std::nullopt : SystemPath(TemporaryPath);
    if (!Temporary || Temporary->empty())
        throw FileLayerDetail::InvalidNameError(Output, TFileOperation::Create);
    // The old file must open for writing with the run's sharing, as when it
    // was written in place: one that another program holds without sharing
    // writing, or that is read-only, is refused as then. Its attributes and
    // access list are taken on the way.
    DWORD Attributes = FILE_ATTRIBUTE_NORMAL;
    std::vector<unsigned char> AccessList;
    if (Target.Kind == TFileKind::PlainFile) {
        const std::optional<std::wstring> Old = SystemPath(Target.Path);
        if (!Old || Old->empty())
            throw FileLayerDetail::InvalidNameError(Output, TFileOperation::Create);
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
        if ((IsKept && IsKept()) || RemoveLeftover(TemporaryPath) == TLeftover::Kept)
            return {TFileHandle(), TFileHandle(), true};
    }
    if (Handle == INVALID_HANDLE_VALUE)
        return {TFileHandle(), TFileHandle(), true};
    TFileHandle File(AsNative(Handle), Output);
    Removal.emplace(TemporaryPath);
    // The claim: a handle that stays open until the file is put in place,
    // so that no other run can open it alone and take it for a leftover. A
    // second handle of the file just made, rather than the name opened
    // again, which could meet another file by then and costs a look-up.
    HANDLE Claim = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), Handle, GetCurrentProcess(), &Claim, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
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

bool LookUpLeavesFilesAlone()
{
    return false;
}

TReplacement CreateUnnamedReplacement(const std::string& /*Output*/, const TWriteTarget& /*Target*/,
                                      TSharing /*Sharing*/)
{
    // Windows makes no file without a name that can be given one later.
    return {};
}

bool NameUnnamed(const TFileHandle& /*File*/, const std::string& /*TemporaryPath*/, const std::string& Output)
{
    throw TInOutError(ioAccessDenied, Output, TFileOperation::Close);
}

void StartWriteback(const TFileHandle& /*File*/)
{
    // No call starts the writeback of a file without waiting for it.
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
        throw FileLayerDetail::InvalidNameError(Output, TFileOperation::Close);
    // A rename within the folder, which the file system does in one step;
    // write-through has it on the disk when the call returns.
    if (!MoveFileExW(From->c_str(), To->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseInOutError(LastError(), Output, TFileOperation::Close);
}

bool WritesIntoPipes()
{
    // Wine writes into a pipe nobody reads as if it were taken, and the
    // output is lost.
    return false;
}
