#pragma once

#include "platform/FileSystem.h"
#include "platform/SampleCopy.h"

#include <cstddef>
#include <string>

// Standard input, read as bytes to its end, in a sample copy of this run's
// own. Raises TInOutError: on reading, with "-" as the file name; on
// creating or writing, with the temporary file's.
class TStdinCopy {
public:
    // Keeps at most Limit bytes; the rest is read and dropped, so that the
    // writer at the other end of a pipe sees it all taken.
    explicit TStdinCopy(std::size_t Limit);

    const std::string& Path() const noexcept { return FCopy.Path(); }

private:
    TSampleCopy FCopy;
};

// Reads standard input to its end into Copy, keeping its first Limit bytes.
void CopyStandardInput(TFileHandle& Copy, std::size_t Limit);
// Standard input as bytes, without any text mode of the runtime.
void UseBinaryStandardInput();
// The platform's read of standard input: at most Size bytes, 0 at its end;
// a failure raises TInOutError with "-" as the file name.
std::size_t ReadStandardInput(char* Buffer, std::size_t Size);
