#pragma once

#include <stdexcept>
#include <string>

// A broken precondition: "<message> (<source>, line <n>)".
class TAssertionError : public std::runtime_error {
public:
    TAssertionError(const std::string& Message, const std::string& Source, int Line);
};

// What was being done to a file when it failed.
enum class TFileOperation { None, Open, Create, Read, Write, Close };

// The operation as a verb: "open", "create", "read", "write", "close";
// empty for None.
const char* OperationVerb(TFileOperation Operation) noexcept;

enum class TFailureCause;

// A failed file operation, with the runtime file layer's code and text. It
// also names the file and the operation, for callers that report more than
// the text, and the cause where the code alone does not tell it (a name
// too long for "Invalid filename"); the text itself is the file layer's
// alone.
class TInOutError : public std::runtime_error {
public:
    explicit TInOutError(int Code, std::string FileName = {},
                         TFileOperation Operation = TFileOperation::None, TFailureCause Cause = {});
    int ErrorCode() const noexcept { return FErrorCode; }
    const std::string& FileName() const noexcept { return FFileName; }
    TFileOperation Operation() const noexcept { return FOperation; }
    TFailureCause Cause() const noexcept { return FCause; }
    // Whether the run it ended had put none of its outputs in place, so
    // that the earlier set stands whole.
    bool SetKept() const noexcept { return FSetKept; }
    void MarkSetKept() noexcept { FSetKept = true; }

private:
    int FErrorCode;
    std::string FFileName;
    TFileOperation FOperation;
    TFailureCause FCause;
    bool FSetKept = false;
};

// A run that waited for its turn in a folder longer than it was allowed.
class TWaitExpired : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text that goes with an I/O error code ("File not found", "I/O error 28", ...).
std::string InOutErrorText(int Code);
// Whether InOutErrorText gives Code as a bare number, "I/O error 28".
bool IsBareInOutCode(int Code) noexcept;

// What an I/O error given as a bare number ("I/O error 28") was about, or
// one whose code alone does not tell it (a name too long is an "Invalid
// filename"), for callers that say it in words; the same cause has the
// same words on every platform, whatever the number.
enum class TFailureCause {
    None,
    DiskFull,
    QuotaExceeded,
    FileTooLarge,
    AlreadyExists,
    InUse,
    OutOfMemory,
    NoReader,
    TooManyLinks,
    DeviceFailed,
    NotReady,
    NotSupported,
    TimedOut,
    NameTooLong,
    NotOwnFile,
    ForeignLink,
    NameNotKept,
};
// "the disk is full", ...; empty for None.
const char* FailureCauseText(TFailureCause Cause) noexcept;

// Codes of the file layer itself, beside the operating system's 2 to 5.
constexpr int ioFileNotFound = 2;
constexpr int ioInvalidFilename = 3;
constexpr int ioTooManyOpenFiles = 4;
constexpr int ioAccessDenied = 5;
constexpr int ioReadBeyondEnd = 100;
constexpr int ioDiskFull = 101;
constexpr int ioInvalidNumericInput = 106;
