#include "Warnings.h"

#include "Process.h"
#include "platform/FileSystem.h"
#include "platform/PathDelim.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace {

// The bytes of a sample a run takes, at most Limit; read to the end rather
// than trusting the reported size, which is 0 for the kernel's own files.
std::size_t SampleLength(const std::string& SampleFile, std::size_t Limit)
{
    TFileHandle Sample = OpenForReading(SampleFile, TSharing::ReadWrite);
    std::vector<char> Buffer(Limit);
    std::size_t Count = 0;
    while (Count < Limit) {
        const std::size_t N = ReadSome(Sample, Buffer.data() + Count, Limit - Count);
        if (N == 0)
            break;
        Count += N;
    }
    Sample.Close();
    return Count;
}

// How many outputs a run writes for Values values: templates take values
// in turn until they run out or template 4 is done, and a missing template
// ends the run before its output.
int OutputsWritten(const std::vector<std::size_t>& Counts, std::size_t Values)
{
    int Written = 0;
    std::size_t Taken = 0;
    for (std::size_t Count : Counts) {
        ++Written;
        Taken += Count;
        if (Taken >= Values || Written == MaxTemplates)
            break;
    }
    return Written;
}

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

} // namespace

std::optional<std::string> EmptySampleWarning(const std::string& SampleFile, const std::string& ShownName)
{
    try {
        if (SampleLength(SampleFile, 1) != 0)
            return std::nullopt;
    } catch (const TInOutError&) {
        return std::nullopt; // the run reports it
    }
    return "the sample '" + ShownName + "' is empty, so no value is filled in";
}

std::optional<std::string> EarlierOutputsWarning(const std::string& AppDir, const std::string& SampleFile,
                                              const std::string& OutputFile)
{
    // Most runs leave no output of the name beyond their own: the
    // templates are counted only when there is one to tell of.
    int Last = 0;
    for (int J = 1; J <= MaxTemplates; ++J)
        if (FileExists(OutputFileName(OutputFile, J)))
            Last = J;
    if (Last == 0)
        return std::nullopt;
    int Written = 0;
    try {
        const std::vector<std::size_t> Counts = CountTemplateValuesIn(AppDir, [](const std::string&) {});
        Written = OutputsWritten(Counts, SampleLength(SampleFile, MaxSampleValues));
    } catch (const TInOutError&) {
        return std::nullopt;
    }
    std::vector<int> Earlier;
    for (int J = Written + 1; J <= Last; ++J)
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

std::string TemplatesFolderWarning(const std::string& TemplatesDir)
{
    return "the templates are read from '" + TemplatesDir + "' (given with --templates), not from the program's folder";
}

std::string MissingFolderReason(const TInOutError& E)
{
    if (E.Operation() != TFileOperation::Create || E.ErrorCode() != ioInvalidFilename)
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
    case TFileKind::Other:
        break;
    }
    return " ('" + Folder + "' is not a folder)";
}
