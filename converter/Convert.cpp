#include "Convert.h"

#include "AudioSample.h"
#include "Errors.h"
#include "Format30.h"
#include "Messages.h"
#include "Process.h"
#include "Warnings.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/SampleCopy.h"
#include "platform/StdinCopy.h"

#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace {

// Every mention of From in Text replaced by To.
std::string ReplaceAll(std::string Text, const std::string& From, const std::string& To)
{
    if (From.empty())
        return Text;
    for (std::size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

// The templates of AppDir read once, for the line of an audio sample and
// then for the run, which fills from that read; a template that can't be
// read leaves the read to the run, which then fails on it where it would.
std::optional<TTemplateSet> ReadTemplatesAhead(const std::string& AppDir)
{
    try {
        return ReadTemplateSetIn(AppDir);
    } catch (const TInOutError&) {
        return std::nullopt;
    }
}

// One run; CopyPath is the copy the run reads in place of Sample, if any.
// TakenTold: an audio sample's line has said what the templates take.
int Convert(const std::string& AppDir, const std::string& Sample, const std::string& Output,
            const std::string& CopyPath, bool TakenTold, const std::optional<std::string>& TemplatesDir,
            const TOutputForm& Form, const std::optional<double>& WaitBound,
            std::optional<TTemplateSet> Templates = std::nullopt)
{
    TTurnWait Wait;
    Wait.Notice = [](const std::string& What) { Warn(What); };
    Wait.Bound = WaitBound;
    const std::string& SampleFile = CopyPath.empty() ? Sample : CopyPath;
    const TRunEnd End = ProcessSampleIn(AppDir, SampleFile, Output, [&CopyPath, &Sample](const std::string& Msg) {
        (void)WriteOut(Cat(ReplaceAll(Msg, CopyPath, Sample), '\n'));
    }, [](const std::string& Path) { Warn(InPlaceWarning(Path)); }, Form, Wait, std::move(Templates));
    for (const std::string& Warning : WarningsAfterRun(End, Sample, Output, TakenTold, TemplatesDir))
        Warn(Warning);
    return End.Finished ? ExitFinished : ExitUnfinished;
}

} // namespace

std::optional<std::string> SampleProblem(const std::string& Sample)
{
    const TFileLookup Found = LookUpFile(Sample);
    switch (Found.Kind) {
    case TFileKind::PlainFile:
        return std::nullopt;
    case TFileKind::None:
        return DescribeError(InOutErrorOf(Found.SystemError, Sample, TFileOperation::Open), {}, {});
    case TFileKind::Directory:
        return "'" + Sample + "' is a folder, not a sample";
    case TFileKind::Pipe:
    case TFileKind::Other:
        break;
    }
    return "'" + Sample + "' is not a plain file";
}

int ConvertCommand(const TOptions& Options, const std::string& AppDir, const std::optional<TAudioKind>& Audio,
                   const std::optional<double>& WaitBound)
{
    std::string CopyPath;
    const std::string& Sample = Options.Operands[0];
    // The run knows the templates' 3.0 form writable before it writes anything.
    const TOutputForm Form = Options.Format == "3.0" ? Format30Form() : TOutputForm();
    return StatusTelling([&] {
        if (Audio) {
            std::optional<TTemplateSet> Templates;
            if (!Options.Prepare)
                Templates = ReadTemplatesAhead(AppDir);
            const std::size_t Taken = Options.Prepare ? 0 : Templates ? Templates->Values() : MaxSampleValues;
            const TAudioSample Made = ReadAudioSample(Sample, *Audio, Options.Audio(), Options.Prepare, Taken,
                                                      [](const std::string& Words) {
                                                          (void)WriteErr(Cat(Program, ": ", Words, '\n'));
                                                          EndWithStuckDecoder(ExitError);
                                                      });
            for (const std::string& Line : Made.Lines)
                (void)WriteOut(Cat(Line, '\n'));
            for (const std::string& Warning : Made.Warnings)
                Warn(Warning);
            if (Options.Prepare)
                return ExitFinished;
            // One byte past the limit, so that the run sees the truncation.
            const TSampleCopy Copy("tindrel2-audio-", [&Made](TFileHandle& File) {
                WriteAll(File, reinterpret_cast<const char*>(Made.Bytes.data()), Made.Bytes.size());
            });
            CopyPath = Copy.Path();
            return Convert(AppDir, Sample, Options.Operands[1], CopyPath, true, Options.Templates, Form, WaitBound,
                           std::move(Templates));
        }
        std::optional<TStdinCopy> Stdin;
        if (Sample == StdinName) {
            // One byte past the limit, so that the run sees the truncation.
            Stdin.emplace(MaxSampleValues + 1);
            CopyPath = Stdin->Path();
        }
        return Convert(AppDir, Sample, Options.Operands[1], CopyPath, false, Options.Templates, Form, WaitBound);
    }, [&] { return std::pair(CopyPath, Sample); });
}
