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

// Removes the copies named Stem, a process number, "-", a counter and
// ".tmp" in Folder that no live run holds open: those of a run that the
// system ended outright (under wine, by SIGTERM or SIGHUP), whatever
// process took its number since.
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
        if (Name.rfind(Stem, 0) == 0 && Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".tmp") == 0)
            (void)RemoveLeftover(Folder + Name);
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
            Copy = TFileHandle(reinterpret_cast<TNativeFile>(File), Name);
            FFile.Path = Name;
            FFile.Removal.emplace(Name);
            // The claim: while it is open, no sweep can open the file alone.
            const HANDLE Claim = CreateFileW(Wide->c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (Claim == INVALID_HANDLE_VALUE)
                RaiseInOutError(static_cast<int>(GetLastError()), Name, TFileOperation::Create);
            FFile.Claim = TFileHandle(reinterpret_cast<TNativeFile>(Claim), Name);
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
