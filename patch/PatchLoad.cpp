#include "PatchLoad.h"

#include "ModuleTypes.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace {

// The parameters of a type's row (ModuleTable.h): both 2.10 readers go by
// them, NME reading the parameters of a type's description, g2ools those of
// its own module list (nord/nm1/modules.py), and each P line fills one of
// them.
const TModuleParams* FindKind(int Type)
{
    return FindModuleParams(Type);
}

// --- Value rules ------------------------------------------------------------
// The types and parameters each rule applies to stand in their rows of the
// module table, beside the readers' words.

bool IsInvertedMute(int Type, int Param)
{
    const TModuleType* Row = FindModuleType(Type);
    return Row != nullptr &&
           std::find(Row->InvertedMutes.begin(), Row->InvertedMutes.end(), Param) != Row->InvertedMutes.end();
}

// A P line's value as 3.0 has it, by the value rules of the maker's
// editor (NME's PchFileIO.cpp, legacyParamValue and the "out,assign" role).
int MakerValue(int Type, int Param, int Value)
{
    const TModuleType* Row = FindModuleType(Type);
    if (Row == nullptr)
        return Value;
    if (IsInvertedMute(Type, Param))
        return Value == 0 ? 1 : 0;
    for (const TOneBasedSelector& Selector : Row->OneBasedSelectors)
        if (Selector.Param == Param)
            return Value >= Selector.Top ? Selector.Top : std::max(0, Value - 1);
    const auto& Destinations = Row->OneBasedDestinations;
    if (std::find(Destinations.begin(), Destinations.end(), Param) != Destinations.end())
        return std::max(0, Value - 1);
    return Value;
}

std::optional<std::int64_t> Bp0(const TModuleKeys& Keys)
{
    const auto Found = Keys.Switches.find(0);
    return Found == Keys.Switches.end() ? std::nullopt : std::optional<std::int64_t>(Found->second);
}

int Bit(std::int64_t Bits, int Number)
{
    return static_cast<int>((static_cast<std::uint64_t>(Bits) >> Number) & 1U);
}

// --- The two readers ------------------------------------------------------

// NME's readLegacyFile: each parameter of the type from its P line, looked
// up by its number; "The on/off switches after the last P (a sequencer's
// steps, its loop, the sine bank's mutes) come packed in BP0, the first in
// its lowest bit": the parameter lastP + 1 + b from bit b, b below 32.
// Its test: an event sequencer "P0=15 P1=1 P2=0 P3=0 BP0=1151602961" is
// steps 1, 5, 9, 13 of row 1 and 3, 6, 8, 11, 15 of row 2 (row 1's step s
// in bit s - 1, row 2's in bit 15 + s).
std::map<int, int> MakerLoad(const TModuleKeys& Keys)
{
    std::map<int, int> Loaded;
    const TModuleParams* Kind = FindKind(Keys.Type);
    if (Kind == nullptr) {
        for (const auto& [P, Value] : Keys.Params)
            Loaded[P] = MakerValue(Keys.Type, P, Value);
        return Loaded;
    }
    const int Count = static_cast<int>(Kind->Highest.size());
    int LastP = -1;
    for (const auto& [P, Value] : Keys.Params)
        if (P >= 0 && P < Count)
            LastP = std::max(LastP, P);
    const auto Packed = Bp0(Keys);
    for (int P = 0; P < Count; ++P) {
        const auto Line = Keys.Params.find(P);
        const int B = P - LastP - 1;
        if (Line != Keys.Params.end())
            Loaded[P] = MakerValue(Keys.Type, P, Line->second);
        else if (Packed && B >= 0 && B < 32)
            Loaded[P] = MakerValue(Keys.Type, P, Bit(*Packed, B));
    }
    return Loaded;
}

// g2ools' update_module_params: the P lines in the order of their
// numbers, the first to the type's first parameter and so on, each held
// within the parameter's range (those of a type the table lacks by their
// numbers, which is the same while they run from P0 without a gap); then
// "event seq has bp0 as triggers": row 1's step i + 1 from bit i of BP0,
// row 2's from bit i + 16; the loop of types 15, 90 and 91 on when BP0 is
// not 0. For those four it reads the BP0 line, and stops with an error
// without one; the mutes inverted as the maker's editor does.
// What g2ools takes from the BP0 line of a type.
TG2oolsBp0 G2oolsBp0(int Type)
{
    const TModuleType* Row = FindModuleType(Type);
    return Row == nullptr ? TG2oolsBp0::Nothing : Row->G2oolsBp0;
}

bool G2oolsNeedsBp0(int Type)
{
    return G2oolsBp0(Type) != TG2oolsBp0::Nothing;
}

// The loop switch's parameter of a type, or -1.
int LoopParam(int Type)
{
    const TModuleType* Row = FindModuleType(Type);
    return Row == nullptr ? -1 : Row->Loop;
}

// Why g2ools cannot read the module, or nothing.
std::string G2oolsProblem(const TModuleKeys& Keys)
{
    return G2oolsNeedsBp0(Keys.Type) && !Bp0(Keys) ? "no BP0 line, which g2ools needs of a sequencer" : "";
}

std::map<int, int> G2oolsLoad(const TModuleKeys& Keys)
{
    std::map<int, int> Loaded;
    const TModuleParams* Kind = FindKind(Keys.Type);
    const std::size_t Count = Kind == nullptr ? Keys.Params.size() : Kind->Highest.size();
    std::size_t Position = 0;
    for (const auto& [P, Value] : Keys.Params) {
        if (Position == Count)
            break;
        const int Index = Kind == nullptr ? P : static_cast<int>(Position);
        Loaded[Index] = Kind == nullptr ? Value : std::clamp(Value, 0, Kind->Highest[Position]);
        ++Position;
    }
    const auto Packed = Bp0(Keys);
    const TG2oolsBp0 FromBp0 = G2oolsBp0(Keys.Type);
    if (Packed && FromBp0 == TG2oolsBp0::EventSteps) {
        for (int I = 0; I < 16; ++I) {
            Loaded[4 + I] = Bit(*Packed, I);
            Loaded[20 + I] = Bit(*Packed, I + 16);
        }
    } else if (Packed && FromBp0 == TG2oolsBp0::Loop) {
        Loaded[LoopParam(Keys.Type)] = *Packed != 0 ? 1 : 0;
    }
    for (auto& [P, Value] : Loaded)
        if (IsInvertedMute(Keys.Type, P))
            Value = Value == 0 ? 1 : 0;
    return Loaded;
}

// --- Describing a difference ------------------------------------------------

std::string Joined(const std::vector<std::string>& Parts, const char* Between)
{
    std::string Text;
    for (const std::string& Part : Parts)
        Text += (Text.empty() ? "" : Between) + Part;
    return Text;
}

bool IsEventStep(int Type, int P)
{
    return Type == ModuleType::EventSequencer && P >= 4 && P < 36;
}

std::string ParamText(int Type, int P, std::optional<int> Value)
{
    const auto OnOff = [&Value](const char* Name) {
        return std::string(Name) + (!Value ? " unset" : *Value != 0 ? " on" : " off");
    };
    if (P >= 0 && P == LoopParam(Type))
        return OnOff("loop");
    if (IsInvertedMute(Type, P) || (Type == ModuleType::TwoOutputs && P == 2))
        return !Value ? "mute unset" : *Value != 0 ? "muted" : "sounding";
    if (Type == ModuleType::TwoOutputs && P == 1) {
        static const char* const Names[] = {"outputs 1/2", "outputs 3/4", "the common voice area"};
        return !Value ? "destination unset"
                      : *Value >= 0 && *Value <= 2 ? Names[*Value] : "destination " + std::to_string(*Value);
    }
    return "P" + std::to_string(P) + (Value ? "=" + std::to_string(*Value) : " unset");
}

// "steps on: row 1 at 4, row 2 at 3 and 6", or "no step on".
std::string StepsText(const std::map<int, int>& Params)
{
    std::vector<std::string> Rows;
    for (int Row = 0; Row < 2; ++Row) {
        std::vector<std::string> On;
        for (int S = 0; S < 16; ++S) {
            const auto Found = Params.find(4 + Row * 16 + S);
            if (Found != Params.end() && Found->second != 0)
                On.push_back(std::to_string(S + 1));
        }
        if (!On.empty())
            Rows.push_back("row " + std::to_string(Row + 1) + " at " + Joined(On, ", "));
    }
    return Rows.empty() ? "no step on" : "steps on: " + Joined(Rows, "; ");
}

// What Params hold of the parameters Which, in words.
std::string Described(int Type, const std::map<int, int>& Params, const std::set<int>& Which)
{
    std::vector<std::string> Parts;
    bool Steps = false;
    for (const int P : Which) {
        if (IsEventStep(Type, P)) {
            if (!Steps)
                Parts.push_back(StepsText(Params));
            Steps = true;
            continue;
        }
        const auto Found = Params.find(P);
        Parts.push_back(ParamText(Type, P, Found == Params.end() ? std::nullopt : std::optional<int>(Found->second)));
    }
    return Joined(Parts, ", ");
}

std::optional<int> ValueOf(const std::map<int, int>& Params, int P)
{
    const auto Found = Params.find(P);
    return Found == Params.end() ? std::nullopt : std::optional<int>(Found->second);
}

// Whether g2ools takes parameter P of Type from BP0 alone.
bool G2oolsSwitch(int Type, int P)
{
    return IsEventStep(Type, P) || (G2oolsBp0(Type) == TG2oolsBp0::Loop && P == LoopParam(Type));
}

// Why Editor reads the parameters Differ otherwise than the P lines say:
// ", from BP0=8", ", taking the P lines in turn from P0", or nothing (a
// value rule of its own).
std::string Why(const TModuleKeys& Keys, TPatchEditor Editor, const std::set<int>& Differ)
{
    const auto Packed = Bp0(Keys);
    std::vector<std::string> Reasons;
    const bool Switches = Packed && std::any_of(Differ.begin(), Differ.end(), [&](int P) {
        return Editor == TPatchEditor::Maker ? Keys.Params.count(P) == 0 : G2oolsSwitch(Keys.Type, P);
    });
    if (Switches)
        Reasons.push_back("from BP0=" + std::to_string(*Packed));
    int Expected = 0;
    bool InTurn = true;
    for (const auto& [P, Value] : Keys.Params)
        InTurn = InTurn && P == Expected++;
    if (Editor == TPatchEditor::G2ools && !InTurn)
        Reasons.emplace_back("taking the P lines in turn from P0");
    return Reasons.empty() ? std::string() : ", " + Joined(Reasons, ", ");
}

} // namespace

const char* PatchEditorName(TPatchEditor Editor)
{
    return Editor == TPatchEditor::Maker ? "the maker's editor and NME" : "g2ools";
}

std::map<int, int> LoadModuleParams(const TModuleKeys& Keys, TPatchEditor Editor, std::string* Problem)
{
    if (Editor == TPatchEditor::Maker)
        return MakerLoad(Keys);
    if (Problem != nullptr)
        *Problem = G2oolsProblem(Keys);
    return G2oolsLoad(Keys);
}

std::map<int, int> StatedModuleParams(const TModuleKeys& Keys)
{
    std::map<int, int> Stated;
    for (const auto& [P, Value] : Keys.Params)
        Stated[P] = MakerValue(Keys.Type, P, Value);
    return Stated;
}

std::string ModuleLoadDifference(const TModuleKeys& Keys)
{
    const std::map<int, int> Stated = StatedModuleParams(Keys);
    // The editors that can read the module, and what each loads.
    std::vector<std::pair<TPatchEditor, std::map<int, int>>> Readings;
    Readings.emplace_back(TPatchEditor::Maker, MakerLoad(Keys));
    if (G2oolsProblem(Keys).empty())
        Readings.emplace_back(TPatchEditor::G2ools, G2oolsLoad(Keys));
    // A parameter a P line sets that an editor reads otherwise, or one no P
    // line sets that the editors read each otherwise.
    std::set<int> Numbers;
    for (const auto& [P, Value] : Stated)
        Numbers.insert(P);
    for (const auto& [Editor, Loaded] : Readings)
        for (const auto& [P, Value] : Loaded)
            Numbers.insert(P);
    std::set<int> Differ;
    for (const int P : Numbers) {
        const auto Said = ValueOf(Stated, P);
        std::set<std::optional<int>> Read;
        for (const auto& [Editor, Loaded] : Readings)
            Read.insert(ValueOf(Loaded, P));
        if (Said ? (Read.size() > 1 || (Read.size() == 1 && *Read.begin() != Said))
                 : (Read.size() > 1 && Read.count(std::nullopt) == 0))
            Differ.insert(P);
    }
    if (Differ.empty())
        return {};
    std::set<int> Said;
    for (const int P : Differ)
        if (Stated.count(P) != 0)
            Said.insert(P);
    std::string Text = Said.empty() ? "its P lines do not set it" : "its P lines say " + Described(Keys.Type, Stated, Said);
    std::string Others;
    for (const auto& Reading : Readings) {
        const TPatchEditor Editor = Reading.first;
        const std::map<int, int>& Loaded = Reading.second;
        const bool AsSaid = std::all_of(Differ.begin(), Differ.end(),
                                        [&](int P) { return ValueOf(Loaded, P) == ValueOf(Stated, P); });
        const bool Plural = Editor == TPatchEditor::Maker;
        if (AsSaid) {
            Text += std::string(", as ") + PatchEditorName(Editor) + (Plural ? " read it" : " reads it");
            continue;
        }
        Others += std::string("; ") + PatchEditorName(Editor) + (Plural ? " read " : " reads ") +
                  Described(Keys.Type, Loaded, Differ) + Why(Keys, Editor, Differ);
    }
    return Text + Others;
}
