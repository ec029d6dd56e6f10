// Fuzzes the template reader (and the writer, by a round trip) against the
// plainly written line rules.

#include "FuzzOracle.h"
#include "TextFile.h"
#include "platform/FileSystem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The reader and the writer buffer 64 KiB at a time.
constexpr std::size_t BufferSize = 64 * 1024;

TFileHandle MemoryFile(const char* Name)
{
    const int Fd = memfd_create(Name, MFD_CLOEXEC);
    Require(Fd >= 0, "memfd_create works");
    return TFileHandle(Fd, Name);
}

void WriteWhole(int Fd, const std::string& Text)
{
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t N = pwrite(Fd, Text.data() + Done, Text.size() - Done, static_cast<off_t>(Done));
        Require(N > 0, "the memory file takes the text");
        Done += static_cast<std::size_t>(N);
    }
}

std::string ReadWhole(int Fd)
{
    std::string Text;
    char Chunk[4096];
    for (off_t At = 0;;) {
        const ssize_t N = pread(Fd, Chunk, sizeof Chunk, At);
        Require(N >= 0, "the memory file can be read");
        if (N == 0)
            return Text;
        Text.append(Chunk, static_cast<std::size_t>(N));
        At += N;
    }
}

std::vector<std::string> ReadAllLines(TTextReader& Reader, std::size_t Bound)
{
    std::vector<std::string> Lines;
    std::string Line;
    while (Reader.ReadLine(Line)) {
        Lines.push_back(Line);
        Require(Lines.size() <= Bound, "the reader stops after at most one line per byte");
    }
    Require(!Reader.ReadLine(Line), "the reader gives no line after the end");
    return Lines;
}

} // namespace

// Input: one control byte, then the text. A control byte from 0xC0 up puts
// a whole buffer less 0 to 63 filler bytes in front of the text, so that
// its breaks and end marks straddle a buffer refill; such runs are slower,
// so only a quarter of the control bytes ask for it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    std::string Text;
    if (Data[0] >= 0xC0)
        Text.assign(BufferSize - (Data[0] & 0x3F), 'x');
    Text.append(reinterpret_cast<const char*>(Data + 1), Size - 1);

    TFileHandle Template = MemoryFile("template");
    WriteWhole(Template.Fd(), Text);
    TTextReader Reader(std::move(Template));
    const std::vector<std::string> Lines = ReadAllLines(Reader, Text.size() + 1);
    Reader.Close();
    Require(Lines == ReferenceLines(Text), "the reader splits lines by the rules");

    // Written back, the lines are each followed by CR LF and read the same.
    TFileHandle Output = MemoryFile("output");
    const int Keep = dup(Output.Fd());
    Require(Keep >= 0, "dup works");
    TFileHandle Kept(Keep, "output");
    TTextWriter Writer(std::move(Output));
    for (const std::string& Line : Lines)
        Writer.WriteLine(Line);
    Writer.Close();
    const std::string Written = ReadWhole(Kept.Fd());
    Require(Written == ReferenceOutput(Lines), "the writer puts CR LF after every line");
    Require(SplitOutput(Written) == Lines, "the written lines split back into the same lines");
    Require(ReferenceLines(Written) == Lines, "the written text reads back as the same lines");
    Kept.Close();
    return 0;
}
