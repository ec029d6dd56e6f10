#include "Warnings.h"

#include "Process.h"
#include "platform/FileSystem.h"
#include "platform/PathDelim.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Whether a sample holds no byte; read rather than trusting the reported
// size, which is 0 for the kernel's own files.
bool IsEmpty(const std::string& SampleFile)
{
    TFileHandle Sample = OpenForReading(SampleFile, TSharing::ReadWrite);
    char Byte = 0;
    const bool Empty = ReadSome(Sample, &Byte, 1) == 0;
    Sample.Close();
    return Empty;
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

// A sample that can't be read gives none: the run reports it.
std::optional<std::string> EmptySampleWarning(const std::string& SampleFile, const std::string& ShownName)
{
    try {
        if (!IsEmpty(SampleFile))
            return std::nullopt;
    } catch (const TInOutError&) {
        return std::nullopt;
    }
    return "the sample '" + ShownName + "' is empty, so no value is filled in";
}

// The values a run takes of a sample, at most MaxSampleValues, and whether
// the sample holds more: read as the run reads it, to one byte past them.
struct TSampleValues {
    std::size_t Count = 0;
    bool Truncated = false;
};

TSampleValues SampleValuesOf(const std::string& SampleFile)
{
    std::vector<char> Buffer(MaxSampleValues + 1);
    TFileHandle Sample = OpenForReading(SampleFile, TSharing::ReadWrite);
    std::size_t Count = 0;
    while (Count < Buffer.size()) {
        const std::size_t N = ReadSome(Sample, Buffer.data() + Count, Buffer.size() - Count);
        if (N == 0)
            break;
        Count += N;
    }
    Sample.Close();
    return {std::min(Count, MaxSampleValues), Count > MaxSampleValues};
}

// A sample or template that can't be read gives none.
std::optional<std::string> LeftOutWarning(const std::string& AppDir, const std::string& SampleFile,
                                          const std::string& ShownName)
{
    TSampleValues Sample;
    std::size_t Held = 0;
    try {
        Sample = SampleValuesOf(SampleFile);
        for (const std::size_t Values : CountTemplateValuesIn(AppDir, [](const std::string&) {}))
            Held += Values;
    } catch (const TInOutError&) {
        return std::nullopt;
    }
    if (Sample.Count <= Held)
        return std::nullopt;
    const std::size_t Left = Sample.Count - Held;
    const std::string Count = std::to_string(Left);
    // Past 2048 bytes, "Truncating" has said the run takes no more.
    std::string Text = "the templates hold " + std::to_string(Held) +
                       (Sample.Truncated ? " of the first " : " of the ") + std::to_string(Sample.Count) +
                       (Sample.Count == 1 ? " value" : " values") + " of the sample '" + ShownName + "'; ";
    if (Sample.Truncated)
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

// The offset of the first 0x1A of a file and whether any byte follows it.
struct TEndMark {
    std::uint64_t At = 0;
    bool Found = false;
    bool BytesAfter = false;
};

TEndMark FindEndMark(const std::string& File)
{
    constexpr std::size_t Size = std::size_t{64} * 1024;
    const auto Buffer = std::make_unique_for_overwrite<char[]>(Size);
    TFileHandle Text = OpenForReading(File);
    TEndMark Mark;
    for (std::size_t N = 0; (N = ReadSome(Text, Buffer.get(), Size)) > 0;) {
        if (Mark.Found) {
            Mark.BytesAfter = true;
            break;
        }
        if (const void* Found = std::memchr(Buffer.get(), '\x1A', N)) {
            const auto Offset = static_cast<std::size_t>(static_cast<const char*>(Found) - Buffer.get());
            Mark.At += Offset;
            Mark.Found = true;
            if (Offset + 1 < N) {
                Mark.BytesAfter = true;
                break;
            }
        } else {
            Mark.At += N;
        }
    }
    Text.Close();
    return Mark;
}

// The line, from 1, on which the byte at At stands: a CR ends a line, and
// an LF behind it belongs to that break.
std::uint64_t LineAt(const std::string& File, std::uint64_t At)
{
    constexpr std::size_t Size = std::size_t{64} * 1024;
    const auto Buffer = std::make_unique_for_overwrite<char[]>(Size);
    TFileHandle Text = OpenForReading(File);
    std::uint64_t Line = 1;
    for (std::size_t N = 0; At > 0 && (N = ReadSome(Text, Buffer.get(), Size)) > 0;) {
        const std::size_t Take = At < N ? static_cast<std::size_t>(At) : N;
        Line += static_cast<std::uint64_t>(std::count(Buffer.get(), Buffer.get() + Take, '\r'));
        At -= Take;
    }
    Text.Close();
    return Line;
}

// For a template a 0x1A byte ends before its last byte, and with EmptyToo
// for one without text (no byte, or none before a 0x1A that is its last);
// nothing for any other, or one that can't be read.
std::optional<std::string> EndWarning(const std::string& TemplateFile, bool EmptyToo)
{
    try {
        const TEndMark Mark = FindEndMark(TemplateFile);
        if (Mark.BytesAfter)
            return "the template '" + TemplateFile + "' ends at a 0x1A byte on line " +
                   std::to_string(LineAt(TemplateFile, Mark.At)) + "; nothing after it is copied";
        if (EmptyToo && Mark.At == 0)
            return "the template '" + TemplateFile + "' is empty: it takes no value and gives an empty output";
    } catch (const TInOutError&) {
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> EarlyEndWarning(const std::string& TemplateFile)
{
    return EndWarning(TemplateFile, false);
}


std::vector<std::string> WarningsAfterRun(const TRunEnd& End, const std::string& AppDir,
                                          const std::string& SampleFile, const std::string& ShownName,
                                          const std::string& OutputFile, bool TakenTold,
                                          const std::optional<std::string>& TemplatesDir)
{
    std::vector<std::string> Warnings;
    // An empty sample fills output 1 at most: a run that wrote more is not
    // read again.
    if (End.Written <= 1)
        if (auto Empty = EmptySampleWarning(SampleFile, ShownName))
            Warnings.push_back(std::move(*Empty));
    // Only a run that filled all four templates can have left values out.
    if (!TakenTold && End.Finished && End.Written == MaxTemplates)
        if (auto Left = LeftOutWarning(AppDir, SampleFile, ShownName))
            Warnings.push_back(std::move(*Left));
    // Output J holds what template J gave up to its first 0x1A.
    for (int J = 1; J <= End.Written; ++J)
        if (auto Cut = EndWarning(AppDir + TemplateName(J), true))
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
