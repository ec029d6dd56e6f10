#include "TextFile.h"

#include <algorithm>
#include <cstring>

namespace {

using TextFileDetail::BufferSize;
using TextFileDetail::SearchSlack;
constexpr char LF = '\n';
constexpr char EndOfText = '\x1A';

} // namespace

TTextReader::TTextReader(TFileHandle File)
    : FFile(std::move(File)), FBuffer(TextFileDetail::NewBuffer(BufferSize + SearchSlack))
{
}

TTextReader::TTextReader(std::string_view Text)
    : FBuffer(TextFileDetail::NewBuffer(Text.size() + SearchSlack)), FEnd(Text.size()), FEnded(true),
      FTextBytes(Text.size())
{
    std::memcpy(FBuffer.get(), Text.data(), Text.size());
    std::memset(FBuffer.get() + FEnd, 0, SearchSlack);
    // The end of the text: Fill() reads no more.
    if (const void* Mark = std::memchr(FBuffer.get(), EndOfText, FEnd)) {
        FEnd = static_cast<std::size_t>(static_cast<const char*>(Mark) - FBuffer.get());
        FEndsEarly = FEnd + 1 < Text.size();
        FTextBytes = FEnd;
    }
    FBreaks = TextFileDetail::CountBytes(FBuffer.get(), FBuffer.get() + FEnd, '\r');
}

bool TTextReader::Fill()
{
    if (FPos < FEnd)
        return true;
    if (FEnded)
        return false;
    FPos = 0;
    FEnd = ReadSome(FFile, FBuffer.get(), BufferSize);
    // The searches read whole blocks past the data; what they find there
    // is masked off, but it must at least have been set.
    std::memset(FBuffer.get() + FEnd, 0, SearchSlack);
    if (FEnd == 0) {
        FEnded = true;
        return false;
    }
    // The text ends at its first 0x1A: cutting the buffer there leaves the
    // line search only the CR to look for, and nothing more is read.
    if (const void* Mark = std::memchr(FBuffer.get(), EndOfText, FEnd)) {
        const std::size_t Read = FEnd;
        FEnd = static_cast<std::size_t>(static_cast<const char*>(Mark) - FBuffer.get());
        FEnded = true;
        // A 0x1A as the very last byte loses nothing; the byte behind one
        // that ends the buffer tells which it is.
        char Behind = 0;
        FEndsEarly = FEnd + 1 < Read || ReadSome(FFile, &Behind, 1) > 0;
    }
    FTextBytes += FEnd;
    FBreaks += TextFileDetail::CountBytes(FBuffer.get(), FBuffer.get() + FEnd, '\r');
    return FEnd > 0;
}

TTextEnd TTextReader::TextEnd() const
{
    return {.TextBytes = FTextBytes, .EndsEarly = FEndsEarly, .MarkLine = FEndsEarly ? FBreaks + 1 : 0};
}

bool TTextReader::ReadLine(std::string& Line)
{
    std::string_view View;
    const bool Got = ReadLine(View);
    Line.assign(View);
    return Got;
}

bool TTextReader::ReadLine(std::string_view& Line)
{
    Line = {};
    if (FSkipLineFeed) {
        FSkipLineFeed = false;
        if (Fill() && FBuffer[FPos] == LF)
            ++FPos;
    }
    if (!Fill())
        return false;
    const char* Begin = FBuffer.get() + FPos;
    const char* End = FBuffer.get() + FEnd;
    const char* Stop = TextFileDetail::FindBreak(Begin, End);
    if (Stop) {
        Line = std::string_view(Begin, static_cast<std::size_t>(Stop - Begin));
        FPos += Line.size() + 1;
        FSkipLineFeed = true;
        return true;
    }
    FSpanning.assign(Begin, End);
    FPos = FEnd;
    while (Fill()) {
        Begin = FBuffer.get() + FPos;
        End = FBuffer.get() + FEnd;
        Stop = TextFileDetail::FindBreak(Begin, End);
        if (Stop) {
            FSpanning.append(Begin, Stop);
            FPos += static_cast<std::size_t>(Stop - Begin) + 1;
            FSkipLineFeed = true;
            break;
        }
        FSpanning.append(Begin, End);
        FPos = FEnd;
    }
    Line = FSpanning; // with no break at the end, the last line
    return true;
}

TTextWriter::TTextWriter(TFileHandle File)
    : FFile(std::move(File)), FBuffer(TextFileDetail::NewBuffer(BufferSize))
{
}

void TTextWriter::PutSlowly(std::string_view Bytes)
{
    while (!Bytes.empty()) {
        if (FUsed == BufferSize)
            Flush();
        const std::size_t N = std::min(Bytes.size(), BufferSize - FUsed);
        std::memcpy(FBuffer.get() + FUsed, Bytes.data(), N);
        FUsed += N;
        Bytes.remove_prefix(N);
    }
}

void TTextWriter::Flush()
{
    WriteAll(FFile, FBuffer.get(), FUsed);
    FUsed = 0;
}

void TTextWriter::Close()
{
    Flush();
    FFile.Close();
}

TFileHandle TTextWriter::Release()
{
    Flush();
    return std::move(FFile);
}
