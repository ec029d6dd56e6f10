#pragma once

// The file layer's error codes: a system error number made into the code
// that TInOutError carries, and the cause a bare code stands for.

#include "../Errors.h"

#include <string>

// The file layer's code for a system error number met on Path: errno on
// POSIX systems, GetLastError() on Windows.
int InOutCodeOf(int SystemError, const std::string& Path);
// The error of that number met while doing Operation on Path: its code,
// and the cause where the system refused the name as too long.
TInOutError InOutErrorOf(int SystemError, const std::string& Path, TFileOperation Operation);
[[noreturn]] void RaiseInOutError(int SystemError, const std::string& Path, TFileOperation Operation);

// Why the file layer's code Code (one that InOutErrorText gives as a bare
// number: the system's own error number) came, in the words every
// platform uses for that cause; None for a code it does not know.
TFailureCause FailureCauseOf(int Code);
// Raises the I/O error of the system's own code for memory that ran out,
// met while doing Operation on Path.
[[noreturn]] void RaiseOutOfMemory(const std::string& Path, TFileOperation Operation);
