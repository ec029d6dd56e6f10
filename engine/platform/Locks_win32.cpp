// Turns and locks on Windows: a named mutex for each folder, taken in the
// order of the mutexes' names; a lock on the whole of an output written in
// place.

#include "Locks.h"

#include "../Errors.h"
#include "ErrorCodes.h"
#include "FileLayer_win32.h"
#include "WideText.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <cstdint>

using FileLayerDetail::AsHandle;
using FileLayerDetail::AsNative;
using FileLayerDetail::FinalPathOf;
using FileLayerDetail::FullPathOf;
using FileLayerDetail::HasPrefix;
using FileLayerDetail::LastError;
using FileLayerDetail::OpenForQuery;
using FileLayerDetail::ShareModeOf;
using FileLayerDetail::SystemPath;
using FileLayerDetail::TOwnedHandle;

namespace {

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

// Takes Mutex, the lock of Folder, waiting as Wait says. An abandoned
// mutex, left by a run that ended without letting go, is taken all the
// same.
void WaitInTurn(HANDLE Mutex, const std::string& Folder, const TTurnWait& Wait)
{
    const ULONGLONG Start = GetTickCount64();
    bool Told = false;
    for (;;) {
        const DWORD Result = WaitForSingleObject(Mutex, Wait.Notice || Wait.Bound ? 250 : INFINITE);
        if (Result == WAIT_OBJECT_0 || Result == WAIT_ABANDONED)
            return;
        if (Result != WAIT_TIMEOUT)
            RaiseInOutError(LastError(), Folder, TFileOperation::Open);
        const double Waited = static_cast<double>(GetTickCount64() - Start) / 1000.0;
        const std::string What = "the turn in the folder '" + Folder + "'";
        if (Wait.Bound && Waited >= *Wait.Bound) {
            char Seconds[32];
            std::snprintf(Seconds, sizeof Seconds, "%g", *Wait.Bound);
            throw TWaitExpired("gave up waiting after " + std::string(Seconds) + " seconds for " + What);
        }
        if (!Told && Wait.Notice && Waited >= Wait.NoticeAfter) {
            Told = true;
            Wait.Notice("waiting for " + What);
        }
    }
}

} // namespace

void TDirectoryLock::Take(const std::vector<std::string>& Directories, const TTurnWait& Wait)
{
    // One order for every run: that of the mutexes' names.
    // Each spelling asked for once: under wine every question of the system
    // is a call to its server.
    // A folder given in two spellings (a Linux-style name under wine and
    // its drive's) is opened once: each spelling is taken as its full name
    // first, which opens nothing.
    std::vector<std::pair<std::string, std::string>> Spellings; // full name, as given
    for (const std::string& Directory : Directories) {
        const std::string Given = Directory.empty() ? std::string(".") : Directory;
        const std::optional<std::wstring> Name = SystemPath(Given);
        const std::wstring Full = Name ? FullPathOf(*Name) : std::wstring();
        const std::string Spelt = Full.empty() ? std::string() : Utf8FromWide(Full);
        Spellings.emplace_back(Spelt.empty() ? Given : Spelt, Given);
    }
    std::sort(Spellings.begin(), Spellings.end());
    Spellings.erase(std::unique(Spellings.begin(), Spellings.end(),
                                [](const auto& A, const auto& B) { return A.first == B.first; }),
                    Spellings.end());
    std::vector<std::pair<std::wstring, std::string>> Names;
    for (const auto& [Full, Given] : Spellings)
        if (std::wstring Name = LockNameOf(Full); !Name.empty())
            Names.emplace_back(std::move(Name), Given);
    std::sort(Names.begin(), Names.end());
    Names.erase(std::unique(Names.begin(), Names.end(),
                            [](const auto& A, const auto& B) { return A.first == B.first; }),
                Names.end());
    for (const auto& [Name, Folder] : Names) {
        // Global, so that runs in other sessions take turns too; a user who
        // may not make global objects gets one of the session.
        HANDLE Mutex = CreateMutexW(nullptr, FALSE, (L"Global\\" + Name).c_str());
        if (Mutex == nullptr)
            Mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + Name).c_str());
        // A run never goes on without its turn.
        if (Mutex == nullptr)
            RaiseInOutError(LastError(), Folder, TFileOperation::Open);
        try {
            WaitInTurn(Mutex, Folder, Wait);
        } catch (...) {
            CloseHandle(Mutex);
            throw;
        }
        FHeld.push_back({AsNative(Mutex), {}, nullptr});
    }
}

TDirectoryLock::~TDirectoryLock()
{
    Release();
}

void TDirectoryLock::Release() noexcept
{
    for (const THeld& Held : FHeld) {
        ReleaseMutex(AsHandle(Held.Lock));
        CloseHandle(AsHandle(Held.Lock));
    }
    FHeld.clear();
}

TFileHandle CreateInTurn(const std::string& Path, TSharing Sharing)
{
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Name)
        throw FileLayerDetail::InvalidNameError(Path, TFileOperation::Create);
    // Opened, not emptied: the run that holds the turn may be writing.
    const HANDLE Handle = CreateFileW(Name->c_str(), GENERIC_WRITE, ShareModeOf(Sharing), nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        RaiseInOutError(LastError(), Path, TFileOperation::Create);
    TFileHandle File(AsNative(Handle), Path);
    if (GetFileType(Handle) != FILE_TYPE_DISK)
        return File;
    // The whole of the file and beyond, so that no other handle may write
    // any part of it while the turn is held; closing the file lets go.
    OVERLAPPED Whole{};
    if (!LockFileEx(Handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &Whole))
        RaiseInOutError(LastError(), Path, TFileOperation::Create);
    if (!SetEndOfFile(Handle))
        RaiseInOutError(LastError(), Path, TFileOperation::Create);
    return File;
}
