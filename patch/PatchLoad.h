#pragma once

// What an editor makes of a module of a 2.10 text as it loads it. The
// synthesizer takes only the 3.0 format; an owner loads a 2.10 file into an
// editor, which converts it as it reads it, so what plays is what the
// editor reads, not what the P lines say. Two public readers tell how:
//
// - Animatek NME after its release 0.21 (source/model/PchFileIO.cpp, its
//   table kLegacyParamFixes and its test tests/test_pch_legacy210.cpp),
//   whose rules were found by comparing 800 patches that exist in both
//   formats, as the maker's editor 3.03 converted them;
// - g2ools' nm1 reader (nord/nm1/file.py, ModulesV2.update_module_params).
//
// Each rule in PatchLoad.cpp stands beside the reader it comes from; the
// facts of each type they read (its parameters, how 2.10 stores them) stand
// in its row of the module table (ModuleTable.h).

#include "ModuleTable.h"

#include <cstdint>
#include <map>
#include <string>

enum class TPatchEditor {
    Maker,  // the maker's editor 3.03, and NME after 0.21, which follows it
    G2ools, // g2ools' nm1 reader
};

// "the maker's editor and NME", "g2ools".
const char* PatchEditorName(TPatchEditor Editor);

// A module's keys as the text has them: P<n> and BP<n> by n.
struct TModuleKeys {
    int Type = 0;
    std::map<int, int> Params;
    std::map<int, std::int64_t> Switches;
};

// What Editor loads: the parameters by the module table's numbers, with
// the values 3.0 gives them (a mute 1 for muted, a destination 0 for
// outputs 1/2). A parameter no key sets is left out. Problem gets why the
// editor cannot read the module, if it cannot.
std::map<int, int> LoadModuleParams(const TModuleKeys& Keys, TPatchEditor Editor, std::string* Problem = nullptr);

// What the P lines say, read with the value rules the editors share where
// they agree (2.10's inverted mutes, its destinations counted from 1), and
// no more: no switch taken from BP0.
std::map<int, int> StatedModuleParams(const TModuleKeys& Keys);

// One line on a module whose keys an editor that can read it reads
// otherwise than its P lines say, or the editors each other, as --check
// gives it: "its P lines say steps on: row 1 at 4, as the maker's editor
// and NME read it; g2ools reads no step on, from BP0=0"; empty when they
// all read what the P lines say.
std::string ModuleLoadDifference(const TModuleKeys& Keys);
