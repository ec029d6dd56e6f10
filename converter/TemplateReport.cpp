#include "TemplateReport.h"

#include "ModuleResources.h"
#include "PatchKind.h"
#include "PatchReader.h"
#include "PatchText.h"
#include "Process.h"
#include "TextFile.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// Blocks of other sizes named per template; the rest are counted.
constexpr std::size_t NamedBlocks = 3;
// Module types the DSP load leaves out that are named per template.
constexpr std::size_t NamedTypes = 3;

// A block, from the line that opens it to the one that closes it, which
// may stand in a later template.
struct TBlock {
    int Template = 0;         // where it opens, from 1
    std::size_t Ordinal = 0;  // among the blocks that open there, from 1
    std::size_t Line = 0;     // its opening line there
    std::string Section;      // the section line above it, if any
    std::size_t Values = 0;   // in all templates
    int ClosedIn = 0;         // the template of its closing line; 0: none
    std::size_t ClosedAt = 0; // that line
};

struct TTemplateScan {
    TPatchKindResult Kind;
    std::size_t Values = 0;
    std::vector<std::size_t> Opened;    // the blocks that open here
    std::optional<std::size_t> Carried; // a block open at the start
    std::size_t CarriedValues = 0;      // its values here
    bool LoneLineFeeds = false;
    std::vector<int> ModuleTypes;       // of its [Module N] sections, in order
    std::string Readings;               // what its notes say it is made for
    std::string Text;                   // its lines, as a run reads them
    TTextEnd End;                       // its size and end mark
};

// A line of a patch's notes that names the readings of the synthesizer's
// sequencers a template set is made for: "L4=Readings: link on step 16,
// reset on the next clock." gives the text after "Readings: ".
std::optional<std::string> NotedReadings(std::string_view Line)
{
    const std::size_t Equals = Line.find('=');
    if (Equals == std::string_view::npos || !PatchKeyIndex(Line.substr(0, Equals), "L"))
        return std::nullopt;
    constexpr std::string_view Key = "Readings: ";
    const std::string_view Text = Line.substr(Equals + 1);
    if (!Text.starts_with(Key))
        return std::nullopt;
    return std::string(Text.substr(Key.size()));
}

std::string Plural(std::size_t Count, const char* One, const char* Many)
{
    return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

std::string ValuesText(std::size_t Count)
{
    return Plural(Count, "value", "values");
}

// A section line as a message names it; a stray long line is cut short.
std::string SectionName(std::string_view Line)
{
    Line = TrimEnd(Line);
    constexpr std::size_t Longest = 40;
    if (Line.size() > Longest)
        return std::string(Line.substr(0, Longest)) + "...";
    return std::string(Line);
}

// The kind is told from the lines as an editor shows them, whatever their
// breaks, so a run's line may hold several split at lone LFs.
void FeedKind(TPatchKindReader& Kind, std::string_view Line)
{
    if (Kind.Done())
        return;
    ForEachShownLine(Line, [&Kind](std::string_view Shown) {
        Kind.TakeLine(Shown);
        return !Kind.Done();
    });
}

// The type of each [Module N] section of a 2.10 patch, from its first
// "Type=" line, as an editor reads the lines (split at lone LFs too).
class TModuleTypeReader {
public:
    void TakeLines(std::string_view Line, std::vector<int>& Types)
    {
        ForEachShownLine(Line, [this, &Types](std::string_view Shown) {
            TakeLine(Shown, Types);
            return true;
        });
    }

private:
    void TakeLine(std::string_view Line, std::vector<int>& Types)
    {
        Line = TrimEnd(Line);
        if (!Line.empty() && Line.front() == '[') {
            FWantType = StartsWithText(Line, "[Module ");
            return;
        }
        if (!FWantType || !StartsWithText(Line, "Type="))
            return;
        FWantType = false;
        const std::string_view Number = Line.substr(5);
        int Type = 0;
        const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Type);
        if (Error == std::errc() && End == Number.data() + Number.size())
            Types.push_back(Type);
    }

    bool FWantType = false; // in a module section whose type is still to come
};

// A figure as --check shows it: whole percent, rounded up so that it never
// reads lower than the sum.
std::string PercentText(double Percent)
{
    return std::to_string(static_cast<long>(std::ceil(Percent - 1e-6))) + "%";
}

} // namespace

// ", DSP load cycles 64%, ..., dynmem 43%", and beside it a line for each
// resource past 100 and for the module types the table lacks.
void ReportLoad(const std::vector<int>& Types, std::string& Summary, std::vector<std::string>& Details)
{
    const TDspLoad Load = SumDspLoad(Types);
    Summary += ", DSP load";
    for (std::size_t R = 0; R < DspResourceCount; ++R)
        Summary += std::string(R == 0 ? " " : ", ") + DspResourceName(R) + " " + PercentText(Load.Percent[R]);
    for (std::size_t R = 0; R < DspResourceCount; ++R)
        if (Load.Percent[R] > 100.0)
            Details.push_back(std::string("over the DSP's ") + DspResourceName(R) +
                              ": the synthesizer will not play this patch as it should");
    for (std::size_t T = 0; T < Load.UnknownTypes.size() && T < NamedTypes; ++T) {
        const int Type = Load.UnknownTypes[T];
        const auto Count = static_cast<std::size_t>(std::count(Types.begin(), Types.end(), Type));
        Details.push_back("the DSP load leaves out " + Plural(Count, "module", "modules") + " of type " +
                          std::to_string(Type) + ", which the resource table does not know");
    }
    if (Load.UnknownTypes.size() > NamedTypes)
        Details.push_back("and " + Plural(Load.UnknownTypes.size() - NamedTypes, "more type", "more types") +
                          " the resource table does not know");
}

std::string KindText(int Type)
{
    const TModuleType* Kind = FindModuleType(Type);
    return Kind != nullptr ? std::string(Kind->Name) : "type " + std::to_string(Type);
}

// A line for each module whose keys an editor loads otherwise than its P
// lines say, or the editors each other: "2Template.pch, module 41
// (EventSeq): its P lines say ...; g2ools reads ..."; a run of modules one
// after the other of one kind that are read otherwise alike in one line
// ("modules 1 to 40 (CtrlSeq)"); and one line for the modules g2ools
// cannot read at all.
void ReportLoading(std::string_view Text, const std::string& Template, std::vector<std::string>& Details)
{
    struct TRun {
        int First = 0;
        int Last = 0;
        int Type = 0;
        std::string Difference;
    };
    std::vector<TRun> Runs;
    std::vector<std::string> Unreadable;
    for (const TPatchModule& Module : ReadPatch(Text).Modules) {
        const std::string Difference = ModuleLoadDifference(Module.Keys());
        if (!Difference.empty()) {
            if (!Runs.empty() && Runs.back().Last + 1 == Module.Index && Runs.back().Type == Module.Type &&
                Runs.back().Difference == Difference)
                Runs.back().Last = Module.Index;
            else
                Runs.push_back({Module.Index, Module.Index, Module.Type, Difference});
        }
        std::string Why;
        (void)LoadModuleParams(Module.Keys(), TPatchEditor::G2ools, &Why);
        if (!Why.empty())
            Unreadable.push_back("module " + std::to_string(Module.Index) + " (" + KindText(Module.Type) + ") has " + Why);
    }
    for (const TRun& Run : Runs)
        Details.push_back(Template + ", " +
                          (Run.First == Run.Last ? "module " + std::to_string(Run.First)
                                                 : "modules " + std::to_string(Run.First) + " to " + std::to_string(Run.Last)) +
                          " (" + KindText(Run.Type) + "): " + Run.Difference);
    if (!Unreadable.empty())
        Details.push_back("g2ools cannot read " + Template + ": " + Unreadable.front() +
                          (Unreadable.size() > 1 ? " (and " + Plural(Unreadable.size() - 1, "more module", "more modules") + ")" : ""));
}

namespace {

// Block sizes, each with how many blocks hold it.
using TSizes = std::vector<std::pair<std::size_t, std::size_t>>;

// Each block size and how many blocks hold it: the size most of them hold
// first (the first met of equal counts), the others in the order met.
TSizes SizesMostFirst(const std::vector<std::size_t>& Values)
{
    TSizes Sizes;
    for (const std::size_t V : Values) {
        auto It = Sizes.begin();
        while (It != Sizes.end() && It->first != V)
            ++It;
        if (It == Sizes.end())
            Sizes.emplace_back(V, 1);
        else
            ++It->second;
    }
    const auto Most = std::max_element(Sizes.begin(), Sizes.end(),
                                       [](const auto& A, const auto& B) { return A.second < B.second; });
    if (Most != Sizes.end())
        std::rotate(Sizes.begin(), Most, Most + 1);
    return Sizes;
}

class TScanner {
public:
    void Scan(TFileOpening& Opening, int J)
    {
        TTemplateScan Scan;
        if (FOpen)
            Scan.Carried = FOpen;
        TPatchKindReader Kind;
        TModuleTypeReader Modules;
        std::string Section;
        std::size_t Number = 0;
        TTextReader Template(Opening.Take());
        std::string_view Line;
        while (Template.ReadLine(Line)) {
            ++Number;
            Scan.Text.append(Line).append("\r\n");
            FeedKind(Kind, Line);
            Modules.TakeLines(Line, Scan.ModuleTypes);
            if (Line.find('\n') != std::string_view::npos)
                Scan.LoneLineFeeds = true;
            if (!Line.empty() && Line.front() == '[')
                Section = SectionName(Line);
            if (Section == "[Notes]")
                if (const auto Readings = NotedReadings(TrimEnd(Line)))
                    Scan.Readings = *Readings;
            const bool WasInBlock = FInBlock;
            const bool Takes = LineTakesValue(Line, FInBlock);
            if (!WasInBlock && FInBlock) {
                FOpen = FBlocks.size();
                Scan.Opened.push_back(FBlocks.size());
                FBlocks.push_back({J, Scan.Opened.size(), Number, Section, 0, 0, 0});
            }
            if (Takes) {
                ++Scan.Values;
                ++FBlocks[*FOpen].Values;
                if (Scan.Carried && FOpen == Scan.Carried)
                    ++Scan.CarriedValues;
            }
            if (WasInBlock && !FInBlock) {
                FBlocks[*FOpen].ClosedIn = J;
                FBlocks[*FOpen].ClosedAt = Number;
                FOpen.reset();
            }
        }
        Template.Close();
        Scan.End = Template.TextEnd();
        Scan.Kind = Kind.Result();
        FScans.push_back(std::move(Scan));
    }

    std::vector<TTemplateReport> Reports(const std::string& AppDir) const
    {
        std::vector<TTemplateReport> Result;
        for (std::size_t I = 0; I < FScans.size(); ++I)
            Result.push_back(Report(FScans[I], static_cast<int>(I) + 1, AppDir));
        return Result;
    }

private:
    std::string Where(const TBlock& Block) const
    {
        return "block " + std::to_string(Block.Ordinal) + " (line " + std::to_string(Block.Line) +
               (Block.Section.empty() ? "" : ", " + Block.Section) + ")";
    }

    // The values of each block that opens and closes in template J.
    std::vector<std::size_t> ClosedSizes(const TTemplateScan& Scan, int J) const
    {
        std::vector<std::size_t> Values;
        for (const std::size_t B : Scan.Opened)
            if (FBlocks[B].ClosedIn == J)
                Values.push_back(FBlocks[B].Values);
        return Values;
    }

    // "32 blocks of 15 values, 1 of 3, 1 left open", or "no blocks", from
    // the sizes of the blocks closed here, the one most of them hold first.
    std::string Shape(const TTemplateScan& Scan, int J, const TSizes& Sizes) const
    {
        std::vector<std::string> Parts;
        if (Scan.Carried && Scan.CarriedValues > 0) {
            const TBlock& Block = FBlocks[*Scan.Carried];
            Parts.push_back(ValuesText(Scan.CarriedValues) + " of block " + std::to_string(Block.Ordinal) + " of " +
                            TemplateName(Block.Template));
        }
        bool LeftOpen = false;
        for (const std::size_t B : Scan.Opened)
            LeftOpen = LeftOpen || FBlocks[B].ClosedIn != J;
        bool First = true;
        for (const auto& [Size, Count] : Sizes) {
            Parts.push_back(First ? Plural(Count, "block", "blocks") + " of " + ValuesText(Size)
                                  : std::to_string(Count) + " of " + std::to_string(Size));
            First = false;
        }
        if (LeftOpen)
            Parts.emplace_back("1 block left open");
        if (Parts.empty())
            return "no blocks";
        std::string Text;
        for (const std::string& P : Parts)
            Text += (Text.empty() ? "" : ", ") + P;
        return Text;
    }

    TTemplateReport Report(const TTemplateScan& Scan, int J, const std::string& AppDir) const
    {
        TTemplateReport Report;
        Report.File = AppDir + TemplateName(J);
        Report.Values = Scan.Values;
        Report.End = Scan.End;
        const TSizes Sizes = SizesMostFirst(ClosedSizes(Scan, J));
        Report.Summary = ", " + PatchKindName(Scan.Kind.Kind);
        if (!Scan.Kind.Why.empty())
            Report.Summary += " (" + Scan.Kind.Why + ")";
        const bool HasBlocks = !Scan.Opened.empty() || (Scan.Carried && Scan.CarriedValues > 0);
        if (Scan.Kind.Kind == TPatchKind::Version30 && Scan.Values == 0)
            Report.Summary += " (takes no values)";
        else if (Scan.Kind.Kind == TPatchKind::Version210 || HasBlocks)
            Report.Summary += ", " + Shape(Scan, J, Sizes);
        std::vector<std::string> LoadDetails;
        if (Scan.Kind.Kind == TPatchKind::Version210)
            ReportLoad(Scan.ModuleTypes, Report.Summary, LoadDetails);

        const std::size_t Usual = Sizes.empty() ? 0 : Sizes.front().first;
        std::size_t Others = 0;
        for (const std::size_t B : Scan.Opened) {
            const TBlock& Block = FBlocks[B];
            if (Block.ClosedIn == 0) {
                Report.Details.push_back(Where(Block) + " is never closed by a P16=15 line: " +
                                         ValuesText(Block.Values) + " in all");
            } else if (Block.ClosedIn != J) {
                Report.Details.push_back(Where(Block) + " goes on into " + TemplateName(Block.ClosedIn) +
                                         " up to its line " + std::to_string(Block.ClosedAt) + ": " +
                                         ValuesText(Block.Values) + " in all");
            } else if (Block.Values != Usual && ++Others <= NamedBlocks) {
                Report.Details.push_back(Where(Block) + " holds " + ValuesText(Block.Values));
            }
        }
        if (Others > NamedBlocks)
            Report.Details.push_back("and " + std::to_string(Others - NamedBlocks) + " more " +
                                     (Others - NamedBlocks == 1 ? "block" : "blocks") + " of other than " +
                                     std::to_string(Usual) + " values");
        Report.Details.insert(Report.Details.end(), LoadDetails.begin(), LoadDetails.end());
        if (Scan.Kind.Kind == TPatchKind::Version210)
            ReportLoading(Scan.Text, TemplateName(J), Report.Details);
        if (Scan.Kind.Kind == TPatchKind::Version210 && !Scan.Readings.empty())
            Report.Details.push_back("made for the readings: " + Scan.Readings);
        if (Scan.LoneLineFeeds)
            Report.Details.emplace_back("some lines end in LF alone, which a run does not take as a line end "
                                        "(it takes CR LF or CR)");
        return Report;
    }

    std::vector<TBlock> FBlocks;
    std::vector<TTemplateScan> FScans;
    std::optional<std::size_t> FOpen; // the block open now
    bool FInBlock = false;
};

} // namespace

TTemplatesReport ReportTemplates(const std::string& AppDir)
{
    TTemplatesReport Result;
    TScanner Scanner;
    for (int J = 1; J <= MaxTemplates; ++J) {
        const std::string Path = AppDir + TemplateName(J);
        TFileOpening Opening = OpenIfExists(Path);
        if (!Opening.Exists()) {
            ReportMissingTemplate(Path, [&Result](const std::string& Msg) { Result.Missing.push_back(Msg); });
            break;
        }
        Scanner.Scan(Opening, J);
    }
    Result.Templates = Scanner.Reports(AppDir);
    return Result;
}
