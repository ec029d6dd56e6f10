// tindrel2-copy-files: the floor of a whole converter run on Windows. It
// copies each FILE into FOLDER under its own name, with the file calls the
// converter makes: CreateFileW, then ReadFile and WriteFile of 64 KiB at a
// time, as its text reader and writer do, rather than CopyFileW, which
// the system may do in ways the converter can't; and FlushFileBuffers
// before CloseHandle, as the converter flushes each output before putting
// it in place. --no-flush leaves the flush out: a plain copy, for
// comparison.
//
//   tindrel2-copy-files [--no-flush] FOLDER FILE...
//
// Exits 0 when every copy is whole, 1 otherwise.

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD BufferSize = 64 * 1024;

// A file handle closed when it goes.
class THandle {
public:
    explicit THandle(HANDLE Handle) : FHandle(Handle) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle()
    {
        if (IsOpen())
            CloseHandle(FHandle);
    }
    bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return FHandle; }
    bool Close()
    {
        const HANDLE Closing = FHandle;
        FHandle = INVALID_HANDLE_VALUE;
        return CloseHandle(Closing) != 0;
    }

private:
    HANDLE FHandle;
};

// The part of Path behind its last delimiter.
std::wstring FileNameOf(const std::wstring& Path)
{
    const std::size_t Cut = Path.find_last_of(L"\\/:");
    return Cut == std::wstring::npos ? Path : Path.substr(Cut + 1);
}

bool CopyOne(const std::wstring& From, const std::wstring& To, bool Flush, std::vector<char>& Buffer)
{
    const THandle In(CreateFileW(From.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!In.IsOpen())
        return false;
    THandle Out(CreateFileW(To.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!Out.IsOpen())
        return false;
    for (;;) {
        DWORD Got = 0;
        if (!ReadFile(In.Get(), Buffer.data(), BufferSize, &Got, nullptr))
            return false;
        if (Got == 0)
            break;
        for (DWORD Done = 0; Done < Got;) {
            DWORD Put = 0;
            if (!WriteFile(Out.Get(), Buffer.data() + Done, Got - Done, &Put, nullptr) || Put == 0)
                return false;
            Done += Put;
        }
    }
    if (Flush && !FlushFileBuffers(Out.Get()))
        return false;
    return Out.Close();
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    int First = 1;
    const bool Flush = !(argc > 1 && std::wstring(argv[1]) == L"--no-flush");
    if (!Flush)
        ++First;
    if (argc < First + 2)
        return 64;
    std::wstring Folder = argv[First];
    if (Folder.back() != L'\\' && Folder.back() != L'/')
        Folder += L'\\';
    std::vector<char> Buffer(BufferSize);
    for (int I = First + 1; I < argc; ++I)
        if (!CopyOne(argv[I], Folder + FileNameOf(argv[I]), Flush, Buffer))
            return 1;
    return 0;
}
