/*
 * Adds up the DSP figures of a list of module types through the module table, and gives each
 * figure its printable name.
 */
#include "ModuleResources.h"

#include <algorithm>

namespace {

const char* const ResourceNames[DspResourceCount] = {"cycles", "progMem", "xmem", "ymem", "zeropage", "dynmem"};

} // namespace

const char* DspResourceName(std::size_t Resource)
{
    return Resource < DspResourceCount ? ResourceNames[Resource] : "";
}

TDspLoad SumDspLoad(const std::vector<int>& ModuleTypes)
{
    TDspLoad Load;
    // A type that stands in the list three times adds its figures three times; nothing is merged
    // beforehand.
    for (const int Type : ModuleTypes) {
        if (const TModuleType* Module = FindModuleType(Type)) {
            for (std::size_t R = 0; R < DspResourceCount; ++R)
                Load.Percent[R] += Module->Use[R];
        } else if (std::find(Load.UnknownTypes.begin(), Load.UnknownTypes.end(), Type) == Load.UnknownTypes.end()) {
            Load.UnknownTypes.push_back(Type);
        }
    }
    return Load;
}
