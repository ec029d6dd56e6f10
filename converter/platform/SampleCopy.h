#pragma once

#include "platform/FileSystem.h"

#include <functional>
#include <optional>
#include <string>

// A sample made for one run, in a file of this run's own in the system's
// temporary folder, so that a run can read it like any sample. The file
// is removed when the copy goes, and also when the program is ended by an
// interrupt, hang-up, termination or broken pipe while the copy exists.
// The run claims it while it lives (a lock on it on POSIX systems, an
// open handle that lets no other open it alone on Windows), and each copy
// made first removes the copies of its stem that no live run claims:
// those of runs killed outright, whatever process number came after.
// Creating or writing it raises TInOutError with the temporary file's name.
class TSampleCopy {
public:
    // Creates the file, its name starting with Stem, and has Fill write it.
    TSampleCopy(const char* Stem, const std::function<void(TFileHandle&)>& Fill);
    TSampleCopy(const TSampleCopy&) = delete;
    TSampleCopy& operator=(const TSampleCopy&) = delete;

    const std::string& Path() const noexcept { return FFile.Path; }

private:
    // The copy's name; removes the file when it goes, so also when the
    // constructor fails after creating it, and on an interrupt before.
    struct TOwnedName {
        TOwnedName() = default;
        TOwnedName(const TOwnedName&) = delete;
        TOwnedName& operator=(const TOwnedName&) = delete;
        ~TOwnedName();
        std::string Path;
        std::optional<TRemovedOnInterrupt> Removal;
        TFileHandle Claim; // closed last
    };
    TOwnedName FFile;
};
