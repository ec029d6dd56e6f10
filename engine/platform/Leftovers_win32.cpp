// Leftovers on Windows: a plain file that no run holds open is removed,
// never through a link.

#include "Leftovers.h"

#include "FileLayer_win32.h"

#include <windows.h>

using FileLayerDetail::AttributesOf;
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
    if (!Attributes || (*Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return TLeftover::Kept;
    FILE_DISPOSITION_INFO Disposition{};
    Disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(File.Get(), FileDispositionInfo, &Disposition, sizeof Disposition))
        return TLeftover::Kept;
    return TLeftover::Removed;
}
