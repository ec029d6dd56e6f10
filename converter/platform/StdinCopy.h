#pragma once

#include <cstddef>
#include <string>

// Standard input, read as bytes to its end, in a file of this run's own in
// the system's temporary folder, so that a run can read it like any
// sample. The file is removed when the copy goes, and also when the
// program is ended by an interrupt, hang-up, termination or broken pipe
// while the copy exists. Raises TInOutError: on reading, with "-" as the
// file name; on creating or writing, with the temporary file's.
class TStdinCopy {
public:
    // Keeps at most Limit bytes; the rest is read and dropped, so that the
    // writer at the other end of a pipe sees it all taken.
    explicit TStdinCopy(std::size_t Limit);
    TStdinCopy(const TStdinCopy&) = delete;
    TStdinCopy& operator=(const TStdinCopy&) = delete;

    const std::string& Path() const noexcept { return FFile.Path; }

private:
    // The copy's name; removes the file when it goes, so also when the
    // constructor fails after creating it.
    struct TOwnedName {
        TOwnedName() = default;
        TOwnedName(const TOwnedName&) = delete;
        TOwnedName& operator=(const TOwnedName&) = delete;
        ~TOwnedName();
        std::string Path;
    };
    TOwnedName FFile;
};
