#include "DecoderWatch.h"

#include <cstdio>

TDecoderWatch::TDecoderWatch(const std::string& Path, std::chrono::milliseconds Patience,
                             std::function<void(const std::string&)> Stuck)
{
    char Seconds[32];
    (void)std::snprintf(Seconds, sizeof Seconds, "%g", static_cast<double>(Patience.count()) / 1000);
    const std::string Words =
        "'" + Path + "': its decoder gave nothing for " + Seconds + " s and was stopped; the file cannot be read here";
    FThread = std::thread([this, Patience, Stuck = std::move(Stuck), Words] {
        std::unique_lock Guard(FLock);
        for (;;) {
            const unsigned long long Seen = FLife;
            if (!FChanged.wait_for(Guard, Patience, [&] { return FDone || FLife != Seen; })) {
                Guard.unlock();
                Stuck(Words);
                return;
            }
            if (FDone)
                return;
        }
    });
}

TDecoderWatch::~TDecoderWatch()
{
    {
        const std::lock_guard Guard(FLock);
        FDone = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TDecoderWatch::Alive()
{
    {
        const std::lock_guard Guard(FLock);
        ++FLife;
    }
    FChanged.notify_all();
}
