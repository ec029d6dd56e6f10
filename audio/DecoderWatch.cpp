/*
 * A detached thread sleeps on a condition variable while the decoder's thread raises a counter
 * through Alive(). When a whole Patience passes with neither a raise nor the watch's end, it calls
 * Stuck, once at most. The state is held by a shared pointer because that thread outlives the
 * watch object.
 */
#include "DecoderWatch.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

struct TDecoderWatch::TState {
    std::mutex Lock;
    std::condition_variable Changed;
    unsigned long long Life = 0;
    bool Done = false;
};

TDecoderWatch::TDecoderWatch(const std::string& Path, std::chrono::milliseconds Patience,
                             std::function<void(const std::string&)> Stuck)
    : FState(std::make_shared<TState>())
{
    char Seconds[32];
    (void)std::snprintf(Seconds, sizeof Seconds, "%g", static_cast<double>(Patience.count()) / 1000);
    const std::string Words =
        "'" + Path + "': its decoder gave nothing for " + Seconds + " s and was stopped; the file cannot be read here";
    // The thread never ends before the program: under wine, a thread that
    // ends while GStreamer's decoders are loaded tells them so, and that
    // crashes wine now and then as the program ends.
    std::thread([State = FState, Patience, Stuck = std::move(Stuck), Words] {
        std::unique_lock Guard(State->Lock);
        for (;;) {
            const unsigned long long Seen = State->Life;
            // The wait compares with the count seen at its start, so a spurious wake isn't taken
            // for life, and a raised count starts a fresh, full Patience.
            if (!State->Changed.wait_for(Guard, Patience, [&] { return State->Done || State->Life != Seen; })) {
                // Stuck runs unlocked, so Alive() and the destructor never block on it.
                Guard.unlock();
                Stuck(Words);
                Guard.lock();
                break;
            }
            if (State->Done)
                break;
        }
        State->Changed.wait(Guard, [] { return false; });
    }).detach();
}

TDecoderWatch::~TDecoderWatch()
{
    {
        const std::lock_guard Guard(FState->Lock);
        FState->Done = true;
    }
    FState->Changed.notify_all();
}

void TDecoderWatch::Alive()
{
    {
        const std::lock_guard Guard(FState->Lock);
        ++FState->Life;
    }
    FState->Changed.notify_all();
}
