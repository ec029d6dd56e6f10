/*
 * Turns a loaded 2.10 patch into 3.0 text, and reads 3.0 text into the same patch structure. The
 * writer runs a fixed series of steps that append to one string; the first thing it cannot express
 * throws a refusal, which WritePatch30 hands back as a reason without text. The reader does not
 * stop at a fault: it splits the lines into sections, fills modules from their rows and collects
 * complaints in Problems. In both directions the poly area's modules come first, since later
 * writer steps rely on their type check and later reader rows look them up.
 */
#include "Patch30.h"

#include "ModuleResources.h"
#include "PatchKind.h"
#include "PatchLoad.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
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
// The areas, P303: "the poly section starts with a 1 - the common section
// starts with a 0".
constexpr int PolyArea = 1;
constexpr int CommonArea = 0;
// P303, [CableDump] 7 and 4: "0 ~ input, 1 ~ output"; [CableDump] 1:
// colours 0 to 6.
constexpr int HighestColour = 6;
// P303, [KnobMapDump] 4: "0 ~ knob 1, ..., 17 ~ knob 18, 19 ~ Pedal, 20 ~
// Aftertouch, 22 ~ On/Off switch".
bool IsKnob(int Knob)
{
    return (Knob >= 0 && Knob <= 17) || Knob == 19 || Knob == 20 || Knob == 22;
}

// Falls back to the bare type number when the lookup finds nothing, so a message can name a module
// of any type, as in "module 5 (type 200)".
std::string ModuleText(int Index, int Type)
{
    const TModuleResources* Kind = FindModuleResources(Type);
    return "module " + std::to_string(Index) + " (" + (Kind != nullptr ? std::string(Kind->Name) : "type " + std::to_string(Type)) + ")";
}

std::string ModuleText(const TPatchModule& Module)
{
    return ModuleText(Module.Index, Module.Type);
}

// Gives the first section of that exact name, case included; a later one of the same name is not
// seen. The pointer leads into Patch.Sections and lasts only as long as that vector is unchanged.
const TPatchSection* FindSection(const TPatchFile& Patch, std::string_view Name)
{
    const auto Found = std::find_if(Patch.Sections.begin(), Patch.Sections.end(),
                                    [Name](const TPatchSection& S) { return S.Name == Name; });
    return Found == Patch.Sections.end() ? nullptr : &*Found;
}

// Fields of a section whose keys are Prefix and a number, by that number.
std::map<int, const TPatchField*> Numbered(const TPatchSection* Section, std::string_view Prefix)
{
    // Being a map, it hands the fields back in numeric order, whatever their order in the section.
    // A null section gives an empty map, and emplace keeps the first of two fields with the same
    // number. Callers find such duplicates, and foreign keys, by comparing the map's size with the
    // number of fields.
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

// Good for one run: Write gives its text away at the end. It keeps only a reference to the patch,
// which has to outlive it.
class TWriter {
public:
    explicit TWriter(const TPatchFile& Patch) : FPatch(Patch) {}

    std::string Write()
    {
        // The kind is settled before the problems are looked at, so a file of the wrong kind is
        // refused as such and not for some line in it. After that a single recorded problem is
        // enough to refuse the patch.
        CheckKind();
        if (!FPatch.Problems.empty())
            Refuse(FPatch.Problems.front());
        // A section that is present but empty loses nothing and passes. One with any field is
        // refused, so that its content is not dropped in silence.
        for (const char* Unmapped : {"Morphs", "Controllers"})
            if (const TPatchSection* Section = FindSection(FPatch, Unmapped); Section != nullptr && !Section->Fields.empty())
                Refuse("[" + std::string(Unmapped) + "]: " +
                       (std::string(Unmapped) == "Morphs" ? "morphs" : "MIDI controllers") +
                       ", which the 3.0 form is not written with here");
        Header();
        // ModuleDump refuses every module whose type has no known parameters. ParameterDump,
        // CustomDump and KnobMap dereference the result of FindModuleParams without a test of
        // their own, so this step has to stay ahead of them.
        ModuleDump(PolyArea);
        ModuleDump(CommonArea);
        CurrentNotes();
        CableDump(PolyArea);
        CableDump(CommonArea);
        ParameterDump(PolyArea);
        ParameterDump(CommonArea);
        CustomDump(PolyArea);
        CustomDump(CommonArea);
        KnobMap();
        NameDump(PolyArea);
        NameDump(CommonArea);
        Notes();
        // FText is a member, so a plain return would copy it; the move leaves the writer empty.
        return std::move(FText);
    }

private:
    // Throws through all the steps up to WritePatch30. As it does not return, the code after a
    // check may use the pointer or optional just tested.
    [[noreturn]] static void Refuse(std::string Why) { throw TRefusal{std::move(Why)}; }

    // Each line of the output ends in CR LF, the last one included.
    void Line(std::string_view Text) { FText.append(Text).append("\r\n"); }

    void CheckKind() const
    {
        TPatchKindReader Kind;
        // Feeds lines only until the reader has made up its mind, so a long patch is not gone
        // through to its end without need.
        for (std::size_t L = 0; L < FPatch.Lines.size() && !Kind.Done(); ++L)
            Kind.TakeLine(FPatch.Lines[L]);
        const TPatchKindResult Result = Kind.Result();
        // A 3.0 patch gets its own message, since there is nothing to convert; any other kind but
        // 2.10 is refused with the detector's reason.
        if (Result.Kind == TPatchKind::Version30)
            Refuse("it is a " + PatchKindName(Result.Kind) + " already");
        if (Result.Kind != TPatchKind::Version210)
            Refuse(PatchKindName(Result.Kind) + ": " + Result.Why);
    }

    // Reads a key that must be there: a missing line, text that is no number and a negative value
    // each refuse the patch. No upper limit is checked here.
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
        // The order of the pushes is the format, as the 3.0 line has no keys. The count comes to 8
        // + 1 + 1 + 2 + 4 + 4 + 3 = 23, which is what TReader::Header expects; a number added or
        // left out would shift the meaning of those after it.
        std::vector<int> Numbers;
        for (const char* Key : {"KbRangeMin", "KbRangeMax", "VelRangeMin", "VelRangeMax", "BendRange", "PMTime", "PMMode", "Voices"})
            Numbers.push_back(HeaderNumber(*Section, Key));
        Numbers.push_back(SeparatorAtBottom);
        Numbers.push_back(HeaderNumber(*Section, "OctShift"));
        // Read once and written twice, for the poly and the common area.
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
        // The text is empty only before the first number, which therefore gets no space in front:
        // {0, 3, 1} becomes "0 3 1".
        std::string Text;
        for (const int N : Numbers)
            Text += (Text.empty() ? "" : " ") + std::to_string(N);
        return Text;
    }

    // Every module stands in the poly area, 2.10's only one.
    bool AreaHolds(int Area) const { return Area == PolyArea; }

    // P303: "index type x y"; g2ools: "pch version 2.10 has vertical
    // locations halved" (module.vert = row * 2).
    void ModuleDump(int Area)
    {
        // The section and its area number are written even when the area holds nothing, so the
        // common area's dump is just "0" between its brackets. The other dumps by area do the
        // same.
        Line("[ModuleDump]");
        Line(std::to_string(Area));
        if (AreaHolds(Area)) {
            for (const TPatchModule& Module : FPatch.Modules) {
                // The parameters are not used here; the lookup only proves that the type is
                // described, for the steps that follow.
                const TModuleParams* Params = FindModuleParams(Module.Type);
                if (Params == nullptr)
                    Refuse(ModuleText(Module) + ": the 3.0 form of its type is not known here");
                if (Module.Col < 0 || Module.Row < 0)
                    Refuse(ModuleText(Module) + ": its place Col=" + std::to_string(Module.Col) + " Row=" +
                           std::to_string(Module.Row) + " is off the grid");
                // Rows count double in the 3.0 form: a module at Col 1, Row 3 is written with x 1
                // and y 6. TReader::ModuleRow halves the value again.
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
        // At least one note is required, so a missing section and an empty one are refused alike.
        const TPatchSection* Voices = FindSection(FPatch, "Voices");
        if (Voices == nullptr || Voices->Fields.empty())
            Refuse("[Voices]: no current note");
        std::vector<int> Numbers;
        for (const TPatchField& Field : Voices->Fields) {
            const auto Value = PatchNumber(Field.Value);
            // The key has to be a number too, but its value is not used: the notes go out in the
            // order of the section's lines. The upper limit keeps the value within the three bytes
            // taken apart below.
            if (!PatchNumber(Field.Key) || !Value || *Value < 0 || *Value > 0xFFFFFF)
                Refuse("[Voices]: '" + Field.Key + "=" + Field.Value + "' is no note");
            // For example 4219964 is 0x40643C: the low byte 0x3C gives note 60, the next 0x64
            // attack 100, the third 0x40 release 64. All voices go on one line, three numbers
            // each.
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
                    // Both ends of a cable have to be modules of the patch. The receiving end is,
                    // as the cable is stored with it; the source is only a number and is looked up
                    // here.
                    if (FindPatchModule(FPatch, Cable.SourceModule) == nullptr)
                        Refuse(Where + ": it comes from module " + std::to_string(Cable.SourceModule) + ", which the patch lacks");
                    // The source connector has to fit seven bits, six for its number and one for
                    // its kind, or the split below would cut it short.
                    if (Input < 0 || Cable.SourceConnector < 0 || Cable.SourceConnector > 127)
                        Refuse(Where + ": its connector Ih" + std::to_string(Input) + "=" +
                               std::to_string(Cable.SourceConnector) + " is none the 3.0 form holds");
                    if (Cable.Colour < 0 || Cable.Colour > HighestColour)
                        Refuse(Where + ": its colour " + std::to_string(Cable.Colour) + " is not 0 to 6");
                    // With Ih=65 the connector is 65 & 63 = 1 and the kind (65 >> 6) & 1 = 1, an
                    // output. With Ih=1 the connector is 1 as well but the kind 0, an input, which
                    // is how a cable chained from another input looks. The fixed 0 in the middle
                    // marks this module's end as an input.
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
                // Not null here, because ModuleDump has already refused types without an entry.
                const TModuleParams& Params = *FindModuleParams(Module.Type);
                // An entry may exist and still list no parameters, as the Keyboard's does; such a
                // module gets no row.
                if (Params.Highest.empty())
                    continue;
                std::vector<int> Numbers = {Module.Index, Module.Type, static_cast<int>(Params.Highest.size())};
                for (std::size_t P = 0; P < Params.Highest.size(); ++P) {
                    const auto Found = Module.Loaded.find(static_cast<int>(P));
                    // Every parameter needs a value of its own. No default is put in for a missing
                    // one, since the sound would then change without notice.
                    if (Found == Module.Loaded.end())
                        Refuse(ModuleText(Module) + ": no value for its parameter " + std::to_string(P) +
                               " (no P" + std::to_string(P) + " line, nor a BP0 bit for it)");
                    // The limits are inclusive and come from the table: ClkDiv's one parameter may
                    // be 0 to 127, and 128 refuses the patch.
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
                // Adds as many zeros as the type has custom values: for an OscC with index 5, {5,
                // 1} grows to {5, 1, 0}.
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
        // Holds only if each field went into one of the two maps. A foreign key makes the sum too
        // small, and so does a second line for the same knob, as Numbered keeps just the first.
        if (Knobs != nullptr && Knobs->Fields.size() != Modules.size() + Params.size())
            Refuse("[Knobs]: a line other than M<knob>= and P<knob>=");
        // Comes after the check above, so that a section holding nothing but foreign lines is
        // refused and not taken for an empty one.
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
            // A value that is no number gives a null module as well, so one refusal covers both
            // cases.
            const TPatchModule* Module = Index ? FindPatchModule(FPatch, *Index) : nullptr;
            if (Module == nullptr)
                Refuse(Where + " turns module '" + Field->Value + "', which the patch lacks");
            // The parameter counts from 0, so it has to be below the number of parameters: a knob
            // on a ClkDiv can only turn parameter 0, and one on a Keyboard is always refused. The
            // lookup is not null, for the reason given at the module dump.
            if (!P || *P < 0 || *P >= static_cast<int>(FindModuleParams(Module->Type)->Highest.size()))
                Refuse(Where + " turns parameter '" + Param->second->Value + "' of " + ModuleText(*Module) + ", which it lacks");
            Line(Joined({PolyArea, *Index, *P, Knob}));
        }
        // The loop above goes by the M lines and would miss a P line that has none; this one finds
        // it. What is already in the text does no harm, since a refusal discards it all.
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
                // Counts bytes, and exactly 16 still pass.
                if (Module.Name.size() > LongestName)
                    Refuse(ModuleText(Module) + ": its name '" + Module.Name + "' is longer than 16 characters");
                // A module without a name still gets its row, the index and a space, which NameRow
                // reads back as an empty name.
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
            // Without a Count line the number is taken as 0, so any L line is then refused. It
            // also means the refusal below is reached only with a Count field, whose value it
            // prints.
            const auto Given = Count != nullptr ? PatchNumber(Count->Value) : std::optional<int>(0);
            if (!Given || *Given < 0)
                Refuse("[Notes]: Count is not a number: '" + Count->Value + "'");
            const auto Lines = Numbered(Section, "L");
            // First that there are no foreign or repeated keys, then that there are as many lines
            // as Count says. The range check in the loop completes the proof: with Count=3 and L0,
            // L1, L3 the sizes agree, but L3 is outside 0 to 2. Passing both leaves no gap.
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

// --- Reading ----------------------------------------------------------------

std::vector<std::string_view> Tokens(std::string_view Line)
{
    // The pieces are views into the caller's text, which has to outlive them. A run of blanks
    // counts as one separator, and no empty piece is produced.
    std::vector<std::string_view> Found;
    std::size_t At = 0;
    while (At < Line.size()) {
        while (At < Line.size() && (Line[At] == ' ' || Line[At] == '\t'))
            ++At;
        const std::size_t Start = At;
        while (At < Line.size() && Line[At] != ' ' && Line[At] != '\t')
            ++At;
        // Blanks at the end of the line bring the scan here with nothing found, which is not a
        // token.
        if (At > Start)
            Found.push_back(Line.substr(Start, At - Start));
    }
    return Found;
}

std::string_view Trimmed(std::string_view Line)
{
    while (!Line.empty() && (Line.front() == ' ' || Line.front() == '\t'))
        Line.remove_prefix(1);
    while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t'))
        Line.remove_suffix(1);
    return Line;
}

bool SameLetters(std::string_view A, std::string_view B)
{
    // The sizes are compared first, as equal reads B for the length of A. Only A to Z are folded,
    // whatever the locale, so other bytes have to match exactly.
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
               return Lower(X) == Lower(Y);
           });
}

// One row of a section of an area, with its line.
struct TRow {
    std::vector<int> Numbers;
    // A view into the patch's own lines, good while reading because the reader does not change
    // them.
    std::string_view Rest; // the text after the first number (a name)
    std::size_t Line = 0;
};

// Fills the patch it is given. Faults go to Problems, and reading goes on with the next row or
// section.
class TReader {
public:
    explicit TReader(TPatchFile& Patch) : FPatch(Patch) {}

    void Read()
    {
        std::size_t L = 0;
        while (L < FPatch.Lines.size()) {
            const std::string_view Line = Trimmed(FPatch.Lines[L]);
            if (Line.empty()) {
                ++L;
                continue;
            }
            // A section opens with "[", at least one character and "]". A closing line met here
            // has no open section to end, so it is reported like stray text.
            if (Line.size() < 3 || Line.front() != '[' || Line.back() != ']' || Line[1] == '/') {
                Problem(L, "is outside any section: " + std::string(Line));
                ++L;
                continue;
            }
            const std::string Name(Line.substr(1, Line.size() - 2));
            const std::size_t Start = L++;
            std::vector<std::size_t> Body;
            bool Closed = false;
            // Takes everything up to the section's own closing line, including lines that look
            // like the start of another section. If the closing line is missing, the body runs to
            // the end of the patch and the sections after it are not read as such.
            while (L < FPatch.Lines.size()) {
                const std::string_view Inner = Trimmed(FPatch.Lines[L]);
                // The 3 stands for "[/" and "]": "[/header]" has 9 characters, 6 + 3, and closes
                // [Header], as case does not matter here. The size test comes first, so the
                // substring taken is exactly as long as the name.
                if (Inner.size() == Name.size() + 3 && Inner.starts_with("[/") && SameLetters(Inner.substr(2, Name.size()), Name) && Inner.back() == ']') {
                    Closed = true;
                    ++L;
                    break;
                }
                Body.push_back(L++);
            }
            if (!Closed)
                Problem(Start, "[" + Name + "] is never closed by [/" + Name + "]");
            Section(Name, Start, Body);
        }
    }

private:
    void Problem(std::size_t Line, const std::string& What)
    {
        // Line indexes start at 0 inside and at 1 in messages.
        FPatch.Problems.push_back("line " + std::to_string(Line + 1) + " " + What);
    }

    // Unlike closing lines, opening names are compared with their case, so "[header]" is reported
    // as unknown. Each section is recorded, even an unknown one, but only [Header] gets fields.
    void Section(const std::string& Name, std::size_t Start, const std::vector<std::size_t>& Body)
    {
        TPatchSection Section{Name, {}, Start};
        if (Name == "Header") {
            Header(Section, Body);
        } else if (Name == "Notes") {
            // Free text, as the editors keep it.
        } else if (Name == "ModuleDump" || Name == "CableDump" || Name == "ParameterDump" || Name == "CustomDump" ||
                   Name == "NameDump") {
            Area(Name, Start, Body);
        } else if (Name != "CurrentNoteDump" && Name != "KnobMapDump" && Name != "MorphMapDump" &&
                   Name != "KeyboardAssignment" && Name != "CtrlMapDump") {
            FPatch.Problems.push_back("unknown section [" + Name + "]");
        }
        FPatch.Sections.push_back(std::move(Section));
    }

    void Header(TPatchSection& Section, const std::vector<std::size_t>& Body)
    {
        // The numbers are counted over all lines of the section, so they may be spread over
        // several. A token that is no number is reported and still counted, which spares a second
        // complaint about the total.
        std::size_t Numbers = 0;
        for (const std::size_t L : Body) {
            const std::string_view Line = Trimmed(FPatch.Lines[L]);
            if (Line.starts_with("Version=")) {
                Section.Fields.push_back({"Version", std::string(Line.substr(8)), L});
                continue;
            }
            for (const std::string_view Token : Tokens(Line)) {
                if (!PatchNumber(Token))
                    Problem(L, "of [Header] holds '" + std::string(Token) + "', which is no number");
                ++Numbers;
            }
        }
        if (Numbers != 23)
            FPatch.Problems.push_back("[Header] holds " + std::to_string(Numbers) + " numbers, not 23");
    }

    // The area on the first line (NME: some files glue the first row to
    // it), then the rows.
    void Area(const std::string& Name, std::size_t Start, const std::vector<std::size_t>& Body)
    {
        std::optional<int> Area;
        // Rows are gathered first and applied after the whole body has been parsed. A token that
        // is no number therefore drops the entire section, not just the rows after it.
        std::vector<TRow> Rows;
        for (const std::size_t L : Body) {
            std::string_view Line = Trimmed(FPatch.Lines[L]);
            if (Line.empty())
                continue;
            if (!Area) {
                // The line is trimmed and not empty, so there is a first token and it starts at
                // position 0. That is why its length can be cut off below: "1 5 9 0 2" leaves the
                // row "5 9 0 2" of area 1.
                const std::vector<std::string_view> First = Tokens(Line);
                Area = PatchNumber(First.front());
                if (!Area || (*Area != PolyArea && *Area != CommonArea)) {
                    Problem(L, "of [" + Name + "] does not start with its area, 1 or 0");
                    return;
                }
                Line = Trimmed(Line.substr(First.front().size()));
                if (Line.empty())
                    continue;
            }
            TRow Row;
            Row.Line = L;
            const std::vector<std::string_view> Parts = Tokens(Line);
            const bool Named = Name == "NameDump";
            // A name row has only its index parsed as a number, as the name may hold anything,
            // digits and spaces included.
            for (std::size_t T = 0; T < Parts.size() && (!Named || T == 0); ++T) {
                const auto N = PatchNumber(Parts[T]);
                if (!N) {
                    Problem(L, "of [" + Name + "] holds '" + std::string(Parts[T]) + "', which is no number");
                    return;
                }
                Row.Numbers.push_back(*N);
            }
            if (Named) {
                const std::size_t Space = Line.find(' ');
                // For "5 Osc 1" this is "Osc 1". A line with the index alone has no space and
                // gives an empty name.
                Row.Rest = Space == std::string_view::npos ? std::string_view() : Line.substr(Space + 1);
            }
            Rows.push_back(Row);
        }
        if (!Area) {
            Problem(Start, "[" + Name + "] names no area");
            return;
        }
        // Modules of the common area are reported, since leaving them out changes the patch. The
        // other dumps of that area are passed over without a word.
        if (*Area == CommonArea) {
            if (Name == "ModuleDump" && !Rows.empty())
                Problem(Rows.front().Line, "of [ModuleDump] 0: " + std::to_string(Rows.size()) +
                                               " modules of the common area, which are not read here");
            return;
        }
        for (const TRow& Row : Rows) {
            if (Name == "ModuleDump")
                ModuleRow(Row);
            else if (Name == "CableDump")
                CableRow(Row);
            else if (Name == "ParameterDump")
                ParameterRow(Row);
            else if (Name == "CustomDump")
                CustomRow(Row);
            else
                NameRow(Row);
        }
    }

    // The pointer leads into FPatch.Modules and is valid until ModuleRow adds the next module, so
    // it is not to be kept from row to row.
    TPatchModule* Module(int Index)
    {
        const auto Found = std::find_if(FPatch.Modules.begin(), FPatch.Modules.end(),
                                        [Index](const TPatchModule& M) { return M.Index == Index; });
        return Found == FPatch.Modules.end() ? nullptr : &*Found;
    }

    // Reports the missing module itself, so callers only have to stop on null. A section that
    // stands before [ModuleDump] in the text ends up here for its rows.
    TPatchModule* RowModule(const TRow& Row, const char* Section)
    {
        TPatchModule* Found = Row.Numbers.empty() ? nullptr : Module(Row.Numbers.front());
        if (Found == nullptr)
            Problem(Row.Line, std::string("of [") + Section + "] names a module the [ModuleDump] lacks");
        return Found;
    }

    void ModuleRow(const TRow& Row)
    {
        if (Row.Numbers.size() != 4) {
            Problem(Row.Line, "of [ModuleDump] is not 'index type x y'");
            return;
        }
        // Index lookups need each index once, so the first module with an index stays and a later
        // one is reported and dropped. The type is not checked, so one the table lacks is still
        // read.
        if (Row.Numbers[0] < 1 || Module(Row.Numbers[0]) != nullptr) {
            Problem(Row.Line, "of [ModuleDump]: module " + std::to_string(Row.Numbers[0]) + " twice or out of range");
            return;
        }
        TPatchModule M;
        M.Index = Row.Numbers[0];
        M.Type = Row.Numbers[1];
        M.Col = Row.Numbers[2];
        M.Row = Row.Numbers[3] / 2;
        FPatch.Modules.push_back(std::move(M));
    }

    // "colour module connector kind module connector kind": the input
    // first as 3.03 writes it, or, in earlier files, the output.
    void CableRow(const TRow& Row)
    {
        const std::vector<int>& N = Row.Numbers;
        // At least one end has to be an input (kind 0). Two inputs are allowed, as in a chained
        // cable; two outputs are not.
        if (N.size() != 7 || N[3] < 0 || N[3] > 1 || N[6] < 0 || N[6] > 1 || (N[3] == 1 && N[6] == 1)) {
            Problem(Row.Line, "of [CableDump] is no cable 'colour module input 0 module connector kind'");
            return;
        }
        // Both orders give the same cable: "0 3 1 0 2 0 1" and "0 2 0 1 3 1 0" each run from
        // output 0 of module 2 into input 1 of module 3. If both ends are inputs, the first is
        // taken as the receiving one.
        const bool InputFirst = N[3] == 0;
        const int InModule = InputFirst ? N[1] : N[4];
        const int Input = InputFirst ? N[2] : N[5];
        const int FromModule = InputFirst ? N[4] : N[1];
        // An output is marked by adding PatchOutputConnector to its number. In the second order
        // the source's kind is known to be 1, so it is added without a test.
        const int FromConnector = InputFirst ? N[5] + (N[6] == 1 ? PatchOutputConnector : 0) : N[2] + PatchOutputConnector;
        TPatchModule* Into = Module(InModule);
        if (Into == nullptr || Module(FromModule) == nullptr) {
            Problem(Row.Line, "of [CableDump] names a module the [ModuleDump] lacks");
            return;
        }
        // An input holds one cable: emplace leaves the first in place, and the second is only
        // reported.
        if (!Into->Cables.emplace(Input, TPatchCable{FromModule, FromConnector, N[0]}).second)
            Problem(Row.Line, "of [CableDump]: a second cable into input " + std::to_string(Input) + " of " +
                                  ModuleText(*Into));
    }

    void ParameterRow(const TRow& Row)
    {
        TPatchModule* M = RowModule(Row, "ParameterDump");
        if (M == nullptr)
            return;
        const std::vector<int>& N = Row.Numbers;
        // The count has to match the row's length: "5 69 1 15" has 1 + 3 = 4 numbers. The cast
        // comes before the addition so that a huge count cannot overflow an int.
        if (N.size() < 3 || N[1] != M->Type || N[2] < 0 || static_cast<std::size_t>(N[2]) + 3 != N.size()) {
            Problem(Row.Line, "of [ParameterDump] is not 'index type count values' for " + ModuleText(*M));
            return;
        }
        const TModuleParams* Params = FindModuleParams(M->Type);
        // A count that differs from the table's is reported, yet the values are loaded all the
        // same. For a type the table does not describe there is nothing to compare.
        if (Params != nullptr && Params->Highest.size() != static_cast<std::size_t>(N[2]))
            Problem(Row.Line, "of [ParameterDump] gives " + ModuleText(*M) + " " + std::to_string(N[2]) +
                                  " parameters, not its " + std::to_string(Params->Highest.size()));
        for (int P = 0; P < N[2]; ++P)
            M->Loaded[P] = N[3 + static_cast<std::size_t>(P)];
    }

    // Checks the form only, so "6 1 0" passes with 1 + 2 = 3 numbers; the values are not stored.
    void CustomRow(const TRow& Row)
    {
        TPatchModule* M = RowModule(Row, "CustomDump");
        if (M != nullptr && (Row.Numbers.size() < 2 || Row.Numbers[1] < 0 ||
                             static_cast<std::size_t>(Row.Numbers[1]) + 2 != Row.Numbers.size()))
            Problem(Row.Line, "of [CustomDump] is not 'index count values' for " + ModuleText(*M));
    }

    void NameRow(const TRow& Row)
    {
        // Copied into a string, as Rest is only a view.
        if (TPatchModule* M = RowModule(Row, "NameDump"))
            M->Name = std::string(Row.Rest);
    }

    TPatchFile& FPatch;
};

} // namespace

TPatch30Text WritePatch30(const TPatchFile& Patch)
{
    // Only refusals are caught; anything else, such as a failed allocation, goes on to the caller.
    // Text written before a refusal is lost with the writer, so the result holds either the whole
    // text or a reason.
    try {
        return {TWriter(Patch).Write(), std::nullopt};
    } catch (const TRefusal& Refusal) {
        return {{}, Refusal.Why};
    }
}

// Works from Patch.Lines, which must be filled beforehand. Sections, modules and problems are
// added to what the patch already holds, as nothing is cleared first; the caller learns of faults
// from Problems alone.
void ReadPatch30(TPatchFile& Patch)
{
    TReader(Patch).Read();
}
