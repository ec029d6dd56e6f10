#include "Patch30.h"

#include "ModuleTable.h"
#include "PatchKind.h"
#include "PatchLoad.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

// P303, [NameDump]: "a string of up to 16 characters".
constexpr std::size_t LongestName = 16;
// P303, [Header] 9: "0 ~ topmost, 4000 ~ bottommost"; 2.10 has one area,
// so the separator stands at the bottom.
constexpr int SeparatorAtBottom = 4000;
// P303, [Header] 13 to 16: unknowns, "I see no way to change these
// values"; the maker-written 3.0 files hold 1 in each.
constexpr int HeaderUnknown = 1;
// P303, [CableDump] 7 and 4: "0 ~ input, 1 ~ output"; [CableDump] 1:
// colours 0 to 6.
constexpr int HighestColour = 6;
// P303, [KnobMapDump] 4: "0 ~ knob 1, ..., 17 ~ knob 18, 19 ~ Pedal, 20 ~
// Aftertouch, 22 ~ On/Off switch".
bool IsKnob(int Knob)
{
    return (Knob >= 0 && Knob <= 17) || Knob == 19 || Knob == 20 || Knob == 22;
}

std::string ModuleText(const TPatchModule& Module)
{
    return Patch30ModuleName(Module.Index, Module.Type);
}

const TPatchSection* FindSection(const TPatchFile& Patch, std::string_view Name)
{
    const auto Found = std::find_if(Patch.Sections.begin(), Patch.Sections.end(),
                                    [Name](const TPatchSection& S) { return S.Name == Name; });
    return Found == Patch.Sections.end() ? nullptr : &*Found;
}

// Fields of a section whose keys are Prefix and a number, by that number.
std::map<int, const TPatchField*> Numbered(const TPatchSection* Section, std::string_view Prefix)
{
    std::map<int, const TPatchField*> Fields;
    if (Section != nullptr)
        for (const TPatchField& Field : Section->Fields)
            if (const auto N = PatchKeyIndex(Field.Key, Prefix))
                Fields.emplace(*N, &Field);
    return Fields;
}

// Raised inside the writer; its text is the refusal.
struct TRefusal {
    std::string Why;
};

class TWriter {
public:
    explicit TWriter(const TPatchFile& Patch) : FPatch(Patch) {}

    std::string Write()
    {
        CheckKind();
        if (!FPatch.Problems.empty())
            Refuse(FPatch.Problems.front().Text);
        for (const char* Unmapped : {"Morphs", "Controllers"})
            if (const TPatchSection* Section = FindSection(FPatch, Unmapped); Section != nullptr && !Section->Fields.empty())
                Refuse("[" + std::string(Unmapped) + "]: " +
                       (std::string(Unmapped) == "Morphs" ? "morphs" : "MIDI controllers") +
                       ", which the 3.0 form is not written with here");
        Header();
        ModuleDump(Patch30PolyArea);
        ModuleDump(Patch30CommonArea);
        CurrentNotes();
        CableDump(Patch30PolyArea);
        CableDump(Patch30CommonArea);
        ParameterDump(Patch30PolyArea);
        ParameterDump(Patch30CommonArea);
        CustomDump(Patch30PolyArea);
        CustomDump(Patch30CommonArea);
        KnobMap();
        NameDump(Patch30PolyArea);
        NameDump(Patch30CommonArea);
        Notes();
        return std::move(FText);
    }

private:
    [[noreturn]] static void Refuse(std::string Why) { throw TRefusal{std::move(Why)}; }

    void Line(std::string_view Text) { FText.append(Text).append("\r\n"); }

    void CheckKind() const
    {
        TPatchKindReader Kind;
        for (std::size_t L = 0; L < FPatch.Lines.size() && !Kind.Done(); ++L)
            Kind.TakeLine(FPatch.Lines[L]);
        const TPatchKindResult Result = Kind.Result();
        if (Result.Kind == TPatchKind::Version30)
            Refuse("it is a " + PatchKindName(Result.Kind) + " already");
        if (Result.Kind != TPatchKind::Version210)
            Refuse(PatchKindName(Result.Kind) + ": " + Result.Why);
    }

    int HeaderNumber(const TPatchSection& Header, const char* Key) const
    {
        const TPatchField* Field = Header.Find(Key);
        if (Field == nullptr)
            Refuse(std::string("[Header]: no ") + Key + "= line");
        const auto Value = PatchNumber(Field->Value);
        if (!Value || *Value < 0)
            Refuse(std::string("[Header]: ") + Key + " is not a number: '" + Field->Value + "'");
        return *Value;
    }

    // P303's 23 numbers from 2.10's keys (the order of HeaderV2 in g2ools'
    // reader, whose 3.0 reader swaps 6 and 7 against P303 and NME): the
    // ranges, bend, portamento time and mode, voices, the separator, the
    // octave shift, the voice retrigger of the poly and, as 2.10 has one,
    // of the common area, the unknowns, and the cables' visibility, 2.10's
    // four and green, purple and white shown.
    void Header()
    {
        const TPatchSection* Section = FindSection(FPatch, "Header");
        if (Section == nullptr)
            Refuse("no [Header]");
        std::vector<int> Numbers;
        for (const char* Key : {"KbRangeMin", "KbRangeMax", "VelRangeMin", "VelRangeMax", "BendRange", "PMTime", "PMMode", "Voices"})
            Numbers.push_back(HeaderNumber(*Section, Key));
        Numbers.push_back(SeparatorAtBottom);
        Numbers.push_back(HeaderNumber(*Section, "OctShift"));
        const int Retrigger = HeaderNumber(*Section, "Retrig");
        Numbers.insert(Numbers.end(), {Retrigger, Retrigger, HeaderUnknown, HeaderUnknown, HeaderUnknown, HeaderUnknown});
        for (const char* Key : {"Cable0", "Cable1", "Cable2", "Cable3"})
            Numbers.push_back(HeaderNumber(*Section, Key));
        Numbers.insert(Numbers.end(), {1, 1, 1});
        Line("[Header]");
        Line("Version=Nord Modular patch 3.0");
        Line(Joined(Numbers));
        Line("[/Header]");
    }

    static std::string Joined(const std::vector<int>& Numbers)
    {
        std::string Text;
        for (const int N : Numbers)
            Text += (Text.empty() ? "" : " ") + std::to_string(N);
        return Text;
    }

    // Every module stands in the poly area, 2.10's only one.
    bool AreaHolds(int Area) const { return Area == Patch30PolyArea; }

    // P303: "index type x y"; g2ools: "pch version 2.10 has vertical
    // locations halved" (module.vert = row * 2).
    void ModuleDump(int Area)
    {
        Line("[ModuleDump]");
        Line(std::to_string(Area));
        if (AreaHolds(Area)) {
            for (const TPatchModule& Module : FPatch.Modules) {
                const TModuleParams* Params = FindModuleParams(Module.Type);
                if (Params == nullptr)
                    Refuse(ModuleText(Module) + ": the 3.0 form of its type is not known here");
                if (Module.Col < 0 || Module.Row < 0)
                    Refuse(ModuleText(Module) + ": its place Col=" + std::to_string(Module.Col) + " Row=" +
                           std::to_string(Module.Row) + " is off the grid");
                Line(Joined({Module.Index, Module.Type, Module.Col, Module.Row * 2}));
            }
        }
        Line("[/ModuleDump]");
    }

    // [Voices] "N=V", a note in V's bits 0 to 6, its attack velocity in 8 to
    // 14, its release velocity in 16 to 22 (g2ools, VoicesV2.getnote), as
    // P303's note, attack, release.
    void CurrentNotes()
    {
        const TPatchSection* Voices = FindSection(FPatch, "Voices");
        if (Voices == nullptr || Voices->Fields.empty())
            Refuse("[Voices]: no current note");
        std::vector<int> Numbers;
        for (const TPatchField& Field : Voices->Fields) {
            const auto Value = PatchNumber(Field.Value);
            if (!PatchNumber(Field.Key) || !Value || *Value < 0 || *Value > 0xFFFFFF)
                Refuse("[Voices]: '" + Field.Key + "=" + Field.Value + "' is no note");
            Numbers.insert(Numbers.end(), {*Value & 127, (*Value >> 8) & 127, (*Value >> 16) & 127});
        }
        Line("[CurrentNoteDump]");
        Line(Joined(Numbers));
        Line("[/CurrentNoteDump]");
    }

    // 2.10's Im<j>=S, Ih<j>=h, Ic<j>=c of [Module M]: P303's "c M j 0 S
    // (h & 63) ((h >> 6) & 1)", the input first as the 3.03 editor writes
    // it; h's bit 6 tells an output from an input (NME: "Ih = [output
    // flag:bit6][connector index:bits0-5]"), so a chained cable stays one.
    void CableDump(int Area)
    {
        Line("[CableDump]");
        Line(std::to_string(Area));
        if (AreaHolds(Area)) {
            for (const TPatchModule& Module : FPatch.Modules) {
                for (const auto& [Input, Cable] : Module.Cables) {
                    const std::string Where = ModuleText(Module) + ", the cable into its input " + std::to_string(Input);
                    if (FindPatchModule(FPatch, Cable.SourceModule) == nullptr)
                        Refuse(Where + ": it comes from module " + std::to_string(Cable.SourceModule) + ", which the patch lacks");
                    if (Input < 0 || Cable.SourceConnector < 0 || Cable.SourceConnector > 127)
                        Refuse(Where + ": its connector Ih" + std::to_string(Input) + "=" +
                               std::to_string(Cable.SourceConnector) + " is none the 3.0 form holds");
                    if (Cable.Colour < 0 || Cable.Colour > HighestColour)
                        Refuse(Where + ": its colour " + std::to_string(Cable.Colour) + " is not 0 to 6");
                    Line(Joined({Cable.Colour, Module.Index, Input, 0, Cable.SourceModule, Cable.SourceConnector & 63,
                                 (Cable.SourceConnector >> 6) & 1}));
                }
            }
        }
        Line("[/CableDump]");
    }

    // P303: "index type count values", the module table's parameters in
    // order, as the maker's editor loads the 2.10 lines (PatchLoad.h: the
    // switches after the last P line from BP0, the inverted mutes); NME
    // writes no line for a type without parameters.
    void ParameterDump(int Area)
    {
        Line("[ParameterDump]");
        Line(std::to_string(Area));
        if (AreaHolds(Area)) {
            for (const TPatchModule& Module : FPatch.Modules) {
                const TModuleParams& Params = *FindModuleParams(Module.Type);
                if (Params.Highest.empty())
                    continue;
                std::vector<int> Numbers = {Module.Index, Module.Type, static_cast<int>(Params.Highest.size())};
                for (std::size_t P = 0; P < Params.Highest.size(); ++P) {
                    const auto Found = Module.Loaded.find(static_cast<int>(P));
                    if (Found == Module.Loaded.end())
                        Refuse(ModuleText(Module) + ": no value for its parameter " + std::to_string(P) +
                               " (no P" + std::to_string(P) + " line, nor a BP0 bit for it)");
                    if (Found->second < 0 || Found->second > Params.Highest[P])
                        Refuse(ModuleText(Module) + ": its parameter " + std::to_string(P) + " is " +
                               std::to_string(Found->second) + ", outside 0 to " + std::to_string(Params.Highest[P]));
                    Numbers.push_back(Found->second);
                }
                Line(Joined(Numbers));
            }
        }
        Line("[/ParameterDump]");
    }

    // P303: "index count values"; OscC's one, its frequency display units,
    // 0 as NME's default and the maker-written files have it. The poly
    // area's comes first, as g2ools reads only the first [CustomDump].
    void CustomDump(int Area)
    {
        Line("[CustomDump]");
        Line(std::to_string(Area));
        if (AreaHolds(Area)) {
            for (const TPatchModule& Module : FPatch.Modules) {
                const TModuleParams& Params = *FindModuleParams(Module.Type);
                if (Params.Custom == 0)
                    continue;
                std::vector<int> Numbers = {Module.Index, Params.Custom};
                Numbers.resize(Numbers.size() + static_cast<std::size_t>(Params.Custom), 0);
                Line(Joined(Numbers));
            }
        }
        Line("[/CustomDump]");
    }

    // [Knobs] M<k>=module, P<k>=parameter: P303's "area module parameter
    // knob"; left out when no knob is mapped.
    void KnobMap()
    {
        const TPatchSection* Knobs = FindSection(FPatch, "Knobs");
        const auto Modules = Numbered(Knobs, "M");
        const auto Params = Numbered(Knobs, "P");
        if (Knobs != nullptr && Knobs->Fields.size() != Modules.size() + Params.size())
            Refuse("[Knobs]: a line other than M<knob>= and P<knob>=");
        if (Modules.empty() && Params.empty())
            return;
        Line("[KnobMapDump]");
        for (const auto& [Knob, Field] : Modules) {
            const auto Param = Params.find(Knob);
            const auto Index = PatchNumber(Field->Value);
            const std::string Where = "[Knobs]: knob " + std::to_string(Knob);
            if (!IsKnob(Knob))
                Refuse(Where + " is no knob of the 3.0 form (0 to 17, 19, 20, 22)");
            if (Param == Params.end())
                Refuse(Where + " has no P" + std::to_string(Knob) + " line");
            const auto P = PatchNumber(Param->second->Value);
            const TPatchModule* Module = Index ? FindPatchModule(FPatch, *Index) : nullptr;
            if (Module == nullptr)
                Refuse(Where + " turns module '" + Field->Value + "', which the patch lacks");
            if (!P || *P < 0 || *P >= static_cast<int>(FindModuleParams(Module->Type)->Highest.size()))
                Refuse(Where + " turns parameter '" + Param->second->Value + "' of " + ModuleText(*Module) + ", which it lacks");
            Line(Joined({Patch30PolyArea, *Index, *P, Knob}));
        }
        for (const auto& [Knob, Field] : Params)
            if (Modules.count(Knob) == 0)
                Refuse("[Knobs]: knob " + std::to_string(Knob) + " has no M" + std::to_string(Knob) + " line");
        Line("[/KnobMapDump]");
    }

    void NameDump(int Area)
    {
        Line("[NameDump]");
        Line(std::to_string(Area));
        if (AreaHolds(Area)) {
            for (const TPatchModule& Module : FPatch.Modules) {
                if (Module.Name.size() > LongestName)
                    Refuse(ModuleText(Module) + ": its name '" + Module.Name + "' is longer than 16 characters");
                Line(std::to_string(Module.Index) + " " + Module.Name);
            }
        }
        Line("[/NameDump]");
    }

    // [Notes] Count=N, L0 to L<N - 1>: the lines in order. A line that
    // starts with "[" is refused: a 3.0 reader may take it for a section.
    void Notes()
    {
        Line("[Notes]");
        if (const TPatchSection* Section = FindSection(FPatch, "Notes")) {
            const TPatchField* Count = Section->Find("Count");
            const auto Given = Count != nullptr ? PatchNumber(Count->Value) : std::optional<int>(0);
            if (!Given || *Given < 0)
                Refuse("[Notes]: Count is not a number: '" + Count->Value + "'");
            const auto Lines = Numbered(Section, "L");
            if (Section->Fields.size() != Lines.size() + (Count != nullptr ? 1 : 0) ||
                Lines.size() != static_cast<std::size_t>(*Given))
                Refuse("[Notes]: its lines are not Count=" + std::to_string(*Given) + " and L0= to L" +
                       std::to_string(*Given - 1) + "=, once each");
            for (const auto& [L, Field] : Lines) {
                if (L < 0 || L >= *Given)
                    Refuse("[Notes]: L" + std::to_string(L) + " outside L0 to L" + std::to_string(*Given - 1));
                if (!Field->Value.empty() && Field->Value.front() == '[')
                    Refuse("[Notes]: L" + std::to_string(L) + " starts with '[', which a 3.0 reader may take for a section");
                Line(Field->Value);
            }
        }
        Line("[/Notes]");
    }

    const TPatchFile& FPatch;
    std::string FText;
};

} // namespace

TPatch30Text WritePatch30(const TPatchFile& Patch)
{
    try {
        return {TWriter(Patch).Write(), std::nullopt};
    } catch (const TRefusal& Refusal) {
        return {{}, Refusal.Why};
    }
}

std::string Patch30ModuleName(int Index, int Type)
{
    const TModuleType* Kind = FindModuleType(Type);
    return "module " + std::to_string(Index) + " (" + (Kind != nullptr ? std::string(Kind->Name) : "type " + std::to_string(Type)) + ")";
}
