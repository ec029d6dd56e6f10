// End-to-end runs of the real command-line converter, copied into a
// temporary folder that is its application directory.

#include "TestFiles.h"
#include "TestProgram.h"
#include "Warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace TestFiles;

namespace {

// Builds the expected text of a stream from single messages, each ended by a line feed, the last
// one included: {"a", "b"} gives "a\nb\n". An empty list gives an empty text.
std::string Lines(std::initializer_list<std::string> Items)
{
    std::string Text;
    for (const std::string& I : Items)
        Text += I + "\n";
    return Text;
}

const std::string Usage = "Usage: tindrel2-convert [--templates DIR] [--format F] [AUDIO OPTIONS] [--] SAMPLE OUTPUT\n"
                          "  or:  tindrel2-convert [--templates DIR] [--format F] --raw [--] SAMPLE OUTPUT\n"
                          "  or:  tindrel2-convert [AUDIO OPTIONS] --prepare RAW AUDIO\n"
                          "  or:  tindrel2-convert [--templates DIR] --check\n"
                          "  or:  tindrel2-convert --check PATCH...\n"
                          "  or:  tindrel2-convert --preview WAV [PREVIEW OPTIONS] PATCH...";

// A folder holding a copy of the converter: "app/" with the program and
// its templates, "out/" for outputs and "work/" as working directory.
class Converter : public ::testing::Test {
protected:
    // Runs after the member initializers below, so the folders exist and FExe is known when the
    // copy is made. GoogleTest builds a new fixture for each test, so no test sees another's
    // files.
    Converter()
    {
        // A real copy is needed, not a link: started through a symbolic link, the converter takes
        // its templates from the folder of the link's target, which would be outside the test
        // folder. A failed copy throws and fails the test.
        std::filesystem::copy_file(TINDREL2_CONVERTER, FExe);
        ::chmod(FExe.c_str(), 0755);
    }

    // Writes templates 1 to Count beside the program; 0 writes none. Each has one line that takes
    // a value, P0 between the Type=91 line that opens a block and the P16=15 line that closes it.
    // So each template uses up one sample byte, and a sample of three bytes fills templates 1 to
    // 3.
    void Templates(int Count)
    {
        for (int J = 1; J <= Count; ++J)
            WriteTemplate(FApp, J, "Type=91\r\nP0=x\r\nP16=15\r\n");
    }

    // "@" stands for the test folder.
    std::string At(const std::string& Text) const
    {
        // The folder's path ends with "/", so "@s.raw" becomes a path inside the folder and "@out"
        // names its subfolder. Each '@' is replaced, which means that arguments and texts passed
        // through here can't contain a literal one.
        std::string Result;
        for (char C : Text)
            Result += C == '@' ? FDir.Path() : std::string(1, C);
        return Result;
    }

    // The warnings, as the converter gives them, of the engine's own run
    // of SampleFile (shown as Shown) on the templates (its outputs in a
    // folder of their own, the names of Output's looked up): what a row
    // expects after a finished run, so that it depends on no warning's
    // wording or rules, which the warnings' own table holds.
    // The templates are those of TemplatesDir when given, as with --templates.
    std::string WarningsOfRun(const std::string& SampleFile, const std::string& Shown, const std::string& Output,
                              const std::optional<std::string>& TemplatesDir = std::nullopt) const
    {
        const TTempDir Own;
        const std::string App = TemplatesDir ? std::filesystem::path(*TemplatesDir).lexically_normal().string() + "/"
                                             : FApp;
        const TRunEnd End = ProcessSampleIn(App, SampleFile, Own / "run", [](const std::string&) {});
        std::string Err;
        for (const std::string& Warning : WarningsAfterRun(End, Shown, Output, false, TemplatesDir))
            Err += "tindrel2-convert: " + Warning + "\n";
        return Err;
    }

    // The order of these members matters: FDir creates the folder, the next three make subfolders
    // in it, and FExe is built from FApp. The subfolder paths end with "/", so file names can be
    // appended directly.
    TTempDir FDir;
    std::string FApp = FDir.SubDir("app");
    std::string FOut = FDir.SubDir("out");
    std::string FWork = FDir.SubDir("work");
    std::string FExe = FApp + "tindrel2-convert";
};

TEST_F(Converter, PrintsEachMessageOnItsOwnLineAndWritesTheOutputs)
{
    Templates(4);
    WriteFile(FDir / "s.raw", Bytes({0x10, 0x20, 0xFF}));

    const TExit E = RunProgram(FExe, {FDir / "s.raw", FOut + "song"}, FWork);

    EXPECT_EQ(E.Status, 0);
    EXPECT_EQ(E.Out, Lines({MsgCredit1, MsgCredit2, MsgFinished}));
    EXPECT_EQ(E.Err, WarningsOfRun(FDir / "s.raw", FDir / "s.raw", FOut + "song"));
    EXPECT_EQ(Contents(FOut), (std::vector<std::string>{"1song.pch: Type=91\r\nP0=8\r\nP16=15\r\n",
                                                       "2song.pch: Type=91\r\nP0=16\r\nP16=15\r\n",
                                                       "3song.pch: Type=91\r\nP0=127\r\nP16=15\r\n"}));
    EXPECT_EQ(ListDir(FApp), (std::vector<std::string>{"1Template.pch", "2Template.pch", "3Template.pch",
                                                       "4Template.pch", "tindrel2-convert"}));
}

// "@" in the arguments and expected texts stands for the test folder.
struct TExitCase {
    std::string Name;
    int Templates;
    std::string Sample; // written to @s.raw
    std::vector<std::string> Args;
    int Status;
    std::string Out;
    // Exact, or for usage errors the start of it; after a run that ended
    // on its own, the warnings expected among those of the run.
    std::string Err;
    bool ScratchStays = false; // a file failure after the sample was read
    // Runs after the templates and the sample are written and before the program starts, so it can
    // add links or pipes. Empty when the case needs nothing more.
    std::function<void(const std::string& Dir)> Prepare = {}; // Dir ends with "/"
};

// GoogleTest finds this overload through the argument's type and uses it to show the parameter.
// Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const TExitCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Joins the folder setup with the table: each case runs the test body on a fixture, and so on a
// folder, of its own.
class ConverterExit : public Converter, public ::testing::WithParamInterface<TExitCase> {};

TEST_P(ConverterExit, StatusAndStreams)
{
    const TExitCase& Case = GetParam();
    Templates(Case.Templates);
    WriteFile(FDir / "s.raw", Case.Sample);
    if (Case.Prepare)
        Case.Prepare(FDir.Path());
    std::vector<std::string> Args;
    for (const std::string& A : Case.Args)
        Args.push_back(At(A));

    const TExit E = RunProgram(FExe, Args, FWork);

    EXPECT_EQ(E.Status, Case.Status);
    EXPECT_EQ(E.Out, At(Case.Out));
    if (Case.Status == 64) {
        EXPECT_EQ(E.Err.find(At(Case.Err)), 0u) << E.Err;
    } else if (Case.Status == 0 || (Case.Status == 1 && Case.Templates == 0)) {
        // A run that ended on its own: finished, or at its missing first template.
        EXPECT_EQ(E.Err, WarningsOfRun(FDir / "s.raw", At(Args[0]), At(Args[1])));
        EXPECT_NE(E.Err.find(At(Case.Err)), std::string::npos) << E.Err;
    } else {
        EXPECT_EQ(E.Err, At(Case.Err));
    }
    EXPECT_EQ(Exists(FApp + "Temp"), Case.ScratchStays);
    if (Case.Out.empty()) {
        EXPECT_TRUE(ListDir(FOut).empty()) << "nothing said, so no run and no output";
        EXPECT_TRUE(ListDir(FWork).empty());
    }
}

// What standard output holds when a run has started and then failed on a file: the two opening
// lines and no closing message.
const std::string Credits = Lines({MsgCredit1, MsgCredit2});

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterExit,
    ::testing::Values(
        TExitCase{"Finished", 1, "\x10", {"@s.raw", "@out/x"}, 0, Lines({MsgCredit1, MsgCredit2, MsgFinished}), ""},
        TExitCase{"Truncating", 4, std::string(2049, '\x10'), {"@s.raw", "@out/x"}, 0,
                  Lines({MsgCredit1, MsgCredit2, MsgTruncating, MsgFinished}),
                  "tindrel2-convert: the templates hold 4 of the first 2048 values of the sample '@s.raw'; the last "
                  "2044 of them are left out\n"},
        TExitCase{"MissingTemplate", 0, "\x10", {"@s.raw", "@out/x"}, 1,
                  Credits + Lines({MsgMissing("@app/1Template.pch"), MsgEnsure}), ""},
        TExitCase{"RefusedName", 4, "\x10", {"@s.raw", "@app/Template.pch"}, 1,
                  Credits + "Output file: @app/1Template.pch would overwrite the template file @app/1Template.pch! "
                            "Please choose another output file name\n",
                  ""},
        // A sample that is no plain file is named before the run starts.
        TExitCase{"MissingSample", 1, "", {"@missing.raw", "@out/x"}, 2, "",
                  "tindrel2-convert: cannot open '@missing.raw': File not found\n"},
        TExitCase{"SampleInAMissingFolder", 1, "", {"@nope/s.raw", "@out/x"}, 2, "",
                  "tindrel2-convert: cannot open '@nope/s.raw': Invalid filename (there is no folder '@nope')\n"},
        TExitCase{"SampleInAFolderThatIsAFile", 1, "", {"@s.raw/s.raw", "@out/x"}, 2, "",
                  "tindrel2-convert: cannot open '@s.raw/s.raw': Invalid filename ('@s.raw' is not a folder)\n"},
        TExitCase{"SampleInMissingFoldersOfARelativeName", 1, "", {"a/b/s.raw", "@out/x"}, 2, "",
                  "tindrel2-convert: cannot open 'a/b/s.raw': Invalid filename (there is no folder 'a/b')\n"},
        TExitCase{"SampleIsAFolder", 1, "", {"@out", "@out/x"}, 2, "",
                  "tindrel2-convert: '@out' is a folder, not a sample\n"},
        TExitCase{"SampleIsALinkToAFolder", 1, "", {"@link", "@out/x"}, 2, "",
                  "tindrel2-convert: '@link' is a folder, not a sample\n", false,
                  [](const std::string& D) { (void)::symlink((D + "out").c_str(), (D + "link").c_str()); }},
        TExitCase{"SampleIsADevice", 1, "", {"/dev/zero", "@out/x"}, 2, "",
                  "tindrel2-convert: '/dev/zero' is not a plain file\n"},
        // Never opened: a FIFO without a writer would hold the converter up.
        TExitCase{"SampleIsAFifo", 1, "", {"@fifo", "@out/x"}, 2, "",
                  "tindrel2-convert: '@fifo' is not a plain file\n", false,
                  [](const std::string& D) { (void)::mkfifo((D + "fifo").c_str(), 0600); }},
        TExitCase{"EmptySampleName", 1, "", {"", "@out/x"}, 2, "",
                  "tindrel2-convert: cannot open '': Invalid filename\n"},
        TExitCase{"MissingOutputFolder", 1, "\x10", {"@s.raw", "@out/nope/x"}, 2, Credits,
                  "tindrel2-convert: cannot create '@out/nope/1x.pch': Invalid filename (there is no folder "
                  "'@out/nope')\n",
                  true},
        TExitCase{"NoArguments", 1, "", {}, 64, "", "tindrel2-convert: "},
        TExitCase{"OneArgument", 1, "", {"@s.raw"}, 64, "", "tindrel2-convert: "},
        TExitCase{"ThreeArguments", 1, "", {"@s.raw", "@out/x", "@out/y"}, 64, "", "tindrel2-convert: "},
        TExitCase{"UnknownOption", 1, "", {"-x", "@s.raw", "@out/x"}, 64, "", "tindrel2-convert: unknown option '-x'"},
        TExitCase{"UnknownLongOption", 1, "", {"@s.raw", "--bogus"}, 64, "", "tindrel2-convert: unknown option"},
        TExitCase{"OnlyDoubleDash", 1, "", {"--"}, 64, "", "tindrel2-convert: "},
        // Not "1.pch" to "4.pch" in the folder the converter is started in.
        TExitCase{"EmptyOutputName", 1, "\x10", {"@s.raw", ""}, 64, "",
                  "tindrel2-convert: the output name is empty\n"},
        TExitCase{"EmptyPrepareName", 1, "", {"--prepare", "", "@s.wav"}, 64, "",
                  "tindrel2-convert: the raw file name of '--prepare' is empty\n"}),
    [](const auto& Info) { return Info.param.Name; });

// A single operand is one too few. The usage text may stand after an error line, so it is searched
// for anywhere in standard error instead of being compared from the start.
TEST_F(Converter, UsageErrorsShowTheUsageLineAndTouchNothing)
{
    Templates(1);
    const TExit E = RunProgram(FExe, {"only-one"}, FWork);
    EXPECT_EQ(E.Status, 64);
    EXPECT_EQ(E.Out, "");
    EXPECT_NE(E.Err.find(Usage + "\n"), std::string::npos) << E.Err;
    EXPECT_TRUE(ListDir(FWork).empty());
}

// --delay and --counter reach the player: a slot that gets the key 240
// ticks late ends as much later (and up to the clock's 3 ticks more, as
// its clock's next edge comes); a counter that toggles starts every part
// and ends half its period, 62.5 clocks of 3 ticks, sooner.
TEST_F(Converter, PreviewOptionsMoveTheSlotsStart)
{
    WriteFile(FDir / "p1.pch", ReadFile(TemplatePath(TINDREL2_TEST_BIN_DIR "/", 1)));
    const auto Ticks = [this](std::vector<std::string> Options) {
        std::vector<std::string> Args = {"--preview", FOut + "p.wav"};
        Args.insert(Args.end(), Options.begin(), Options.end());
        Args.push_back(FDir / "p1.pch");
        const TExit E = RunProgram(FExe, Args, FWork);
        EXPECT_EQ(E.Status, 0) << E.Err;
        return static_cast<long>((ReadFile(FOut + "p.wav").size() - 44) / 2);
    };
    const long Plain = Ticks({});
    const long Late = Ticks({"--delay", "240"});
    EXPECT_GE(Late - Plain, 240);
    EXPECT_LE(Late - Plain, 243);
    EXPECT_NEAR(static_cast<double>(Plain - Ticks({"--counter", "both"})), 62.5 * 24000 / 7999.2, 3.0);
}

TEST_F(Converter, HelpAndVersion)
{
    const TExit Help = RunProgram(FExe, {"--help"}, FWork);
    EXPECT_EQ(Help.Status, 0);
    EXPECT_EQ(Help.Out.rfind(Usage + "\n", 0), 0u) << Help.Out;
    for (const char* Option : {"--version", "--help", "--templates DIR", "--format F", "--check", "--preview WAV", "--key NOTE",
                               "--link WHEN", "--reset WHEN", "--counter HOW", "--delay TICKS", "--phase DEGREES"})
        EXPECT_NE(Help.Out.find(std::string("  ") + Option), std::string::npos) << Option;
    EXPECT_EQ(Help.Err, "");

    const TExit Version = RunProgram(FExe, {"--version"}, FWork);
    EXPECT_EQ(Version.Status, 0);
    EXPECT_EQ(Version.Out, "tindrel2-convert 1.2\n");
    EXPECT_EQ(Version.Err, "");
    EXPECT_EQ(ListDir(FApp), (std::vector<std::string>{"tindrel2-convert"}));
}

// --preview on the example templates as patches (their steps all rests),
// and on patches it refuses; "@" stands for the test folder.
struct TPreviewCase {
    std::string Name;
    // May name p1.pch to p4.pch and lfo.pch, which the test writes before each run.
    std::vector<std::string> Args;
    int Status;
    // For status 0 this is only the part of the line after the length. The test puts the name of
    // the WAV and the seconds in front, as it works these out from the file itself.
    std::string Out; // exact
    std::string Err; // exact, or for usage errors the start of it
};

void PrintTo(const TPreviewCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ConverterPreview : public Converter, public ::testing::WithParamInterface<TPreviewCase> {};

TEST_P(ConverterPreview, WritesTheWavOrSaysWhyNot)
{
    const TPreviewCase& Case = GetParam();
    for (int J = 1; J <= 4; ++J)
        WriteFile(FDir / ("p" + std::to_string(J) + ".pch"), ReadFile(TemplatePath(TINDREL2_TEST_BIN_DIR "/", J)));
    WriteFile(FDir / "lfo.pch", ReadFile(TemplatePath(TINDREL2_TEST_BIN_DIR "/", 1)) +
                                    "[Module 42]\r\nType=24\r\nName=Wobble\r\nCol=9\r\nRow=0\r\n\r\n");
    std::vector<std::string> Args;
    for (const std::string& A : Case.Args)
        Args.push_back(At(A));

    const TExit E = RunProgram(FExe, Args, FWork);

    EXPECT_EQ(E.Status, Case.Status);
    if (Case.Status == 64)
        EXPECT_EQ(E.Err.find(At(Case.Err)), 0u) << E.Err;
    else
        EXPECT_EQ(E.Err, At(Case.Err));
    for (int J = 1; J <= 4; ++J)
        EXPECT_EQ(ReadFile(FDir / ("p" + std::to_string(J) + ".pch")),
                  ReadFile(TemplatePath(TINDREL2_TEST_BIN_DIR "/", J)))
            << "patch " << J << " only read";
    if (Case.Status != 0) {
        EXPECT_EQ(E.Out, At(Case.Out));
        EXPECT_TRUE(ListDir(FOut).empty());
        return;
    }
    // The line names the WAV and its length, which its header holds.
    const std::string Wav = ReadFile(FOut + "p.wav");
    ASSERT_GE(Wav.size(), 44u);
    EXPECT_EQ(Wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Wav.substr(8, 4), "WAVE");
    const std::size_t Samples = (Wav.size() - 44) / 2;
    char Seconds[32];
    std::snprintf(Seconds, sizeof Seconds, "%.3f", static_cast<double>(Samples) / 24000);
    const std::size_t LineEnd = E.Out.find('\n');
    ASSERT_NE(LineEnd, std::string::npos) << E.Out;
    EXPECT_EQ(E.Out.substr(0, LineEnd + 1), At("@out/p.wav: ") + Seconds + At(Case.Out));
    // Then how close the play is to the values (the figures: tst_player).
    static const std::regex Fidelity("  [0-9]+ values of [0-9]+ in order, in [0-9]+ clocks, [0-9]+ of them rests; "
                                     "-?[0-9]+\\.[0-9] dB of signal to error against the values held a clock "
                                     "each \\([0-9]+\\.[0-9] dB for their 7-bit grain alone\\)\n");
    EXPECT_TRUE(std::regex_match(E.Out.substr(LineEnd + 1), Fidelity)) << E.Out;
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"p.wav"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterPreview,
    ::testing::Values(
        TPreviewCase{"FourSlots", {"--preview", "@out/p.wav", "@p1.pch", "@p2.pch", "@p3.pch", "@p4.pch"}, 0,
                     " s at 24000 Hz, key C4 held, slots A to D\n", ""},
        TPreviewCase{"OneSlot", {"--preview", "@out/p.wav", "@p1.pch"}, 0, " s at 24000 Hz, key C4 held, slot A\n", ""},
        TPreviewCase{"KeyByName", {"--key", "F#4", "--preview", "@out/p.wav", "@p1.pch"}, 0,
                     " s at 24000 Hz, key F#4 held, slot A\n", ""},
        TPreviewCase{"KeyByNumber", {"--preview", "@out/p.wav", "--key", "48", "@p1.pch", "@p2.pch"}, 0,
                     " s at 24000 Hz, key C3 held, slots A to B\n", ""},
        // Readings other than the defaults are named on the line.
        TPreviewCase{"Readings", {"--preview", "@out/p.wav", "--link", "beyond16", "--reset=same", "@p1.pch"}, 0,
                     " s at 24000 Hz, key C4 held, slot A; link beyond step 16, reset on the same clock\n", ""},
        TPreviewCase{"DefaultReadingsNamed", {"--preview", "@out/p.wav", "--link=step16", "--reset", "next", "@p1.pch"},
                     0, " s at 24000 Hz, key C4 held, slot A\n", ""},
        TPreviewCase{"CounterAndSlotsNamed",
                     {"--preview", "@out/p.wav", "--counter=both", "--delay", "0,3", "--phase", "0,90,180", "@p1.pch",
                      "@p2.pch", "@p3.pch"},
                     0,
                     " s at 24000 Hz, key C4 held, slots A to C; counter counting both edges, toggling, the key 0, 3, 0 "
                     "ticks late, clocks in phase 0, 90, 180 degrees\n",
                     ""},
        TPreviewCase{"CounterHalfPeriod", {"--preview", "@out/p.wav", "--counter", "start-half", "@p1.pch"}, 0,
                     " s at 24000 Hz, key C4 held, slot A; counter counting a pulse as it starts, high for half its "
                     "period\n",
                     ""},
        TPreviewCase{"DefaultStartsNamedNot",
                     {"--preview", "@out/p.wav", "--counter", "end", "--delay", "0,0", "--phase=0", "@p1.pch", "@p2.pch"},
                     0, " s at 24000 Hz, key C4 held, slots A to B\n", ""},
        // The divider held by the held key never starts the part.
        TPreviewCase{"OpenReadingsNamed",
                     {"--preview", "@out/p.wav", "--divider-reset", "level", "--first-step=none", "--link-rise", "late",
                      "--cable-delay", "2", "@p1.pch"},
                     0,
                     " s at 24000 Hz, key C4 held, slot A; divider held by its reset, no pulse on a step 1 reached by "
                     "a reset, link rising a clock late, cables 2 ticks late; still playing when cut\n",
                     ""},
        TPreviewCase{"OpenReadingsDefaultsNamedNot",
                     {"--preview", "@out/p.wav", "--divider-reset=edge", "--first-step", "pulse", "--link-rise", "step",
                      "--cable-delay", "0", "@p1.pch"},
                     0, " s at 24000 Hz, key C4 held, slot A\n", ""},
        TPreviewCase{"NoSuchDividerReset", {"--preview", "@out/p.wav", "--divider-reset", "held", "@p1.pch"}, 64, "",
                     "tindrel2-convert: --divider-reset: 'held' is neither edge nor level"},
        TPreviewCase{"NoSuchFirstStep", {"--preview", "@out/p.wav", "--first-step", "silent", "@p1.pch"}, 64, "",
                     "tindrel2-convert: --first-step: 'silent' is neither pulse nor none"},
        TPreviewCase{"NoSuchLinkRise", {"--preview", "@out/p.wav", "--link-rise", "early", "@p1.pch"}, 64, "",
                     "tindrel2-convert: --link-rise: 'early' is neither step nor late"},
        TPreviewCase{"CableDelayTooLong", {"--preview", "@out/p.wav", "--cable-delay", "25", "@p1.pch"}, 64, "",
                     "tindrel2-convert: --cable-delay: '25' is no number of ticks, 0 to 24"},
        TPreviewCase{"CableDelayList", {"--preview", "@out/p.wav", "--cable-delay", "1,1", "@p1.pch"}, 64, "",
                     "tindrel2-convert: --cable-delay: '1,1' is no number of ticks, 0 to 24"},
        TPreviewCase{"CableDelayWithoutPreview", {"--cable-delay", "1", "@s.raw", "@out/x"}, 64, "",
                     "tindrel2-convert: '--divider-reset', '--first-step', '--link-rise' and '--cable-delay' go with "
                     "'--preview'"},
        TPreviewCase{"NoSuchCounter", {"--preview", "@out/p.wav", "--counter", "toggle", "@p1.pch"}, 64, "",
                     "tindrel2-convert: --counter: 'toggle' is none of end, end-half, start, start-half and both"},
        TPreviewCase{"DelayTooLong", {"--preview", "@out/p.wav", "--delay", "0,241", "@p1.pch", "@p2.pch"}, 64, "",
                     "tindrel2-convert: --delay: '0,241' is no list of ticks, 0 to 240 each, comma-separated"},
        TPreviewCase{"PhaseNotANumber", {"--preview", "@out/p.wav", "--phase", "90,", "@p1.pch", "@p2.pch"}, 64, "",
                     "tindrel2-convert: --phase: '90,' is no list of degrees, 0 to 359 each, comma-separated"},
        TPreviewCase{"MoreDelaysThanSlots", {"--preview", "@out/p.wav", "--delay", "1,2,3", "@p1.pch", "@p2.pch"}, 64,
                     "", "tindrel2-convert: --delay: 3 slots named, 2 patches given"},
        TPreviewCase{"PhaseWithoutPreview", {"--phase", "90", "@s.raw", "@out/x"}, 64, "",
                     "tindrel2-convert: '--phase' goes with '--preview'"},
        TPreviewCase{"NoSuchLink", {"--preview", "@out/p.wav", "--link", "16", "@p1.pch"}, 64, "",
                     "tindrel2-convert: --link: '16' is neither step16 nor beyond16"},
        TPreviewCase{"NoSuchReset", {"--preview", "@out/p.wav", "--reset", "later", "@p1.pch"}, 64, "",
                     "tindrel2-convert: --reset: 'later' is neither next nor same"},
        TPreviewCase{"ResetWithoutPreview", {"--reset", "same", "@s.raw", "@out/x"}, 64, "",
                     "tindrel2-convert: '--reset' goes with '--preview'"},
        TPreviewCase{"ModuleItLacks", {"--preview", "@out/p.wav", "@p1.pch", "@lfo.pch"}, 2, "",
                     "tindrel2-convert: @lfo.pch: module 42 (Wobble) is a LFOA, which the preview does not model\n"},
        TPreviewCase{"MissingPatch", {"--preview", "@out/p.wav", "@gone.pch"}, 2, "",
                     "tindrel2-convert: cannot open '@gone.pch': File not found\n"},
        TPreviewCase{"MissingWavFolder", {"--preview", "@out/nope/p.wav", "@p1.pch"}, 2, "",
                     "tindrel2-convert: cannot create '@out/nope/p.wav': Invalid filename (there is no folder '@out/nope')\n"},
        // Writing it would destroy a patch: the same name, or another way to it.
        // A message of status 1, as a run's refused name is: on standard output.
        TPreviewCase{"WavIsAPatch", {"--preview", "@p2.pch", "@p1.pch", "@p2.pch"}, 1,
                     "the WAV '@p2.pch' would replace the patch '@p2.pch'\n", ""},
        TPreviewCase{"WavIsAPatchByAnotherName", {"--preview", "@out/../p1.pch", "@p1.pch"}, 1,
                     "the WAV '@out/../p1.pch' would replace the patch '@p1.pch'\n", ""},
        TPreviewCase{"NoPatch", {"--preview", "@out/p.wav"}, 64, "",
                     "tindrel2-convert: '--preview' plays 1 to 4 patches, the slots A to D\n" + Usage},
        TPreviewCase{"FivePatches", {"--preview", "@out/p.wav", "@p1.pch", "@p2.pch", "@p3.pch", "@p4.pch", "@p1.pch"},
                     64, "", "tindrel2-convert: '--preview' plays 1 to 4 patches"},
        TPreviewCase{"NoWavName", {"--preview"}, 64, "", "tindrel2-convert: option '--preview' needs a WAV file name"},
        TPreviewCase{"EmptyWavName", {"--preview", "", "@p1.pch"}, 64, "",
                     "tindrel2-convert: the WAV file name of '--preview' is empty"},
        TPreviewCase{"NoNote", {"--preview", "@out/p.wav", "@p1.pch", "--key"}, 64, "",
                     "tindrel2-convert: option '--key' needs a note"},
        TPreviewCase{"NoSuchNote", {"--preview", "@out/p.wav", "--key", "H4", "@p1.pch"}, 64, "",
                     "tindrel2-convert: --key: 'H4' is no note"},
        TPreviewCase{"KeyWithoutPreview", {"--key", "C4", "@s.raw", "@out/x"}, 64, "",
                     "tindrel2-convert: '--key' goes with '--preview'"},
        TPreviewCase{"PreviewAndCheck", {"--check", "--preview", "@out/p.wav", "@p1.pch"}, 64, "",
                     "tindrel2-convert: '--preview' takes no '--check' or '--templates'"}),
    [](const auto& Info) { return Info.param.Name; });

// A 16-bit mono WAV file of Frames frames at 8000 Hz, a ramp.
std::string RampWav(std::uint32_t Frames)
{
    const auto Le = [](std::uint32_t Value, int Bytes) {
        std::string Text;
        for (int I = 0; I < Bytes; ++I)
            Text += static_cast<char>((Value >> (8 * I)) & 0xFF);
        return Text;
    };
    std::string Wav = "RIFF" + Le(36 + Frames * 2, 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) + Le(8000, 4) +
                      Le(16000, 4) + Le(2, 2) + Le(16, 2) + "data" + Le(Frames * 2, 4);
    for (std::uint32_t I = 0; I < Frames; ++I)
        Wav += Le((I * 97) & 0xFFFF, 2);
    return Wav;
}

// The raw file of --prepare and the WAV file of --preview are written
// aside and put in place only once complete: one that does not fit (here
// beyond the largest file the run may write, as on a full disk) fails and
// leaves the earlier file whole, and nothing beside it.
class ConverterFileTooLarge : public Converter, public ::testing::WithParamInterface<bool> {};

TEST_P(ConverterFileTooLarge, LeavesTheEarlierFileWhole)
{
    const bool Preview = GetParam();
    const std::string Earlier(20000, 'e');
    const std::string Written = FOut + (Preview ? "p.wav" : "earlier.raw");
    WriteFile(Written, Earlier);
    WriteFile(FDir / "long.wav", RampWav(80000));
    WriteFile(FDir / "p1.pch", ReadFile(TemplatePath(TINDREL2_TEST_BIN_DIR "/", 1)));
    const std::vector<std::string> Args = Preview ? std::vector<std::string>{"--preview", Written, FDir / "p1.pch"}
                                                  : std::vector<std::string>{"--prepare", Written, FDir / "long.wav"};
    TSetup Setup;
    Setup.FileSize = 1000; // less than either file; the messages fit

    const TExit E = RunProgram(FExe, Args, FWork, Setup);

    EXPECT_EQ(E.Status, 2) << E.Err;
    EXPECT_NE(E.Err.find(Written), std::string::npos) << E.Err;
    EXPECT_TRUE(ReadFile(Written) == Earlier) << "the earlier file whole";
    EXPECT_EQ(ListDir(FOut), std::vector<std::string>{Preview ? "p.wav" : "earlier.raw"});
}

INSTANTIATE_TEST_SUITE_P(Files, ConverterFileTooLarge, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? std::string("PreviewWav") : std::string("PreparedRaw"); });

// The "--" ends the options, so "-s.raw" is taken as the sample and not as an unknown option.
// Blank, backslash and colon are ordinary characters in a file name here and must come through
// unchanged, with just the part number in front and ".pch" behind.
TEST_F(Converter, PassesNamesExactlyAsGiven)
{
    Templates(2);
    WriteFile(FWork + "-s.raw", Bytes({0x02, 0x04}));

    const TExit E = RunProgram(FExe, {"--", "-s.raw", "a b\\c:d"}, FWork);

    EXPECT_EQ(E.Status, 0) << E.Err;
    EXPECT_EQ(ListDir(FWork), (std::vector<std::string>{"-s.raw", "1a b\\c:d.pch", "2a b\\c:d.pch"}));
    // The second byte, 0x04, goes to the second template and is halved to 2.
    EXPECT_EQ(ReadFile(FWork + "2a b\\c:d.pch"), "Type=91\r\nP0=2\r\nP16=15\r\n");
}

// The same command runs twice, first without a template and then with one. The message of the
// first run gives the full path of the program's folder, which shows that the templates are looked
// up there although the program was started as "../app/..." from another folder.
TEST_F(Converter, StartedThroughARelativePathUsesItsOwnFolder)
{
    WriteFile(FDir / "s.raw", Bytes({0x02}));

    const TExit Missing = RunProgram("../app/tindrel2-convert", {"../s.raw", "x"}, FWork);
    EXPECT_EQ(Missing.Status, 1);
    EXPECT_EQ(Missing.Out, Credits + Lines({MsgMissing(FApp + "1Template.pch"), MsgEnsure}));

    Templates(1);
    // The relative output name "x" still belongs to the working directory, so the result appears
    // in "work/" and not beside the program. The byte 0x02 gives the value 1.
    const TExit Done = RunProgram("../app/tindrel2-convert", {"../s.raw", "x"}, FWork);
    EXPECT_EQ(Done.Status, 0) << Done.Err;
    EXPECT_EQ(Contents(FWork), (std::vector<std::string>{"1x.pch: Type=91\r\nP0=1\r\nP16=15\r\n"}));
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

// The link lies in a folder without templates. The first run names the missing template in the
// folder of the real program, and the second succeeds as soon as a template is put there.
TEST_F(Converter, StartedThroughASymbolicLinkUsesTheProgramsFolder)
{
    const std::string Links = FDir.SubDir("links");
    ASSERT_EQ(::symlink(FExe.c_str(), (Links + "conv").c_str()), 0);
    WriteFile(FDir / "s.raw", Bytes({0x02}));

    const TExit Missing = RunProgram(Links + "conv", {FDir / "s.raw", FOut + "x"}, FWork);
    EXPECT_EQ(Missing.Out, Credits + Lines({MsgMissing(FApp + "1Template.pch"), MsgEnsure}));

    Templates(1);
    EXPECT_EQ(RunProgram(Links + "conv", {FDir / "s.raw", FOut + "x"}, FWork).Status, 0);
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"1x.pch"}));
    // Nothing was created beside the link, neither an output nor a scratch file.
    EXPECT_EQ(ListDir(Links), (std::vector<std::string>{"conv"}));
}

// A run creates its scratch file in the program's folder before it writes any output. With mode
// 0555 that first step fails, so the run stops with the opening lines printed and no output begun.
TEST_F(Converter, ApplicationFolderThatMayNotBeWrittenFails)
{
    Templates(1);
    WriteFile(FDir / "s.raw", Bytes({0x02}));
    ::chmod(FApp.c_str(), 0555);

    // As root, the converter runs as the unprivileged user.
    const TExit E = RunProgram(FExe, {FDir / "s.raw", FOut + "x"}, FWork, true);

    EXPECT_EQ(E.Status, 2);
    EXPECT_EQ(E.Out, Credits);
    EXPECT_EQ(E.Err, "tindrel2-convert: cannot create '" + FApp + "Temp': File access denied\n");
    // Checked before the folder gets its write permission back; with that permission its contents
    // can be removed again at the end of the test.
    EXPECT_TRUE(ListDir(FOut).empty());
    ::chmod(FApp.c_str(), 0755);
}

// The sample has no write permission and the converter runs without root's rights, so opening it
// for anything more than reading would fail. The byte 0x7E is 126, halved to 63.
TEST_F(Converter, ReadOnlySampleConverts)
{
    Templates(1);
    WriteFile(FDir / "ro.raw", Bytes({0x7E}), 0444);

    const TExit E = RunProgram(FExe, {FDir / "ro.raw", FOut + "x"}, FWork, true);

    EXPECT_EQ(E.Status, 0) << E.Err;
    EXPECT_EQ(ReadFile(FOut + "1x.pch"), "Type=91\r\nP0=63\r\nP16=15\r\n");
}

// All these runs share one program folder and with it the name of one scratch file. If their work
// on it overlapped, a run would fill in values from another's sample, so each sample is different
// and each output is compared in full.
TEST_F(Converter, ConvertersStartedTogetherEachGetTheirOwnValues)
{
    constexpr int Count = 8;
    constexpr int Rounds = 2;
    // Four templates of 64 parameter lines; 256-byte samples fill them.
    std::string Tpl = "Type=91\r\n";
    // Parameter 16 appears here as "P16=x", which does not close a block, so all 64 lines take
    // values. Four templates of 64 lines use exactly the 256 bytes of a sample.
    for (int K = 0; K < 64; ++K)
        Tpl += "P" + std::to_string(K) + "=x\r\n";
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(FApp, J, Tpl);
    // Computed from run and round alone, so the check at the end can build the same bytes again
    // without storing them. For I = 1 and R = 1 they begin 38, 41, 44. The factor 2 * I + 1 is
    // odd, so each of the 256 byte values occurs once in a sample, in an order that differs from
    // run to run.
    auto SampleOf = [](int I, int R) {
        std::string S;
        for (int K = 0; K < 256; ++K)
            S += static_cast<char>((K * (2 * I + 1) + 37 * R + I) & 0xFF);
        return S;
    };
    // The second round starts when all programs of the first have ended, so it also shows that
    // they left nothing behind that blocks later runs.
    for (int R = 0; R < Rounds; ++R) {
        // Held by pointer because a TProgram can be neither copied nor moved, and a growing vector
        // moves its elements.
        std::vector<std::unique_ptr<TProgram>> Runs;
        for (int I = 0; I < Count; ++I) {
            const std::string Name = std::to_string(I) + "_" + std::to_string(R);
            WriteFile(FDir / ("s" + Name + ".raw"), SampleOf(I, R));
            Runs.push_back(std::make_unique<TProgram>(FExe, std::vector<std::string>{FDir / ("s" + Name + ".raw"),
                                                                                    FOut + "c" + Name},
                                                      FWork));
        }
        // Waiting begins only after all eight are started; waiting inside the loop above would run
        // them one after another and test nothing about overlap.
        for (auto& Run : Runs) {
            const TExit E = Run->Wait();
            EXPECT_EQ(E.Status, 0) << E.Err;
            EXPECT_EQ(E.Out, Lines({MsgCredit1, MsgCredit2, MsgFinished}));
        }
    }
    // Names carry run and round, so no output of the first round is overwritten and both rounds
    // can be compared here together.
    for (int R = 0; R < Rounds; ++R)
        for (int I = 0; I < Count; ++I) {
            const std::string Name = std::to_string(I) + "_" + std::to_string(R);
            const std::string S = SampleOf(I, R);
            // Template J takes the bytes from (J - 1) * 64 on: the first line of template 2 holds
            // byte 64, halved. The cast to unsigned char is needed because char may be signed, and
            // a byte such as 0xFE would otherwise give a negative value.
            for (int J = 1; J <= 4; ++J) {
                std::string Expected = "Type=91\r\n";
                for (int K = 0; K < 64; ++K)
                    Expected += "P" + std::to_string(K) + "=" +
                                std::to_string(static_cast<unsigned char>(S[static_cast<std::size_t>((J - 1) * 64 + K)]) >> 1) +
                                "\r\n";
                EXPECT_EQ(ReadFile(FOut + std::to_string(J) + "c" + Name + ".pch"), Expected) << Name << " " << J;
            }
        }
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

// ------------------------------------------------------------ error lines

// A failing file operation gives one line on standard error that names the
// file and what was done to it; the messages before it stay on standard
// output. Permission cases run as the unprivileged user when root.
struct TErrorLineCase {
    std::string Name;
    std::function<void(const std::string& Dir)> Prepare; // Dir ends with "/"
    std::vector<std::string> Args;                        // "@" is the test folder
    bool Unprivileged;
    std::string Err;
};

void PrintTo(const TErrorLineCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ConverterErrorLine : public Converter, public ::testing::WithParamInterface<TErrorLineCase> {};

// The sample has three bytes, so outputs 1 to 3 are due and a case can make any of these steps
// fail. Prepare runs after the templates are written, since some cases take permissions away from
// them or from their folder.
TEST_P(ConverterErrorLine, NamesTheFileAndTheOperation)
{
    const TErrorLineCase& Case = GetParam();
    Templates(4);
    WriteFile(FDir / "s.raw", Bytes({0x10, 0x20, 0x30}));
    Case.Prepare(FDir.Path());
    std::vector<std::string> Args;
    for (const std::string& A : Case.Args)
        Args.push_back(At(A));

    const TExit E = RunProgram(FExe, Args, FWork, Case.Unprivileged);
    ::chmod(FApp.c_str(), 0755);

    // Status and standard output are the same for all cases: the run had started, so the opening
    // lines are there, and no closing message follows. The cases differ only in the error line.
    EXPECT_EQ(E.Status, 2);
    EXPECT_EQ(E.Out, Credits);
    EXPECT_EQ(E.Err, At(Case.Err));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterErrorLine,
    ::testing::Values(
        TErrorLineCase{"MissingOutputFolder", [](const std::string&) {}, {"@s.raw", "@out/nope/dd"}, false,
                       "tindrel2-convert: cannot create '@out/nope/1dd.pch': Invalid filename (there is no folder "
                       "'@out/nope')\n"},
        TErrorLineCase{"MissingFoldersOfARelativeOutput", [](const std::string&) {}, {"@s.raw", "a/b/dd"}, false,
                       "tindrel2-convert: cannot create 'a/b/1dd.pch': Invalid filename (there is no folder 'a/b')\n"},
        TErrorLineCase{"OutputFolderIsAFile", [](const std::string& D) { WriteFile(D + "out/f", "x"); },
                       {"@s.raw", "@out/f/dd"}, false,
                       "tindrel2-convert: cannot create '@out/f/1dd.pch': Invalid filename ('@out/f' is not a "
                       "folder)\n"},
        TErrorLineCase{"OutputIsAFolder", [](const std::string& D) { MakeDir(D + "out/1dd.pch"); },
                       {"@s.raw", "@out/dd"}, false,
                       "tindrel2-convert: cannot create '@out/1dd.pch': File access denied\n"},
        TErrorLineCase{"RelativeOutputIsNamedAsGiven", [](const std::string& D) { MakeDir(D + "work/1dd.pch"); },
                       {"@s.raw", "dd"}, false, "tindrel2-convert: cannot create '1dd.pch': File access denied\n"},
        // Refused as when every output was written in place, and no more.
        TErrorLineCase{"WriteProtectedOutput", [](const std::string& D) { WriteFile(D + "out/1dd.pch", "old", 0444); },
                       {"@s.raw", "@out/dd"}, true,
                       "tindrel2-convert: cannot create '@out/1dd.pch': File access denied\n"},
        TErrorLineCase{"ApplicationFolderNotWritable",
                       [](const std::string& D) { ::chmod((D + "app").c_str(), 0555); }, {"@s.raw", "@out/dd"},
                       true, "tindrel2-convert: cannot create '@app/Temp': File access denied\n"},
        TErrorLineCase{"TemplateCannotBeOpened",
                       [](const std::string& D) { ::chmod((D + "app/2Template.pch").c_str(), 0000); },
                       {"@s.raw", "@out/dd"}, true,
                       "tindrel2-convert: cannot open '@app/2Template.pch': File access denied; no output was "
                       "replaced\n"},
        TErrorLineCase{"OutputOnAFullDisk",
                       [](const std::string& D) { (void)::symlink("/dev/full", (D + "out/1dd.pch").c_str()); },
                       {"@s.raw", "@out/dd"}, false,
                       "tindrel2-convert: cannot write '@out/1dd.pch': I/O error " + std::to_string(ENOSPC) +
                           " (the disk is full)\n"},
        // Opened without waiting for a reader, which would hold the folders'
        // turns for as long as none comes.
        TErrorLineCase{"OutputIsAPipeNobodyReads",
                       [](const std::string& D) { ASSERT_EQ(::mkfifo((D + "out/1dd.pch").c_str(), 0666), 0); },
                       {"@s.raw", "@out/dd"}, false,
                       "tindrel2-convert: cannot create '@out/1dd.pch': I/O error " + std::to_string(ENXIO) +
                           " (no program reads from it)\n"}),
    [](const auto& Info) { return Info.param.Name; });

// Memory that runs out is an error like the others: it names the file,
// and the earlier set stays whole, none of this run's outputs put in place.
TEST_F(Converter, OutOfMemoryNamesTheFile)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer maps more memory than any limit leaves and aborts where it runs out";
#endif
    WriteTemplate(FApp, 1, "Type=91\r\nP0=x\r\n");
    WriteTemplate(FApp, 2, "Type=91\r\nP0=" + std::string(std::size_t{24} * 1024 * 1024, 'a') + "\r\n");
    WriteFile(FOut + "2x.pch", "earlier");
    WriteFile(FDir / "s.raw", Bytes({0x10, 0x20}));
    TSetup Setup;
    Setup.AddressSpace = rlim_t{40} * 1024 * 1024;

    const TExit E = RunProgram(FExe, {FDir / "s.raw", FOut + "x"}, FWork, Setup);

    EXPECT_EQ(E.Status, 2);
    EXPECT_EQ(E.Out, Credits);
    EXPECT_EQ(E.Err, "tindrel2-convert: cannot read '" + FApp + "2Template.pch': I/O error " + std::to_string(ENOMEM) +
                         " (out of memory); no output was replaced\n");
    EXPECT_EQ(Contents(FOut), (std::vector<std::string>{"2x.pch: earlier"}));
}

// A file the run may write in a folder it may not can't be written aside:
// it is written in place, and a warning says first that a stop would cut it.
TEST_F(Converter, OutputWrittenInPlaceIsWarnedOf)
{
    Templates(1);
    WriteFile(FDir / "s.raw", Bytes({0x10}));
    WriteFile(FOut + "1x.pch", "old", 0666);
    ::chmod(FOut.c_str(), 0555);

    const TExit E = RunProgram(FExe, {FDir / "s.raw", FOut + "x"}, FWork, true);
    ::chmod(FOut.c_str(), 0755);

    EXPECT_EQ(E.Status, 0);
    EXPECT_EQ(E.Out, Lines({MsgCredit1, MsgCredit2, MsgFinished}));
    EXPECT_EQ(E.Err, "tindrel2-convert: '" + FOut +
                         "1x.pch' can't be written aside and is written in place: a run stopped now leaves it cut\n" +
                         WarningsOfRun(FDir / "s.raw", FDir / "s.raw", FOut + "x"));
    EXPECT_EQ(Contents(FOut), std::vector<std::string>{"1x.pch: Type=91\r\nP0=8\r\nP16=15\r\n"});
}

// Every output path the folder takes works, up to the longest, though the
// temporary name beside it would be longer than the system takes.
TEST_F(Converter, LongestOutputPathsWork)
{
    // One template and one byte are enough, since the test is about the length of the path and not
    // about the contents.
    Templates(1);
    WriteFile(FDir / "s.raw", Bytes({0x10}));
    // Lengths of the complete output path, without the terminating null. Linux takes paths of up
    // to 4096 bytes with that null, so 4095 is the longest that can work; at 4088 a few characters
    // are left, but too few for a longer temporary name.
    for (const std::size_t Length : {std::size_t{4088}, std::size_t{4095}}) {
        SCOPED_TRACE(Length);
        std::string Folder = FOut + std::to_string(Length) + "/";
        MakeDir(Folder);
        // Adds folders of 201 characters, slash included, until at most 250 remain for the file
        // name, as a single name may not exceed 255 bytes. A step is taken only with more than 250
        // left, so at least 50 remain and the unsigned subtraction never wraps. With 251 left, one
        // more folder leaves 50 and a name of 45 letters.
        while (Length - Folder.size() > 250) {
            Folder += std::string(200, 'd') + "/";
            MakeDir(Folder);
        }
        // Output 1 is the folder, "1", the name and ".pch".
        const std::string Name(Length - Folder.size() - 5, 'n');

        // The argument is one character shorter than the path tested, because the converter
        // inserts the part number "1" before the name. The name already ends in ".pch", which is
        // not appended a second time.
        const TExit E = RunProgram(FExe, {FDir / "s.raw", Folder + Name + ".pch"}, FWork);

        EXPECT_EQ(E.Status, 0) << E.Err;
        // Just the output is there, so no temporary file stayed behind in the folder.
        EXPECT_EQ(ListDir(Folder), std::vector<std::string>{"1" + Name + ".pch"});
        EXPECT_EQ(ReadFile(Folder + "1" + Name + ".pch"), "Type=91\r\nP0=8\r\nP16=15\r\n");
    }
}

// A name the system refuses as too long, as a whole or in one part, is
// said to be so in words.
TEST_F(Converter, OutputNameTooLongSaysSo)
{
    Templates(1);
    WriteFile(FDir / "s.raw", Bytes({0x10}));
    std::string Folder = FOut + "long/";
    MakeDir(Folder);
    while (4096 - Folder.size() > 250) {
        Folder += std::string(200, 'd') + "/";
        MakeDir(Folder);
    }
    // Output 1 of the first is 4096 bytes long, one more than the system takes.
    for (const std::string& Output : {Folder + std::string(4096 - Folder.size() - 5, 'n') + ".pch",
                                      FOut + std::string(256, 'p') + ".pch"}) {
        SCOPED_TRACE(Output.size());
        const std::size_t Cut = Output.rfind('/') + 1;
        const std::string First = Output.substr(0, Cut) + "1" + Output.substr(Cut);

        const TExit E = RunProgram(FExe, {FDir / "s.raw", Output}, FWork);

        EXPECT_EQ(E.Status, 2);
        EXPECT_EQ(E.Err, "tindrel2-convert: cannot create '" + First + "': Invalid filename (the name is too long)\n");
    }
    EXPECT_TRUE(ListDir(FWork).empty());
}

// --------------------------------------------------------------- warnings

// A line on standard error where the run's messages alone would mislead;
// the run itself goes on as it would without it, and no file of an
// earlier run is removed or changed.
struct TWarningCase {
    std::string Name;
    std::string Sample;                // written to @s.raw
    std::vector<std::string> Earlier;  // outputs in out/ from an earlier run
    std::vector<std::string> Args;     // "@" is the test folder
    int Status;
    std::string Err;                   // "@" is the test folder
    std::vector<std::string> Outputs;  // ListDir() of out/ afterwards
    // Must be a part of Outputs to have an effect, since the test walks through that list.
    std::vector<std::string> Left;     // those of them the run left as they were
    // Position decides the number and the character decides the kind, so "0234" makes template 1
    // one without a block. A shorter text leaves the later templates out: "12" writes two, and an
    // empty text none. Digits other than 0 all give the ordinary template.
    std::string Templates = "1234";    // template j of app/: "-" none, "0" one without a block
};

void PrintTo(const TWarningCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ConverterWarning : public Converter, public ::testing::WithParamInterface<TWarningCase> {};

// Template j of a case: "0" one without a block, "z" one that a 0x1A byte
// ends on line 3, "e" one that ends with a 0x1A byte, else one value.
std::string TemplateOfKind(char Kind)
{
    switch (Kind) {
    case '0':
        return "Name=x\r\n";
    case 'z':
        return "Type=91\r\nP0=x\r\nP16=15\x1A\r\nName=lost\r\n";
    case 'e':
        return "Type=91\r\nP0=x\r\nP16=15\r\n\x1A";
    case 'n':
        return "";
    case 'm':
        return "\x1A";
    default:
        return "Type=91\r\nP0=x\r\nP16=15\r\n";
    }
}

// Puts outputs with a known text into the folder, runs the converter and compares its one stream
// of warnings exactly. The status shows that a warning does not turn a finished run into a failed
// one.
TEST_P(ConverterWarning, OneLineOnStandardError)
{
    const TWarningCase& Case = GetParam();
    // Templates are numbered from 1 and characters from 0, hence J - 1. A '-' skips the file but
    // still uses up its number.
    for (std::size_t J = 1; J <= Case.Templates.size(); ++J)
        if (Case.Templates[J - 1] != '-')
            WriteTemplate(FApp, static_cast<int>(J), TemplateOfKind(Case.Templates[J - 1]));
    WriteFile(FDir / "s.raw", Case.Sample);
    for (const std::string& Name : Case.Earlier)
        WriteFile(FOut + Name, "from an earlier run");
    std::vector<std::string> Args;
    for (const std::string& A : Case.Args)
        Args.push_back(At(A));

    const TExit E = RunProgram(FExe, Args, FWork);

    EXPECT_EQ(E.Status, Case.Status);
    EXPECT_EQ(E.Err, At(Case.Err));
    // Only the start is compared, because what follows depends on how the case ends.
    EXPECT_EQ(E.Out.rfind(Credits, 0), 0u) << E.Out;
    EXPECT_EQ(ListDir(FOut), Case.Outputs);
    // Only the run's own outputs are new; the rest are as they were.
    for (const std::string& Name : Case.Outputs) {
        const bool Left = std::find(Case.Left.begin(), Case.Left.end(), Name) != Case.Left.end();
        // The comparison works both ways: a file listed in Left must still hold the old text, and
        // a file not listed must not. So an output the run should have replaced is caught as well
        // as one it should have left alone.
        EXPECT_EQ(ReadFile(FOut + Name) == "from an earlier run", Left) << Name;
    }
    // The scratch file goes in all these cases, those with status 1 included, since none of them
    // fails on a file operation.
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

// Used both as the files of an earlier run and as the expected listing, so it is kept in the order
// of ListDir().
const std::vector<std::string> Four = {"1x.pch", "2x.pch", "3x.pch", "4x.pch"};
// The '@' is resolved by At() when the test compares, so this text can be joined with others that
// use the same sign.
const std::string NotFilled = "tindrel2-convert: the sample '@s.raw' is empty, so no value is filled in\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterWarning,
    ::testing::Values(
        TWarningCase{"EarlierPartsAfterTheOneWritten", "\x10", Four, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: @out/2x.pch to @out/4x.pch are from an earlier run; this run wrote "
                     "@out/1x.pch\n",
                     Four, {"2x.pch", "3x.pch", "4x.pch"}},
        TWarningCase{"OneEarlierPart", "\x10\x20\x30", {"4x.pch"}, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: @out/4x.pch is from an earlier run; this run wrote @out/1x.pch to "
                     "@out/3x.pch\n",
                     Four, {"4x.pch"}},
        TWarningCase{"EarlierPartsApart", "\x10", {"2x.pch", "4x.pch"}, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: @out/2x.pch and @out/4x.pch are from an earlier run; this run wrote "
                     "@out/1x.pch\n",
                     {"1x.pch", "2x.pch", "4x.pch"}, {"2x.pch", "4x.pch"}},
        TWarningCase{"TwoWrittenTwoEarlier", "\x10\x20", Four, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: @out/3x.pch and @out/4x.pch are from an earlier run; this run wrote "
                     "@out/1x.pch and @out/2x.pch\n",
                     Four, {"3x.pch", "4x.pch"}},
        // A template without a block takes no value, and the run goes on.
        TWarningCase{"TemplateWithoutValues", "\x10", {"3x.pch"}, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: @out/3x.pch is from an earlier run; this run wrote @out/1x.pch and "
                     "@out/2x.pch\n",
                     {"1x.pch", "2x.pch", "3x.pch"}, {"3x.pch"}, "0234"},
        TWarningCase{"AllWritten", "\x10\x20\x30\x40", Four, {"@s.raw", "@out/x"}, 0, "", Four, {}},
        // Values beyond those the four templates hold reach no output.
        TWarningCase{"OneValueLeftOut", "\x10\x20\x30\x40\x50", Four, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: the templates hold 4 of the 5 values of the sample '@s.raw'; its last value "
                     "is left out\n",
                     Four, {}},
        TWarningCase{"ValuesLeftOut", std::string(1859, '\x10'), Four, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: the templates hold 4 of the 1859 values of the sample '@s.raw'; its last "
                     "1855 are left out\n",
                     Four, {}},
        // Of a sample past 2048 bytes, the values of the run, not the bytes.
        TWarningCase{"ValuesLeftOutOfATruncatedSample", std::string(3000, '\x10'), Four, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: the templates hold 4 of the first 2048 values of the sample '@s.raw'; the "
                     "last 2044 of them are left out\n",
                     Four, {}},
        TWarningCase{"ValueLeftOutByTemplatesWithoutBlocks", "\x10", {}, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: the templates hold 0 of the 1 value of the sample '@s.raw'; its last value "
                     "is left out\n",
                     Four, {}, "0000"},
        // A missing template stops the run: its messages say it.
        TWarningCase{"NoneLeftOutWhenATemplateIsMissing", "\x10\x20\x30\x40\x50", {}, {"@s.raw", "@out/x"}, 1, "",
                     {"1x.pch", "2x.pch", "3x.pch"}, {}, "123"},
        TWarningCase{"EarlierPartsOfTheNameWithItsExtension", "\x10", {"2x.pch"}, {"@s.raw", "@out/x.pch"}, 0,
                     "tindrel2-convert: @out/2x.pch is from an earlier run; this run wrote @out/1x.pch\n",
                     {"1x.pch", "2x.pch"}, {"2x.pch"}},
        TWarningCase{"OtherNamesAreNoParts", "\x10", {"2y.pch", "2x.pch.bak"}, {"@s.raw", "@out/x"}, 0, "",
                     {"1x.pch", "2x.pch.bak", "2y.pch"}, {"2x.pch.bak", "2y.pch"}},
        TWarningCase{"EarlierPartsAfterAMissingTemplate", "\x10\x20\x30", Four, {"@s.raw", "@out/x"}, 1,
                     "tindrel2-convert: @out/3x.pch and @out/4x.pch are from an earlier run; this run wrote "
                     "@out/1x.pch and @out/2x.pch\n",
                     Four, {"3x.pch", "4x.pch"}, "12"},
        TWarningCase{"NothingWrittenForAMissingFirstTemplate", "\x10", {"1x.pch", "2x.pch"}, {"@s.raw", "@out/x"},
                     1, "tindrel2-convert: @out/1x.pch and @out/2x.pch are from an earlier run; this run wrote none\n",
                     {"1x.pch", "2x.pch"}, {"1x.pch", "2x.pch"}, ""},
        // A refused name writes nothing, and the files it names are no parts.
        TWarningCase{"NoneForARefusedName", "\x10", {}, {"@s.raw", "@app/Template.pch"}, 1, "", {}, {}},
        // Only the templates the run read are named.
        TWarningCase{"TemplateEndedEarlyByA0x1A", "\x10\x20", {}, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: the template '@app/2Template.pch' ends at a 0x1A byte on line 3; nothing "
                     "after it is copied\n",
                     {"1x.pch", "2x.pch"}, {}, "1zz4"},
        TWarningCase{"TemplateEndingWithA0x1A", "\x10\x20", {}, {"@s.raw", "@out/x"}, 0, "", {"1x.pch", "2x.pch"},
                     {}, "ee34"},
        // An empty template, or one of its end mark alone, gives an empty
        // output and takes no value: the next template takes it.
        TWarningCase{"EmptyTemplate", "\x10", {}, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: the template '@app/1Template.pch' is empty: it takes no value and gives an "
                     "empty output\n",
                     {"1x.pch", "2x.pch"}, {}, "n234"},
        TWarningCase{"TemplateOfAnEndMarkAlone", "\x10", {}, {"@s.raw", "@out/x"}, 0,
                     "tindrel2-convert: the template '@app/1Template.pch' is empty: it takes no value and gives an "
                     "empty output\n",
                     {"1x.pch", "2x.pch"}, {}, "m234"},
        TWarningCase{"EmptySample", "", {}, {"@s.raw", "@out/x"}, 0, NotFilled, {"1x.pch"}, {}},
        TWarningCase{"EmptySampleAndEarlierParts", "", {"2x.pch"}, {"@s.raw", "@out/x"}, 0,
                     NotFilled + "tindrel2-convert: @out/2x.pch is from an earlier run; this run wrote @out/1x.pch\n",
                     {"1x.pch", "2x.pch"}, {"2x.pch"}},
        TWarningCase{"EmptySampleWithAMissingTemplate", "", {}, {"@s.raw", "@out/x"}, 1, NotFilled, {}, {}, ""}),
    [](const auto& Info) { return Info.param.Name; });

// ------------------------------------------------------- --templates DIR

// Templates in "tpl/" that differ from the program's own, so the outputs
// tell which were used; "-" in the list leaves template j out.
void WriteTemplateSet(const std::string& Dir, const std::string& Which)
{
    // The line Q=tpl is no parameter line and is copied through unchanged, which makes it the mark
    // of this set.
    for (std::size_t J = 1; J <= Which.size(); ++J)
        if (Which[J - 1] != '-')
            WriteTemplate(Dir, static_cast<int>(J), "Type=91\r\nQ=tpl\r\nP0=x\r\nP16=15\r\n");
}

struct TTemplatesCase {
    std::string Name;
    std::string Set;               // WriteTemplateSet of tpl/, "" for no folder
    // Goes with an empty Set, since a file and a folder can't share the name "tpl".
    bool FileInItsPlace;           // tpl is a plain file
    std::vector<std::string> Args; // "@" is the test folder
    int Status;
    std::string Out;
    std::string Err;                  // exact, or for usage errors the start of it
    std::vector<std::string> Outputs; // Contents() of out/ afterwards
};

void PrintTo(const TTemplatesCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ConverterTemplates : public Converter, public ::testing::WithParamInterface<TTemplatesCase> {};

TEST_P(ConverterTemplates, TakesTemplatesAndScratchFileFromTheFolder)
{
    const TTemplatesCase& Case = GetParam();
    Templates(4);
    if (!Case.Set.empty()) {
        const std::string Tpl = FDir.SubDir("tpl");
        WriteTemplateSet(Tpl, Case.Set);
    }
    if (Case.FileInItsPlace)
        WriteFile(FDir / "tpl", "not a folder");
    WriteFile(FDir / "s.raw", Bytes({0x10, 0x20}));
    std::vector<std::string> Args;
    for (const std::string& A : Case.Args)
        Args.push_back(At(A));

    const TExit E = RunProgram(FExe, Args, FWork);

    EXPECT_EQ(E.Status, Case.Status);
    EXPECT_EQ(E.Out, At(Case.Out));
    if (Case.Status == 64) {
        EXPECT_EQ(E.Err.find(At(Case.Err)), 0u) << E.Err;
    } else if (Case.Status == 0 || !Case.Outputs.empty()) {
        // A run that ended on its own: the warnings of the engine's run on
        // the folder, those of the row among them.
        std::optional<std::string> Folder;
        for (std::size_t I = 0; I < Args.size(); ++I)
            if (Args[I] == "--templates" && I + 1 < Args.size())
                Folder = Args[I + 1];
            else if (Args[I].starts_with("--templates="))
                Folder = Args[I].substr(std::string("--templates=").size());
        EXPECT_EQ(E.Err, WarningsOfRun(FDir / "s.raw", At("@s.raw"), At("@out/x"), Folder));
        EXPECT_NE(E.Err.find(At(Case.Err)), std::string::npos) << E.Err;
    } else {
        EXPECT_EQ(E.Err, At(Case.Err));
    }
    EXPECT_EQ(Contents(FOut), Case.Outputs);
    EXPECT_EQ(ListDir(FApp), (std::vector<std::string>{"1Template.pch", "2Template.pch", "3Template.pch",
                                                       "4Template.pch", "tindrel2-convert"}))
        << "the program's folder is left alone";
    EXPECT_FALSE(Exists(FDir / "tpl/Temp")) << "the scratch file is gone";
}

// The expected entries in the form of Contents(), file name and text. The first byte, 0x10, gives
// 8 here, and the second, 0x20, gives 16 in the entry below.
const std::string Tpl1 = "1x.pch: Type=91\r\nQ=tpl\r\nP0=8\r\nP16=15\r\n";
const std::string Tpl2 = "2x.pch: Type=91\r\nQ=tpl\r\nP0=16\r\nP16=15\r\n";
const std::string NotAFolder = "tindrel2-convert: --templates: '@tpl' is not a folder\n";

// The option may stand before or after the operands and may be joined to its value by "=", and the
// folder may end in a slash. With template 2 absent, output 1 is still written, because templates
// are looked for one at a time. A folder that does not exist is a usage error with status 64,
// while an absent template inside a good folder gives status 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterTemplates,
    ::testing::Values(
        TTemplatesCase{"GoodFolder", "1234", false, {"--templates", "@tpl", "@s.raw", "@out/x"}, 0,
                       Lines({MsgCredit1, MsgCredit2, MsgFinished}), "", {Tpl1, Tpl2}},
        TTemplatesCase{"GoodFolderWithDelimiter", "1234", false, {"--templates=@tpl/", "@s.raw", "@out/x"}, 0,
                       Lines({MsgCredit1, MsgCredit2, MsgFinished}), "", {Tpl1, Tpl2}},
        TTemplatesCase{"AfterTheOperands", "1234", false, {"@s.raw", "@out/x", "--templates", "@tpl"}, 0,
                       Lines({MsgCredit1, MsgCredit2, MsgFinished}), "", {Tpl1, Tpl2}},
        // The messages call the folder the application directory.
        TTemplatesCase{"SecondTemplateMissing", "1-34", false, {"--templates", "@tpl", "@s.raw", "@out/x"}, 1,
                       Credits + Lines({MsgMissing("@tpl/2Template.pch"), MsgEnsure}),
                       "tindrel2-convert: the templates are read from '@tpl' (given with --templates), not from "
                       "the program's folder\n",
                       {Tpl1}},
        TTemplatesCase{"RefusedNameInTheFolder", "1234", false,
                       {"--templates", "@tpl", "@s.raw", "@tpl/Template.pch"}, 1,
                       Credits + "Output file: @tpl/1Template.pch would overwrite the template file "
                                 "@tpl/1Template.pch! Please choose another output file name\n",
                       "", {}},
        TTemplatesCase{"MissingFolder", "", false, {"--templates", "@tpl", "@s.raw", "@out/x"}, 64, "",
                       NotAFolder + Usage, {}},
        TTemplatesCase{"FileInItsPlace", "", true, {"--templates", "@tpl", "@s.raw", "@out/x"}, 64, "",
                       NotAFolder + Usage, {}},
        TTemplatesCase{"EmptyName", "", false, {"--templates=", "@s.raw", "@out/x"}, 64, "",
                       "tindrel2-convert: --templates: '' is not a folder\n", {}},
        TTemplatesCase{"NoFolderGiven", "", false, {"@s.raw", "@out/x", "--templates"}, 64, "",
                       "tindrel2-convert: option '--templates' needs a folder\n", {}}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(Converter, TemplatesFolderKeepsTheScratchFileOfAFailedRun)
{
    const std::string Tpl = FDir.SubDir("tpl");
    WriteTemplateSet(Tpl, "1234");
    WriteFile(FDir / "s.raw", Bytes({0x10, 0x20}));
    // A folder under the name of the first output makes its creation fail, at a moment when the
    // scratch file already exists.
    MakeDir(FOut + "1x.pch");

    const TExit E = RunProgram(FExe, {"--templates", Tpl, FDir / "s.raw", FOut + "x"}, FWork);

    EXPECT_EQ(E.Status, 2);
    EXPECT_EQ(E.Err, "tindrel2-convert: cannot create '" + FOut + "1x.pch': File access denied\n");
    // The scratch file holds the sample's bytes already halved: 0x10 has become 0x08 and 0x20 has
    // become 0x10. It is kept in the folder given with the option, beside the templates in use.
    EXPECT_EQ(ReadFile(Tpl + "Temp"), Bytes({0x08, 0x10})) << "the run's scratch file is in the folder";
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

// ---------------------------------------------------------------- --check

struct TCheckCase {
    std::string Name;
    std::vector<std::string> Templates; // template j's text, "-" for none
    // Decides which folder "@" stands for in this case's texts, the new "tpl/" or the program's
    // own.
    bool InFolder;                      // with --templates @tpl, else beside the program
    int Status;
    std::string Out;      // "@" is the folder of the templates
    std::string Err = {}; // the same
};

void PrintTo(const TCheckCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ConverterCheck : public Converter, public ::testing::WithParamInterface<TCheckCase> {};

// Runs --check without sample or output. The folder of the templates is compared before and after,
// since the report must come from reading alone.
TEST_P(ConverterCheck, CountsTheValuesEachTemplateTakesAndWritesNothing)
{
    const TCheckCase& Case = GetParam();
    const std::string Dir = Case.InFolder ? FDir.SubDir("tpl") : FApp;
    for (std::size_t J = 1; J <= Case.Templates.size(); ++J)
        if (Case.Templates[J - 1] != "-")
            WriteTemplate(Dir, static_cast<int>(J), Case.Templates[J - 1]);
    // Taken after the templates are written and before the program runs, so any new, changed or
    // removed file in the folder makes the comparison below fail.
    const auto Before = Contents(Dir);
    std::vector<std::string> Args = {"--check"};
    if (Case.InFolder)
        Args = {"--templates", Dir, "--check"};

    const TExit E = RunProgram(FExe, Args, FWork);

    EXPECT_EQ(E.Status, Case.Status);
    // Replaced here and not by At(), because "@" means the folder of the templates in these cases
    // and not the test folder.
    std::string Expected;
    for (char C : Case.Out)
        Expected += C == '@' ? Dir : std::string(1, C);
    EXPECT_EQ(E.Out, Expected);
    std::string ExpectedErr;
    for (char C : Case.Err)
        ExpectedErr += C == '@' ? Dir : std::string(1, C);
    EXPECT_EQ(E.Err, ExpectedErr);
    EXPECT_EQ(Contents(Dir), Before) << "nothing written, the scratch file included";
    EXPECT_TRUE(ListDir(FWork).empty());
    EXPECT_TRUE(ListDir(FOut).empty());
}

// Template 1 opens a block that template 2 closes: its first two lines
// take values too, the third does not.
const std::string Opens = "Name=a\r\nType=91\r\nP1=1\r\np2=2\r\nP3\r\n";
const std::string Closes = "P4=4\r\nP5=5\r\nP16=15\r\nP6=6\r\n";
// Has parameter lines but no Type=91 line before them, so none of them takes a value. It fills the
// places of templates a case is not about.
const std::string NoBlock = "Name=b\r\nP1=1\r\nP2=2\r\n";
const std::string NoHeader = "not a Nord Modular patch (it does not start with a [Header] line)";

// Text in the legacy format, written from its public description: a header,
// then one sequencer section per entry of Steps, with that many step lines
// (P16=15 closes its block unless Closed is false), one parameter and the
// loop switch after.
std::string Patch210(const std::vector<std::size_t>& Steps, bool Closed = true)
{
    std::string Text = "[Header]\r\nVersion=Nord Modular patch 2.10\r\nVoices=1\r\nKeyboardRangeMin=0\r\n\r\n";
    for (std::size_t M = 0; M < Steps.size(); ++M) {
        const std::string N = std::to_string(M + 1);
        Text += "[Module " + N + "]\r\nType=91\r\nName=Steps " + N + "\r\nCol=0\r\nRow=" + std::to_string(M * 6) + "\r\n";
        for (std::size_t K = 0; K < Steps[M]; ++K)
            Text += "P" + std::to_string(K) + "=64\r\n";
        Text += Closed || M + 1 < Steps.size() ? "P16=15\r\n" : "P16=7\r\n";
        Text += "P17=1\r\nBP0=0\r\n\r\n"; // the loop in BP0, as 2.10 stores it
    }
    return Text;
}

// A patch in the 3.x editors' format: rows of numbers, no "Type=91" lines.
const std::string Patch30 = "[Header]\r\nVersion=Nord Modular patch 3.0\r\n"
                            "0 127 0 127 2 0 0 1 4000 2 1 1 0 0 0 0 1 1 1 1 1 1 1 \r\n[/Header]\r\n"
                            "[ModuleDump]\r\n1 \r\n1 91 0 0 \r\n[/ModuleDump]\r\n"
                            "[ParameterDump]\r\n1 \r\n1 91 17 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 15 \r\n"
                            "[/ParameterDump]\r\n[NameDump]\r\n1 \r\n1 Steps\r\n[/NameDump]\r\n";

// The 2048 is the limit of a run and is printed whatever the sum is; --check counts beyond it.
const std::string Total0 = "Total: 0 values (a run uses at most 2048)\n";

// What --check says of a sequencer of fewer than 16 steps written as
// Patch210 writes it: g2ools takes the P lines in turn, so that P16's
// value is its ninth step, or its 16th.
const std::string Gapped = "its P lines say P16=15, P17=1, as the maker's editor and NME read it; g2ools reads ";
const std::string InTurn = ", taking the P lines in turn from P0";

// The DSP load of a 2.10 patch of that many sequencers (type 91), from the
// published figures, each rounded up: cycles 1.4375, progMem 1.15625, xmem
// 0.5625, ymem 1.5, zeropage 2.625, dynmem 1.15625 a sequencer.
const std::string Load0 = ", DSP load cycles 0%, progMem 0%, xmem 0%, ymem 0%, zeropage 0%, dynmem 0%";
// One sequencer with each figure rounded up: 1.4375 gives 2 and 0.5625 gives 1. Rounding comes
// after adding, so two sequencers have 2.875 cycles and show 3 in the next line, not twice 2.
const std::string Load1 = ", DSP load cycles 2%, progMem 2%, xmem 1%, ymem 2%, zeropage 3%, dynmem 2%";
const std::string Load2 = ", DSP load cycles 3%, progMem 3%, xmem 2%, ymem 3%, zeropage 6%, dynmem 3%";
const std::string Load5 = ", DSP load cycles 8%, progMem 6%, xmem 3%, ymem 8%, zeropage 14%, dynmem 6%";
const std::string Load6 = ", DSP load cycles 9%, progMem 7%, xmem 4%, ymem 9%, zeropage 16%, dynmem 7%";
const std::string Load11 = ", DSP load cycles 16%, progMem 13%, xmem 7%, ymem 17%, zeropage 29%, dynmem 13%";
// For 32 sequencers the products are whole numbers, for example 32 * 2.625 = 84, so nothing is
// rounded here.
const std::string Load32 = ", DSP load cycles 46%, progMem 37%, xmem 18%, ymem 48%, zeropage 84%, dynmem 37%";

// A module section of a 2.10 text: its type, name and place, then Keys.
std::string Module210(int Index, int Type, const std::string& Keys)
{
    return "[Module " + std::to_string(Index) + "]\r\nType=" + std::to_string(Type) + "\r\nName=M" +
           std::to_string(Index) + "\r\nCol=0\r\nRow=" + std::to_string(Index * 8) + "\r\n" + Keys + "\r\n";
}

// "P<From>=V\r\n" and on, one line a value.
std::string PLines(const std::vector<int>& Values, int From = 0)
{
    std::string Text;
    for (const int V : Values)
        Text += "P" + std::to_string(From++) + "=" + std::to_string(V) + "\r\n";
    return Text;
}

// Modules whose keys the editors that convert 2.10 read otherwise than
// their P lines say, or each other, beside two they read alike: an event
// sequencer with its steps in P lines alone (BP0=0), a 2Output's
// destination, a sequencer's loop as a P line that BP0 gainsays, one with
// no BP0 line (beside one with its steps in BP0 and a sequencer as 2.10
// stores it). Each of the first three named with its kind, what its P
// lines say and what each editor reads.
std::string ReadOtherwise()
{
    std::vector<int> Event{15, 0, 0, 0};
    for (int S = 1; S <= 32; ++S)
        Event.push_back(S == 4 ? 1 : 0);
    const std::string Steps = PLines(std::vector<int>(15, 64)) + "P16=15\r\nP15=64\r\nP17=0\r\n";
    return "[Header]\r\nVersion=Nord Modular patch 2.10\r\n\r\n" +
           Module210(1, 17, PLines(Event) + "BP0=0\r\n") + Module210(2, 4, "P0=100\r\nP1=1\r\n") +
           Module210(3, 17, PLines({15, 0, 0, 0}) + "BP0=1151602961\r\n") + Module210(4, 91, Steps + "BP0=0\r\n") +
           Module210(5, 91, Steps + "P18=1\r\nBP0=0\r\n") + Module210(6, 91, Steps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterCheck,
    ::testing::Values(
        TCheckCase{"BlockSpanningTwoTemplates", {Opens, Closes, NoBlock, NoBlock}, true, 0,
                   "@1Template.pch: 2 values, " + NoHeader + ", 1 block left open\n"
                   "  block 1 (line 2) goes on into 2Template.pch up to its line 3: 4 values in all\n"
                   "@2Template.pch: 2 values, " + NoHeader + ", 2 values of block 1 of 1Template.pch\n"
                   "@3Template.pch: 0 values, " + NoHeader + "\n"
                   "@4Template.pch: 0 values, " + NoHeader + "\nTotal: 4 values (a run uses at most 2048)\n"},
        TCheckCase{"BesideTheProgram", {Opens, Closes, NoBlock, "Type=91\r\nP1=1\r\n"}, false, 0,
                   "@1Template.pch: 2 values, " + NoHeader + ", 1 block left open\n"
                   "  block 1 (line 2) goes on into 2Template.pch up to its line 3: 4 values in all\n"
                   "@2Template.pch: 2 values, " + NoHeader + ", 2 values of block 1 of 1Template.pch\n"
                   "@3Template.pch: 0 values, " + NoHeader + "\n"
                   "@4Template.pch: 1 value, " + NoHeader + ", 1 block left open\n"
                   "  block 1 (line 1) is never closed by a P16=15 line: 1 value in all\n"
                   "Total: 5 values (a run uses at most 2048)\n"},
        // A 0x1A ends a template: the one with lines behind it is named with
        // the line it stands on (a lone LF ends none), the one whose last
        // byte it is loses nothing and is not.
        TCheckCase{"EndMarks", {NoBlock + "P3=3\x1A\r\nP4=4\r\n", NoBlock, "Name=c\nP1=1\r\n\x1AP2=2", NoBlock + "\x1A"},
                   true, 0,
                   "@1Template.pch: 0 values, " + NoHeader + "\n@2Template.pch: 0 values, " + NoHeader +
                       "\n@3Template.pch: 0 values, " + NoHeader +
                       "\n  some lines end in LF alone, which a run does not take as a line end (it takes CR LF or CR)"
                       "\n@4Template.pch: 0 values, " + NoHeader + "\n" + Total0,
                   "tindrel2-convert: the template '@1Template.pch' ends at a 0x1A byte on line 4; nothing after "
                   "it is copied\n"
                   "tindrel2-convert: the template '@3Template.pch' ends at a 0x1A byte on line 2; nothing after "
                   "it is copied\n"},
        TCheckCase{"NoBlocks", {NoBlock, NoBlock, NoBlock, ""}, true, 0,
                   "@1Template.pch: 0 values, " + NoHeader + "\n@2Template.pch: 0 values, " + NoHeader +
                       "\n@3Template.pch: 0 values, " + NoHeader +
                       "\n@4Template.pch: 0 values, not a Nord Modular patch (it is empty)\n" + Total0},
        TCheckCase{"FirstTemplateMissing", {"-", Opens, Closes, NoBlock}, true, 1,
                   "Template file: @1Template.pch cannot be found!\n" + MsgEnsure + "\n",
                   "tindrel2-convert: the templates are read from '@' (given with --templates), not from the "
                   "program's folder\n"},
        TCheckCase{"ThirdTemplateMissing", {Opens, Closes, "-", NoBlock}, false, 1,
                   "@1Template.pch: 2 values, " + NoHeader + ", 1 block left open\n"
                   "  block 1 (line 2) goes on into 2Template.pch up to its line 3: 4 values in all\n"
                   "@2Template.pch: 2 values, " + NoHeader + ", 2 values of block 1 of 1Template.pch\n"
                   "Template file: @3Template.pch cannot be found!\n" +
                       MsgEnsure + "\n"},
        TCheckCase{"EachKind",
                   {Patch210(std::vector<std::size_t>(32, 16)), Patch30, "Some notes\r\nType=91\r\n", Patch210({})},
                   true, 0,
                   "@1Template.pch: 512 values, Nord Modular patch 2.10, 32 blocks of 16 values" + Load32 + "\n"
                   "@2Template.pch: 0 values, Nord Modular patch 3.0 (takes no values)\n"
                   "@3Template.pch: 0 values, " + NoHeader + ", 1 block left open\n"
                   "  block 1 (line 2) is never closed by a P16=15 line: 0 values in all\n"
                   "@4Template.pch: 0 values, Nord Modular patch 2.10, no blocks" + Load0 + "\n"
                   "Total: 512 values (a run uses at most 2048)\n"},
        // Modules 2 and 4 lack steps, module 5 has one too many; each module takes
        // 8 lines beside its steps, the first from line 6 on.
        TCheckCase{"BlocksOfOtherSizes",
                   {Patch210({16, 14, 16, 15, 17}), Patch210({16}), Patch210({16}), Patch210({16})}, true, 0,
                   "@1Template.pch: 78 values, Nord Modular patch 2.10, 2 blocks of 16 values, 1 of 14, 1 of 15, "
                   "1 of 17" + Load5 + "\n"
                   "  block 2 (line 32, [Module 2]) holds 14 values\n"
                   "  block 4 (line 80, [Module 4]) holds 15 values\n"
                   "  block 5 (line 104, [Module 5]) holds 17 values\n"
                   "  1Template.pch, module 2 (CtrlSeq): " + Gapped + "P16 unset, P17 unset" + InTurn + "\n"
                   "  1Template.pch, module 4 (CtrlSeq): " + Gapped + "P16=1, P17 unset" + InTurn + "\n"
                   "  1Template.pch, module 5 (CtrlSeq): its P lines say P16=64, as the maker's editor and NME read "
                   "it; g2ools reads P16=15\n"
                   "@2Template.pch: 16 values, Nord Modular patch 2.10, 1 block of 16 values" + Load1 + "\n"
                   "@3Template.pch: 16 values, Nord Modular patch 2.10, 1 block of 16 values" + Load1 + "\n"
                   "@4Template.pch: 16 values, Nord Modular patch 2.10, 1 block of 16 values" + Load1 + "\n"
                   "Total: 126 values (a run uses at most 2048)\n"},
        // Blocks are named against the size most of them hold, here 16.
        TCheckCase{"ManyBlocksOfOtherSizes",
                   {Patch210({16, 8, 16, 8, 16, 8, 16, 8, 16, 8, 16}), NoBlock, NoBlock, NoBlock}, true, 0,
                   "@1Template.pch: 136 values, Nord Modular patch 2.10, 6 blocks of 16 values, 5 of 8" + Load11 + "\n"
                   "  block 2 (line 32, [Module 2]) holds 8 values\n"
                   "  block 4 (line 74, [Module 4]) holds 8 values\n"
                   "  block 6 (line 116, [Module 6]) holds 8 values\n"
                   "  and 2 more blocks of other than 16 values\n"
                   "  1Template.pch, module 2 (CtrlSeq): " + Gapped + "P16 unset, P17 unset" + InTurn + "\n"
                   "  1Template.pch, module 4 (CtrlSeq): " + Gapped + "P16 unset, P17 unset" + InTurn + "\n"
                   "  1Template.pch, module 6 (CtrlSeq): " + Gapped + "P16 unset, P17 unset" + InTurn + "\n"
                   "  1Template.pch, module 8 (CtrlSeq): " + Gapped + "P16 unset, P17 unset" + InTurn + "\n"
                   "  1Template.pch, module 10 (CtrlSeq): " + Gapped + "P16 unset, P17 unset" + InTurn + "\n"
                   "@2Template.pch: 0 values, " + NoHeader + "\n@3Template.pch: 0 values, " + NoHeader +
                       "\n@4Template.pch: 0 values, " + NoHeader + "\nTotal: 136 values (a run uses at most 2048)\n"},
        // Here most blocks hold 8: the one of 16 is the block to look at.
        TCheckCase{"MostBlocksOfEight", {Patch210({8, 8, 8, 8, 16, 8}), NoBlock, NoBlock, NoBlock}, true, 0,
                   "@1Template.pch: 56 values, Nord Modular patch 2.10, 5 blocks of 8 values, 1 of 16" + Load6 + "\n"
                   "  block 5 (line 75, [Module 5]) holds 16 values\n"
                   "  1Template.pch, modules 1 to 4 (CtrlSeq): " + Gapped + "P16 unset, P17 unset" + InTurn + "\n"
                   "  1Template.pch, module 6 (CtrlSeq): " + Gapped + "P16 unset, P17 unset" + InTurn + "\n"
                   "@2Template.pch: 0 values, " + NoHeader + "\n@3Template.pch: 0 values, " + NoHeader +
                       "\n@4Template.pch: 0 values, " + NoHeader + "\nTotal: 56 values (a run uses at most 2048)\n"},
        // 40 sequencers pass the DSP's zero page, where 32 fit.
        TCheckCase{"FortySequencers", {Patch210(std::vector<std::size_t>(40, 15)), NoBlock, NoBlock, NoBlock}, true, 0,
                   "@1Template.pch: 600 values, Nord Modular patch 2.10, 40 blocks of 15 values, DSP load cycles 58%, "
                   "progMem 47%, xmem 23%, ymem 60%, zeropage 105%, dynmem 47%\n"
                   "  over the DSP's zeropage: the synthesizer will not play this patch as it should\n"
                   "  1Template.pch, modules 1 to 40 (CtrlSeq): " + Gapped + "P16=1, P17 unset" + InTurn + "\n"
                   "@2Template.pch: 0 values, " + NoHeader + "\n@3Template.pch: 0 values, " + NoHeader +
                       "\n@4Template.pch: 0 values, " + NoHeader + "\nTotal: 600 values (a run uses at most 2048)\n"},
        TCheckCase{"ModulesTheEditorsReadOtherwise", {ReadOtherwise(), NoBlock, NoBlock, NoBlock}, true, 0,
                   "@1Template.pch: 45 values, Nord Modular patch 2.10, 3 blocks of 15 values, DSP load cycles 10%, "
                   "progMem 7%, xmem 4%, ymem 8%, zeropage 15%, dynmem 8%\n"
                   "  1Template.pch, module 1 (EventSeq): its P lines say steps on: row 1 at 4, as the maker's editor "
                   "and NME read it; g2ools reads no step on, from BP0=0\n"
                   "  1Template.pch, module 2 (2Output): its P lines say outputs 1/2, as the maker's editor and NME "
                   "read it; g2ools reads outputs 3/4\n"
                   "  1Template.pch, module 5 (CtrlSeq): its P lines say loop on, as the maker's editor and NME read "
                   "it; g2ools reads loop off, from BP0=0\n"
                   "  g2ools cannot read 1Template.pch: module 6 (CtrlSeq) has no BP0 line, which g2ools needs of a "
                   "sequencer\n"
                   "@2Template.pch: 0 values, " + NoHeader + "\n@3Template.pch: 0 values, " + NoHeader +
                       "\n@4Template.pch: 0 values, " + NoHeader + "\nTotal: 45 values (a run uses at most 2048)\n"},
        // A type the table lacks is named, not guessed; its Type line counts
        // whatever its letter case.
        TCheckCase{"TypeTheTableLacks",
                   {Patch210({16}) + "[Module 2]\r\nType=200\r\n\r\n[module 3]\r\nTYPE=200 \r\n\r\n[Module 4]\r\n"
                                     "Type=77x\r\n",
                    NoBlock, NoBlock, NoBlock},
                   true, 0,
                   "@1Template.pch: 16 values, Nord Modular patch 2.10, 1 block of 16 values" + Load1 + "\n"
                   "  the DSP load leaves out 2 modules of type 200, which the resource table does not know\n"
                   "@2Template.pch: 0 values, " + NoHeader + "\n@3Template.pch: 0 values, " + NoHeader +
                       "\n@4Template.pch: 0 values, " + NoHeader + "\nTotal: 16 values (a run uses at most 2048)\n"},
        // A sequencer shorter than 16 steps (P16=7) leaves its block open:
        // its values, its own last two lines included, go on into the next
        // template up to the first P16=15 there.
        TCheckCase{"SequencerOfOtherLength", {Patch210({16, 16}, false), Patch210({16, 16}), Patch210({16}), Patch30},
                   true, 0,
                   "@1Template.pch: 34 values, Nord Modular patch 2.10, 1 block of 16 values, 1 block left open" +
                       Load2 + "\n"
                   "  block 2 (line 32, [Module 2]) goes on into 2Template.pch up to its line 27: 34 values in all\n"
                   "@2Template.pch: 32 values, Nord Modular patch 2.10, 16 values of block 2 of 1Template.pch, "
                   "1 block of 16 values" + Load2 + "\n"
                   "@3Template.pch: 16 values, Nord Modular patch 2.10, 1 block of 16 values" + Load1 + "\n"
                   "@4Template.pch: 0 values, Nord Modular patch 3.0 (takes no values)\n"
                   "Total: 82 values (a run uses at most 2048)\n"}),
    [](const auto& Info) { return Info.param.Name; });

// How the kind is told from the header: the breaks and letter case of
// users' files may vary, the lines that say what a file is may not.
struct TKindCase {
    std::string Name;
    std::string Text;
    // The load figures and remark lines belong to it too, so it may span several lines; the last
    // line feed is added by the test.
    std::string Kind; // as --check prints it after the value count
};

void PrintTo(const TKindCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ConverterCheckKind : public Converter, public ::testing::WithParamInterface<TKindCase> {};

// Only template 1 varies. The other three hold no block and never change, which keeps status and
// count the same for all kinds.
TEST_P(ConverterCheckKind, TellsTheKindFromTheHeader)
{
    const TKindCase& Case = GetParam();
    WriteTemplate(FApp, 1, Case.Text);
    for (int J = 2; J <= 4; ++J)
        WriteTemplate(FApp, J, NoBlock);

    const TExit E = RunProgram(FExe, {"--check"}, FWork);

    EXPECT_EQ(E.Status, 0);
    // Cuts the report off where the line of template 2 begins, which leaves everything said about
    // template 1. If that line were absent, find() would return npos, the whole output would be
    // taken and the comparison would fail.
    EXPECT_EQ(E.Out.substr(0, E.Out.find(FApp + "2Template.pch")), FApp + "1Template.pch: 0 values, " + Case.Kind + "\n");
}

// A header without modules has no blocks and a load of 0 percent throughout.
const std::string Is210 = "Nord Modular patch 2.10, no blocks" + Load0;
const std::string Is30 = "Nord Modular patch 3.0 (takes no values)";
const std::string NoVersion = "not a Nord Modular patch (its [Header] has no Version line)";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterCheckKind,
    ::testing::Values(
        TKindCase{"CrLf210", "[Header]\r\nVersion=Nord Modular patch 2.10\r\n", Is210},
        TKindCase{"Cr210", "[Header]\rVersion=Nord Modular patch 2.10\r", Is210},
        TKindCase{"OtherLinesFirst210", "[Header]\r\nInfo=a patch\r\nName=x\r\nVersion=Nord Modular patch 2.10\r\n",
                  Is210},
        TKindCase{"LetterCaseAndTrailingBlanks210", "[HEADER] \r\nversion=nord modular PATCH 2.10\t \r\n", Is210},
        TKindCase{"CrLf30", "[Header]\r\nVersion=Nord Modular patch 3.0\r\n1 2 3\r\n[/Header]\r\n", Is30},
        TKindCase{"Lf30", "[Header]\nVersion=Nord Modular patch 3.0\n1 2 3\n[/Header]\n",
                  Is30 + "\n  some lines end in LF alone, which a run does not take as a line end (it takes CR LF or CR)"},
        TKindCase{"Lf210", "[Header]\nVersion=Nord Modular patch 2.10\n[Module 1]\nType=91\nP0=1\nP16=15\n",
                  "Nord Modular patch 2.10, no blocks" + Load1 +
                      "\n  g2ools cannot read 1Template.pch: module 1 (CtrlSeq) has no BP0 line, which g2ools needs of "
                      "a sequencer"
                      "\n  some lines end in LF alone, which a run does not take as a line end (it takes CR LF or CR)"},
        TKindCase{"OtherNumber", "[Header]\r\nVersion=Nord Modular patch 3.03\r\n",
                  "not a Nord Modular patch (its version is \"Nord Modular patch 3.03\")"},
        TKindCase{"ShortNumber", "[Header]\r\nVersion=Nord Modular patch 2.1\r\n",
                  "not a Nord Modular patch (its version is \"Nord Modular patch 2.1\")"},
        TKindCase{"SpaceBeforeTheValue", "[Header]\r\nVersion= Nord Modular patch 2.10\r\n",
                  "not a Nord Modular patch (its version is \" Nord Modular patch 2.10\")"},
        TKindCase{"LongVersion", "[Header]\r\nVersion=" + std::string(50, 'x') + "\r\n",
                  "not a Nord Modular patch (its version is \"" + std::string(40, 'x') + "...\")"},
        TKindCase{"VersionInAModule", "[Header]\r\nName=x\r\n[Module 1]\r\nVersion=Nord Modular patch 2.10\r\n",
                  NoVersion},
        TKindCase{"NoVersion", "[Header]\r\nName=x\r\n", NoVersion},
        TKindCase{"HeaderNotFirst", "\r\n[Header]\r\nVersion=Nord Modular patch 2.10\r\n", NoHeader},
        TKindCase{"IndentedHeader", " [Header]\r\nVersion=Nord Modular patch 2.10\r\n", NoHeader},
        TKindCase{"Empty", "", "not a Nord Modular patch (it is empty)"},
        // The readings a 2.10 template's notes say it is made for; not from
        // another section.
        TKindCase{"ReadingsInItsNotes",
                  "[Header]\r\nVersion=Nord Modular patch 2.10\r\n[Notes]\r\nL0=x\r\nL12=Readings: link on step 16.\r\n",
                  Is210 + "\n  made for the readings: link on step 16."},
        TKindCase{"ReadingsOutsideItsNotes",
                  "[Header]\r\nVersion=Nord Modular patch 2.10\r\nL0=Readings: link on step 16.\r\n[Notes]\r\nLx=Readings: y\r\n",
                  Is210}),
    [](const auto& Info) { return Info.param.Name; });

// Ties two separate answers together: the number of lines --check announces for each template and
// the number a real run fills in. An error in either count shows as a difference.
TEST_F(Converter, CheckCountsWhatARunFills)
{
    // A block left open (P16=7) from template 2 into template 3: the run's
    // outputs must hold exactly as many filled lines as --check counts.
    const std::vector<std::string> Texts = {Patch210({16, 14}), Patch210({16}, false), Closes, Patch210({18})};
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(FApp, J, Texts[static_cast<std::size_t>(J - 1)]);
    // Checked before any output is counted, as the loop below needs its text.
    const TExit Check = RunProgram(FExe, {"--check"}, FWork);
    ASSERT_EQ(Check.Status, 0);
    // As many bytes as a run can use, so no line stays unfilled for want of values. The byte 0xFE
    // is 254 and is halved to 127, a value that serves as the mark of a filled line.
    WriteFile(FDir / "s.raw", std::string(2048, '\xFE'));
    ASSERT_EQ(RunProgram(FExe, {FDir / "s.raw", FOut + "x"}, FWork).Status, 0);

    std::size_t Total = 0;
    for (int J = 1; J <= 4; ++J) {
        // No template line holds 127, so each one in an output was filled.
        const std::string Out = ReadFile(FOut + std::to_string(J) + "x.pch");
        std::size_t Filled = 0;
        // The line end is part of the search text, so only complete values match. The search goes
        // on one character behind the last hit; two hits can't overlap, so none is counted twice.
        for (std::size_t At = Out.find("=127\r\n"); At != std::string::npos; At = Out.find("=127\r\n", At + 1))
            ++Filled;
        Total += Filled;
        // The count found in the output is put into the expected line. The plural is right here
        // because none of the four counts is 1.
        const std::string Line = FApp + std::to_string(J) + "Template.pch: " + std::to_string(Filled) + " values, ";
        EXPECT_NE(Check.Out.find(Line), std::string::npos) << Line << "\n" << Check.Out;
    }
    // Template 1 gives 16 + 14. Template 2 gives 16 steps and the two lines after them, as its
    // block stays open. Template 3 gives the two lines before its P16=15, and template 4 its 18
    // steps.
    EXPECT_EQ(Total, 30u + 18u + 2u + 18u) << "the open block's own last lines and two of template 3";
    EXPECT_NE(Check.Out.find("\nTotal: " + std::to_string(Total) + " values "), std::string::npos) << Check.Out;
}

// The example templates placed beside this test program: within the DSP's
// budget, one block shape, nothing to look at; every part carries the
// counter that starts it.
TEST_F(Converter, CheckShowsTheLoadOfTheExampleTemplates)
{
    const std::string Dir = std::string(TINDREL2_TEST_BIN_DIR) + "/";
    const TExit E = RunProgram(FExe, {"--templates", Dir, "--check"}, FWork);
    EXPECT_EQ(E.Status, 0);
    std::string Expected;
    for (int J = 1; J <= 4; ++J)
        Expected += Dir + std::to_string(J) + "Template.pch: 465 values, Nord Modular patch 2.10, 31 blocks of 15 "
                    "values, DSP load cycles 65%, progMem 42%, xmem 21%, ymem 50%, zeropage 96%, dynmem 44%\n"
                    "  made for the readings: link on step 16, reset on the next clock.\n";
    EXPECT_EQ(E.Out, Expected + "Total: 1860 values (a run uses at most 2048)\n");
}

// --check PATCH...: a run's outputs in both formats, read alike; a file
// that is no patch, status 1; one that is not there, an error.
TEST_F(Converter, CheckReadsOutputPatches)
{
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(FApp, J, ReadFile(std::string(TINDREL2_TEST_BIN_DIR) + "/" + std::to_string(J) + "Template.pch"));
    WriteFile(FDir / "s.raw", Bytes({0x10, 0x20, 0xFF}));
    ASSERT_EQ(RunProgram(FExe, {FDir / "s.raw", FOut + "two"}, FWork).Status, 0);
    ASSERT_EQ(RunProgram(FExe, {"--format", "3.0", FDir / "s.raw", FOut + "three"}, FWork).Status, 0);
    ASSERT_EQ(ReadFile(FOut + "1three.pch").rfind("[Header]\r\nVersion=Nord Modular patch 3.0\r\n", 0), 0u);

    const TExit Two = RunProgram(FExe, {"--check", FOut + "1two.pch"}, FWork);
    const TExit Three = RunProgram(FExe, {"--check", FOut + "1three.pch"}, FWork);
    EXPECT_EQ(Two.Status, 0) << Two.Err;
    EXPECT_EQ(Three.Status, 0) << Three.Err;
    const std::string Load = ", 41 modules, DSP load cycles 65%, progMem 42%, xmem 21%, ymem 50%, zeropage 96%, dynmem 44%\n";
    EXPECT_EQ(Two.Out.rfind(FOut + "1two.pch: Nord Modular patch 2.10" + Load, 0), 0u) << Two.Out;
    EXPECT_EQ(Three.Out.rfind(FOut + "1three.pch: Nord Modular patch 3.0" + Load, 0), 0u) << Three.Out;
    // The sequencers as an editor loads them, alike in both forms.
    EXPECT_EQ(Two.Out.substr(Two.Out.find('\n')), Three.Out.substr(Three.Out.find('\n')));
    EXPECT_NE(Two.Out.find("  module 1 (CtrlSeq, Steps 1-15): steps 8 16 127 64 64"), std::string::npos) << Two.Out;
    EXPECT_NE(Two.Out.find("  module 41 (EventSeq, Start at 125): 16 steps, loop off, rows trigger and trigger, steps on: row 1 at 1\n"),
              std::string::npos) << Two.Out;

    const TExit NoPatch = RunProgram(FExe, {"--check", FDir / "s.raw"}, FWork);
    EXPECT_EQ(NoPatch.Status, 1);
    EXPECT_EQ(NoPatch.Out, FDir / "s.raw" + ": not a Nord Modular patch (it does not start with a [Header] line)\n");
    const TExit Gone = RunProgram(FExe, {"--check", FDir / "gone.pch"}, FWork);
    EXPECT_EQ(Gone.Status, 2);
    EXPECT_EQ(Gone.Out, "");
    EXPECT_EQ(Gone.Err, "tindrel2-convert: cannot open '" + FDir / "gone.pch" + "': File not found\n");
}

// --format 3.0 with a template 3.0 cannot hold: status 2, the template,
// its module and what is missing named, and nothing written.
TEST_F(Converter, Format30RefusesAnUnmappableTemplateBeforeWriting)
{
    for (int J = 1; J <= 4; ++J) {
        std::string Text = ReadFile(std::string(TINDREL2_TEST_BIN_DIR) + "/" + std::to_string(J) + "Template.pch");
        if (J == 2) // its keyboard, module 32, an oscillator of a type 3.0 is not written with here
            Text.replace(Text.find("\r\nType=1\r\n"), 10, "\r\nType=7\r\n");
        WriteTemplate(FApp, J, Text);
    }
    WriteFile(FDir / "s.raw", Bytes({0x10, 0x20, 0xFF}));
    const TExit E = RunProgram(FExe, {"--format=3.0", FDir / "s.raw", FOut + "x"}, FWork);
    EXPECT_EQ(E.Status, 2);
    EXPECT_EQ(E.Out, "");
    EXPECT_EQ(E.Err, "tindrel2-convert: cannot write '" + FApp + "2Template.pch' as Nord Modular patch 3.0: module 32 "
                     "(OscA): the 3.0 form of its type is not known here\n");
    EXPECT_TRUE(ListDir(FOut).empty());
    EXPECT_EQ(ListDir(FApp).size(), 5u); // no scratch file either

    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"--format", "3", FDir / "s.raw", FOut + "x"},
          std::vector<std::string>{"--format", "3.0", "--check"}})
        EXPECT_EQ(RunProgram(FExe, Args, FWork).Status, 64);
}

// Four templates of 600 lines take 2400 values, more than a run can fill. The check has to report
// the true number, so that the user sees how far the templates go beyond the limit.
TEST_F(Converter, CheckOfTheTemplatesAboveTheLimitCountsThemAll)
{
    std::string Tpl = "Type=91\r\n";
    for (int K = 0; K < 600; ++K)
        Tpl += "P" + std::to_string(K) + "=0\r\n";
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(FApp, J, Tpl);
    const TExit E = RunProgram(FExe, {"--check"}, FWork);
    EXPECT_EQ(E.Status, 0);
    EXPECT_NE(E.Out.find("\nTotal: 2400 values (a run uses at most 2048)\n"), std::string::npos) << E.Out;
}

// ------------------------------------------------------ standard input

// Runs with "-" as the sample and a temporary folder of the test's own,
// which must be empty again afterwards.
class ConverterStdin : public Converter {
protected:
    // Opens Input as the program's standard input and points TMPDIR to the test's own folder. Both
    // apply to the child alone, and without TMPDIR the copy of the input would go to a shared
    // folder where a leftover could not be told from other files.
    TExit RunWithStdin(const std::string& Input, const std::vector<std::string>& Args)
    {
        return RunProgram(FExe, Args, FWork, TSetup{false, Input, {"TMPDIR=" + FTmp}});
    }

    // The base class is built first, so FDir exists when this subfolder is made.
    std::string FTmp = FDir.SubDir("tmp");
};

// The expected output of a template that opens a block and has one parameter line for each byte of
// Sample, numbered from 0. The two bytes 0x10 and 0x20 give P0=8 and P1=16. The cast keeps bytes
// above 0x7F from turning negative before they are halved.
std::string Values(const std::string& Sample)
{
    std::string Lines = "Type=91\r\n";
    for (std::size_t K = 0; K < Sample.size(); ++K)
        Lines += "P" + std::to_string(K) + "=" + std::to_string(static_cast<unsigned char>(Sample[K]) >> 1) + "\r\n";
    return Lines;
}

struct TStdinCase {
    std::string Name;
    std::string Sample;
    std::vector<std::string> Args; // "@" is the test folder
    int Status;
    std::string Out;
    std::string Err;
    std::vector<std::string> Outputs; // ListDir() of out/ afterwards
};

void PrintTo(const TStdinCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Inherits the temporary folder and the way to start a program with an input from ConverterStdin,
// and adds the table.
class ConverterStdinRun : public ConverterStdin, public ::testing::WithParamInterface<TStdinCase> {};

TEST_P(ConverterStdinRun, ConvertsAsFromAFileAndLeavesNoTemporaryFile)
{
    const TStdinCase& Case = GetParam();
    Templates(4);
    WriteFile(FDir / "in", Case.Sample);
    std::vector<std::string> Args;
    for (const std::string& A : Case.Args)
        Args.push_back(At(A));

    const TExit E = RunWithStdin(FDir / "in", Args);

    EXPECT_EQ(E.Status, Case.Status);
    EXPECT_EQ(E.Out, At(Case.Out));
    if (Case.Status == 0) {
        // The warnings of the same bytes' run, those of the row among them.
        EXPECT_EQ(E.Err, WarningsOfRun(FDir / "in", "-", Args.back()));
        EXPECT_NE(E.Err.find(At(Case.Err)), std::string::npos) << E.Err;
    } else {
        EXPECT_EQ(E.Err, At(Case.Err));
    }
    EXPECT_EQ(ListDir(FOut), Case.Outputs);
    EXPECT_TRUE(ListDir(FTmp).empty()) << "the copy of standard input is gone";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterStdinRun,
    ::testing::Values(
        TStdinCase{"EmptyStream", "", {"-", "@out/x"}, 0, Lines({MsgCredit1, MsgCredit2, MsgFinished}),
                   "tindrel2-convert: the sample '-' is empty, so no value is filled in\n", {"1x.pch"}},
        TStdinCase{"Bytes2049", std::string(2049, '\x10'), {"-", "@out/x"}, 0,
                   Lines({MsgCredit1, MsgCredit2, MsgTruncating, MsgFinished}),
                   "tindrel2-convert: the templates hold 4 of the first 2048 values of the sample '-'; the last 2044 "
                   "of them are left out\n",
                   {"1x.pch", "2x.pch", "3x.pch", "4x.pch"}},
        TStdinCase{"AfterDoubleDash", "\x10\x20", {"--", "-", "@out/x"}, 0,
                   Lines({MsgCredit1, MsgCredit2, MsgFinished}), "", {"1x.pch", "2x.pch"}},
        TStdinCase{"FailingRun", "\x10\x20", {"-", "@out/nope/x"}, 2, Credits,
                   "tindrel2-convert: cannot create '@out/nope/1x.pch': Invalid filename (there is no folder "
                   "'@out/nope')\n",
                   {}},
        TStdinCase{"RefusedName", "\x10", {"-", "@app/Template.pch"}, 1,
                   Credits + "Output file: @app/1Template.pch would overwrite the template file @app/1Template.pch! "
                             "Please choose another output file name\n",
                   "", {}}),
    [](const auto& Info) { return Info.param.Name; });

// Stops with status 1 after the opening lines, so the input had been copied already and the copy
// has to be removed on this path as well.
TEST_F(ConverterStdin, TemplateMissingLeavesNoTemporaryFile)
{
    WriteFile(FDir / "in", "\x10");
    const TExit E = RunWithStdin(FDir / "in", {"-", FOut + "x"});
    EXPECT_EQ(E.Status, 1);
    EXPECT_EQ(E.Out, Credits + Lines({MsgMissing(FApp + "1Template.pch"), MsgEnsure}));
    EXPECT_TRUE(ListDir(FTmp).empty());
}

// A folder can be opened for reading, so the program starts, but reading from it fails. Standard
// output stays empty because the input is copied before the run begins, and the message names the
// dash and not a path.
TEST_F(ConverterStdin, UnreadableStreamIsNamedAsTheDash)
{
    Templates(1);
    const TExit E = RunWithStdin(FDir.Path(), {"-", FOut + "x"}); // a folder as standard input
    EXPECT_EQ(E.Status, 2);
    EXPECT_EQ(E.Out, "");
    EXPECT_EQ(E.Err, "tindrel2-convert: cannot read '-': File access denied\n");
    EXPECT_TRUE(ListDir(FTmp).empty());
    EXPECT_TRUE(ListDir(FOut).empty());
}

TEST_F(ConverterStdin, MissingTemporaryFolderFailsOnCreatingTheCopy)
{
    Templates(1);
    WriteFile(FDir / "in", "\x10");
    // The division binds tighter than the plus, so the path is joined first and "TMPDIR=" is then
    // put in front of it. The folder "nope" is never created.
    const TExit E = RunProgram(FExe, {"-", FOut + "x"}, FWork, TSetup{false, FDir / "in", {"TMPDIR=" + FDir / "nope"}});
    EXPECT_EQ(E.Status, 2);
    // The name in the message still ends in the pattern XXXXXX, as no file was created that could
    // have given it its final letters.
    EXPECT_EQ(E.Err, "tindrel2-convert: cannot create '" + FDir / "nope/tindrel2-stdin-XXXXXX': Invalid filename "
                     "(there is no folder '" + FDir / "nope')\n");
    EXPECT_TRUE(ListDir(FOut).empty());
}

// Ends the converter by a signal while it waits for input, the moment at which its temporary copy
// exists and no ordinary return would remove it.
TEST_F(ConverterStdin, EndedWhileReadingLeavesNoTemporaryFile)
{
    Templates(1);
    const std::string Fifo = FDir / "fifo";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // Held open for writing, so the converter waits for bytes that never come.
    const int Writer = ::open(Fifo.c_str(), O_RDWR | O_CLOEXEC);
    // Opening the pipe for reading and writing does not wait for a partner on Linux. The
    // descriptor is closed on exec, so the converter has no writing end of its own and the test
    // alone keeps the stream open.
    ASSERT_GE(Writer, 0);
    // Kept as an object and not run through RunProgram, since the test has to act while the
    // program is still running.
    TProgram Run(FExe, {"-", FOut + "x"}, FWork, TSetup{false, Fifo, {"TMPDIR=" + FTmp}});
    // The copy exists once the converter waits on its input.
    for (int Tries = 0; ListDir(FTmp).empty() && Tries < 10000; ++Tries)
        ::usleep(1000);
    // The loop before it looks once a millisecond and gives up after 10000 tries, so a converter
    // that never makes the copy fails here instead of hanging the test.
    EXPECT_EQ(ListDir(FTmp).size(), 1u);
    // Sent only after the copy has been seen, as an earlier signal would leave nothing to clean up
    // and prove nothing.
    Run.Signal(SIGTERM);
    const TExit E = Run.Wait();
    ::close(Writer);
    // The status must show death by the signal and not an ordinary exit code, so a calling shell
    // can still tell that the converter was stopped. The copy is gone nevertheless.
    EXPECT_EQ(E.Status, 1000 + SIGTERM);
    EXPECT_TRUE(ListDir(FTmp).empty());
    EXPECT_TRUE(ListDir(FOut).empty());
}

// sox writes a real sound as bare unsigned bytes into the pipe; the outputs
// are those of the same bytes converted from a file. Without dither (-D),
// so that both runs of sox give the same bytes.
TEST_F(ConverterStdin, SoxPipelineGivesTheOutputsOfTheSameBytesFromAFile)
{
    std::string Tpl = "Type=91\r\n";
    for (int K = 0; K < 600; ++K)
        Tpl += "P" + std::to_string(K) + "=0\r\n";
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(FApp, J, Tpl);
    const std::string Wav = FDir / "tone.wav";
    const TExit Made =
        RunProgram("/bin/sh", {"-c", "sox -n -r 8000 -c 1 -b 16 \"$0\" synth 0.3 sine 440", Wav}, FWork);
    ASSERT_EQ(Made.Status, 0) << Made.Err;
    const std::string Sox = "sox -D \"$1\" -t u8 -c 1 - rate 8k trim 0 2048s";

    const TExit Piped = RunProgram("/bin/sh", {"-c", Sox + " | \"$0\" - \"$2\"", FExe, Wav, FOut + "drum"}, FWork,
                                   TSetup{false, {}, {"TMPDIR=" + FTmp}});
    ASSERT_EQ(RunProgram("/bin/sh", {"-c", Sox + " > \"$2\"", FExe, Wav, FDir / "tone.raw"}, FWork).Status, 0);
    const std::string Bytes = ReadFile(FDir / "tone.raw");
    const std::string Ref = FDir.SubDir("ref");
    const TExit FromFile = RunProgram(FExe, {FDir / "tone.raw", Ref + "drum"}, FWork);

    EXPECT_EQ(Piped.Status, 0) << Piped.Err;
    EXPECT_EQ(Piped.Out, Lines({MsgCredit1, MsgCredit2, MsgFinished}));
    EXPECT_EQ(Piped.Err, WarningsOfRun(FDir / "tone.raw", "-", FOut + "drum"));
    EXPECT_EQ(Bytes.size(), 2048u) << "0.3 s at 8 kHz, trimmed to 2048 samples";
    EXPECT_EQ(FromFile.Status, 0);
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"1drum.pch", "2drum.pch", "3drum.pch", "4drum.pch"}));
    EXPECT_TRUE(Contents(FOut) == Contents(Ref)) << "the outputs differ from those of the file";
    EXPECT_TRUE(ReadFile(FOut + "1drum.pch") == Values(Bytes.substr(0, 600))) << "the values are the bytes halved";
    EXPECT_TRUE(ListDir(FTmp).empty());
}

} // namespace
