#pragma once

#include "ByteSearch.h"
#include "TextEnd.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class TTextWriter;

namespace TextFileDetail {
// The reader and the writer each go through 64 KiB at a time.
constexpr std::size_t BufferSize = std::size_t{64} * 1024;
// Room for BufferSize bytes and more, left unset: the buffers are filled
// before they are read, and zeroing 64 KiB for every file costs more than
// a small template takes to copy.
inline std::unique_ptr<char[]> NewBuffer(std::size_t Size)
{
    return std::make_unique_for_overwrite<char[]>(Size);
}
} // namespace TextFileDetail

// Reads 8-bit text line by line: a CR ends a line and an LF right after it
// belongs to the break; a lone LF, a NUL or any other byte is part of the
// line; a 0x1A byte ends the text like the end of the file does.
class TTextReader {
public:
    explicit TTextReader(TFileHandle File);
    // Reads Text, a text already read, as it would the file that held it.
    explicit TTextReader(std::string_view Text);

    // Puts the next line into Line; false once the text has ended.
    bool ReadLine(std::string& Line);
    // The same without a copy: Line points into the reader and stays valid
    // until the next call.
    bool ReadLine(std::string_view& Line);

    // What an editor of lines decided for one line.
    enum class TLineAction {
        Keep,     // the line goes out as it is
        Replace,  // the edited line goes out instead
        KeepRest, // this line and every later one go out as they are
    };

    // Writes every remaining line to Output (a TTextWriter or a
    // TTextGatherer), as ReadLine and WriteLine in a loop would. Edit(Line,
    // Edited) sees each line in turn until it answers KeepRest. Lines that
    // go out unchanged and already end in CR LF are passed on in runs, not
    // one by one.
    template <typename TOutput, typename TEdit>
    void CopyLinesTo(TOutput& Output, TEdit&& Edit)
    {
        CopyLines(Output, Edit, true);
    }
    // Writes every remaining line to Output as it is, as CopyLinesTo does
    // once its editor answers KeepRest, without looking at a line first.
    template <typename TOutput>
    void CopyRestTo(TOutput& Output)
    {
        auto KeepAll = [](std::string_view, std::string&) { return TLineAction::KeepRest; };
        CopyLines(Output, KeepAll, false);
    }

    void Close() { FFile.Close(); }

    // What the reader met of the text's end; whole once the text has ended
    // (ReadLine returned false, or a copy came back).
    TTextEnd TextEnd() const;

private:
    bool Fill();
    template <typename TOutput, typename TEdit>
    void CopyLines(TOutput& Output, TEdit& Edit, bool Editing);

    TFileHandle FFile;
    std::unique_ptr<char[]> FBuffer; // BufferSize bytes and SearchSlack
    std::string FSpanning; // a line that goes on past one buffer
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
    bool FEnded = false;      // end of file or 0x1A met
    bool FSkipLineFeed = false; // the last line ended with a CR
    std::uint64_t FTextBytes = 0; // the text's bytes read so far
    std::uint64_t FBreaks = 0;    // and the CRs among them
    bool FEndsEarly = false;
};

// Writes lines, each followed by CR LF, through a buffer that goes out
// whenever it is full; a failing write is therefore reported at a later
// line or at Close().
class TTextWriter {
public:
    explicit TTextWriter(TFileHandle File);

    void WriteLine(std::string_view Line)
    {
        Put(Line);
        Put("\r\n");
    }
    void Close();
    // Writes out what is buffered and hands the file back, for a caller
    // that closes it itself.
    TFileHandle Release();

private:
    friend class TTextReader; // hands on lines that are already in output form

    void Put(std::string_view Bytes)
    {
        if (Bytes.size() <= TextFileDetail::BufferSize - FUsed) {
            CopyBytes(FBuffer.get() + FUsed, Bytes.data(), Bytes.size());
            FUsed += Bytes.size();
        } else {
            PutSlowly(Bytes);
        }
    }
    void PutSlowly(std::string_view Bytes);
    void Flush();

    // memcpy, with the short sizes of most lines done in place.
    static void CopyBytes(char* To, const char* From, std::size_t Size)
    {
        if (Size >= 8 && Size <= 16) {
            std::memcpy(To, From, 8);
            std::memcpy(To + Size - 8, From + Size - 8, 8);
        } else if (Size >= 4 && Size < 8) {
            std::memcpy(To, From, 4);
            std::memcpy(To + Size - 4, From + Size - 4, 4);
        } else if (Size < 4) {
            for (std::size_t I = 0; I < Size; ++I)
                To[I] = From[I];
        } else {
            std::memcpy(To, From, Size);
        }
    }

    TFileHandle FFile;
    std::unique_ptr<char[]> FBuffer; // BufferSize bytes
    std::size_t FUsed = 0;
};

// Gathers lines as a TTextWriter writes them, each followed by CR LF, in
// memory: for a text that is made whole before it goes out.
class TTextGatherer {
public:
    void WriteLine(std::string_view Line)
    {
        FText.append(Line);
        FText.append("\r\n");
    }
    const std::string& Text() const { return FText; }

private:
    friend class TTextReader; // hands on lines that are already in output form

    void Put(std::string_view Bytes) { FText.append(Bytes); }

    std::string FText;
};

template <typename TOutput, typename TEdit>
void TTextReader::CopyLines(TOutput& Output, TEdit& Edit, bool Editing)
{
    std::string Edited;
    bool InLine = false; // once the editor is done: bytes of an unended line went out
    for (;;) {
        if (!Editing && FPos >= FEnd && !Fill()) {
            if (InLine)
                Output.Put("\r\n"); // the last line, without a break in the text
            return;
        }
        if (FSkipLineFeed && FPos < FEnd) {
            FSkipLineFeed = false;
            if (FBuffer[FPos] == '\n')
                ++FPos;
        }
        const char* const Begin = FBuffer.get();
        const char* const End = Begin + FEnd;
        const char* const Start = Begin + FPos;
        const char* Run = Start; // what is not out yet starts here
        const char* Scan = Start;
        if (Editing) {
            // Lines lying whole in the buffer: an unchanged line with a CR LF
            // break is its own output, so only the others interrupt the run.
            // The breaks are found 64 bytes at a time, ahead of the lines.
            // Kept in locals, so that nothing is stored on the way through a run.
            const char* P = Run;
            const char* Block = P;
            std::uint64_t Breaks = 0;
            bool SkipLineFeed = FSkipLineFeed;
            while (Editing && !SkipLineFeed) {
                while (Breaks == 0 && Block < End) {
                    Breaks = TextFileDetail::ByteMask(Block, '\r');
                    const auto Left = static_cast<std::size_t>(End - Block);
                    if (Left < 64)
                        Breaks &= (std::uint64_t{1} << Left) - 1;
                    if (Breaks == 0)
                        Block += 64;
                }
                if (Breaks == 0)
                    break;
                const char* Stop = Block + std::countr_zero(Breaks);
                Breaks &= Breaks - 1;
                if (Breaks == 0)
                    Block += 64;
                const std::string_view Line(P, static_cast<std::size_t>(Stop - P));
                const bool CrLf = Stop + 1 < End && Stop[1] == '\n';
                const char* Next = Stop + (CrLf ? 2 : 1);
                const TLineAction Action = Edit(Line, Edited);
                Editing = Action != TLineAction::KeepRest;
                if (Action == TLineAction::Replace || !CrLf) {
                    Output.Put(std::string_view(Run, static_cast<std::size_t>(P - Run)));
                    Output.WriteLine(Action == TLineAction::Replace ? std::string_view(Edited) : Line);
                    Run = Next;
                }
                P = Next;
                SkipLineFeed = !CrLf && Next == End; // its LF may come with the next read
            }
            if (Editing) {
                Output.Put(std::string_view(Run, static_cast<std::size_t>(P - Run)));
                FPos = static_cast<std::size_t>(P - Begin);
                FSkipLineFeed = SkipLineFeed;
                // A line that goes on past the buffer, or the end of the text.
                std::string_view Line;
                if (!ReadLine(Line))
                    return;
                const TLineAction Action = Edit(Line, Edited);
                Editing = Action != TLineAction::KeepRest;
                Output.WriteLine(Action == TLineAction::Replace ? std::string_view(Edited) : Line);
                continue;
            }
            Scan = P; // the editor is done: the rest is copied from here on
        }
        // Once the editor is done, the output differs from the text only
        // where a CR has no LF behind it: that CR goes out as CR LF. A CR in
        // the last byte counts as one, as the byte behind the data is never
        // an LF; the next read skips its LF if one comes. The rest goes out
        // as it is, the start of a line that goes on in the next buffer
        // included, rather than gathered first.
        for (const char* Block = Scan; Block < End; Block += 64) {
            std::uint64_t Lone = TextFileDetail::LoneBreakMask(Block);
            const auto Left = static_cast<std::size_t>(End - Block);
            if (Left < 64)
                Lone &= (std::uint64_t{1} << Left) - 1;
            for (; Lone != 0; Lone &= Lone - 1) {
                const char* Stop = Block + std::countr_zero(Lone);
                Output.Put(std::string_view(Run, static_cast<std::size_t>(Stop - Run)));
                Output.Put("\r\n");
                Run = Stop + 1;
            }
        }
        Output.Put(std::string_view(Run, static_cast<std::size_t>(End - Run)));
        const bool EndsWithBreak = End[-1] == '\r' || (End[-1] == '\n' && End - 2 >= Start && End[-2] == '\r');
        InLine = Start < End && !EndsWithBreak;
        FSkipLineFeed = End[-1] == '\r';
        FPos = FEnd;
    }
}
