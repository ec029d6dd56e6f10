#include "Paths.h"

#include "platform/ExePath.h"
#include "platform/PathDelim.h"

std::string ExtractFilePath(const std::string& FileName)
{
    return FileName.substr(0, DirectoryPartLength(FileName));
}

std::string ExtractFileName(const std::string& FileName)
{
    return FileName.substr(DirectoryPartLength(FileName));
}

namespace {

// Computed once while the program starts, before any window exists; the
// function-local static keeps it safe from the order of static start-up.
const std::string& AppPath()
{
    static const std::string Value = ExtractFilePath(ExecutablePath());
    return Value;
}

// Forces the computation at start-up rather than at the first call.
[[maybe_unused]] const bool AppPathReady = !AppPath().empty();

} // namespace

std::string GetAppPath()
{
    return AppPath();
}
