#pragma once

#include <array>
#include <cstddef>
#include <vector>

// What one module of the Nord Modular costs its DSP, by module type, in
// percent of one DSP: the published estimates of the patch format notes
// for 3.03 (Jan Punter's module table, as the NMedit project's module list
// carries it). The synthesizer plays a patch only while each sum stays
// within 100.

constexpr std::size_t DspResourceCount = 6;

// In the order of DspResourceName: cycles, progMem, xmem, ymem, zeropage, dynmem.
using TDspFigures = std::array<double, DspResourceCount>;

struct TModuleResources {
    int Type = 0;
    const char* Name = "";
    TDspFigures Use{};
};

// The entry of a module type, or nullptr for a type the table lacks.
const TModuleResources* FindModuleResources(int Type);

// "cycles", "progMem", "xmem", "ymem", "zeropage" or "dynmem".
const char* DspResourceName(std::size_t Resource);

struct TDspLoad {
    TDspFigures Percent{};         // summed over the modules the table knows
    std::vector<int> UnknownTypes; // the others, each once, in the order met
};

TDspLoad SumDspLoad(const std::vector<int>& ModuleTypes);
