// libFuzzer target: any text read as a patch and played by the preview in
// one slot, for a tenth of a second at a key the input's first byte picks.
// The preview either refuses the patch with its own error or plays it:
// every value heard is finite, and its reads come in the order of ticks,
// each naming steps of modules the patch holds.

#include "Player.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const int Key = Data[0] & 0x7F;
    const std::string_view Text(reinterpret_cast<const char*>(Data + 1), Size - 1);
    std::vector<TSlotPatch> Slots{{"fuzz.pch", ReadPatch(Text)}};
    TPreview Preview;
    try {
        Preview = PlayLayered(Slots, Key, 2400);
    } catch (const TPreviewError&) {
        return 0;
    }
    for (const double Heard : Preview.Heard)
        if (!std::isfinite(Heard))
            std::abort();
    std::size_t Last = 0;
    for (const TPreviewRead& Read : Preview.Reads) {
        if (Read.Tick < Last || Read.Tick >= Preview.Heard.size())
            std::abort();
        Last = Read.Tick;
        for (const TSoundingStep& Step : Read.Sounding)
            if (Step.Slot != 0 || FindPatchModule(Slots[0].Patch, Step.Module) == nullptr || Step.Step < 1 ||
                Step.Step > 16)
                std::abort();
    }
    return 0;
}
