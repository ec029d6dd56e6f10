// What reading is on every platform once a platform's ReadSome is there.

#include "FileAccess.h"

#include "../Errors.h"

void ReadExact(TFileHandle& File, char* Buffer, std::size_t Size)
{
    while (Size > 0) {
        const std::size_t N = ReadSome(File, Buffer, Size);
        if (N == 0)
            throw TInOutError(ioReadBeyondEnd, File.Path(), TFileOperation::Read);
        Buffer += N;
        Size -= N;
    }
}
