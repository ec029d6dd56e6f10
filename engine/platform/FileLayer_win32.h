#pragma once

// What the Windows sources of the file layer share: handles, the names the
// system is given, and what an open file says of itself. Only for
// engine/platform/*_win32.cpp.

#include "../Errors.h"
#include "FileAccess.h"
#include "PointerFromInteger.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace FileLayerDetail {

inline HANDLE AsHandle(TNativeFile File)
{
    return PointerFromInteger<HANDLE>(File);
}

inline TNativeFile AsNative(HANDLE Handle)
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

// The full path of Path, empty when the system won't say.
std::wstring FullPathOf(const std::wstring& Path);

inline bool HasPrefix(const std::wstring& Text, const wchar_t* Prefix)
{
    return Text.rfind(Prefix, 0) == 0;
}

// The name to hand to the W functions, or nothing for a name that is not
// valid UTF-8 or that holds U+FFFD, the character that stands for bytes
// that were no UTF-8 (wine gives it for such bytes of a Linux name): two
// such names would be one file. Names too long for the classic limit get the \\?\ prefix
// on their full path; shorter ones go as they are, so that they mean just
// what they mean anywhere else on Windows.
std::optional<std::wstring> SystemPath(const std::string& Path);

// The error of a name SystemPath refuses, with the cause NameNotKept for
// one it could not keep as written.
TInOutError InvalidNameError(const std::string& Path, TFileOperation Operation);

// Whether an open handle stands for the name Path itself, not for what a
// link, a junction or a mount point there leads to: the handle's final
// name is the full name of Path. (FileIdentity_win32.cpp)
bool IsNamedFile(HANDLE Handle, const std::string& Path);

inline DWORD ShareModeOf(TSharing Sharing)
{
    return Sharing == TSharing::ReadWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                          : FILE_SHARE_READ;
}

inline int LastError()
{
    return static_cast<int>(GetLastError());
}

// A handle that only asks about the file (or folder) itself, or an invalid
// one when Path can't be found.
TOwnedHandle OpenForQuery(const std::string& Path);

// The attributes of an open file or folder, or nothing when the system
// won't say. Asked by themselves rather than with GetFileInformationByHandle,
// whose volume serial number costs wine a call to its mount manager.
std::optional<DWORD> AttributesOf(HANDLE Handle);

// The file index of an open file, the number GetFileInformationByHandle
// gives, without the volume serial number beside it (see AttributesOf).
// (FileIdentity_win32.cpp)
std::optional<std::uint64_t> FileIndexOf(HANDLE Handle);

// The final name of an open file or folder as the system knows it: links
// and short 8.3 names resolved. Empty when the system won't say.
// (FileIdentity_win32.cpp)
std::wstring FinalPathOf(HANDLE Handle);

} // namespace FileLayerDetail
