#include "StdinCopy.h"

#include "Errors.h"

#include <cerrno>
#include <unistd.h>

void UseBinaryStandardInput()
{
}

std::size_t ReadStandardInput(char* Buffer, std::size_t Size)
{
    ssize_t N;
    do
        N = ::read(STDIN_FILENO, Buffer, Size);
    while (N < 0 && errno == EINTR);
    if (N < 0)
        RaiseInOutError(errno, "-", TFileOperation::Read);
    return static_cast<std::size_t>(N);
}
