/*
 * Reports on patch files as lines of text: for each file a summary, then the values of its
 * sequencers, then details such as the problems met in reading it. CheckPatches drives this,
 * reading each file whole and settling its kind first; the helpers above it word single
 * parameters, with one that was not loaded shown as unset rather than as 0.
 */
#include "PatchCheck.h"

#include "ModuleTypes.h"
#include "PatchKind.h"
#include "PatchReader.h"
#include "Paths.h"
#include "TemplateReport.h"
#include "WholeFile.h"
#include "platform/FileSystem.h"

#include <optional>

namespace {

std::optional<int> ValueOf(const TPatchModule& Module, int P)
{
    const auto Found = Module.Loaded.find(P);
    return Found == Module.Loaded.end() ? std::nullopt : std::optional<int>(Found->second);
}

std::string Number(std::optional<int> Value)
{
    return Value ? std::to_string(*Value) : "unset";
}

std::string OnOff(const char* Name, std::optional<int> Value)
{
    return std::string(Name) + (!Value ? " unset" : *Value != 0 ? " on" : " off");
}

// "16 steps", from a length parameter that counts from 0.
std::string Length(std::optional<int> Value)
{
    return Value ? std::to_string(*Value + 1) + " steps" : "length unset";
}

// A control sequencer: "steps 64 64 ... 64, 16 steps, bipolar, loop off";
// an event sequencer: "16 steps, loop off, rows trigger and trigger, steps
// on: row 1 at 4". Nothing for another module.
std::string SequencerValues(const TPatchModule& Module)
{
    // Parameters 0 to 15 are the steps, 16 the length, 17 the polarity and 18 the loop.
    if (Module.Type == ModuleType::ControlSequencer) {
        std::string Steps = "steps";
        for (int S = 0; S < 16; ++S)
            Steps += " " + Number(ValueOf(Module, S));
        const auto Polarity = ValueOf(Module, 17);
        return Steps + ", " + Length(ValueOf(Module, 16)) + ", " +
               (!Polarity ? "polarity unset" : *Polarity != 0 ? "unipolar" : "bipolar") + ", " +
               OnOff("loop", ValueOf(Module, 18));
    }
    // Here 0 is the length, 1 the loop, 2 and 3 the mode of each row, and the steps start at 4.
    if (Module.Type == ModuleType::EventSequencer) {
        const auto Gate = [&Module](int P) {
            const auto Value = ValueOf(Module, P);
            return std::string(!Value ? "unset" : *Value != 0 ? "gate" : "trigger");
        };
        std::string On;
        for (int Row = 0; Row < 2; ++Row) {
            std::string Steps;
            // Row 1 takes parameters 4 to 19 and row 2 takes 20 to 35: step 5 of row 2 is 4 + 16 *
            // 1 + 4 = 24. An unset step counts as off here.
            for (int S = 0; S < 16; ++S)
                if (ValueOf(Module, 4 + 16 * Row + S).value_or(0) != 0)
                    Steps += (Steps.empty() ? "" : ", ") + std::to_string(S + 1);
            if (!Steps.empty())
                On += (On.empty() ? "" : "; ") + std::string("row ") + std::to_string(Row + 1) + " at " + Steps;
        }
        return Length(ValueOf(Module, 0)) + ", " + OnOff("loop", ValueOf(Module, 1)) + ", rows " + Gate(2) +
               " and " + Gate(3) + ", " + (On.empty() ? "no step on" : "steps on: " + On);
    }
    return {};
}

// Falls back to the whole path when no name comes out of it, so the report is never left without
// one.
std::string FileName(const std::string& Path)
{
    const std::string Name = ExtractFileName(Path);
    return Name.empty() ? Path : Name;
}

} // namespace

TPatchCheck CheckPatches(const std::vector<std::string>& Paths)
{
    TPatchCheck Check;
    for (const std::string& Path : Paths) {
        const std::string Text = ReadWholeFile(Path);
        TPatchKindReader Kind;
        const TPatchFile Patch = ReadPatch(Text);
        // The kind is judged from the lines already split by ReadPatch, and only as many as the
        // reader needs.
        for (std::size_t L = 0; L < Patch.Lines.size() && !Kind.Done(); ++L)
            Kind.TakeLine(Patch.Lines[L]);
        const TPatchKindResult Result = Kind.Result();
        // A file that is no patch gets one line with the reason and clears AllRead, and the files
        // after it are still checked.
        if (Result.Kind == TPatchKind::NotAPatch) {
            Check.Lines.push_back(Path + ": " + PatchKindName(Result.Kind) + " (" + Result.Why + ")");
            Check.AllRead = false;
            continue;
        }
        std::vector<int> Types;
        for (const TPatchModule& Module : Patch.Modules)
            Types.push_back(Module.Type);
        std::string Summary = Path + ": " + PatchKindName(Result.Kind) + ", " + std::to_string(Types.size()) +
                              (Types.size() == 1 ? " module" : " modules");
        // Details are gathered apart so that they follow the summary and the sequencer lines,
        // though ReportLoad is handed them before either is stored.
        std::vector<std::string> Details;
        ReportLoad(Types, Summary, Details);
        Check.Lines.push_back(Summary);
        for (const TPatchModule& Module : Patch.Modules)
            if (const std::string Values = SequencerValues(Module); !Values.empty())
                Check.Lines.push_back("  module " + std::to_string(Module.Index) + " (" + KindText(Module.Type) +
                                      (Module.Name.empty() ? "" : ", " + Module.Name) + "): " + Values);
        if (Result.Kind == TPatchKind::Version210)
            ReportLoading(Text, FileName(Path), Details);
        for (const TPatchProblem& Problem : Patch.Problems)
            Details.push_back("does not read: " + Problem.Text);
        // Once false, AllRead stays false: a later file that reads well does not restore it.
        Check.AllRead = Check.AllRead && Patch.Problems.empty();
        for (const std::string& Detail : Details)
            Check.Lines.push_back("  " + Detail);
    }
    return Check;
}
