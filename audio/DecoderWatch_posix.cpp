// The end of a program whose decoder is stuck, on POSIX systems.

#include "AudioFile.h"

#include <cstdlib>

void EndWithStuckDecoder(int Status)
{
    // Without the static destructors, which the stuck thread may still use.
    std::_Exit(Status);
}
