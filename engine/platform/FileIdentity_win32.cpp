// File identities on Windows: a file's index, its volume asked for only
// when two indexes meet, or for a file not there yet its final name.

#include "FileIdentity.h"

#include "FileLayer_win32.h"
#include "WideText.h"

#include <windows.h>
#include <winternl.h>

#include <climits>

namespace FileLayerDetail {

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

} // namespace FileLayerDetail

using FileLayerDetail::FinalPathOf;
using FileLayerDetail::FullPathOf;
using FileLayerDetail::OpenForQuery;
using FileLayerDetail::SystemPath;
using FileLayerDetail::TOwnedHandle;

namespace {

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

} // namespace

// The file index of an open file, the number GetFileInformationByHandle
// gives, without the volume serial number beside it (see AttributesOf).
std::optional<std::uint64_t> FileLayerDetail::FileIndexOf(HANDLE Handle)
{
    IO_STATUS_BLOCK Status {};
    FILE_INTERNAL_INFORMATION Info {};
    if (!NT_SUCCESS(NtQueryInformationFile(Handle, &Status, &Info, sizeof Info, FileInternalInformation)))
        return std::nullopt;
    return static_cast<std::uint64_t>(Info.IndexNumber.QuadPart);
}

bool FileLayerDetail::IsNamedFile(HANDLE Handle, const std::string& Path)
{
    // Both final: the folder's links resolved alike, the own name not.
    const std::wstring Final = FinalPathOf(Handle);
    const std::wstring Named = ResolvedPathOf(Path);
    return !Final.empty() && !Named.empty() && SameNameIgnoringCase(Utf8FromWide(Final), Utf8FromWide(Named));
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
        if (const std::optional<std::uint64_t> Index = FileLayerDetail::FileIndexOf(File.Get())) {
            Id.Exists = true;
            Id.Inode = *Index;
            return Id;
        }
    }
    const std::wstring Resolved = ResolvedPathOf(Path);
    Id.ResolvedPath = Resolved.empty() ? Path : Utf8FromWide(Resolved);
    return Id;
}
