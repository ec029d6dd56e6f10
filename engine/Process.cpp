#include "Process.h"

#include "Errors.h"
#include "OutputFile.h"
#include "Paths.h"
#include "TextFile.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t MaxValues = MaxSampleValues;
constexpr std::size_t MaxRemoved = 999;

// Whole-line match in which only the ASCII letters ignore their case.
bool SameText(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I) {
        char X = A[I], Y = B[I];
        if (X >= 'a' && X <= 'z')
            X = static_cast<char>(X - 'a' + 'A');
        if (Y >= 'a' && Y <= 'z')
            Y = static_cast<char>(Y - 'a' + 'A');
        if (X != Y)
            return false;
    }
    return true;
}

bool IsParameterLine(std::string_view Line)
{
    return !Line.empty() && Line.front() == 'P';
}

// Follows the block markers on Line and tells whether Line takes a value;
// the one rule of both the run and the count.
bool TakesValue(std::string_view Line, bool& InBlock)
{
    if (SameText(Line, "Type=91"))
        InBlock = true;
    if (SameText(Line, "P16=15"))
        InBlock = false;
    return InBlock && IsParameterLine(Line);
}

// Line with Value after the first "=", in place of up to 999 characters; a
// line without "=" loses its first 999 characters instead. Built in Filled
// piece by piece, which keeps its memory from line to line.
void SubstituteValue(std::string_view Line, unsigned char Value, std::string& Filled)
{
    const std::size_t Equals = Line.find('=');
    const std::size_t From = Equals == std::string_view::npos ? 0 : Equals + 1;
    Filled.assign(Line.substr(0, From));
    if (Line.size() - From > MaxRemoved)
        Filled.append(Line.substr(From + MaxRemoved));
    char Digits[3];
    std::size_t N = 0;
    do
        Digits[2 - N++] = static_cast<char>('0' + Value % 10);
    while ((Value /= 10) != 0);
    Filled.append(Digits + 3 - N, N);
}

std::string TemplatePath(const std::string& AppDir, int J)
{
    return AppDir + TemplateName(J);
}

std::string OutputPath(const std::string& OutputFile, int J)
{
    return ExtractFilePath(OutputFile) + std::to_string(J) + ExtractFileName(OutputFile);
}

// The output name with ".pch" appended when it does not contain it; the
// test is case-sensitive and takes in the folders too.
std::string WithPatchExtension(std::string OutputFile)
{
    if (OutputFile.find(".pch") == std::string::npos)
        OutputFile += ".pch";
    return OutputFile;
}

// Stage 1: the reduced values of the sample, stored in the scratch file,
// which is given open at its start. It is made anew, never through a name
// someone else put there, and read back through the same handle. End is
// told how many values the sample gave and whether it was cut.
TFileHandle ReduceSample(const std::string& InputFile, const std::string& ScratchFile,
                         const TInfoCallback& InfoCallback, TRunEnd& End)
{
    TFileHandle Input = OpenForReading(InputFile, TSharing::ReadWrite);
    TFileHandle Scratch = CreateOwnFile(ScratchFile);
    // Read to the end rather than trust the reported size, which is 0 for
    // the kernel's own files; one byte past the limit tells of truncation.
    std::vector<char> Values(MaxValues + 1);
    std::size_t Count = 0;
    while (Count < Values.size()) {
        const std::size_t N = ReadSome(Input, Values.data() + Count, Values.size() - Count);
        if (N == 0)
            break;
        Count += N;
    }
    const bool Truncated = Count > MaxValues;
    Values.resize(Truncated ? MaxValues : Count);
    End.SampleValues = Values.size();
    End.SampleCut = Truncated;
    for (char& B : Values)
        B = static_cast<char>(static_cast<unsigned char>(B) >> 1);
    WriteAll(Scratch, Values.data(), Values.size());
    if (Truncated)
        InfoCallback("Input file length greater than 2048 bytes... Truncating.");
    Input.Close();
    RewindFile(Scratch);
    return Scratch;
}

// The values back from the scratch file, as many as were written to it: a
// file that holds fewer fails the read.
std::vector<unsigned char> ReadScratch(TFileHandle& Scratch, std::size_t Written)
{
    std::vector<unsigned char> Values(Written);
    ReadExact(Scratch, reinterpret_cast<char*>(Values.data()), Values.size());
    return Values;
}

// The lines of Template to Output, parameter lines inside blocks filled
// with the values from Next on. With no value left, the template is the
// run's last and nothing in it changes any more, the in-block flag
// included.
template <typename TOutput>
void FillLines(TTextReader& Template, TOutput& Output, const std::vector<unsigned char>& Values, std::size_t& Next,
               bool& InBlock)
{
    using TAction = TTextReader::TLineAction;
    if (Next >= Values.size()) {
        Template.CopyRestTo(Output);
        return;
    }
    Template.CopyLinesTo(Output, [&](std::string_view Line, std::string& Filled) {
        if (Next >= Values.size()) // the last value went into an earlier line
            return TAction::KeepRest;
        if (!TakesValue(Line, InBlock))
            return TAction::Keep;
        SubstituteValue(Line, Values[Next++], Filled);
        return TAction::Replace;
    });
}

using TTemplateCheck = decltype(TOutputForm::Check);

// Every template of AppDir, from 1 up to a missing one, read once; Check,
// when set, is given each as it is read, before the next one is.
TTemplateSet ReadTemplates(const std::string& AppDir, const TTemplateCheck& Check)
{
    TTemplateSet Set;
    bool InBlock = false;
    for (int J = 1; J <= MaxTemplates; ++J) {
        const std::string TemplateFile = TemplatePath(AppDir, J);
        TFileOpening Opening = OpenIfExists(TemplateFile, TSharing::ReadOnly);
        if (!Opening.Exists())
            break;
        TTemplateText& Template = Set.Templates.emplace_back();
        Template.File = TemplateFile;
        std::vector<std::size_t> Fillable;
        try {
            TTextReader Reader(Opening.Take());
            std::string_view Line;
            for (std::size_t Number = 0; Reader.ReadLine(Line); ++Number) {
                if (TakesValue(Line, InBlock)) {
                    ++Template.Values;
                    if (Check)
                        Fillable.push_back(Number);
                }
                Template.Text.append(Line).append("\r\n");
            }
            Reader.Close();
            Template.End = Reader.TextEnd();
        } catch (const std::bad_alloc&) {
            RaiseOutOfMemory(TemplateFile, TFileOperation::Read);
        }
        if (Check)
            Check(TemplateFile, Template.Text, Fillable);
    }
    return Set;
}

// Gives Check each template of a set read before, as ReadTemplates would
// have: its fillable lines are found again in the text read.
void CheckTemplates(const TTemplateSet& Set, const TTemplateCheck& Check)
{
    bool InBlock = false;
    for (const TTemplateText& Template : Set.Templates) {
        std::vector<std::size_t> Fillable;
        TTextReader Reader{std::string_view(Template.Text)};
        std::string_view Line;
        for (std::size_t Number = 0; Reader.ReadLine(Line); ++Number)
            if (TakesValue(Line, InBlock))
                Fillable.push_back(Number);
        Check(Template.File, Template.Text, Fillable);
    }
}

// Copies template j into output j, filling parameter lines inside blocks.
// The output is created before the template is taken, so that a failure of
// both is the output's; it is given written, its writeback started, to be
// flushed and put in place with the rest of the set, so that a failure
// leaves the earlier files under their names, or none.
// With ReadFirst, the template is the text read before the run; with a
// Form, what it makes of the filled lines goes out in their place.
// Read gets what the one read of the template found.
std::unique_ptr<TOutputFile> FillTemplate(std::optional<TFileOpening>& TemplateFile, const TTemplateText* ReadFirst,
                                          const std::string& OutputFile, const TWriteTarget& Target,
                                          const std::vector<TFileIdentity>& Kept,
                                          const std::vector<unsigned char>& Values, std::size_t& Next,
                                          bool& InBlock, const TInPlaceWarning& InPlaceWarning,
                                          const TOutputForm& Form, TTemplateRead& Read)
{
    auto File = std::make_unique<TOutputFile>(OutputFile, Target, Kept, TSharing::ReadOnly, InPlaceWarning);
    const std::size_t First = Next;
    if (ReadFirst) {
        TTextReader Template(std::string_view(ReadFirst->Text));
        if (Form) {
            TTextGatherer Filled;
            FillLines(Template, Filled, Values, Next, InBlock);
            const std::string Text = Form.Make(Filled.Text());
            TFileHandle Output = File->TakeFile();
            WriteAll(Output, Text.data(), Text.size());
            File->Complete(std::move(Output));
        } else {
            TTextWriter Output(File->TakeFile());
            FillLines(Template, Output, Values, Next, InBlock);
            File->Complete(Output.Release());
        }
        Read.Values = Next - First;
        Read.End = ReadFirst->End;
        return File;
    }
    TTextWriter Output(File->TakeFile());
    TTextReader Template(TemplateFile->Take());
    FillLines(Template, Output, Values, Next, InBlock);
    File->Complete(Output.Release());
    Template.Close();
    Read.Values = Next - First;
    Read.End = Template.TextEnd();
    return File;
}

// Sends the written outputs of a set to the disk, their writeback started
// together as they were written, so that each flush finds little left.
void FlushSet(const std::vector<std::unique_ptr<TOutputFile>>& Set)
{
    for (const auto& File : Set)
        File->Flush();
}

// Puts the flushed outputs of a set in place, one right after the other,
// an interrupt held back until the last is in place.
void PlaceSet(const std::vector<std::unique_ptr<TOutputFile>>& Set)
{
    const TInterruptsDeferred Deferred;
    for (const auto& File : Set)
        File->Place();
}

// The folders whose names a run writes: AppDir, for the scratch file, the
// outputs' folder, and the folder of each file an output name leads to,
// links followed, where it is written aside: so a run writing through
// links meets a run that writes that folder directly. Where a look-up
// leaves the files alone, those of the links are found in the turn of
// the first two (TakeTurns); otherwise here, without opening the outputs,
// as on Windows a waiting run's handle would make the moves of the run in
// turn fail.
std::vector<std::string> FoldersOfRun(const std::string& AppDir, const std::string& OutputFile)
{
    std::vector<std::string> Folders = {AppDir, ExtractFilePath(OutputFile)};
    if (!LookUpLeavesFilesAlone())
        for (int J = 1; J <= MaxTemplates; ++J)
            Folders.push_back(ExtractFilePath(WriteTargetPathOf(OutputPath(OutputFile, J))));
    return Folders;
}

// Where each output's writes land, looked up once in the run's turn: what
// the run makes of each output, its refusals and its leftovers read it.
std::vector<TWriteTarget> TargetsOfRun(const std::string& OutputFile)
{
    std::vector<TWriteTarget> Targets;
    for (int J = 1; J <= MaxTemplates; ++J)
        Targets.push_back(WriteTargetOf(OutputPath(OutputFile, J)));
    return Targets;
}

// Takes the turns of the run's folders into Lock and looks the outputs up
// in them. An output that leads to a folder without its turn yet gives
// the run that folder's turn too: all are let go of and taken again, in
// their one order, and the outputs looked up again. A few passes; names
// that keep changing under it get the turns of the last but one.
std::vector<TWriteTarget> TakeTurns(std::optional<TDirectoryLock>& Lock, const std::string& AppDir,
                                    const std::string& OutputFile, const TTurnWait& Wait)
{
    std::vector<std::string> Folders = FoldersOfRun(AppDir, OutputFile);
    for (int Pass = 0;; ++Pass) {
        Lock.emplace(Folders, Wait);
        std::vector<TWriteTarget> Targets = TargetsOfRun(OutputFile);
        const std::size_t Known = Folders.size();
        for (const TWriteTarget& Target : Targets)
            if (const std::string Folder = ExtractFilePath(Target.Path);
                std::find(Folders.begin(), Folders.end(), Folder) == Folders.end())
                Folders.push_back(Folder);
        if (Folders.size() == Known || Pass == 3)
            return Targets;
        Lock.reset();
    }
}

// Why OutputFile may not be written, or nothing when it may: an output must
// never land on a template, the sample, the scratch file or another output.
// Kept gets these files and the outputs, which no output's temporary file
// may be; Templates the templates' identities, which tell whether each is
// there.
std::optional<std::string> RefusalOf(const std::string& AppDir, const std::string& InputFile,
                                     const std::string& OutputFile, const std::string& ScratchFile,
                                     const std::vector<TWriteTarget>& Targets, std::vector<TFileIdentity>& Kept,
                                     std::vector<TFileIdentity>& Templates)
{
    const TFileIdentity Input = IdentifyFile(InputFile);
    const TFileIdentity Scratch = IdentifyFile(ScratchFile);
    std::vector<std::pair<TFileIdentity, std::string>> Outputs;
    if (Input == Scratch)
        return "Input file: " + InputFile +
               " is the program's scratch file! Please choose another input file";
    std::vector<std::pair<TFileIdentity, std::string>> Protected;
    for (int J = 1; J <= MaxTemplates; ++J) {
        const std::string Path = TemplatePath(AppDir, J);
        Templates.push_back(IdentifyFile(Path));
        Protected.emplace_back(Templates.back(), "the template file " + Path);
    }
    Protected.emplace_back(Input, "the input file " + InputFile);
    Protected.emplace_back(Scratch, "the scratch file " + ScratchFile);
    for (const auto& [Id, What] : Protected)
        Kept.push_back(Id);
    for (int J = 1; J <= MaxTemplates; ++J) {
        const std::string Path = OutputPath(OutputFile, J);
        const TWriteTarget& Target = Targets[static_cast<std::size_t>(J - 1)];
        const TFileIdentity Output = Target.Identified ? Target.Identity : IdentifyFile(Path);
        for (const auto& [Id, What] : Protected)
            if (Output == Id)
                return "Output file: " + Path + " would overwrite " + What +
                       "! Please choose another output file name";
        // Two outputs that are one file would leave only the later one.
        for (const auto& [Id, Earlier] : Outputs)
            if (Output == Id)
                return "Output file: " + Path + " would overwrite the output file " + Earlier +
                       "! Please choose another output file name";
        Outputs.emplace_back(Output, Path);
        Kept.push_back(Output);
    }
    return std::nullopt;
}

} // namespace

// The names and the callback are taken by value on purpose: the run works on
// its own copies, which the caller can't change under it (say, from within
// the callback).
// NOLINTBEGIN(performance-unnecessary-value-param)
// cppcheck-suppress passedByValue
TRunEnd ProcessSampleIn(const std::string& AppDir, std::string InputFile, std::string OutputFile,
                        TInfoCallback InfoCallback, TInfoCallback InPlaceWarning, TOutputForm Form,
                        TTurnWait Wait, std::optional<TTemplateSet> ReadAhead)
// NOLINTEND(performance-unnecessary-value-param)
{
    if (!InfoCallback)
        throw TAssertionError("Bug - InfoCallback is needed.", "Process", 35);
    if (!FileExists(InputFile))
        throw TAssertionError("Bug - an existing input file is needed", "Process", 36);

    const std::string ScratchFile = AppDir + "Temp";
    // With an output form, every template is read, and may be refused,
    // before anything is told or made; a set read ahead is the read.
    std::optional<TTemplateSet> ReadFirst = std::move(ReadAhead);
    if (ReadFirst && Form.Check)
        CheckTemplates(*ReadFirst, Form.Check);
    else if (!ReadFirst && Form)
        ReadFirst = ReadTemplates(AppDir, Form.Check);
    InfoCallback("Glimmerhorn.");
    InfoCallback("Modified to have some visuals by Vessaly.");
    OutputFile = WithPatchExtension(std::move(OutputFile));

    // Runs in one directory share its scratch file, and runs with one
    // output name its temporary files, so they take turns; the four outputs
    // of a set then come from one run.
    std::optional<TDirectoryLock> Lock;
    const std::vector<TWriteTarget> Targets = TakeTurns(Lock, AppDir, OutputFile, Wait);
    std::vector<TFileIdentity> Kept;
    TRunEnd End;
    std::vector<TFileIdentity> Templates;
    if (const auto Refusal = RefusalOf(AppDir, InputFile, OutputFile, ScratchFile, Targets, Kept, Templates)) {
        InfoCallback(*Refusal);
        End.Refused = true;
        return End;
    }
    // An interrupted run leaves no scratch file; one that fails keeps it.
    const TRemovedOnInterrupt ScratchRemoval(ScratchFile);
    TFileHandle Scratch = ReduceSample(InputFile, ScratchFile, InfoCallback, End);
    const std::vector<unsigned char> Values = ReadScratch(Scratch, End.SampleValues);
    // The set: every output written and on the disk before the first is
    // put in place, so that a failure before leaves the earlier set whole.
    std::vector<std::unique_ptr<TOutputFile>> Set;
    bool Replaced = false;
    const auto Finish = [&] {
        FlushSet(Set);
        Replaced = true;
        PlaceSet(Set);
        Scratch.Close();
        DeleteFileQuietly(ScratchFile);
        // What killed runs left for every output, those this run wrote
        // too: a killed run's temporary file of another number than the
        // one this run took stays otherwise.
        RemoveLeftoversOf(Targets, Kept);
    };
    try {
        std::size_t Next = 0;
        bool InBlock = false;
        for (int J = 1; J <= MaxTemplates; ++J) {
            const std::string TemplateFile = TemplatePath(AppDir, J);
            const auto Index = static_cast<std::size_t>(J - 1);
            std::optional<TFileOpening> Template;
            if (!ReadFirst)
                Template.emplace(OpenKnownIfExists(TemplateFile, Templates[Index], TSharing::ReadOnly));
            if (ReadFirst ? Index >= ReadFirst->Templates.size() : !Template->Exists()) {
                ReportMissingTemplate(TemplateFile, InfoCallback);
                Finish();
                End.Written = J - 1;
                End.TemplateMissing = true;
                End.ValuesTaken = Next;
                return End;
            }
            TTemplateRead& Read = End.Templates.emplace_back();
            Read.File = TemplateFile;
            try {
                Set.push_back(FillTemplate(Template, ReadFirst ? &ReadFirst->Templates[Index] : nullptr,
                                           OutputPath(OutputFile, J), Targets[Index], Kept, Values, Next, InBlock,
                                           InPlaceWarning, Form, Read));
            } catch (const std::bad_alloc&) {
                // The lines are held whole; one too long for the memory is the
                // template's.
                RaiseOutOfMemory(TemplateFile, TFileOperation::Read);
            }
            Replaced = Replaced || Set.back()->WrittenInPlace();
            if (Next >= Values.size() || J == MaxTemplates) {
                Finish();
                InfoCallback("Finished!");
                End.Written = J;
                End.Finished = true;
                End.ValuesTaken = Next;
                return End;
            }
        }
    } catch (TInOutError& E) {
        // Said where outputs were written aside in vain.
        if (!Replaced && !Set.empty())
            E.MarkSetKept();
        throw;
    }
    return End; // not reached: the last template ends the run
}

TRunEnd ProcessSample(std::string InputFile, std::string OutputFile, TInfoCallback InfoCallback,
                      TInfoCallback InPlaceWarning)
{
    return ProcessSampleIn(GetAppPath(), std::move(InputFile), std::move(OutputFile), std::move(InfoCallback),
                           std::move(InPlaceWarning));
}

std::size_t TTemplateSet::Values() const
{
    std::size_t Total = 0;
    for (const TTemplateText& Template : Templates)
        Total += Template.Values;
    return Total;
}

TTemplateSet ReadTemplateSetIn(const std::string& AppDir)
{
    return ReadTemplates(AppDir, {});
}

std::vector<std::size_t> CountTemplateValuesIn(const std::string& AppDir, const TInfoCallback& InfoCallback)
{
    const TTemplateSet Set = ReadTemplateSetIn(AppDir);
    std::vector<std::size_t> Counts;
    for (const TTemplateText& Template : Set.Templates)
        Counts.push_back(Template.Values);
    if (Set.Templates.size() < static_cast<std::size_t>(MaxTemplates))
        ReportMissingTemplate(TemplatePath(AppDir, static_cast<int>(Set.Templates.size()) + 1), InfoCallback);
    return Counts;
}

std::string TemplateName(int J)
{
    return std::to_string(J) + "Template.pch";
}

std::string OutputFileName(const std::string& OutputFile, int J)
{
    return OutputPath(WithPatchExtension(OutputFile), J);
}

void ReportMissingTemplate(const std::string& TemplateFile, const TInfoCallback& InfoCallback)
{
    InfoCallback("Template file: " + TemplateFile + " cannot be found!");
    InfoCallback("Please ensure the template files are in the application directory");
}

bool LineTakesValue(std::string_view Line, bool& InBlock)
{
    return TakesValue(Line, InBlock);
}
