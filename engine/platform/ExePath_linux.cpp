#include "ExePath.h"

#include <unistd.h>

#include <vector>

std::string ExecutablePath()
{
    // The kernel names the executable itself, whatever the working
    // directory was or however the program was started.
    std::vector<char> Buffer(4096);
    for (;;) {
        const ssize_t N = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
        if (N < 0)
            return {};
        if (static_cast<std::size_t>(N) < Buffer.size())
            return std::string(Buffer.data(), static_cast<std::size_t>(N));
        Buffer.resize(Buffer.size() * 2);
    }
}
