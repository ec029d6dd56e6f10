// tindrel2-copy-files: the floor of a whole converter run on Linux. It
// copies each FILE into FOLDER under its own name with the file calls the
// converter makes for an output: open, then read and write of 64 KiB at a
// time, as its text reader and writer do, and fdatasync before close, as
// it flushes each output before putting it in place. --no-flush leaves the
// flush out: a plain copy, for comparison.
//
//   tindrel2-copy-files [--no-flush] FOLDER FILE...
//
// Exits 0 when every copy is whole, 1 otherwise.

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t BufferSize = 64 * 1024;

// A file descriptor closed when it goes.
class TFd {
public:
    explicit TFd(int Fd) : FFd(Fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd()
    {
        if (IsOpen())
            ::close(FFd);
    }
    bool IsOpen() const { return FFd >= 0; }
    int Get() const { return FFd; }
    bool Close()
    {
        const int Closing = FFd;
        FFd = -1;
        return ::close(Closing) == 0;
    }

private:
    int FFd;
};

// The part of Path behind its last slash.
std::string FileNameOf(const std::string& Path)
{
    const std::size_t Cut = Path.rfind('/');
    return Cut == std::string::npos ? Path : Path.substr(Cut + 1);
}

bool CopyOne(const std::string& From, const std::string& To, bool Flush, std::vector<char>& Buffer)
{
    const TFd In(::open(From.c_str(), O_RDONLY | O_CLOEXEC));
    if (!In.IsOpen())
        return false;
    TFd Out(::open(To.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!Out.IsOpen())
        return false;
    for (;;) {
        const ssize_t Got = ::read(In.Get(), Buffer.data(), Buffer.size());
        if (Got < 0)
            return false;
        if (Got == 0)
            break;
        for (ssize_t Done = 0; Done < Got;) {
            const ssize_t Put = ::write(Out.Get(), Buffer.data() + Done, static_cast<std::size_t>(Got - Done));
            if (Put <= 0)
                return false;
            Done += Put;
        }
    }
    if (Flush && ::fdatasync(Out.Get()) != 0)
        return false;
    return Out.Close();
}

} // namespace

int main(int argc, char* argv[])
{
    int First = 1;
    const bool Flush = !(argc > 1 && std::strcmp(argv[1], "--no-flush") == 0);
    if (!Flush)
        ++First;
    if (argc < First + 2)
        return 64;
    std::string Folder = argv[First];
    if (Folder.back() != '/')
        Folder += '/';
    std::vector<char> Buffer(BufferSize);
    for (int I = First + 1; I < argc; ++I)
        if (!CopyOne(argv[I], Folder + FileNameOf(argv[I]), Flush, Buffer))
            return 1;
    return 0;
}
