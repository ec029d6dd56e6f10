// What a turn is on every platform once a platform's Take and Release are
// there.

#include "Locks.h"

TDirectoryLock::TDirectoryLock(const std::vector<std::string>& Directories, const TTurnWait& Wait)
{
    // What was taken before a failure is let go: no turn outlives it.
    try {
        Take(Directories, Wait);
    } catch (...) {
        Release();
        throw;
    }
}
