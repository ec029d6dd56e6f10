#include "SampleCopy.h"

#include "Errors.h"
#include "platform/FileSystem.h"
#include "platform/WideText.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

std::string TemporaryFolder()
{
    std::wstring Folder(MAX_PATH + 1, L'\0');
    const DWORD N = GetTempPathW(static_cast<DWORD>(Folder.size()), Folder.data());
    if (N == 0 || N >= Folder.size())
        return ".\\";
    Folder.resize(N);
    return Utf8FromWide(Folder);
}

// Whether the process of that number is gone; one of another user, which
// may not be asked, is taken to live.
bool HasEnded(DWORD Process)
{
    const std::unique_ptr<void, decltype(&CloseHandle)> Handle(OpenProcess(SYNCHRONIZE, FALSE, Process),
                                                               &CloseHandle);
    if (!Handle)
        return GetLastError() != ERROR_ACCESS_DENIED;
    return WaitForSingleObject(Handle.get(), 0) == WAIT_OBJECT_0;
}

// Removes the copies named Stem, a process number, "-", a counter and
// ".tmp" in Folder whose run has ended: those of a run that the system
// ended outright (under wine, by SIGTERM or SIGHUP). One of this process's
// own number is such a copy too, of an ended run whose number the system
// gave again (wine gives a new server's first program the same one): this
// run makes its own only after the sweep.
void SweepCopiesOfEndedRuns(const std::string& Folder, const char* Stem)
{
    const std::optional<std::wstring> Pattern = WideFromUtf8(Folder + Stem + "*-*.tmp");
    WIN32_FIND_DATAW Found{};
    const HANDLE First = Pattern ? FindFirstFileW(Pattern->c_str(), &Found) : INVALID_HANDLE_VALUE;
    if (First == INVALID_HANDLE_VALUE)
        return;
    const std::unique_ptr<void, decltype(&FindClose)> Search(First, &FindClose);
    do {
        const std::string Name = Utf8FromWide(Found.cFileName);
        const std::string_view Number = std::string_view(Name).substr(std::strlen(Stem));
        DWORD Process = 0;
        std::size_t Digits = 0;
        for (; Digits < Number.size() && Digits < 10 && Number[Digits] >= '0' && Number[Digits] <= '9'; ++Digits)
            Process = Process * 10 + static_cast<DWORD>(Number[Digits] - '0');
        if (Digits > 0 && Digits < Number.size() && Number[Digits] == '-' &&
            (Process == GetCurrentProcessId() || HasEnded(Process)))
            DeleteFileQuietly(Folder + Name);
    } while (FindNextFileW(Search.get(), &Found));
}

} // namespace

TSampleCopy::TSampleCopy(const char* Stem, const std::function<void(TFileHandle&)>& Fill)
{
    // A name of this run's own: the process number and a counter, with
    // CREATE_NEW refusing a name that is taken. The file goes when the copy
    // does, or with the program when a console event ends it first.
    const std::string Folder = TemporaryFolder();
    SweepCopiesOfEndedRuns(Folder, Stem);
    TFileHandle Copy;
    for (unsigned Serial = 0;; ++Serial) {
        const std::string Name = Folder + Stem + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(Serial) + ".tmp";
        const std::optional<std::wstring> Wide = WideFromUtf8(Name);
        if (!Wide)
            throw TInOutError(ioInvalidFilename, Name, TFileOperation::Create);
        // Shared for deletion, so that the console handler can remove it
        // while it is being written.
        const HANDLE File = CreateFileW(Wide->c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (File != INVALID_HANDLE_VALUE) {
            FFile.Path = Name;
            FFile.Removal.emplace(Name);
            Copy = TFileHandle(reinterpret_cast<TNativeFile>(File), Name);
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS || Serial > 1000)
            RaiseInOutError(static_cast<int>(GetLastError()), Name, TFileOperation::Create);
    }
    Fill(Copy);
    Copy.Close();
}

TSampleCopy::TOwnedName::~TOwnedName()
{
    if (!Path.empty())
        DeleteFileQuietly(Path);
    Removal.reset();
}
