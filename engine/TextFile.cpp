#include "TextFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t BufferSize = std::size_t{64} * 1024;
constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char EndOfText = '\x1A';

} // namespace

TTextReader::TTextReader(TFileHandle File)
    : FFile(std::move(File)), FBuffer(BufferSize)
{
}

bool TTextReader::Fill()
{
    if (FPos < FEnd)
        return true;
    if (FEnded)
        return false;
    FPos = 0;
    FEnd = ReadSome(FFile, FBuffer.data(), FBuffer.size());
    if (FEnd == 0)
        FEnded = true;
    return FEnd > 0;
}

bool TTextReader::ReadLine(std::string& Line)
{
    Line.clear();
    if (FSkipLineFeed) {
        FSkipLineFeed = false;
        if (Fill() && FBuffer[FPos] == LF)
            ++FPos;
    }
    if (!Fill() || FBuffer[FPos] == EndOfText) {
        FEnded = true;
        FPos = FEnd;
        return false;
    }
    for (;;) {
        const char* Begin = FBuffer.data() + FPos;
        const char* End = FBuffer.data() + FEnd;
        const char* Stop = std::find_if(Begin, End, [](char C) { return C == CR || C == EndOfText; });
        Line.append(Begin, Stop);
        FPos = static_cast<std::size_t>(Stop - FBuffer.data());
        if (Stop != End) {
            if (*Stop == CR) {
                ++FPos;
                FSkipLineFeed = true;
            } else {
                FEnded = true;
                FPos = FEnd;
            }
            return true;
        }
        if (!Fill())
            return true; // a last line without a break
    }
}

TTextWriter::TTextWriter(TFileHandle File)
    : FFile(std::move(File)), FBuffer(BufferSize)
{
}

void TTextWriter::WriteLine(const std::string& Line)
{
    const char* Data = Line.data();
    std::size_t Left = Line.size();
    while (Left > 0) {
        if (FUsed == FBuffer.size())
            Flush();
        const std::size_t N = std::min(Left, FBuffer.size() - FUsed);
        std::memcpy(FBuffer.data() + FUsed, Data, N);
        FUsed += N;
        Data += N;
        Left -= N;
    }
    if (FBuffer.size() - FUsed < 2)
        Flush();
    FBuffer[FUsed++] = CR;
    FBuffer[FUsed++] = LF;
}

void TTextWriter::Flush()
{
    WriteAll(FFile, FBuffer.data(), FUsed);
    FUsed = 0;
}

void TTextWriter::Close()
{
    Flush();
    FFile.Close();
}
