#pragma once

#include "platform/FileSystem.h"

#include <string>
#include <vector>

// Reads 8-bit text line by line: a CR ends a line and an LF right after it
// belongs to the break; a lone LF, a NUL or any other byte is part of the
// line; a 0x1A byte ends the text like the end of the file does.
class TTextReader {
public:
    explicit TTextReader(TFileHandle File);

    // Puts the next line into Line; false once the text has ended.
    bool ReadLine(std::string& Line);
    void Close() { FFile.Close(); }

private:
    bool Fill();

    TFileHandle FFile;
    std::vector<char> FBuffer;
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
    bool FEnded = false;      // end of file or 0x1A met
    bool FSkipLineFeed = false; // the last line ended with a CR
};

// Writes lines, each followed by CR LF, through a buffer; a failing write
// is therefore reported when the buffer goes out or at Close().
class TTextWriter {
public:
    explicit TTextWriter(TFileHandle File);

    void WriteLine(const std::string& Line);
    void Close();

private:
    void Flush();

    TFileHandle FFile;
    std::vector<char> FBuffer;
    std::size_t FUsed = 0;
};
