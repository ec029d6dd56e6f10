#pragma once

// What the modules of a patch cost the Nord Modular's DSP, summed from each
// type's figures in the module table (ModuleTable.h), in percent of one
// DSP. The synthesizer plays a patch only while each sum stays within 100.

#include "ModuleTable.h"

#include <cstddef>
#include <vector>

// "cycles", "progMem", "xmem", "ymem", "zeropage" or "dynmem".
const char* DspResourceName(std::size_t Resource);

struct TDspLoad {
    TDspFigures Percent{};         // summed over the modules the table knows
    std::vector<int> UnknownTypes; // the others, each once, in the order met
};

TDspLoad SumDspLoad(const std::vector<int>& ModuleTypes);
