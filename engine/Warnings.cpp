#include "Warnings.h"

#include "Process.h"
#include "platform/FileSystem.h"
#include "platform/PathDelim.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace {

// The outputs Numbers name, in order: "a", "a and b", "a, b and d", with
// three or more in a row as "a to c".
std::string OutputsText(const std::string& OutputFile, const std::vector<int>& Numbers)
{
    std::vector<std::string> Items;
    for (std::size_t I = 0; I < Numbers.size();) {
        std::size_t End = I + 1;
        while (End < Numbers.size() && Numbers[End] == Numbers[End - 1] + 1)
            ++End;
        if (End - I >= 3) {
            Items.push_back(OutputFileName(OutputFile, Numbers[I]) + " to " +
                            OutputFileName(OutputFile, Numbers[End - 1]));
        } else {
            for (std::size_t K = I; K < End; ++K)
                Items.push_back(OutputFileName(OutputFile, Numbers[K]));
        }
        I = End;
    }
    std::string Text;
    for (std::size_t I = 0; I < Items.size(); ++I)
        Text += (I == 0 ? "" : I + 1 == Items.size() ? " and " : ", ") + Items[I];
    return Text;
}

// The values of the sample beyond those the templates took.
std::optional<std::string> LeftOutWarning(const TRunEnd& End, const std::string& ShownName)
{
    const std::size_t Held = End.ValuesTaken;
    if (End.SampleValues <= Held)
        return std::nullopt;
    const std::size_t Left = End.SampleValues - Held;
    const std::string Count = std::to_string(Left);
    // Past 2048 bytes, "Truncating" has said the run takes no more.
    std::string Text = "the templates hold " + std::to_string(Held) +
                       (End.SampleCut ? " of the first " : " of the ") + std::to_string(End.SampleValues) +
                       (End.SampleValues == 1 ? " value" : " values") + " of the sample '" + ShownName + "'; ";
    if (End.SampleCut)
        Text += Left == 1 ? "the last of them is" : "the last " + Count + " of them are";
    else
        Text += Left == 1 ? "its last value is" : "its last " + Count + " are";
    return Text + " left out";
}

// Outputs 1 to Written are the run's own; any after them are older.
std::optional<std::string> EarlierOutputsWarning(const std::string& OutputFile, int Written)
{
    std::vector<int> Earlier;
    for (int J = Written + 1; J <= MaxTemplates; ++J)
        if (FileExists(OutputFileName(OutputFile, J)))
            Earlier.push_back(J);
    if (Earlier.empty())
        return std::nullopt;
    std::vector<int> Own;
    for (int J = 1; J <= Written; ++J)
        Own.push_back(J);
    return OutputsText(OutputFile, Earlier) + (Earlier.size() == 1 ? " is" : " are") +
           " from an earlier run; this run wrote " + (Own.empty() ? "none" : OutputsText(OutputFile, Own));
}

// For a template a 0x1A byte ends before its last byte, and with EmptyToo
// for one without text (no byte, or none before a 0x1A that is its last).
std::optional<std::string> EndWarning(const std::string& TemplateFile, const TTextEnd& End, bool EmptyToo)
{
    if (End.EndsEarly)
        return "the template '" + TemplateFile + "' ends at a 0x1A byte on line " + std::to_string(End.MarkLine) +
               "; nothing after it is copied";
    if (EmptyToo && End.TextBytes == 0)
        return "the template '" + TemplateFile + "' is empty: it takes no value and gives an empty output";
    return std::nullopt;
}

} // namespace

std::optional<std::string> EarlyEndWarning(const std::string& TemplateFile, const TTextEnd& End)
{
    return EndWarning(TemplateFile, End, false);
}

std::vector<std::string> WarningsAfterRun(const TRunEnd& End, const std::string& ShownName,
                                          const std::string& OutputFile, bool TakenTold,
                                          const std::optional<std::string>& TemplatesDir)
{
    std::vector<std::string> Warnings;
    // A refused name reads no sample.
    if (!End.Refused && End.SampleValues == 0)
        Warnings.push_back("the sample '" + ShownName + "' is empty, so no value is filled in");
    // Only a run that filled all four templates can have left values out.
    if (!TakenTold && End.Finished && End.Written == MaxTemplates)
        if (auto Left = LeftOutWarning(End, ShownName))
            Warnings.push_back(std::move(*Left));
    // Output J holds what template J gave up to its first 0x1A.
    for (const TTemplateRead& Template : End.Templates)
        if (auto Cut = EndWarning(Template.File, Template.End, true))
            Warnings.push_back(std::move(*Cut));
    // A refused name writes nothing, and the files it names are no outputs.
    if (End.Finished || End.TemplateMissing)
        if (auto Earlier = EarlierOutputsWarning(OutputFile, End.Written))
            Warnings.push_back(std::move(*Earlier));
    if (End.TemplateMissing && TemplatesDir)
        Warnings.push_back(TemplatesFolderWarning(*TemplatesDir));
    return Warnings;
}

std::string TemplatesFolderWarning(const std::string& TemplatesDir)
{
    return "the templates are read from '" + TemplatesDir + "' (given with --templates), not from the program's folder";
}

std::string MissingFolderReason(const TInOutError& E)
{
    if ((E.Operation() != TFileOperation::Create && E.Operation() != TFileOperation::Open) ||
        E.ErrorCode() != ioInvalidFilename || E.Cause() != TFailureCause::None)
        return {};
    std::string Folder = E.FileName().substr(0, DirectoryPartLength(E.FileName()));
    // "out/nope/" names the folder "out/nope"; a root keeps its delimiter.
    if (Folder.size() > 1 && Folder.back() != ':' && IsPathDelimiter(Folder.back()) &&
        !IsPathDelimiter(Folder[Folder.size() - 2]))
        Folder.pop_back();
    if (Folder.empty())
        return {};
    switch (LookUpFile(Folder).Kind) {
    case TFileKind::Directory:
        return {};
    case TFileKind::None:
        return " (there is no folder '" + Folder + "')";
    case TFileKind::PlainFile:
    case TFileKind::Pipe:
    case TFileKind::Other:
        break;
    }
    return " ('" + Folder + "' is not a folder)";
}

std::string FailureReason(const TInOutError& E)
{
    if (E.Cause() == TFailureCause::None && !IsBareInOutCode(E.ErrorCode()))
        return {};
    const char* const Cause =
        FailureCauseText(E.Cause() != TFailureCause::None ? E.Cause() : FailureCauseOf(E.ErrorCode()));
    return *Cause == '\0' ? std::string() : std::string(" (") + Cause + ")";
}

std::string InPlaceWarning(const std::string& Output)
{
    return "'" + Output + "' can't be written aside and is written in place: a run stopped now leaves it cut";
}
