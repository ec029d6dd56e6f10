#include "Fidelity.h"

#include <algorithm>
#include <cmath>

TFidelity MeasureFidelity(const TPreview& Preview)
{
    TFidelity Result;
    const std::vector<TSoundingStep>& Held = Preview.Held;
    Result.Values = Held.size();
    // A value as the middle of the bytes it stands for, in units about 0.
    const auto Ideal = [&Held](std::size_t K) { return Held[K].Value - 64 + 0.25; };
    double Signal = 0.0;
    for (std::size_t K = 0; K < Held.size(); ++K)
        Signal += Ideal(K) * Ideal(K);

    const auto Sounds = [](const TPreviewRead& Read) { return !Read.Sounding.empty(); };
    const auto First = std::find_if(Preview.Reads.begin(), Preview.Reads.end(), Sounds);
    const auto Last = std::find_if(Preview.Reads.rbegin(), Preview.Reads.rend(), Sounds).base();
    double Error = 0.0;
    std::size_t Due = 0;
    for (auto Read = First; Read < Last; ++Read) {
        ++Result.Clocks;
        if (Read->Sounding.empty()) {
            ++Result.RestClocks;
            if (Due > 0)
                Error += Ideal(Due - 1) * Ideal(Due - 1);
            continue;
        }
        double Played = 0.0;
        for (const TSoundingStep& S : Read->Sounding)
            Played += S.Value - 64;
        const double Wanted = Due < Held.size() ? Ideal(Due) : 0.0;
        Error += (Played - Wanted) * (Played - Wanted);
        if (Due < Held.size() && Read->Sounding.size() == 1) {
            const TSoundingStep& S = Read->Sounding.front();
            if (S.Slot == Held[Due].Slot && S.Module == Held[Due].Module && S.Step == Held[Due].Step)
                ++Result.InOrder;
        }
        ++Due;
    }
    for (; Due < Held.size(); ++Due)
        Error += Ideal(Due) * Ideal(Due);
    const auto Db = [Signal](double Err) { return Err > 0.0 ? 10.0 * std::log10(Signal / Err) : 0.0; };
    Result.SignalToErrorDb = Db(Error);
    Result.SevenBitDb = Db(static_cast<double>(Held.size()) / 16.0);
    return Result;
}
