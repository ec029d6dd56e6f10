// Removal on interrupt on Windows: a console handler deletes the names it
// holds and ends the program with the status of one stopped by Ctrl+C.

#include "Interrupts.h"

#include "FileLayer_win32.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

using FileLayerDetail::SystemPath;

namespace {

// The names the console handler removes, and whether each slot holds one.
// The handler runs on a thread of its own and may come at any moment, so
// the names live here, outside any object.
struct TRemovalSlot {
    std::array<wchar_t, 32768> Name{};
    std::atomic<bool> Set{false};
};
std::array<TRemovalSlot, 8> InterruptRemovals{};

// The status a console program stopped by Ctrl+C ends with.
constexpr UINT InterruptedStatus = 0xC000013AU; // STATUS_CONTROL_C_EXIT

// Held while a set is put in place; the handler waits for it. The lock is
// not taken again by a deferral inside one: Depth counts them.
SRWLOCK Placing = SRWLOCK_INIT;
thread_local int Depth = 0;

BOOL WINAPI RemoveOnInterrupt(DWORD /*Event*/)
{
    AcquireSRWLockExclusive(&Placing);
    for (TRemovalSlot& Slot : InterruptRemovals)
        if (Slot.Set.load())
            (void)DeleteFileW(Slot.Name.data());
    // Ended here, with the status of an interrupted program, rather than
    // left to go on while its files are gone.
    (void)TerminateProcess(GetCurrentProcess(), InterruptedStatus);
    return TRUE;
}

} // namespace

void EndOnInterrupt()
{
    static std::once_flag Installed;
    std::call_once(Installed, [] { (void)SetConsoleCtrlHandler(RemoveOnInterrupt, TRUE); });
}

TRemovedOnInterrupt::TRemovedOnInterrupt(const std::string& Path)
{
    EndOnInterrupt();
    const std::optional<std::wstring> Name = Path.empty() ? std::nullopt : SystemPath(Path);
    if (!Name)
        return;
    // Only the run's own thread sets and clears the slots.
    for (std::size_t I = 0; I < InterruptRemovals.size(); ++I) {
        TRemovalSlot& Slot = InterruptRemovals[I];
        if (Slot.Set.load() || Name->size() >= Slot.Name.size())
            continue;
        std::copy(Name->begin(), Name->end(), Slot.Name.begin());
        Slot.Name[Name->size()] = L'\0';
        Slot.Set.store(true);
        FSlot = static_cast<int>(I);
        return;
    }
}

TRemovedOnInterrupt::~TRemovedOnInterrupt()
{
    if (FSlot >= 0)
        InterruptRemovals[static_cast<std::size_t>(FSlot)].Set.store(false);
}

TInterruptsDeferred::TInterruptsDeferred()
{
    if (Depth++ == 0) {
        AcquireSRWLockExclusive(&Placing);
        FHeld = true;
    }
}

TInterruptsDeferred::~TInterruptsDeferred()
{
    --Depth;
    if (FHeld)
        ReleaseSRWLockExclusive(&Placing);
}
