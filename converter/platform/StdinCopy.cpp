#include "StdinCopy.h"

#include <algorithm>
#include <vector>

TStdinCopy::TStdinCopy(std::size_t Limit)
    : FCopy("tindrel2-stdin-", [Limit](TFileHandle& Copy) {
          UseBinaryStandardInput();
          CopyStandardInput(Copy, Limit);
      })
{
}

void CopyStandardInput(TFileHandle& Copy, std::size_t Limit)
{
    std::vector<char> Buffer(std::size_t{64} * 1024);
    std::size_t Kept = 0;
    for (;;) {
        const std::size_t N = ReadStandardInput(Buffer.data(), Buffer.size());
        if (N == 0)
            break;
        const std::size_t Keep = Kept < Limit ? std::min(N, Limit - Kept) : 0;
        WriteAll(Copy, Buffer.data(), Keep);
        Kept += Keep;
    }
}
