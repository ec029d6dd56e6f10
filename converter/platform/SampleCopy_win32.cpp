#include "SampleCopy.h"

#include "Errors.h"
#include "platform/FileSystem.h"
#include "platform/WideText.h"

#include <windows.h>

#include <string>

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

} // namespace

TSampleCopy::TSampleCopy(const char* Stem, const std::function<void(TFileHandle&)>& Fill)
{
    // A name of this run's own: the process number and a counter, with
    // CREATE_NEW refusing a name that is taken. The file goes when the copy
    // does; Windows has no signals that would end the program in between.
    const std::string Folder = TemporaryFolder();
    TFileHandle Copy;
    for (unsigned Serial = 0;; ++Serial) {
        const std::string Name = Folder + Stem + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(Serial) + ".tmp";
        const std::optional<std::wstring> Wide = WideFromUtf8(Name);
        if (!Wide)
            throw TInOutError(ioInvalidFilename, Name, TFileOperation::Create);
        const HANDLE File = CreateFileW(Wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (File != INVALID_HANDLE_VALUE) {
            FFile.Path = Name;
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
}
