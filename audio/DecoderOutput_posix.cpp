// The decoders' output held back on POSIX systems: standard error, the
// descriptor, pointed at /dev/null and back.

#include "DecoderOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

struct TQuietDecoders::TState {
    std::mutex Lock;
    int Saved = -1; // standard error as it was, while held back

    void Restore() noexcept
    {
        const std::lock_guard Guard(Lock);
        if (Saved < 0)
            return;
        (void)std::fflush(stderr);
        (void)::dup2(Saved, STDERR_FILENO);
        (void)::close(Saved);
        Saved = -1;
    }
};

TQuietDecoders::TQuietDecoders() : FState(std::make_shared<TState>())
{
    (void)std::fflush(stderr);
    const int Null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (Null < 0)
        return;
    const std::lock_guard Guard(FState->Lock);
    FState->Saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (FState->Saved >= 0 && ::dup2(Null, STDERR_FILENO) < 0) {
        (void)::close(FState->Saved);
        FState->Saved = -1;
    }
    (void)::close(Null);
}

TQuietDecoders::~TQuietDecoders()
{
    FState->Restore();
}

std::function<void()> TQuietDecoders::Speaker() const
{
    return [State = FState] { State->Restore(); };
}
