// Leftovers on Windows: a plain file that no run holds open is removed,
// never through a link.

#include "Leftovers.h"

#include "FileLayer_win32.h"
#include "PathDelim.h"
#include "WideText.h"

#include <windows.h>

#include <memory>

using FileLayerDetail::AttributesOf;
using FileLayerDetail::IsNamedFile;
using FileLayerDetail::SystemPath;
using FileLayerDetail::TOwnedHandle;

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
    // Wine opens what a link leads to whatever the flag says, and tells no
    // reparse point: the handle's final name tells it.
    if (!Attributes || (*Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !IsNamedFile(File.Get(), Path))
        return TLeftover::Kept;
    FILE_DISPOSITION_INFO Disposition{};
    Disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(File.Get(), FileDispositionInfo, &Disposition, sizeof Disposition))
        return TLeftover::Kept;
    return TLeftover::Removed;
}

std::optional<std::vector<std::string>> FilesStartingWith(const std::string& Start)
{
    const std::string Folder = Start.substr(0, DirectoryPartLength(Start));
    const std::optional<std::wstring> Pattern = SystemPath(Start + "*");
    if (!Pattern)
        return std::nullopt;
    WIN32_FIND_DATAW Found{};
    const HANDLE Handle = FindFirstFileExW(Pattern->c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (Handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional<std::vector<std::string>>(std::in_place)
                                                      : std::nullopt;
    // The pattern matches short 8.3 names too: the caller compares the
    // names it is given with its own.
    const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> Listing(Handle, &FindClose);
    std::vector<std::string> Names;
    do
        if ((Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            Names.push_back(Folder + Utf8FromWide(Found.cFileName));
    while (FindNextFileW(Listing.get(), &Found));
    return Names;
}
