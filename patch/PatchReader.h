#pragma once

// Reads a text of the Nord Modular (first generation) format "Nord Modular
// patch 2.10" into its sections and modules: each module's type, name,
// place on the editor's grid, parameters, switches and the cables into its
// inputs. Written from the public description of the format: the 2.10
// patches of Keith R. Crosley (http://www.gehenna.com/modular/) for the
// layout of the text, Jan Punter's module table for what the numbers mean;
// each module's parameters as an editor loads them by PatchLoad.h. Only
// reads; what does not fit the layout goes to Problems.

#include "PatchLoad.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of a section, "Key=Value", and where it stands in the text.
struct TPatchField {
    std::string Key;
    std::string Value;
    std::size_t Line = 0; // from 0
};

struct TPatchSection {
    std::string Name; // between the brackets
    std::vector<TPatchField> Fields;
    std::size_t Line = 0;

    const TPatchField* Find(std::string_view Key) const;
};

// A cable as the text writes it, at the input it ends in.
struct TPatchCable {
    int SourceModule = 0;
    int SourceConnector = 0; // PatchOutputConnector + output index, or the index of an input
    int Colour = 0;
};

// Ih of a cable from an output: this plus the output's index.
constexpr int PatchOutputConnector = 64;

struct TPatchModule {
    int Index = 0; // N of [Module N]
    int Type = 0;
    std::string Name;
    int Col = 0;
    int Row = 0;
    std::map<int, int> Params;            // P<n>, as the lines have them
    std::map<int, std::size_t> ParamLine; // P<n> -> its line in the text
    std::map<int, std::int64_t> Switches; // BP<n>: 32 switches a line
    std::map<int, TPatchCable> Cables;    // by input index
    // The parameters as the editor the patch was read for loads them, by
    // the module table's numbers, in 3.0's meaning (LoadModuleParams).
    std::map<int, int> Loaded;

    TModuleKeys Keys() const { return {Type, Params, Switches}; }
};

// Where a problem of reading stands: in a module's section ("[Module 3]:
// P2 twice", "[Module 3] twice or out of range"), at a line that does not
// read ("line 7 is no Key=Value of a section: ..."), or in a whole section
// the player does without ("unknown section [Extra]", 3.0's "[Header]
// holds 22 numbers, not 23").
enum class TPatchProblemKind { Module, Line, Section };

struct TPatchProblem {
    TPatchProblemKind Kind = TPatchProblemKind::Line;
    std::string Text;
};

struct TPatchFile {
    std::vector<std::string> Lines; // without their line ends
    bool CrLf = true;               // every line ends with CR LF
    std::vector<TPatchSection> Sections;
    std::vector<TPatchModule> Modules; // in the text's order
    std::vector<TPatchProblem> Problems; // of reading
};

// A whole decimal number, or nothing.
std::optional<int> PatchNumber(std::string_view Text);

// "P12" with Prefix "P" gives 12.
std::optional<int> PatchKeyIndex(std::string_view Key, std::string_view Prefix);

// Lines end at LF, a CR before it dropped. Each module's Loaded is what
// Editor makes of it; a module Editor cannot read is a problem. A text
// whose header says 3.0 is read in that form (Patch30.h), as every editor
// reads it.
TPatchFile ReadPatch(std::string_view Text, TPatchEditor Editor = TPatchEditor::Maker);

const TPatchModule* FindPatchModule(const TPatchFile& Patch, int Index);
