// tindrel2-convert: the conversion for scripts and batch work.

#include "AudioSample.h"
#include "Errors.h"
#include "Format30.h"
#include "Globals.h"
#include "NoteName.h"
#include "PatchCheck.h"
#include "Preview.h"
#include "Process.h"
#include "TemplateReport.h"
#include "Version.h"
#include "Warnings.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/PathDelim.h"
#include "platform/SampleCopy.h"
#include "platform/StdinCopy.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

constexpr int ExitFinished = 0;
constexpr int ExitUnfinished = 1;
constexpr int ExitError = 2;
constexpr int ExitUsage = 64;

const char* const Program = "tindrel2-convert";

// The parts of one message as one text, numbers in decimal; all output
// goes through the console layer, which shows any name right on every
// platform. Built without a string stream, whose locale machinery is most
// of the Windows program's code and its start-up's page faults.
template <typename... TParts>
std::string Cat(const TParts&... Parts)
{
    std::string Text;
    const auto Append = [&Text](const auto& Part) {
        using TPart = std::decay_t<decltype(Part)>;
        if constexpr (std::is_integral_v<TPart> && !std::is_same_v<TPart, char>)
            Text += std::to_string(Part);
        else // text, or one character
            Text += Part;
    };
    (Append(Parts), ...);
    return Text;
}
const char* const Usage = "Usage: tindrel2-convert [--templates DIR] [--format F] [AUDIO OPTIONS] [--] SAMPLE OUTPUT\n"
                          "  or:  tindrel2-convert [--templates DIR] [--format F] --raw [--] SAMPLE OUTPUT\n"
                          "  or:  tindrel2-convert [AUDIO OPTIONS] --prepare RAW AUDIO\n"
                          "  or:  tindrel2-convert [--templates DIR] --check\n"
                          "  or:  tindrel2-convert --check PATCH...\n"
                          "  or:  tindrel2-convert --preview WAV [PREVIEW OPTIONS] PATCH...";

// The name a sample read from standard input goes by in every message.
const char* const StdinName = "-";

void PrintHelp()
{
    (void)WriteOut(Cat(Usage, "\n\n", "Reduces every byte of the raw 8-bit SAMPLE to a 7-bit value and writes the\n"
                 "values, in order, into the templates 1Template.pch to 4Template.pch that\n"
                 "stand beside this program, giving the patch files 1NAME, 2NAME and on\n"
                 "beside OUTPUT, as many as the values reach, up to four (\".pch\" is appended\n"
                 "when OUTPUT, folders included, does not contain \".pch\" in small letters).\n"
                 "A run uses at most the first 2048 bytes. A SAMPLE of \"-\" is read from\n"
                 "standard input, to its end, before the run starts.\n\n"
                 "Beside this program stand also the example sample drum.raw (drum.wav as\n"
                 "audio) and the probe Probe.pch, which tells which of the example template\n"
                 "sets in the folders step16-next-clock, step16-same-clock and any-reading\n"
                 "plays on a synthesizer.\n\n"
                 "A SAMPLE whose name ends in .wav, .wave, .aif, .aiff, .aifc, .flac, .ogg,\n"
                 ".oga, .opus or .mp3 (in any letter case) is an audio file: it is decoded,\n"
                 "mixed to mono, resampled, scaled so that its peak reaches full scale, and\n"
                 "made into the bytes whose 7-bit values are 64 at silence and 0 and 127 at\n"
                 "full scale, without dither; the run then goes on as on a raw file of those\n"
                 "bytes. A line before the run says what was read and made (\"kick.wav:\n"
                 "1.50 s, 44100 Hz, 2 channels -> 8000 Hz mono, peak -3.1 dBFS scaled to\n"
                 "full; the templates take the first 0.233 s\"). Any other name, and \"-\",\n"
                 "is read raw. The file's first bytes say which kind of audio it holds, and\n"
                 "that kind is decoded whatever the name; the line then says it (\"kick.wav\n"
                 "(FLAC audio): ...\"). A peak at or below -80 dBFS is silence: every byte\n"
                 "is 64 and the line says \"silent\". A file cut short is used as far as it\n"
                 "goes, with a warning (\"'kick.wav' is cut short: its header says 2.00 s,\n"
                 "1.00 s could be read\").\n\n"
                 "Options:\n"
                 "  --templates DIR  take the templates from DIR, and keep the scratch file\n"
                 "                   there, in place of this program's folder\n"
                 "  --format F       write the outputs as F: 2.10 (the default), the format\n"
                 "                   the templates are in, which an editor converts as it\n"
                 "                   loads them, or 3.0, the synthesizer's own, which every\n"
                 "                   editor reads as it stands; templates 3.0 cannot hold\n"
                 "                   (a module type, morphs or MIDI controllers it is not\n"
                 "                   written with here) are refused with status 2 before\n"
                 "                   anything is written\n"
                 "  --wait SECONDS   give up waiting for the turn after SECONDS (0 to 86400),\n"
                 "                   with status 2\n"
                 "  --check          print how many values each template takes, what kind of\n"
                 "                   patch it is, how its blocks look and, for a 2.10 patch,\n"
                 "                   the DSP load of its modules, then the total, and exit;\n"
                 "                   writes nothing. With PATCH files (a run's outputs, 2.10\n"
                 "                   or 3.0), print for each its format, modules, DSP load,\n"
                 "                   its sequencers' values as an editor loads them, and the\n"
                 "                   modules an editor reads otherwise than its lines say;\n"
                 "                   status 1 when one is no patch or does not read\n"
                 "  --raw            read SAMPLE as raw bytes whatever its name\n"
                 "  --prepare RAW    write the bytes made of the audio file AUDIO to the raw\n"
                 "                   file RAW, in place of a run\n"
                 "  --preview WAV    play the PATCH files (1 to 4, the slots A to D in that\n"
                 "                   order) layered, from one key press held until they fall\n"
                 "                   silent, and write what outputs 1 and 2 give as WAV,\n"
                 "                   16-bit PCM mono at 24000 Hz; a model of the modules\n"
                 "                   the example templates use, written from the manual's\n"
                 "                   text, not the synthesizer\n"
                 "  --help           show this help and exit\n"
                 "  --version        show the version and exit\n"
                 "  --               end the options: SAMPLE and OUTPUT may then start with -\n\n"
                 "Preview options:\n"
                 "  --key NOTE       the key --preview presses, C4 unless given: a note name\n"
                 "                   (C4 is middle C, MIDI note 60), a letter A to G in\n"
                 "                   either case, # or b if wanted, an octave -1 to 9, as\n"
                 "                   C3, g4, F#4 or Bb2, from C-1 up to G9; or a MIDI note\n"
                 "                   number 0 to 127. A key past the range of a patch's\n"
                 "                   oscillator is refused with status 2: the example\n"
                 "                   templates take keys up to G#4 and play them right up\n"
                 "                   to G4, above which their sequencers miss clocks\n"
                 "  --link WHEN      when the link output of a sequencer of 16 steps is high,\n"
                 "                   which no public text settles: step16, while it stands\n"
                 "                   on step 16 (the default), or beyond16, only beyond step\n"
                 "                   16, so never\n"
                 "  --reset WHEN     when a sequencer performs a reset that comes in the same\n"
                 "                   moment as a clock: next, on the following clock (the\n"
                 "                   default), or same, on that clock\n"
                 "  --counter HOW    how a clock divider counts, which no public text\n"
                 "                   settles: end, a pulse as it ends, its output high until\n"
                 "                   the next (the default); end-half, high for half the\n"
                 "                   divided period; start, a pulse as it starts, high while\n"
                 "                   it lasts; start-half; or both, every edge, its output\n"
                 "                   toggling, first high after half the pulses\n"
                 "  --delay TICKS    the ticks (1/24000 s) each slot gets the key late, A\n"
                 "                   first, comma-separated, 0 to 240 each (0 for a slot\n"
                 "                   not named): layered slots may get it some ticks apart\n"
                 "  --phase DEGREES  where each slot's clock oscillators stand in their\n"
                 "                   cycle at the first tick, A first, comma-separated, 0 to\n"
                 "                   359 each (0, the cycle starting at the key, for a slot\n"
                 "                   not named): each slot's run since its patch was loaded\n"
                 "  --divider-reset HOW\n"
                 "                   how a clock divider takes its reset, which no public\n"
                 "                   text settles: edge, cleared as the reset rises (the\n"
                 "                   default), or level, held at 0 while it is high\n"
                 "  --first-step HOW\n"
                 "                   whether an event sequencer's step 1, reached by a\n"
                 "                   reset, sends its pulse: pulse (the default) or none\n"
                 "  --link-rise WHEN\n"
                 "                   when a link output high on step 16 rises: step, on the\n"
                 "                   clock that brings the sequencer there (the default), or\n"
                 "                   late, on the first clock that finds it standing there\n"
                 "  --cable-delay TICKS\n"
                 "                   the ticks (1/24000 s) every cable takes, 0 (the\n"
                 "                   default) to 24: each module reads what its sources gave\n"
                 "                   that long before\n\n"
                 "The line after the WAV names the readings other than the defaults, then\n"
                 "how close the play is to the values the patches hold: the values played\n"
                 "in order, the rest clocks among them, and the signal to error in dB\n"
                 "against the values held a clock each, beside that of their 7-bit grain.\n\n"
                 "Audio options:\n"
                 "  --rate HZ        the rate of the bytes, 1000 to 48000 (default 8000, the\n"
                 "                   rate at which the example templates play at C4)\n"
                 "  --gain DB        amplify by DB (-60 to 60) in place of scaling the peak\n"
                 "                   to full; a line says how many samples clip\n"
                 "  --start SECONDS  begin this far into the audio, 0 to 3600 (default 0)\n\n"
                 "Exit status: 0 finished, 1 stopped with a message (a template is missing,\n"
                 "a name was refused), 2 an error (an audio option out of range too, and for\n"
                 "--preview a patch it cannot play), 64 wrong arguments (an unknown option\n"
                 "or one without its value, a missing or extra operand, an empty output\n"
                 "name, options that do not go together such as --rate with a raw sample,\n"
                 "a --key that is no note).\n\n"
                 "The run's messages go to standard output, those of status 1 too. An error\n"
                 "is one line on standard error that names the file and what failed\n"
                 "(\"cannot create 'out/1dd.pch': File access denied\"), and says a bare\n"
                 "number's cause in words (\"I/O error 28 (the disk is full)\"), a missing\n"
                 "folder (\"Invalid filename (there is no folder 'nodir')\") and a name the\n"
                 "system refuses as too long (\"Invalid filename (the name is too long)\").\n"
                 "A warning there names outputs of an earlier run left beyond those this\n"
                 "run wrote, an empty SAMPLE, the values of a raw SAMPLE that the templates\n"
                 "leave out (\"the templates hold 1860 of the 2000 values of the sample\n"
                 "'a.raw'; its last 140 are left out\"), a template that a 0x1A byte ends\n"
                 "early (with its line; --check names it too) or that is empty, the folder\n"
                 "of --templates when a template is missing, an output that is written in\n"
                 "place, or an audio file cut short or damaged inside.\n\n"
                 "Each output is written aside, and the outputs of a run are put in place of\n"
                 "the earlier ones together only once all are whole, so a run that fails or\n"
                 "is stopped before leaves the earlier set as it was (\"; no output was\n"
                 "replaced\"); only an earlier output that may be written in a folder that\n"
                 "may not is written in place, which a run stopped then leaves cut. Runs\n"
                 "that share the templates' folder or output names take turns; a run that\n"
                 "waits more than 3 seconds says what for on standard error. The scratch\n"
                 "file and the lock files are made anew, never through a link or a pipe at\n"
                 "their names, which are refused. A run stopped by a signal removes its\n"
                 "temporary files, its scratch file and its copy of standard input; one\n"
                 "killed outright leaves them, and the next run of those names removes\n"
                 "them (the copies of standard input, the next run that reads one), never\n"
                 "a live run's, told by the lock or open file it holds, nor through a link.\n\n"
                 "A SAMPLE that is not there or is no plain file is refused before the run\n"
                 "starts, which then writes nothing (\"cannot open 'drun.raw': File not\n"
                 "found\", \"'samples' is a folder, not a sample\", \"'/dev/zero' is not a\n"
                 "plain file\"). So is an audio file that holds no audio of a kind read\n"
                 "here, whose format cannot be read, that is damaged or that holds no audio,\n"
                 "and an audio option out of range (\"'kick.wav' is not a WAV file\").\n"));
}

// One line of Warnings.h on standard error.
void Warn(const std::string& Text)
{
    (void)WriteErr(Cat(Program, ": ", Text, '\n'));
}

int UsageError(const std::string& Why)
{
    (void)WriteErr(Cat(Program, ": ", Why, "\n", Usage, "\n", "Try 'tindrel2-convert --help' for more information.\n"));
    return ExitUsage;
}

struct TOptions {
    bool Help = false;
    bool Version = false;
    bool Check = false;
    bool Raw = false;
    std::optional<std::string> Templates;
    std::optional<std::string> Format;
    std::optional<std::string> Preview;
    std::optional<std::string> Key;
    std::optional<std::string> Link;
    std::optional<std::string> Reset;
    std::optional<std::string> Counter;
    std::optional<std::string> Delay;
    std::optional<std::string> Phase;
    TOpenReadingWords Open;
    std::optional<std::string> Prepare;
    std::optional<std::string> Wait;
    TAudioOptions Audio;
    std::vector<std::string> Operands;
};

// An option that takes a value, what it needs, and where the value goes.
struct TValueOption {
    std::string_view Name;
    const char* Needs;
    std::optional<std::string>* Field;
};

// Fills Options from the arguments, or says what is wrong with them.
std::optional<std::string> ParseArguments(const std::vector<std::string>& Args, TOptions& Options)
{
    const TValueOption ValueOptions[] = {
        {"--templates", "a folder", &Options.Templates},
        {"--format", "3.0 or 2.10", &Options.Format},
        {"--prepare", "a raw file", &Options.Prepare},
        {"--rate", "a rate in Hz", &Options.Audio.Rate},
        {"--gain", "a gain in dB", &Options.Audio.Gain},
        {"--start", "a time in seconds", &Options.Audio.Start},
        {"--preview", "a WAV file name", &Options.Preview},
        {"--key", "a note", &Options.Key},
        {"--link", "step16 or beyond16", &Options.Link},
        {"--reset", "next or same", &Options.Reset},
        {"--counter", "end, end-half, start, start-half or both", &Options.Counter},
        {"--delay", "ticks for each slot", &Options.Delay},
        {"--phase", "degrees for each slot", &Options.Phase},
        {"--divider-reset", "edge or level", &Options.Open.DividerReset},
        {"--first-step", "pulse or none", &Options.Open.FirstStep},
        {"--link-rise", "step or late", &Options.Open.LinkRise},
        {"--cable-delay", "ticks", &Options.Open.CableDelay},
        {"--wait", "a time in seconds", &Options.Wait},
    };
    bool OptionsEnded = false;
    for (std::size_t I = 1; I < Args.size(); ++I) {
        const std::string_view Arg = Args[I];
        if (OptionsEnded || Arg.size() < 2 || Arg.front() != '-') {
            Options.Operands.emplace_back(Arg);
        } else if (Arg == "--") {
            OptionsEnded = true;
        } else if (Arg == "--help") {
            Options.Help = true;
        } else if (Arg == "--version") {
            Options.Version = true;
        } else if (Arg == "--check") {
            Options.Check = true;
        } else if (Arg == "--raw") {
            Options.Raw = true;
        } else {
            // "--name VALUE" or "--name=VALUE".
            bool Known = false;
            for (const TValueOption& O : ValueOptions) {
                if (Arg == O.Name) {
                    if (I + 1 == Args.size())
                        return "option '" + std::string(O.Name) + "' needs " + O.Needs;
                    *O.Field = Args[++I];
                } else if (Arg.size() > O.Name.size() && Arg.starts_with(O.Name) && Arg[O.Name.size()] == '=') {
                    *O.Field = std::string(Arg.substr(O.Name.size() + 1));
                } else {
                    continue;
                }
                Known = true;
                break;
            }
            if (!Known)
                return "unknown option '" + std::string(Arg) + "'";
        }
    }
    return std::nullopt;
}

// The seconds of --wait: a decimal number from 0 to 86400, or nothing.
std::optional<double> ParseWaitSeconds(const std::string& Text)
{
    double Seconds = 0;
    double Scale = 0; // the place of the next digit after the point, 0 before it
    bool Digits = false;
    for (const char C : Text) {
        if (C >= '0' && C <= '9') {
            Digits = true;
            if (Scale == 0)
                Seconds = Seconds * 10 + (C - '0');
            else
                Seconds += (C - '0') * (Scale /= 10);
            if (Seconds > 86400)
                return std::nullopt;
        } else if (C == '.' && Scale == 0) {
            Scale = 1;
        } else {
            return std::nullopt;
        }
    }
    return Digits ? std::optional<double>(Seconds) : std::nullopt;
}

// The folder as the engine takes it: ending with a delimiter.
std::string WithDelimiter(std::string Dir)
{
    if (!IsPathDelimiter(Dir.back()))
        Dir += PathDelimiter;
    return Dir;
}

// "cannot create 'out/1dd.pch': File access denied", with the copy of a
// sample (standard input, an audio file's bytes) going by the sample's name.
std::string DescribeError(const TInOutError& E, const std::string& CopyPath, const std::string& Sample)
{
    if (E.Operation() == TFileOperation::None)
        return E.what();
    const std::string& Name = !CopyPath.empty() && E.FileName() == CopyPath ? Sample : E.FileName();
    return std::string("cannot ") + OperationVerb(E.Operation()) + " '" + Name + "': " + E.what() +
           FailureReason(E) + MissingFolderReason(E) + (E.SetKept() ? "; no output was replaced" : "");
}

// Why the sample named cannot be used, told before a run so that the run
// neither starts nor leaves anything behind; nothing for a plain file.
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

// Every mention of From in Text replaced by To.
std::string ReplaceAll(std::string Text, const std::string& From, const std::string& To)
{
    if (From.empty())
        return Text;
    for (std::size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

std::string ValuesText(std::size_t Count)
{
    return std::to_string(Count) + (Count == 1 ? " value" : " values");
}

// Prints what each template takes, what it is, and the total. The counts
// follow the run's own rule, in the same pass as the rest of the report.
int CheckTemplates(const std::string& AppDir, const std::optional<std::string>& TemplatesDir)
{
    // All is read before anything is written, so that a file failure
    // leaves standard output empty.
    const TTemplatesReport Report = ReportTemplates(AppDir);
    std::size_t Total = 0;
    for (const TTemplateReport& Template : Report.Templates) {
        (void)WriteOut(Cat(Template.File, ": ", ValuesText(Template.Values), Template.Summary, '\n'));
        for (const std::string& Detail : Template.Details)
            (void)WriteOut(Cat("  ", Detail, '\n'));
        Total += Template.Values;
    }
    for (const std::string& Msg : Report.Missing)
        (void)WriteOut(Cat(Msg, '\n'));
    if (Report.Missing.empty())
        (void)WriteOut(Cat("Total: ", ValuesText(Total), " (a run uses at most ", MaxSampleValues, ")\n"));
    else if (TemplatesDir)
        Warn(TemplatesFolderWarning(*TemplatesDir));
    // An empty template is no warning here: the report says it is empty.
    for (const TTemplateReport& Template : Report.Templates)
        if (const auto Cut = EarlyEndWarning(Template.File, Template.End))
            Warn(*Cut);
    return Report.Missing.empty() ? ExitFinished : ExitUnfinished;
}

// How many values a run takes from the templates of AppDir, for the line of
// an audio sample; a template that can't be read is left to the run, which
// then fails on it.
std::size_t TemplateValues(const std::string& AppDir)
{
    std::size_t Total = 0;
    try {
        // The run's own count; a missing template's messages are the run's.
        for (const std::size_t Values : CountTemplateValuesIn(AppDir, [](const std::string&) {}))
            Total += Values;
    } catch (const TInOutError&) {
        return MaxSampleValues;
    }
    return Total;
}

// One run; CopyPath is the copy the run reads in place of Sample, if any.
// TakenTold: an audio sample's line has said what the templates take.
int Convert(const std::string& AppDir, const std::string& Sample, const std::string& Output,
            const std::string& CopyPath, bool TakenTold, const std::optional<std::string>& TemplatesDir,
            const TOutputForm& Form, const std::optional<double>& WaitBound)
{
    TTurnWait Wait;
    Wait.Notice = [](const std::string& What) { Warn(What); };
    Wait.Bound = WaitBound;
    const std::string& SampleFile = CopyPath.empty() ? Sample : CopyPath;
    const TRunEnd End = ProcessSampleIn(AppDir, SampleFile, Output, [&CopyPath, &Sample](const std::string& Msg) {
        (void)WriteOut(Cat(ReplaceAll(Msg, CopyPath, Sample), '\n'));
    }, [](const std::string& Path) { Warn(InPlaceWarning(Path)); }, Form, Wait);
    for (const std::string& Warning : WarningsAfterRun(End, Sample, Output, TakenTold, TemplatesDir))
        Warn(Warning);
    return End.Finished ? ExitFinished : ExitUnfinished;
}

// The readings --link, --reset and --counter name, or what is wrong with
// them.
std::optional<std::string> ParseReadings(const TOptions& Options, TReadings& Readings)
{
    const std::string Link = Options.Link.value_or("step16");
    if (Link != "step16" && Link != "beyond16")
        return "--link: '" + Link + "' is neither step16 nor beyond16";
    const std::string Reset = Options.Reset.value_or("next");
    if (Reset != "next" && Reset != "same")
        return "--reset: '" + Reset + "' is neither next nor same";
    Readings.Link = Link == "step16" ? TLinkReading::OnStep16 : TLinkReading::BeyondStep16;
    Readings.Reset = Reset == "next" ? TResetReading::NextClock : TResetReading::SameClock;
    const std::optional<TCounterReading> Counter = ParseCounterReading(Options.Counter.value_or("end"));
    if (!Counter)
        return "--counter: '" + *Options.Counter + "' is none of end, end-half, start, start-half and both";
    Readings.Counter = *Counter;
    return std::nullopt;
}

// The slots' starts --delay and --phase give, one a patch, or what is
// wrong with them.
std::optional<std::string> ParseStarts(const TOptions& Options, std::vector<TSlotStart>& Starts)
{
    Starts.assign(Options.Operands.size(), TSlotStart{});
    const struct {
        const char* Name;
        const std::optional<std::string>& List;
        int Highest;
        const char* Unit;
    } Lists[] = {{"--delay", Options.Delay, MaxSlotDelay, "ticks"}, {"--phase", Options.Phase, 359, "degrees"}};
    for (const auto& Each : Lists) {
        if (!Each.List)
            continue;
        const std::optional<std::vector<int>> Values = ParseSlotList(*Each.List, Each.Highest);
        if (!Values)
            return std::string(Each.Name) + ": '" + *Each.List + "' is no list of " + Each.Unit + ", 0 to " +
                   std::to_string(Each.Highest) + " each, comma-separated";
        if (Values->size() > Starts.size())
            return std::string(Each.Name) + ": " + std::to_string(Values->size()) + " slots named, " +
                   std::to_string(Starts.size()) + " patches given";
        for (std::size_t S = 0; S < Values->size(); ++S) {
            if (Each.Name == std::string_view("--delay"))
                Starts[S].Delay = static_cast<std::size_t>((*Values)[S]);
            else
                Starts[S].Phase = (*Values)[S] / 360.0;
        }
    }
    return std::nullopt;
}

// --check PATCH...: all read before anything is printed.
int CheckPatchFiles(const TOptions& Options)
{
    if (Options.Templates || Options.Raw || Options.Prepare || Options.Audio.Any())
        return UsageError("'--check PATCH...' takes no '--templates', '--raw', '--prepare' or audio options");
    try {
        const TPatchCheck Check = CheckPatches(Options.Operands);
        for (const std::string& Line : Check.Lines)
            (void)WriteOut(Cat(Line, '\n'));
        if (OutputFailed())
            return ExitError;
        return Check.AllRead ? ExitFinished : ExitUnfinished;
    } catch (const TInOutError& E) {
        (void)WriteErr(Cat(Program, ": ", DescribeError(E, {}, {}), '\n'));
    } catch (const std::exception& E) {
        (void)WriteErr(Cat(Program, ": ", E.what(), '\n'));
    }
    return ExitError;
}

// --preview WAV [--key NOTE] [--link WHEN] [--reset WHEN] [--counter HOW]
// [--delay TICKS] [--phase DEGREES] PATCH...
int Preview(const TOptions& Options)
{
    if (Options.Preview->empty())
        return UsageError("the WAV file name of '--preview' is empty");
    if (Options.Check || Options.Templates)
        return UsageError("'--preview' takes no '--check' or '--templates'");
    if (Options.Raw || Options.Prepare || Options.Audio.Any())
        return UsageError("'--preview' takes no '--raw', '--prepare' or audio options");
    if (Options.Operands.empty() || Options.Operands.size() > 4)
        return UsageError("'--preview' plays 1 to 4 patches, the slots A to D");
    const std::optional<int> Key = ParseNote(Options.Key.value_or("C4"));
    if (!Key)
        return UsageError("--key: '" + *Options.Key + "' is no note (C4, F#4, or a MIDI note number 0 to 127)");
    TPlayReadings Readings;
    if (const auto Wrong = ParseReadings(Options, Readings.Sequencers))
        return UsageError(*Wrong);
    if (const auto Wrong = ParseStarts(Options, Readings.Starts))
        return UsageError(*Wrong);
    if (const auto Wrong = ParseOpenReadings(Options.Open, Readings))
        return UsageError(*Wrong);
    try {
        // A refused name is a message, as a run's are, not an error.
        if (const auto Refused = PreviewNameProblem(*Options.Preview, Options.Operands)) {
            (void)WriteOut(Cat(*Refused, '\n'));
            return ExitUnfinished;
        }
        WritePreview(*Options.Preview, *Key, Options.Operands, Readings);
    } catch (const TInOutError& E) {
        (void)WriteErr(Cat(Program, ": ", DescribeError(E, {}, {}), '\n'));
        return ExitError;
    } catch (const std::exception& E) {
        (void)WriteErr(Cat(Program, ": ", E.what(), '\n'));
        return ExitError;
    }
    return OutputFailed() ? ExitError : ExitFinished;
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
    if (Options.Format && *Options.Format != "3.0" && *Options.Format != "2.10")
        return UsageError("--format: '" + *Options.Format + "' is neither 3.0 nor 2.10");
    if (Options.Format && (Options.Preview || Options.Check || Options.Prepare))
        return UsageError("'--format' goes with a run, not with '--preview', '--check' or '--prepare'");
    if (Options.Preview && Options.Wait)
        return UsageError("'--wait' goes with a run, not '--preview'");
    if (Options.Preview)
        return Preview(Options);
    if (Options.Key)
        return UsageError("'--key' goes with '--preview'");
    for (const auto& [Name, Given] : {std::pair{"--link", Options.Link.has_value()},
                                      std::pair{"--reset", Options.Reset.has_value()},
                                      std::pair{"--counter", Options.Counter.has_value()},
                                      std::pair{"--delay", Options.Delay.has_value()},
                                      std::pair{"--phase", Options.Phase.has_value()}})
        if (Given)
            return UsageError(std::string("'") + Name + "' goes with '--preview'");
    if (Options.Open.Any())
        return UsageError("'--divider-reset', '--first-step', '--link-rise' and '--cable-delay' go with '--preview'");
    std::optional<double> WaitBound;
    if (Options.Wait) {
        if (Options.Check || Options.Prepare)
            return UsageError("'--wait' goes with a run, not '--check' or '--prepare'");
        WaitBound = ParseWaitSeconds(*Options.Wait);
        if (!WaitBound)
            return UsageError("--wait: '" + *Options.Wait + "' is no time in seconds, 0 to 86400");
    }
    if (Options.Check && !Options.Operands.empty())
        return CheckPatchFiles(Options);
    if (Options.Prepare && Options.Check)
        return UsageError("'--prepare' and '--check' do not go together");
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
    if (Options.Audio.Any() && !Audio)
        return UsageError("'--rate', '--gain' and '--start' are for an audio file, not a raw sample");
    if (Options.Templates && !DirectoryExists(*Options.Templates))
        return UsageError("--templates: '" + *Options.Templates + "' is not a folder");
    const std::string AppDir = Options.Templates ? WithDelimiter(*Options.Templates) : GetAppPath();
    if (!Options.Check && Options.Operands[0] != StdinName) {
        if (const auto Unusable = SampleProblem(Options.Operands[0])) {
            (void)WriteErr(Cat(Program, ": ", *Unusable, '\n'));
            return ExitError;
        }
    }

    int Status = ExitError;
    std::string CopyPath;
    const std::string Sample = Options.Check ? std::string() : Options.Operands[0];
    // The run knows the templates' 3.0 form writable before it writes anything.
    const TOutputForm Form = Options.Format == "3.0" ? Format30Form() : TOutputForm();
    try {
        if (Options.Check) {
            Status = CheckTemplates(AppDir, Options.Templates);
        } else if (Audio) {
            const TAudioSample Made = ReadAudioSample(Sample, *Audio, Options.Audio, Options.Prepare,
                                                      Options.Prepare ? 0 : TemplateValues(AppDir),
                                                      [](const std::string& Words) {
                                                          (void)WriteErr(Cat(Program, ": ", Words, '\n'));
                                                          EndWithStuckDecoder(ExitError);
                                                      });
            for (const std::string& Line : Made.Lines)
                (void)WriteOut(Cat(Line, '\n'));
            for (const std::string& Warning : Made.Warnings)
                Warn(Warning);
            if (Options.Prepare) {
                Status = ExitFinished;
            } else {
                // One byte past the limit, so that the run sees the truncation.
                const TSampleCopy Copy("tindrel2-audio-", [&Made](TFileHandle& File) {
                    WriteAll(File, reinterpret_cast<const char*>(Made.Bytes.data()), Made.Bytes.size());
                });
                CopyPath = Copy.Path();
                Status = Convert(AppDir, Sample, Options.Operands[1], CopyPath, true, Options.Templates, Form, WaitBound);
            }
        } else {
            std::optional<TStdinCopy> Stdin;
            if (Sample == StdinName) {
                // One byte past the limit, so that the run sees the truncation.
                Stdin.emplace(MaxSampleValues + 1);
                CopyPath = Stdin->Path();
            }
            Status = Convert(AppDir, Sample, Options.Operands[1], CopyPath, false, Options.Templates, Form, WaitBound);
        }
    } catch (const TInOutError& E) {
        (void)WriteErr(Cat(Program, ": ", DescribeError(E, CopyPath, Sample), '\n'));
        return ExitError;
    } catch (const std::bad_alloc&) {
        // Where no file is known: the run's own failures name theirs.
        (void)WriteErr(Cat(Program, ": out of memory\n"));
        return ExitError;
    } catch (const std::exception& E) {
        (void)WriteErr(Cat(Program, ": ", E.what(), '\n'));
        return ExitError;
    }
    if (OutputFailed())
        return ExitError;
    return Status;
}
