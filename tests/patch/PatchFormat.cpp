/*
 * Tests a parsed patch and returns what is wrong with it as lines of text, an empty list meaning
 * that no test failed. Check looks at form: header, modules one by one, knobs, overlaps on the
 * grid and DSP load. CheckPlayer looks at wiring: it walks cables backwards from an input to the
 * output that feeds it, to see that the sequencers are clocked, started and heard as one player.
 * The helpers append to a shared Problems list, and mostly go on after a failure so that one run
 * reports as much as it can. Nothing here changes the patch.
 */
#include "PatchFormat.h"

#include "ModuleResources.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace PatchFormat {

namespace {

// Header keys of the 2.10 patches, with the values a patch may give them.
// The ranges of those the module table does not describe are kept wide.
const std::map<std::string, std::pair<int, int>, std::less<>>& HeaderRanges()
{
    // Both ends of a range are allowed values. CheckHeader uses the table in two directions, to
    // refuse keys that are not in it and to demand those that are, so a key added here becomes
    // compulsory in a patch as well as permitted.
    static const std::map<std::string, std::pair<int, int>, std::less<>> Ranges{
        {"KbRangeMin", {0, 127}}, {"KbRangeMax", {0, 127}}, {"VelRangeMin", {0, 127}},
        {"VelRangeMax", {0, 127}}, {"BendRange", {0, 24}}, {"PMMode", {0, 2}},
        {"PMTime", {0, 127}}, {"Voices", {1, 32}}, {"Cable0", {0, 1}},
        {"Cable1", {0, 1}}, {"Cable2", {0, 1}}, {"Cable3", {0, 1}},
        {"Morph0", {0, 1}}, {"Morph1", {0, 1}}, {"Morph2", {0, 1}},
        {"Morph3", {0, 1}}, {"Sustain", {0, 1}}, {"OctShift", {0, 4}},
        {"Retrig", {0, 1}},
    };
    return Ranges;
}

// Only a missing [Header] at the front ends the checks early, since everything after it reads that
// section. The [Voices] section is tested here too because its contents must agree with the
// header's Voices setting.
void CheckHeader(const TPatch& Patch, std::vector<std::string>& Problems)
{
    if (Patch.Sections.empty() || Patch.Sections.front().Name != "Header") {
        Problems.emplace_back("the patch does not begin with [Header]");
        return;
    }
    const TSection& Header = Patch.Sections.front();
    const TField* Version = Header.Find("Version");
    if (Version == nullptr || Version->Value != "Nord Modular patch 2.10")
        Problems.emplace_back("no line Version=Nord Modular patch 2.10 in [Header]");
    const TField* Info = Header.Find("Info");
    if (Info == nullptr || Info->Value != "Clavia Nord Modular patch file")
        Problems.emplace_back("no line Info=Clavia Nord Modular patch file in [Header]");
    const TField* Name = Header.Find("Name");
    if (Name == nullptr || Name->Value.empty() || Name->Value.size() > 16)
        Problems.emplace_back("[Header]: no patch name of 1 to 16 characters");
    for (const TField& Field : Header.Fields) {
        // These three are text and have been tested above; without the skip they would be reported
        // as unknown settings.
        if (Field.Key == "Version" || Field.Key == "Info" || Field.Key == "Name")
            continue;
        const auto Range = HeaderRanges().find(Field.Key);
        const std::optional<int> Value = PatchNumber(Field.Value);
        // The test for an unknown key has to come first, as the next branch reads through Range. A
        // value that is no number gives an empty optional and is reported as out of range.
        if (Range == HeaderRanges().end())
            Problems.push_back("[Header]: unknown setting " + Field.Key);
        else if (!Value || *Value < Range->second.first || *Value > Range->second.second)
            Problems.push_back("[Header]: " + Field.Key + "=" + Field.Value + " out of range");
    }
    // The loop above sees only the fields that are present, so absent settings need this second
    // pass over the table.
    for (const auto& [Key, Range] : HeaderRanges()) {
        if (Header.Find(Key) == nullptr)
            Problems.push_back("[Header]: no " + Key + "=");
    }
    // The settings of a one-voice player across the whole keyboard.
    for (const auto& [Key, Expected] : std::vector<std::pair<const char*, const char*>>{
             {"Voices", "1"}, {"KbRangeMin", "0"}, {"KbRangeMax", "127"}, {"VelRangeMin", "0"}, {"VelRangeMax", "127"}}) {
        const TField* Field = Header.Find(Key);
        // Compared as text, not as a number. An absent field is passed over because the loop above
        // has already reported it.
        if (Field != nullptr && Field->Value != Expected)
            Problems.push_back(std::string("[Header]: ") + Key + "=" + Field->Value + ", not " + Expected);
    }
    const auto Voices = std::find_if(Patch.Sections.begin(), Patch.Sections.end(),
                                     [](const TSection& S) { return S.Name == "Voices"; });
    const TField* Count = Header.Find("Voices");
    if (Voices == Patch.Sections.end()) {
        Problems.emplace_back("no [Voices] section");
    } else if (Count != nullptr && PatchNumber(Count->Value)) {
        // As many fields as voices, with each number from 0 up found among them, leaves no room
        // for an extra or a repeated key. Voices=2 needs two fields, 0 and 1; fields 0 and 2 match
        // in number but fail on the search for 1.
        const int Expected = *PatchNumber(Count->Value);
        bool Sound = static_cast<int>(Voices->Fields.size()) == Expected;
        for (int Voice = 0; Sound && Voice < Expected; ++Voice)
            Sound = Voices->Find(std::to_string(Voice)) != nullptr;
        if (!Sound)
            Problems.push_back("[Voices] does not list voices 0 to " + std::to_string(Expected - 1));
    }
}

// Tests one module against its row of the module table: first the parameters as the patch stores
// them, then as each editor would load them, then the cables into its inputs. A type that FindKind
// does not return ends the checks, since the limits and connector counts come from that row.
void CheckModule(const TPatch& Patch, const TModule& Module, std::vector<std::string>& Problems)
{
    const std::string Where = "[Module " + std::to_string(Module.Index) + "] ";
    const TModuleType* Kind = FindKind(Module.Type);
    if (Kind == nullptr) {
        Problems.push_back(Where + "type " + std::to_string(Module.Type) + " is none the templates use");
        return;
    }
    if (Module.Name.empty() || Module.Name.size() > 16)
        Problems.push_back(Where + "name of 1 to 16 characters expected: '" + Module.Name + "'");
    if (Module.Col < 0 || Module.Row < 0)
        Problems.push_back(Where + "outside the grid");
    const std::vector<int>& Highest = Kind->Params->Highest;
    // A Stored of 0 means that the patch stores all the parameters in Highest; another value means
    // that it stores just that many from the start. Highest is indexed up to Stored below, so
    // Stored must not exceed its size.
    const std::size_t Stored = Kind->Params->Stored == 0 ? Highest.size() : Kind->Params->Stored;
    for (std::size_t P = 0; P < Stored; ++P) {
        const auto Value = Module.Params.find(static_cast<int>(P));
        const int Low = 0;
        const int High = Highest[P];
        if (Value == Module.Params.end())
            Problems.push_back(Where + "no P" + std::to_string(P));
        else if (Value->second < Low || Value->second > High)
            Problems.push_back(Where + "P" + std::to_string(P) + "=" + std::to_string(Value->second) + " outside "
                               + std::to_string(Low) + " to " + std::to_string(High));
    }
    // The other direction: the loop above finds missing parameters, this one finds those beyond
    // the stored range. With Stored at 3, P0 to P2 belong and P3 is reported.
    for (const auto& [P, Value] : Module.Params) {
        if (P < 0 || static_cast<std::size_t>(P) >= Stored)
            Problems.push_back(Where + "P" + std::to_string(P) + " is no parameter of " + std::string(Kind->Title) +
                               " as 2.10 stores it");
    }
    // Each editor loads every parameter, in its range.
    for (const TPatchEditor Editor : {TPatchEditor::Maker, TPatchEditor::G2ools}) {
        std::string Unreadable;
        const std::map<int, int> Loaded = LoadModuleParams(Module.Keys(), Editor, &Unreadable);
        const std::string Who = Where + PatchEditorName(Editor) + ": ";
        if (!Unreadable.empty())
            Problems.push_back(Who + Unreadable);
        // Runs over all of Highest rather than the first Stored entries, so a parameter that the
        // patch does not store must still come out of loading with a value in its range.
        for (std::size_t P = 0; P < Highest.size(); ++P) {
            const auto Value = Loaded.find(static_cast<int>(P));
            if (Value == Loaded.end())
                Problems.push_back(Who + "no parameter " + std::to_string(P));
            else if (Value->second < 0 || Value->second > Highest[P])
                Problems.push_back(Who + "parameter " + std::to_string(P) + " loaded as " +
                                   std::to_string(Value->second));
        }
    }
    for (const auto& [Input, Cable] : Module.Cables) {
        const std::string Into = Where + "input " + std::to_string(Input) + ": ";
        if (Input < 0 || Input >= Kind->Connectors.Inputs)
            Problems.push_back(Into + "no such input on " + std::string(Kind->Title));
        if (Cable.Colour < 0 || Cable.Colour > 3)
            Problems.push_back(Into + "cable colour " + std::to_string(Cable.Colour));
        // A cable is held by the input it goes into and names its other end. A source whose type
        // FindKind does not return is treated like an absent one, as there are no connector counts
        // to test the cable against.
        const TModule* Source = FindModule(Patch, Cable.SourceModule);
        const TModuleType* SourceKind = Source == nullptr ? nullptr : FindKind(Source->Type);
        if (SourceKind == nullptr) {
            // Outputs and inputs share one numbering: from OutputConnector up it is an output, and
            // subtracting OutputConnector gives its index; below that it is an input that the
            // cable is chained from.
            Problems.push_back(Into + "from module " + std::to_string(Cable.SourceModule) + ", which is not there");
        } else if (Cable.SourceConnector >= OutputConnector) {
            if (Cable.SourceConnector - OutputConnector >= SourceKind->Connectors.Outputs)
                Problems.push_back(Into + "from output " + std::to_string(Cable.SourceConnector - OutputConnector)
                                   + " of module " + std::to_string(Cable.SourceModule) + ", which has none");
        } else if (Cable.SourceConnector < 0 || Cable.SourceConnector >= SourceKind->Connectors.Inputs
                   || (Cable.SourceModule == Module.Index && Cable.SourceConnector == Input)) {
            // Reached for an input number the source does not have, and also for an input chained
            // from itself, which no output could ever feed.
            Problems.push_back(Into + "chained from input " + std::to_string(Cable.SourceConnector) + " of module "
                               + std::to_string(Cable.SourceModule) + ", which has none");
        }
    }
}

// What 2.10 readers need of the modules beside their ranges.
void CheckStorage(const TModule& Module, std::vector<std::string>& Problems)
{
    const std::string Where = "[Module " + std::to_string(Module.Index) + "] ";
    const auto Param = [&Module](int P) {
        const auto Found = Module.Params.find(P);
        return Found == Module.Params.end() ? std::optional<int>() : Found->second;
    };
    // Asked for each module whatever its type; the rest of the function concerns control
    // sequencers only.
    const std::string Differ = ModuleLoadDifference(Module.Keys());
    if (!Differ.empty())
        Problems.push_back(Where + "read otherwise than it says: " + Differ);
    if (Module.Type != ControlSequencer)
        return;
    // Works on ParamLine, not on the values: the entry for FilledSteps must not be lower than the
    // entry for parameter 16. If either entry is absent there is nothing to compare.
    const auto Rest16 = Module.ParamLine.find(FilledSteps);
    const auto Length = Module.ParamLine.find(16);
    if (Rest16 != Module.ParamLine.end() && Length != Module.ParamLine.end() && Rest16->second < Length->second)
        Problems.push_back(Where + "P15 inside the block: a run would fill the rest");
    // The first half matters: an empty optional also compares unequal to Rest, and the message
    // then reads the value out of it. An absent parameter is left to CheckModule.
    if (Param(FilledSteps) && Param(FilledSteps) != Rest)
        Problems.push_back(Where + "P15=" + std::to_string(*Param(FilledSteps)) + ", not the rest of 64");
}

void CheckLoad(const TPatch& Patch, std::vector<std::string>& Problems)
{
    // One entry per module, with repeated types kept, because two modules of one type both take
    // their share of the DSP. A sum that just equals DspBudget passes.
    std::vector<int> Types;
    for (const TModule& Module : Patch.Modules)
        Types.push_back(Module.Type);
    const TDspLoad Load = SumDspLoad(Types);
    for (std::size_t R = 0; R < DspResourceCount; ++R)
        if (Load.Percent[R] > DspBudget)
            Problems.push_back(std::string("the DSP's ") + DspResourceName(R) + " sums to " +
                               std::to_string(Load.Percent[R]) + ", over " + std::to_string(DspBudget));
    for (const int Type : Load.UnknownTypes)
        Problems.push_back("type " + std::to_string(Type) + " has no DSP figures");
}

// Knobs are numbered 0 to 17, and knob n is described by two fields, Mn for the module and Pn for
// the parameter. With M3=5 and P3=2, module 5 must exist and hold a parameter 2.
void CheckKnobs(const TPatch& Patch, std::vector<std::string>& Problems)
{
    for (const TSection& Section : Patch.Sections) {
        if (Section.Name != "Knobs")
            continue;
        for (const TField& Field : Section.Fields) {
            const auto ModuleKnob = PatchKeyIndex(Field.Key, "M");
            const auto ParamKnob = PatchKeyIndex(Field.Key, "P");
            const auto Knob = ModuleKnob ? ModuleKnob : ParamKnob;
            // A key that is neither an M nor a P key leaves Knob empty and is reported here. The
            // test also ensures that Field.Value is a number, which the lookup of the module below
            // relies on.
            if (!Knob || *Knob < 0 || *Knob > 17 || !PatchNumber(Field.Value)) {
                Problems.push_back("[Knobs]: " + Field.Key + "=" + Field.Value + " is no knob of the 18");
                continue;
            }
            // The pair is judged once, from its M field; a P field needs only the test of form
            // above.
            if (ParamKnob)
                continue;
            const TModule* Module = FindModule(Patch, *PatchNumber(Field.Value));
            const TField* Param = Section.Find("P" + std::to_string(*Knob));
            if (Module == nullptr || Param == nullptr || !PatchNumber(Param->Value)
                || Module->Params.count(*PatchNumber(Param->Value)) == 0)
                Problems.push_back("[Knobs]: knob " + std::to_string(*Knob) + " points at no parameter");
        }
    }
}

void CheckOverlaps(const TPatch& Patch, std::vector<std::string>& Problems)
{
    for (std::size_t A = 0; A < Patch.Modules.size(); ++A) {
        // Starting B after A takes each pair once and never sets a module against itself.
        for (std::size_t B = A + 1; B < Patch.Modules.size(); ++B) {
            const TModule& First = Patch.Modules[A];
            const TModule& Second = Patch.Modules[B];
            const TModuleType* FirstKind = FindKind(First.Type);
            const TModuleType* SecondKind = FindKind(Second.Type);
            // Without a table row there is no height to compare, and CheckModule has already
            // reported such a type. Modules in different columns cannot overlap.
            if (FirstKind == nullptr || SecondKind == nullptr || First.Col != Second.Col)
                continue;
            // A module takes the rows from Row up to, but not including, Row + Height. One at row
            // 2 of height 3 fills rows 2 to 4, so a neighbour at row 5 is allowed (5 < 5 fails)
            // while one at row 4 overlaps.
            if (First.Row < Second.Row + SecondKind->Height && Second.Row < First.Row + FirstKind->Height)
                Problems.push_back("[Module " + std::to_string(First.Index) + "] and [Module "
                                   + std::to_string(Second.Index) + "] overlap");
        }
    }
}

} // namespace

// Narrows the module table to the types marked InTemplates. A type that the table knows but does
// not mark gives a null pointer, just as an unknown one does, so callers must test the result.
const TModuleType* FindKind(int Type)
{
    const TModuleType* Row = FindModuleType(Type);
    return Row != nullptr && Row->InTemplates ? Row : nullptr;
}

// Puts the problems already recorded in Patch.Problems first, then adds its own. The checks do not
// depend on each other's results: each one skips what it cannot look up, so a bad module does not
// hide an overlap or a knob fault elsewhere.
std::vector<std::string> Check(const TPatch& Patch)
{
    std::vector<std::string> Problems;
    for (const TPatchProblem& Problem : Patch.Problems)
        Problems.push_back(Problem.Text);
    if (!Patch.CrLf)
        Problems.emplace_back("a line does not end with CR LF");
    CheckHeader(Patch, Problems);
    if (Patch.Modules.empty())
        Problems.emplace_back("no modules");
    for (const TModule& Module : Patch.Modules) {
        CheckModule(Patch, Module, Problems);
        CheckStorage(Module, Problems);
    }
    CheckKnobs(Patch, Problems);
    CheckOverlaps(Patch, Problems);
    CheckLoad(Patch, Problems);
    return Problems;
}

namespace {

// The outputs that feed input Input of Module, through inputs chained from
// other inputs and through mixers, as (module, output index).
void Upstream(const TPatch& Patch, int Module, int Input, std::set<std::pair<int, int>>& Found, int Depth = 0)
{
    const TModule* Into = FindModule(Patch, Module);
    // Inputs chained in a ring add nothing to Found, so only the limit on Depth ends the recursion
    // there. An input without a cable simply adds no outputs.
    if (Depth > 256 || Into == nullptr || Into->Cables.count(Input) == 0)
        return;
    const TCable& Cable = Into->Cables.at(Input);
    const TModule* Source = FindModule(Patch, Cable.SourceModule);
    if (Source == nullptr)
        return;
    // A chained input carries what its own source carries, so the search goes on from there and no
    // output is recorded yet.
    if (Cable.SourceConnector < OutputConnector) {
        Upstream(Patch, Source->Index, Cable.SourceConnector, Found, Depth + 1);
        return;
    }
    // An output that is already in Found has had its mixer followed, so stopping here saves
    // repeated work and ends loops that run through mixers.
    if (!Found.emplace(Source->Index, Cable.SourceConnector - OutputConnector).second)
        return;
    if (Source->Type == Mixer3 || Source->Type == Mixer8) // a mixer passes on all it is fed
        for (const auto& [SourceInput, Ignored] : Source->Cables)
            Upstream(Patch, Source->Index, SourceInput, Found, Depth + 1);
}

// The module whose output the cable into (Module, Input) comes from, through
// chained inputs.
const TModule* SourceOf(const TPatch& Patch, int Module, int Input, int& Output)
{
    // The limit on steps ends the walk when inputs are chained in a ring; the result is then null,
    // as for an input with no cable. Output is written only when the walk reaches an output
    // connector, and otherwise keeps the caller's value, which is why callers begin with -1.
    for (std::size_t Step = 0; Step <= Patch.Modules.size() * 8; ++Step) {
        const TModule* Into = FindModule(Patch, Module);
        if (Into == nullptr || Into->Cables.count(Input) == 0)
            return nullptr;
        const TCable& Cable = Into->Cables.at(Input);
        if (Cable.SourceConnector >= OutputConnector) {
            Output = Cable.SourceConnector - OutputConnector;
            return FindModule(Patch, Cable.SourceModule);
        }
        Module = Cable.SourceModule;
        Input = Cable.SourceConnector;
    }
    return nullptr;
}

// Accepts a null Source, so that a result of SourceOf can be passed straight in.
bool IsKeyboardGate(const TModule* Source, int Output)
{
    return Source != nullptr && Source->Type == Keyboard && Output == KeyboardGate;
}

// A parameter as the editor loads it.
int Param(const TModule& Module, int P)
{
    // Reads Loaded, not the stored Params that CheckStorage looks at. A missing parameter gives
    // -1, which fails the comparisons with 0 and 1 made below, and which as a length, with 1
    // added, gives a sequence of no steps.
    const auto Found = Module.Loaded.find(P);
    return Found == Module.Loaded.end() ? -1 : Found->second;
}

// A row's active steps, from 1.
std::vector<int> ActiveSteps(const TModule& Event, int Row)
{
    // The length is held as one less than the number of steps: a value of 7 means steps 1 to 8,
    // and active steps beyond them are ignored. The rows lie one after another, Steps entries
    // each, so step 3 of row 1 is parameter EventFirstRow + Steps + 2.
    std::vector<int> Active;
    for (int Step = 1; Step <= Param(Event, EventLength) + 1; ++Step)
        if (Param(Event, EventFirstRow + Row * Steps + Step - 1) == 1)
            Active.push_back(Step);
    return Active;
}

// Whether Source (output Output) is a key pulse: an event sequencer's
// first row, loop off, on Clock, reset by the keyboard's gate, with one
// active step after step 1 (which a reset may leave silent) and before its
// last, so that it gives half a clock's pulse once a key.
bool IsKeyPulse(const TPatch& Patch, const TModule* Source, int Output, const TModule* Clock)
{
    if (Source == nullptr || Source->Type != EventSequencer || Output != EventOut1 || Param(*Source, EventLoop) != 0)
        return false;
    const std::vector<int> Active = ActiveSteps(*Source, 0);
    // With a length value of 3 there are four steps, and only a lone active step 2 or 3 is
    // accepted.
    if (Active.size() != 1 || Active.front() == 1 || Active.front() == Param(*Source, EventLength) + 1)
        return false;
    int From = -1;
    const TModule* Reset = SourceOf(Patch, Source->Index, SeqResetIn, From);
    if (!IsKeyboardGate(Reset, From))
        return false;
    // SourceOf fills in From, so it has to stand to the left of the test on From.
    return SourceOf(Patch, Source->Index, SeqClockIn, From) == Clock && From == OscOut;
}

// What starts a part that waits: Start (output StartOutput) is to be an
// event sequencer's first row, counting the pulses of a clock divider on
// Clock, the first sequencer's clock, so that it rises once, Wait clocks
// after the key. Both are reset by the keyboard's gate; where a counter
// starts each sequencer, by a key pulse, and the start's step is not step 1.
void CheckCounter(const TPatch& Patch, const TModule* Start, int StartOutput, const TModule* Clock, int Wait,
                  TChain Chain, std::vector<std::string>& Problems)
{
    // What counts as a proper reset depends on the chain: the gate itself for a link, a key pulse
    // for a counter. The same test serves the event sequencer and its divider, which must start
    // together for the count to be right.
    const auto ResetAsAKeyDoes = [&](const TModule* Source, int Output) {
        return Chain == TChain::Link ? IsKeyboardGate(Source, Output) : IsKeyPulse(Patch, Source, Output, Clock);
    };
    const std::string ByWhat = Chain == TChain::Link ? "the keyboard's gate" : "a key pulse";
    if (Start == nullptr || Start->Type != EventSequencer || StartOutput != EventOut1) {
        Problems.emplace_back("sequencer 1: not started by an event sequencer's first row, as a part that waits is");
        return;
    }
    const std::string Where = "the start (module " + std::to_string(Start->Index) + "): ";
    int Output = -1;
    const TModule* Reset = SourceOf(Patch, Start->Index, SeqResetIn, Output);
    if (!ResetAsAKeyDoes(Reset, Output))
        Problems.push_back(Where + "not reset by " + ByWhat);
    if (Param(*Start, EventLoop) != 0)
        Problems.push_back(Where + "loops: it would start the part again");
    const int Last = Param(*Start, EventLength) + 1;
    std::vector<int> Active;
    for (int Step = 1; Step <= Last; ++Step)
        if (Param(*Start, EventFirstRow + Step - 1) == 1)
            Active.push_back(Step);
    if (Active.size() != 1) {
        Problems.push_back(Where + "starts the part " + std::to_string(Active.size()) + " times a key, not once");
        // The wait is worked out from the one active step, so with none or several there is
        // nothing further to compute.
        return;
    }
    if (Active.front() == Last)
        Problems.push_back(Where + "its active step is its last, where it stops");
    if (Chain == TChain::Counter && Active.front() == 1)
        Problems.push_back(Where + "its active step is step 1, which a reset may leave silent");
    const TModule* Divider = SourceOf(Patch, Start->Index, SeqClockIn, Output);
    if (Divider == nullptr || Divider->Type != ClockDivider || Output != DividerOut) {
        Problems.push_back(Where + "not clocked by a clock divider");
        return;
    }
    const std::string Counter = "the counter (module " + std::to_string(Divider->Index) + "): ";
    Reset = SourceOf(Patch, Divider->Index, SeqResetIn, Output);
    if (!ResetAsAKeyDoes(Reset, Output))
        Problems.push_back(Counter + "not reset by " + ByWhat);
    const TModule* Counted = SourceOf(Patch, Divider->Index, SeqClockIn, Output);
    // Compares pointers, so it must be the very module that clocks the first sequencer; another
    // oscillator with the same settings does not do.
    if (Counted != Clock || Output != OscOut)
        Problems.push_back(Counter + "not clocked by the sequencers' clock");
    // The divider's parameter is one less than its ratio, and the event sequencer moves on once
    // per divided pulse. A parameter of 15 with active step 3 makes 16 * 3 = 48 clocks.
    const int Waits = (Param(*Divider, 0) + 1) * Active.front();
    if (Waits != Wait)
        Problems.push_back("the part waits " + std::to_string(Waits) + " clocks, not " + std::to_string(Wait));
}

// Whether Source (output Output) is what starts a part's fast counter: the
// keyboard's gate for a part that does not wait, else the first row of
// Start, the event sequencer that starts the part.
bool IsPartStart(const TModule* Source, int Output, const TModule* Start, int Wait)
{
    if (Wait == 0)
        return IsKeyboardGate(Source, Output);
    // Source is tested for null first, since a missing source and a missing Start would otherwise
    // compare equal and pass.
    return Source != nullptr && Source == Start && Output == EventOut1;
}

// What starts sequencer Seq of a part whose sequencers a counter starts:
// Reset (output ResetOutput) is to be a row of an event sequencer, loop
// off, whose one active step is Seq + 1 (step 1, which a reset brings it
// to, may send nothing), before its last, clocked by a divider
// by 16 on Clock, the sequencers' clock; the event sequencer and the
// divider both started with the part.
void CheckFastStart(const TPatch& Patch, int Seq, const TModule* Reset, int ResetOutput, const TModule* Clock,
                    const TModule* Start, int Wait, std::vector<std::string>& Problems)
{
    const std::string Where = "sequencer " + std::to_string(Seq) + ": ";
    // Only the first two outputs are accepted as rows. The bound also keeps the row number worked
    // out below at 0 or 1.
    if (Reset == nullptr || Reset->Type != EventSequencer || ResetOutput < EventOut1 || ResetOutput > EventOut1 + 1) {
        Problems.push_back(Where + "not reset by a row of an event sequencer");
        return;
    }
    if (Param(*Reset, EventLoop) != 0)
        Problems.push_back(Where + "its start loops: it would start again");
    const std::vector<int> Active = ActiveSteps(*Reset, ResetOutput - EventOut1);
    // Comparing whole lists rejects an empty row and extra steps as well as a wrong step.
    // Sequencer 1 needs step 2 and sequencer 2 needs step 3; at 16 clocks a step they start 16
    // clocks apart, the length of one 16-step sequencer.
    if (Active != std::vector<int>{Seq + 1})
        Problems.push_back(Where + "its row is not on step " + std::to_string(Seq + 1) + " alone");
    else if (Seq + 1 == Param(*Reset, EventLength) + 1)
        Problems.push_back(Where + "its start's active step is its last, where it stops");
    int Output = -1;
    const TModule* Started = SourceOf(Patch, Reset->Index, SeqResetIn, Output);
    if (!IsPartStart(Started, Output, Start, Wait))
        Problems.push_back(Where + "its start is not reset as the part starts");
    const TModule* Divider = SourceOf(Patch, Reset->Index, SeqClockIn, Output);
    // The ratio is held less one here too, hence Steps - 1.
    if (Divider == nullptr || Divider->Type != ClockDivider || Output != DividerOut || Param(*Divider, 0) != Steps - 1) {
        Problems.push_back(Where + "its start is not clocked by a divider by 16");
        return;
    }
    Started = SourceOf(Patch, Divider->Index, SeqResetIn, Output);
    if (!IsPartStart(Started, Output, Start, Wait))
        Problems.push_back(Where + "its divider is not reset as the part starts");
    const TModule* Counted = SourceOf(Patch, Divider->Index, SeqClockIn, Output);
    if (Counted != Clock || Output != OscOut)
        Problems.push_back(Where + "its divider does not count the sequencers' clock");
}

} // namespace

// Sequencers are expected as modules 1 to Sequencers at the front of Patch.Modules, in playing
// order. Wait is the number of clocks between the key and the part's start, 0 for none, and Chain
// tells whether each sequencer starts the next by its link output or a counter starts them all.
// Header, ranges and the like are left to Check.
std::vector<std::string> CheckPlayer(const TPatch& Patch, int Sequencers, int Wait, TChain Chain)
{
    std::vector<std::string> Problems;
    // Keeps the index Seq - 1 in the loop below inside Patch.Modules.
    if (Patch.Modules.size() < static_cast<std::size_t>(Sequencers))
        return {"fewer modules than sequencers"};
    const auto FirstOutput = std::find_if(Patch.Modules.begin(), Patch.Modules.end(),
                                          [](const TModule& Module) { return Module.Type == FourOutputs; });
    if (FirstOutput == Patch.Modules.end())
        return {"no output module"};
    const TModule* Output = &*FirstOutput;
    // What starts the part: with the link, what resets sequencer 1; with
    // the counter, what resets the divider that clocks sequencer 1's start.
    int StartOutput = -1;
    const TModule* Start = SourceOf(Patch, 1, SeqResetIn, StartOutput);
    // With the counter, the module that resets sequencer 1 is its own fast start, not the start of
    // the part. Two more steps back are needed: from that module's clock input to the divider,
    // then from the divider's reset to what starts the part. A gap on the way leaves Start null,
    // which the later checks report if the part waits.
    if (Chain == TChain::Counter && Start != nullptr) {
        int FastOutput = -1;
        const TModule* Fast = SourceOf(Patch, Start->Index, SeqClockIn, FastOutput);
        Start = Fast == nullptr ? nullptr : SourceOf(Patch, Fast->Index, SeqResetIn, StartOutput);
    }
    // Counts over the whole patch, so a spare control sequencer behind the expected ones is
    // noticed too.
    const auto Held = std::count_if(Patch.Modules.begin(), Patch.Modules.end(),
                                    [](const TModule& Module) { return Module.Type == ControlSequencer; });
    if (Held != Sequencers)
        Problems.push_back(std::to_string(Held) + " control sequencers, not " + std::to_string(Sequencers));

    for (int Seq = 1; Seq <= Sequencers; ++Seq) {
        const TModule& Module = Patch.Modules[static_cast<std::size_t>(Seq - 1)];
        const std::string Where = "sequencer " + std::to_string(Seq) + ": ";
        if (Module.Type != ControlSequencer || Module.Index != Seq) {
            Problems.push_back(Where + "module " + std::to_string(Module.Index) + " is no sequencer in its place");
            // The checks below look up connections by Seq, so they would describe the wrong module
            // if another stood in this place.
            continue;
        }
        if (Param(Module, 16) != 15)
            Problems.push_back(Where + "not all 16 steps");
        if (Param(Module, 18) != 0)
            Problems.push_back(Where + "loops: the next one would never take over");
        int ClockOutput = -1;
        const TModule* Clock = SourceOf(Patch, Seq, SeqClockIn, ClockOutput);
        // Keyboard tracking on, not muted (3.0's mute, as loaded).
        if (Clock == nullptr || Clock->Type != SineOscillator || ClockOutput != OscOut || Param(*Clock, 2) != 1
            || Param(*Clock, 5) != 0)
            Problems.push_back(Where + "not clocked by a sounding OscC whose pitch follows the keyboard");
        int ResetOutput = -1;
        const TModule* Reset = SourceOf(Patch, Seq, SeqResetIn, ResetOutput);
        // Only a linked part without a wait has sequencer 1 on the gate directly. With a wait
        // CheckCounter judges the start, and with the counter CheckFastStart judges the reset.
        if (Seq == 1 && Chain == TChain::Link && Wait == 0 && !IsKeyboardGate(Reset, ResetOutput))
            Problems.push_back(Where + "not reset by the keyboard's gate");
        if (Seq == 1 && Wait != 0)
            CheckCounter(Patch, Start, StartOutput, Clock, Wait, Chain, Problems);
        // Resets run down the chain: sequencer 3 must be reset by the link output of sequencer 2,
        // and so on, which together with the loop being off hands the part over.
        if (Seq > 1 && Chain == TChain::Link &&
            (Reset == nullptr || Reset->Index != Seq - 1 || ResetOutput != SeqLinkOut))
            Problems.push_back(Where + "not reset by the link output of sequencer " + std::to_string(Seq - 1));
        if (Chain == TChain::Counter)
            CheckFastStart(Patch, Seq, Reset, ResetOutput, Clock, Start, Wait, Problems);
    }

    for (int Side = 0; Side < 2; ++Side) {
        // A fresh set for each side, so that a sequencer heard on one side only is still reported
        // for the other. Inputs 0 and 1 of the output module are the two sides.
        std::set<std::pair<int, int>> Fed;
        Upstream(Patch, Output->Index, Side, Fed);
        for (int Seq = 1; Seq <= Sequencers; ++Seq)
            if (Fed.count({Seq, SeqOut}) == 0)
                Problems.push_back("sequencer " + std::to_string(Seq) + " does not reach side " +
                                   std::to_string(Side) + " of the output");
    }

    const auto Knobs = std::find_if(Patch.Sections.begin(), Patch.Sections.end(),
                                    [](const TSection& S) { return S.Name == "Knobs"; });
    // Knobs count from 0 in the patch, so knob 1 is the pair M0 and P0. It must name the first
    // output module, the same one whose inputs were traced above, and its parameter 0.
    const TField* Knob1 = Knobs == Patch.Sections.end() ? nullptr : Knobs->Find("M0");
    const TField* Param1 = Knobs == Patch.Sections.end() ? nullptr : Knobs->Find("P0");
    if (Knob1 == nullptr || Param1 == nullptr || Knob1->Value != std::to_string(Output->Index) || Param1->Value != "0")
        Problems.emplace_back("knob 1 is not on the output level");
    return Problems;
}

} // namespace PatchFormat
