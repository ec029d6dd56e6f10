// tindrel2-convert: the conversion for scripts and batch work. The options
// are read by their table (Options.h); main tells each kind of command to
// its own file.

#include "CheckCommand.h"
#include "Convert.h"
#include "Help.h"
#include "Messages.h"
#include "Options.h"
#include "Paths.h"
#include "PreviewCommand.h"
#include "Version.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/PathDelim.h"

#include <csignal>
#include <optional>
#include <string>

namespace {

// The folder as the engine takes it: ending with a delimiter.
std::string WithDelimiter(std::string Dir)
{
    // Dir must not be empty, as its last character is read. The delimiter matters because template
    // paths are made by plain joining: "app" and "1Template.pch" would otherwise give
    // "app1Template.pch".
    if (!IsPathDelimiter(Dir.back()))
        Dir += PathDelimiter;
    return Dir;
}

// A run, --prepare, or --check of the templates: their operands and the
// values the table's rules leave to them, then the command.
int TemplatesCommand(const TOptions& Options)
{
    std::optional<double> WaitBound;
    if (Options.Wait) {
        WaitBound = ParseWaitSeconds(*Options.Wait);
        if (!WaitBound)
            return UsageError("--wait: '" + *Options.Wait + "' is no time in seconds, 0 to 86400");
    }
    if (Options.Prepare && Options.Operands.size() != 1)
        return UsageError("'--prepare RAW' takes one audio file");
    if (!Options.Check && !Options.Prepare && Options.Operands.size() != 2)
        return UsageError("expected a sample and an output name");
    if (!Options.Check && !Options.Prepare && Options.Operands[1].empty())
        return UsageError("the output name is empty");
    if (Options.Prepare && Options.Prepare->empty())
        return UsageError("the raw file name of '--prepare' is empty");
    // The kind of audio file the sample is; nothing for a raw sample.
    const std::optional<TAudioKind> Audio =
        Options.Check || Options.Raw || Options.Operands[0] == StdinName ? std::nullopt
                                                                         : AudioKindOfName(Options.Operands[0]);
    if (Options.Prepare && !Audio)
        return UsageError("'--prepare' takes an audio file (.wav, .aiff, .flac, .ogg, .opus, .mp3, ...)");
    if (Options.Audio().Any() && !Audio)
        return UsageError("'--rate', '--gain' and '--start' are for an audio file, not a raw sample");
    if (Options.Templates && !DirectoryExists(*Options.Templates))
        return UsageError("--templates: '" + *Options.Templates + "' is not a folder");
    const std::string AppDir = Options.Templates ? WithDelimiter(*Options.Templates) : GetAppPath();
    if (Options.Check)
        return CheckTemplatesCommand(AppDir, Options.Templates);
    if (Options.Operands[0] != StdinName) {
        if (const auto Unusable = SampleProblem(Options.Operands[0])) {
            (void)WriteErr(Cat(Program, ": ", *Unusable, '\n'));
            return ExitError;
        }
    }
    return ConvertCommand(Options, AppDir, Audio, WaitBound);
}

} // namespace

int main(int argc, char* argv[])
{
    EndOnInterrupt();
#ifdef SIGXFSZ
    // A file size limit then fails the write with an error message instead
    // of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    TOptions Options;
    if (const auto Wrong = ParseArguments(ProgramArguments(argc, argv), Options))
        return UsageError(*Wrong);
    if (Options.Help) {
        PrintHelp();
        return ExitFinished;
    }
    if (Options.Version) {
        (void)WriteOut(Cat(Program, " ", ProgramVersion, "\n"));
        return ExitFinished;
    }
    if (const auto Wrong = CommandLineProblem(Options))
        return UsageError(*Wrong);
    if (Options.Preview)
        return PreviewCommand(Options);
    if (Options.Check && !Options.Operands.empty())
        return CheckPatchFiles(Options);
    return TemplatesCommand(Options);
}
