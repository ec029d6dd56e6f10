#pragma once

// The file layer: the file operations the conversion needs, each checked
// right after the system call, a failure raising TInOutError with the file
// layer's code. One header per concern, each with a source per platform
// (_posix.cpp, _win32.cpp); this one brings them all, for the callers that
// use several.

#include "ErrorCodes.h"
#include "FileAccess.h"
#include "FileIdentity.h"
#include "Interrupts.h"
#include "Leftovers.h"
#include "Locks.h"
#include "WrittenAside.h"
