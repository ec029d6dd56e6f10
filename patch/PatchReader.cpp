#include "PatchReader.h"

#include "Patch30.h"
#include "PatchKind.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <utility>

namespace {

// "Im3", "Ih3" and "Ic3" are parts of the cable into input 3.
std::optional<int> CableInput(std::string_view Key)
{
    if (Key.size() < 3 || Key[0] != 'I' || (Key[1] != 'm' && Key[1] != 'h' && Key[1] != 'c'))
        return std::nullopt;
    return PatchNumber(Key.substr(2));
}

// A BP line's 32 switches, the highest bit too.
std::optional<std::int64_t> SwitchBits(std::string_view Text)
{
    std::int64_t Value = 0;
    const char* End = Text.data() + Text.size();
    const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
    if (Text.empty() || Error != std::errc() || Ptr != End || Value < 0 || Value > 0xFFFFFFFFLL)
        return std::nullopt;
    return Value;
}

void ReadModule(TPatchFile& Patch, const TPatchSection& Section, int Index, TPatchEditor Editor)
{
    TPatchModule Module;
    Module.Index = Index;
    const auto Problem = [&](const std::string& What) {
        Patch.Problems.push_back({TPatchProblemKind::Module, "[Module " + std::to_string(Index) + "]: " + What});
    };
    std::map<int, std::map<char, int>> Cables;
    for (const TPatchField& Field : Section.Fields) {
        const std::optional<int> Value = PatchNumber(Field.Value);
        const auto Switch = PatchKeyIndex(Field.Key, "BP");
        if (Field.Key == "Name") {
            Module.Name = Field.Value;
        } else if (Switch) {
            const auto Bits = SwitchBits(Field.Value);
            if (!Bits)
                Problem(Field.Key + " is not 32 switches: '" + Field.Value + "'");
            else if (!Module.Switches.emplace(*Switch, *Bits).second)
                Problem(Field.Key + " twice");
        } else if (!Value) {
            Problem(Field.Key + " is not a number: '" + Field.Value + "'");
        } else if (Field.Key == "Type") {
            Module.Type = *Value;
        } else if (Field.Key == "Col") {
            Module.Col = *Value;
        } else if (Field.Key == "Row") {
            Module.Row = *Value;
        } else if (const auto P = PatchKeyIndex(Field.Key, "P")) {
            if (!Module.Params.emplace(*P, *Value).second)
                Problem(Field.Key + " twice");
            Module.ParamLine[*P] = Field.Line;
        } else if (const auto Input = CableInput(Field.Key)) {
            if (!Cables[*Input].emplace(Field.Key[1], *Value).second)
                Problem(Field.Key + " twice");
        } else {
            Problem("unknown line " + Field.Key);
        }
    }
    for (const char* Key : {"Type", "Name", "Col", "Row"}) {
        if (Section.Find(Key) == nullptr)
            Problem(std::string("no ") + Key + "=");
    }
    for (const auto& [Input, Parts] : Cables) {
        if (Parts.size() != 3) {
            Problem("cable into input " + std::to_string(Input) + " lacks Im, Ih or Ic");
            continue;
        }
        Module.Cables[Input] = TPatchCable{Parts.at('m'), Parts.at('h'), Parts.at('c')};
    }
    std::string Unreadable;
    Module.Loaded = LoadModuleParams(Module.Keys(), Editor, &Unreadable);
    if (!Unreadable.empty())
        Problem(Unreadable);
    Patch.Modules.push_back(std::move(Module));
}

} // namespace

std::optional<int> PatchNumber(std::string_view Text)
{
    int Value = 0;
    const char* End = Text.data() + Text.size();
    const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
    if (Text.empty() || Error != std::errc() || Ptr != End)
        return std::nullopt;
    return Value;
}

std::optional<int> PatchKeyIndex(std::string_view Key, std::string_view Prefix)
{
    if (Key.size() <= Prefix.size() || Key.substr(0, Prefix.size()) != Prefix)
        return std::nullopt;
    return PatchNumber(Key.substr(Prefix.size()));
}

const TPatchField* TPatchSection::Find(std::string_view Key) const
{
    const auto Found = std::find_if(Fields.begin(), Fields.end(), [&](const TPatchField& F) { return F.Key == Key; });
    return Found == Fields.end() ? nullptr : &*Found;
}

const TPatchModule* FindPatchModule(const TPatchFile& Patch, int Index)
{
    const auto Found = std::find_if(Patch.Modules.begin(), Patch.Modules.end(),
                                    [&](const TPatchModule& M) { return M.Index == Index; });
    return Found == Patch.Modules.end() ? nullptr : &*Found;
}

TPatchFile ReadPatch(std::string_view Text, TPatchEditor Editor)
{
    TPatchFile Patch;
    std::size_t Start = 0;
    while (Start < Text.size()) {
        const std::size_t End = Text.find('\n', Start);
        std::string_view Line = Text.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start);
        if (End == std::string_view::npos || Line.empty() || Line.back() != '\r')
            Patch.CrLf = false;
        else
            Line.remove_suffix(1);
        Patch.Lines.emplace_back(Line);
        Start = End == std::string_view::npos ? Text.size() : End + 1;
    }
    TPatchKindReader Kind;
    for (std::size_t L = 0; L < Patch.Lines.size() && !Kind.Done(); ++L)
        Kind.TakeLine(Patch.Lines[L]);
    if (Kind.Result().Kind == TPatchKind::Version30) {
        ReadPatch30(Patch);
        return Patch;
    }
    for (std::size_t Number = 0; Number < Patch.Lines.size(); ++Number) {
        const std::string& Line = Patch.Lines[Number];
        if (Line.empty())
            continue;
        if (Line.front() == '[' && Line.back() == ']') {
            Patch.Sections.push_back(TPatchSection{Line.substr(1, Line.size() - 2), {}, Number});
            continue;
        }
        const std::size_t Equals = Line.find('=');
        if (Patch.Sections.empty() || Equals == std::string::npos || Equals == 0) {
            Patch.Problems.push_back({TPatchProblemKind::Line,
                                      "line " + std::to_string(Number + 1) + " is no Key=Value of a section: " + Line});
            continue;
        }
        Patch.Sections.back().Fields.push_back(TPatchField{Line.substr(0, Equals), Line.substr(Equals + 1), Number});
    }
    std::set<int> Indices;
    for (const TPatchSection& Section : Patch.Sections) {
        if (const auto Index = PatchKeyIndex(Section.Name, "Module ")) {
            if (*Index < 1 || !Indices.insert(*Index).second)
                Patch.Problems.push_back({TPatchProblemKind::Module, "[" + Section.Name + "] twice or out of range"});
            ReadModule(Patch, Section, *Index, Editor);
        } else if (Section.Name != "Header" && Section.Name != "Voices" && Section.Name != "Knobs"
                   && Section.Name != "Controllers" && Section.Name != "Morphs" && Section.Name != "Notes") {
            Patch.Problems.push_back({TPatchProblemKind::Section, "unknown section [" + Section.Name + "]"});
        }
    }
    return Patch;
}
