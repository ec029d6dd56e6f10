#include "Errors.h"

namespace {

std::string FormatAssertion(const std::string& Message, const std::string& Source, int Line)
{
    return Message + " (" + Source + ", line " + std::to_string(Line) + ")";
}

} // namespace

TAssertionError::TAssertionError(const std::string& Message, const std::string& Source, int Line)
    : std::runtime_error(FormatAssertion(Message, Source, Line))
{
}

TInOutError::TInOutError(int Code, std::string FileName, TFileOperation Operation, TFailureCause Cause)
    : std::runtime_error(InOutErrorText(Code)), FErrorCode(Code), FFileName(std::move(FileName)),
      FOperation(Operation), FCause(Cause)
{
}

const char* OperationVerb(TFileOperation Operation) noexcept
{
    switch (Operation) {
    case TFileOperation::Open: return "open";
    case TFileOperation::Create: return "create";
    case TFileOperation::Read: return "read";
    case TFileOperation::Write: return "write";
    case TFileOperation::Close: return "close";
    case TFileOperation::None: break;
    }
    return "";
}

namespace {

// The file layer's own words for Code; nothing for a code it gives bare.
const char* InOutErrorWords(int Code) noexcept
{
    switch (Code) {
    case ioFileNotFound: return "File not found";
    case ioInvalidFilename: return "Invalid filename";
    case ioTooManyOpenFiles: return "Too many open files";
    case ioAccessDenied: return "File access denied";
    case ioReadBeyondEnd: return "Read beyond end of file";
    case ioDiskFull: return "Disk full";
    case ioInvalidNumericInput: return "Invalid numeric input";
    default: return nullptr;
    }
}

} // namespace

std::string InOutErrorText(int Code)
{
    const char* const Words = InOutErrorWords(Code);
    return Words != nullptr ? std::string(Words) : "I/O error " + std::to_string(Code);
}

bool IsBareInOutCode(int Code) noexcept
{
    return InOutErrorWords(Code) == nullptr;
}

const char* FailureCauseText(TFailureCause Cause) noexcept
{
    switch (Cause) {
    case TFailureCause::DiskFull: return "the disk is full";
    case TFailureCause::QuotaExceeded: return "the disk quota is used up";
    case TFailureCause::FileTooLarge: return "the file is too large";
    case TFailureCause::AlreadyExists: return "a file of that name is in the way";
    case TFailureCause::InUse: return "another program is using the file";
    case TFailureCause::OutOfMemory: return "out of memory";
    case TFailureCause::NoReader: return "no program reads from it";
    case TFailureCause::TooManyLinks: return "too many links";
    case TFailureCause::DeviceFailed: return "the device failed";
    case TFailureCause::NotReady: return "the drive is not ready";
    case TFailureCause::NotSupported: return "the file system does not support it";
    case TFailureCause::TimedOut: return "the file system did not answer in time";
    case TFailureCause::NameTooLong: return "the name is too long";
    case TFailureCause::NotOwnFile: return "a link, a pipe, a folder or a file of other names stands there";
    case TFailureCause::ForeignLink: return "a link of another user in a shared folder, which is not followed";
    case TFailureCause::NameNotKept: return "the name holds bytes that are no UTF-8, which Windows cannot keep";
    case TFailureCause::None: break;
    }
    return "";
}
