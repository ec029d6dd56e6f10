// File identities on Windows: a file's index, its volume asked for only
// when two indexes meet, or for a file not there yet its final name.

#include "FileIdentity.h"

#include "FileLayer_win32.h"
#include "WideText.h"

#include <windows.h>
#include <winternl.h>

#include <climits>
#include <optional>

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
using FileLayerDetail::HasPrefix;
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

// The last part of a name as the system would keep it for a file not there
// yet (trailing dots and spaces dropped), or nothing where only the
// system can tell it: ".", "..", a drive or a stream (":"), a device's
// name.
std::optional<std::wstring> OwnNameOf(const std::string& Path)
{
    const std::optional<std::wstring> Wide = WideFromUtf8(Path);
    if (!Wide)
        return std::nullopt;
    const std::size_t Slash = Wide->find_last_of(L"\\/");
    std::wstring Own = Slash == std::wstring::npos ? *Wide : Wide->substr(Slash + 1);
    while (!Own.empty() && (Own.back() == L'.' || Own.back() == L' '))
        Own.pop_back();
    if (Own.empty() || Own.find(L':') != std::wstring::npos)
        return std::nullopt;
    // CON, NUL, COM1, CONOUT$ and the like, with any extension.
    const std::wstring Stem = Own.substr(0, Own.find(L'.'));
    if (Stem.size() >= 3 && Stem.size() <= 7) {
        for (const wchar_t* Device : {L"CON", L"PRN", L"AUX", L"NUL", L"COM", L"LPT"})
            if (CompareStringOrdinal(Stem.c_str(), 3, Device, 3, TRUE) == CSTR_EQUAL)
                return std::nullopt;
    }
    return Own;
}

// The full, final name an identity of a file not there stands for.
std::string ResolvedNameOf(const TFileIdentity& Id)
{
    if (!Id.ResolvedPath.empty())
        return Id.ResolvedPath;
    const std::wstring Resolved = ResolvedPathOf(Id.Name);
    return Resolved.empty() ? Id.Name : Utf8FromWide(Resolved);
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
    if (Final.empty())
        return false;
    // A final name that is the full name itself has no link on its way:
    // then the folder need not be opened to resolve it.
    if (const std::optional<std::wstring> Name = SystemPath(Path); Name && !Name->empty()) {
        std::wstring Plain = Final;
        if (HasPrefix(Plain, L"\\\\?\\UNC\\"))
            Plain = L"\\\\" + Plain.substr(8);
        else if (HasPrefix(Plain, L"\\\\?\\"))
            Plain = Plain.substr(4);
        std::wstring Full = FullPathOf(*Name);
        if (HasPrefix(Full, L"\\\\?\\UNC\\"))
            Full = L"\\\\" + Full.substr(8);
        else if (HasPrefix(Full, L"\\\\?\\"))
            Full = Full.substr(4);
        if (!Full.empty() && SameNameIgnoringCase(Utf8FromWide(Plain), Utf8FromWide(Full)))
            return true;
    }
    const std::wstring Named = ResolvedPathOf(Path);
    return !Final.empty() && !Named.empty() && SameNameIgnoringCase(Utf8FromWide(Final), Utf8FromWide(Named));
}

bool TFileIdentity::operator==(const TFileIdentity& Other) const
{
    if (Exists != Other.Exists)
        return false;
    if (!Exists) {
        // Their full names end in their own names: only names that may end
        // alike have their folders resolved, which costs opening them.
        const std::optional<std::wstring> Own = OwnNameOf(Name);
        const std::optional<std::wstring> OtherOwn = OwnNameOf(Other.Name);
        if (Own && OtherOwn && Own->size() <= static_cast<std::size_t>(INT_MAX) &&
            OtherOwn->size() <= static_cast<std::size_t>(INT_MAX) &&
            CompareStringOrdinal(Own->c_str(), static_cast<int>(Own->size()), OtherOwn->c_str(),
                                 static_cast<int>(OtherOwn->size()), TRUE) != CSTR_EQUAL)
            return false;
        return SameNameIgnoringCase(ResolvedNameOf(*this), ResolvedNameOf(Other));
    }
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
    // Its full, final name is found only when it is compared with one that
    // may be the same (operator==).
    return Id;
}
