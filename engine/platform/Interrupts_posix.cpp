// Removal on interrupt on POSIX systems: a handler of SIGHUP, SIGINT,
// SIGPIPE and SIGTERM unlinks the names it holds, then lets the signal end
// the program as it would have. What the handler reads is published with
// lock-free atomics, so that it may come at any moment, on any thread,
// without the signals ever being held back.

#include "Interrupts.h"

#include "FileLayer_posix.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// A name the interrupt handler removes. The handler only reads a slot
// that is Published, and takes it (Removing) before it unlinks the name,
// so that no thread writes the name under it.
enum TSlotState : int { Free, Writing, Published, Removing };
struct TRemovalSlot {
    std::atomic<int> State{Free};
    std::array<char, 4096> Name{};
};
static_assert(std::atomic<int>::is_always_lock_free);
std::array<TRemovalSlot, 16> InterruptRemovals{};

// How many deferrals are alive, and the signal that came during them.
std::atomic<int> Deferrals{0};
std::atomic<int> DeferredSignal{0};

const std::array<int, 4> InterruptSignals = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};
std::array<struct sigaction, 4> EarlierActions{};

// Removes the names, then does what would have happened without the
// handler: the programs' own actions for these signals all end them.
void EndInterrupted(int Signal)
{
    for (TRemovalSlot& Slot : InterruptRemovals) {
        int Expected = Published;
        if (Slot.State.compare_exchange_strong(Expected, Removing, std::memory_order_acquire))
            (void)::unlink(Slot.Name.data());
    }
    for (std::size_t I = 0; I < InterruptSignals.size(); ++I)
        if (InterruptSignals[I] == Signal)
            (void)sigaction(Signal, &EarlierActions[I], nullptr);
    (void)::raise(Signal);
}

extern "C" void RemoveOnInterrupt(int Signal)
{
    if (Deferrals.load() > 0) {
        // The last deferral to end sees it.
        DeferredSignal.store(Signal);
        if (Deferrals.load() > 0)
            return;
        DeferredSignal.store(0);
    }
    EndInterrupted(Signal);
}

} // namespace

namespace FileLayerDetail {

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

void EndOnInterrupt()
{
    InstallInterruptHandler();
}

TRemovedOnInterrupt::TRemovedOnInterrupt(const std::string& Path)
{
    InstallInterruptHandler();
    if (Path.empty() || Path.size() >= InterruptRemovals[0].Name.size())
        return;
    for (std::size_t Slot = 0; Slot < InterruptRemovals.size(); ++Slot) {
        TRemovalSlot& Removal = InterruptRemovals[Slot];
        int Expected = Free;
        if (!Removal.State.compare_exchange_strong(Expected, Writing, std::memory_order_acquire))
            continue;
        std::memcpy(Removal.Name.data(), Path.c_str(), Path.size() + 1);
        Removal.State.store(Published, std::memory_order_release);
        FSlot = static_cast<int>(Slot);
        return;
    }
}

TRemovedOnInterrupt::~TRemovedOnInterrupt()
{
    if (FSlot < 0)
        return;
    // A slot the handler took stays its own: the program is ending.
    int Expected = Published;
    (void)InterruptRemovals[static_cast<std::size_t>(FSlot)].State.compare_exchange_strong(
        Expected, Free, std::memory_order_release);
}

TInterruptsDeferred::TInterruptsDeferred() : FHeld(true)
{
    InstallInterruptHandler();
    Deferrals.fetch_add(1);
}

TInterruptsDeferred::~TInterruptsDeferred()
{
    if (!FHeld || Deferrals.fetch_sub(1) != 1)
        return;
    if (const int Signal = DeferredSignal.exchange(0); Signal != 0)
        EndInterrupted(Signal);
}
