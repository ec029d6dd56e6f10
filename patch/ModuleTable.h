#pragma once

// The module types of the Nord Modular (first generation) the project
// knows, one row each: what the reader, the 3.0 writer, the player, the
// DSP sums and the template checks read of a type. patch/ModuleTable.tsv
// is written from it for the scripts (tindrel2-module-table).
//
// Where each column comes from:
// - Type, Name and the DSP figures: the published estimates of the patch
//   format notes for 3.03 (Jan Punter's module table, as the NMedit
//   project's module list carries it, nomad/src/data/xml/modules.xml);
// - Title: the name NME's module descriptions (data/modules.xml) give it;
// - Height, the parameters and the connectors: Jan Punter's module table
//   "Nord modular patch file format for v3.03"
//   (https://bluehell.nl/iaf/info/patch303.htm) and NME's data/modules.xml;
// - how 2.10 stores the parameters: the two public readers that convert
//   it, Animatek NME after 0.21 (source/model/PchFileIO.cpp, its table
//   kLegacyParamFixes) and g2ools' nm1 reader (nord/nm1/file.py,
//   ModulesV2.update_module_params), as PatchLoad.h tells;
// - Modelled: the connectors the preview's model follows, from the manual's
//   module help (as NME carries it, source/help/ModuleHelpData.cpp).

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

constexpr std::size_t DspResourceCount = 6;

// In percent of one DSP, in the order of DspResourceName: cycles, progMem,
// xmem, ymem, zeropage, dynmem.
using TDspFigures = std::array<double, DspResourceCount>;

// The parameters of a type: each one's highest value (all start at 0), in
// the module table's order, which is the order and the count of a 3.0
// [ParameterDump] line; how many custom values (a 3.0 [CustomDump] line)
// the type has; and how many of the parameters, P0 on, 2.10 stores as P
// lines (the rest are switches in BP0), 0 for all.
struct TModuleParams {
    std::vector<int> Highest;
    int Custom = 0;
    std::size_t Stored = 0;
};

struct TConnectors {
    int Inputs = 0;
    int Outputs = 0;
};

// A selector 2.10 stores as value + 1, capped at its top value.
struct TOneBasedSelector {
    int Param = 0;
    int Top = 0;
};

// What g2ools takes from a module's BP0 line, whatever the P lines say,
// and cannot read the module without.
enum class TG2oolsBp0 {
    Nothing,
    EventSteps, // row 1's step i + 1 from bit i, row 2's from bit i + 16
    Loop,       // the loop switch, on when BP0 is not 0
};

struct TModuleType {
    int Type = 0;
    const char* Name = ""; // as messages name it: "CtrlSeq"
    TDspFigures Use{};
    // The rest only of the types the project describes.
    const char* Title = ""; // "Mixer (8)"
    int Height = 0;         // rows of the editor's grid
    std::optional<TModuleParams> Params;
    TConnectors Connectors;
    std::optional<TConnectors> Modelled; // none: the preview does not model it
    bool InTemplates = false;            // the example templates may use it
    // How 2.10 stores what 3.0 stores otherwise, by the maker's editor:
    // mutes 1 where 3.0 has 0, selectors and output destinations counted
    // from 1.
    std::vector<int> InvertedMutes;
    std::vector<TOneBasedSelector> OneBasedSelectors;
    std::vector<int> OneBasedDestinations;
    int Loop = -1; // the loop switch's parameter
    TG2oolsBp0 G2oolsBp0 = TG2oolsBp0::Nothing;
};

// Every row, in the order of their types, each type once.
const std::vector<TModuleType>& ModuleTypes();

// The row of a type, or nullptr for a type the table lacks.
const TModuleType* FindModuleType(int Type);

// The parameters of a type, or nullptr for a type the table does not
// describe.
const TModuleParams* FindModuleParams(int Type);
