// Removal on interrupt on POSIX systems: a handler of SIGHUP, SIGINT,
// SIGPIPE and SIGTERM unlinks the names it holds, then lets the signal end
// the program as it would have.

#include "Interrupts.h"

#include "FileLayer_posix.h"

#include <array>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

// The names the interrupt handler removes, each empty when it holds none.
// The handler may only unlink a name it already holds, so the names live
// here, outside any object; they are changed with the signals held back.
std::array<std::array<char, 4096>, 16> InterruptRemovals{};

const std::array<int, 4> InterruptSignals = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};
std::array<struct sigaction, 4> EarlierActions{};

extern "C" void RemoveOnInterrupt(int Signal)
{
    for (const auto& Removal : InterruptRemovals)
        if (Removal[0] != '\0')
            (void)::unlink(Removal.data());
    // Then what would have happened without this handler: the programs'
    // own actions for these signals all end them.
    for (std::size_t I = 0; I < InterruptSignals.size(); ++I)
        if (InterruptSignals[I] == Signal)
            (void)sigaction(Signal, &EarlierActions[I], nullptr);
    (void)::raise(Signal);
}

} // namespace

namespace FileLayerDetail {

TInterruptsHeld::TInterruptsHeld()
{
    sigset_t Set;
    sigemptyset(&Set);
    for (const int S : InterruptSignals)
        sigaddset(&Set, S);
    (void)pthread_sigmask(SIG_BLOCK, &Set, &FSaved);
}

TInterruptsHeld::~TInterruptsHeld()
{
    (void)pthread_sigmask(SIG_SETMASK, &FSaved, nullptr);
}

void InstallInterruptHandler()
{
    static std::once_flag Installed;
    std::call_once(Installed, [] {
        for (std::size_t I = 0; I < InterruptSignals.size(); ++I) {
            struct sigaction Action {};
            Action.sa_handler = RemoveOnInterrupt;
            sigemptyset(&Action.sa_mask);
            if (sigaction(InterruptSignals[I], nullptr, &EarlierActions[I]) == 0 &&
                EarlierActions[I].sa_handler != SIG_IGN)
                (void)sigaction(InterruptSignals[I], &Action, nullptr);
        }
    });
}

} // namespace FileLayerDetail

using FileLayerDetail::InstallInterruptHandler;
using FileLayerDetail::TInterruptsHeld;

void EndOnInterrupt()
{
    InstallInterruptHandler();
}

TRemovedOnInterrupt::TRemovedOnInterrupt(const std::string& Path)
{
    InstallInterruptHandler();
    const TInterruptsHeld Held;
    for (std::size_t Slot = 0; Slot < InterruptRemovals.size(); ++Slot) {
        auto& Removal = InterruptRemovals[Slot];
        if (Removal[0] != '\0' || Path.empty() || Path.size() >= Removal.size())
            continue;
        std::memcpy(Removal.data(), Path.c_str(), Path.size() + 1);
        FSlot = static_cast<int>(Slot);
        return;
    }
}

TRemovedOnInterrupt::~TRemovedOnInterrupt()
{
    if (FSlot < 0)
        return;
    const TInterruptsHeld Held;
    InterruptRemovals[static_cast<std::size_t>(FSlot)][0] = '\0';
}

TInterruptsDeferred::TInterruptsDeferred() : FHeld(std::make_unique<TInterruptsHeld>()) {}

TInterruptsDeferred::~TInterruptsDeferred() = default;
