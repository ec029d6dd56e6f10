// End-to-end runs of the real command-line converter, copied into a
// temporary folder that is its application directory.

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace TestFiles;

namespace {

struct TExit {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// What a started program gets beside its arguments.
struct TSetup {
    bool Unprivileged = false;
    std::string Stdin;             // a file for standard input, or the parent's
    std::vector<std::string> Env;  // NAME=VALUE set for the program
};

// A started program whose standard output and error go to files.
class TProgram {
public:
    TProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd,
             bool Unprivileged = false)
        : TProgram(Exe, Args, Cwd, TSetup{Unprivileged, {}, {}})
    {
    }
    TProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd,
             const TSetup& Setup)
        : FOutFile(FLogs / "out"), FErrFile(FLogs / "err")
    {
        std::vector<std::string> Argv = {Exe};
        Argv.insert(Argv.end(), Args.begin(), Args.end());
        std::fflush(nullptr);
        FPid = ::fork();
        if (FPid < 0)
            throw std::runtime_error("cannot fork");
        if (FPid == 0) {
            const int OutFd = ::open(FOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int ErrFd = ::open(FErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (OutFd < 0 || ErrFd < 0 || ::dup2(OutFd, 1) < 0 || ::dup2(ErrFd, 2) < 0 || ::chdir(Cwd.c_str()) != 0 ||
                (Setup.Unprivileged && !DropPrivileges()))
                ::_exit(126);
            if (!Setup.Stdin.empty()) {
                const int InFd = ::open(Setup.Stdin.c_str(), O_RDONLY);
                if (InFd < 0 || ::dup2(InFd, 0) < 0)
                    ::_exit(126);
            }
            for (const std::string& Var : Setup.Env) {
                const std::size_t Equals = Var.find('=');
                if (::setenv(Var.substr(0, Equals).c_str(), Var.substr(Equals + 1).c_str(), 1) != 0)
                    ::_exit(126);
            }
            std::vector<char*> Pointers;
            for (std::string& A : Argv)
                Pointers.push_back(A.data());
            Pointers.push_back(nullptr);
            ::execv(Exe.c_str(), Pointers.data());
            ::_exit(127);
        }
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;
    ~TProgram()
    {
        if (FPid > 0)
            (void)Wait();
    }

    void Signal(int Number) const { ::kill(FPid, Number); }

    TExit Wait()
    {
        int Status = 0;
        ::waitpid(FPid, &Status, 0);
        FPid = -1;
        return {WIFEXITED(Status) ? WEXITSTATUS(Status) : 1000 + WTERMSIG(Status), ReadFile(FOutFile),
                ReadFile(FErrFile)};
    }

private:
    TTempDir FLogs;
    std::string FOutFile;
    std::string FErrFile;
    pid_t FPid = -1;
};

TExit RunProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd,
                 bool Unprivileged = false)
{
    return TProgram(Exe, Args, Cwd, Unprivileged).Wait();
}

TExit RunProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd,
                 const TSetup& Setup)
{
    return TProgram(Exe, Args, Cwd, Setup).Wait();
}

std::string Lines(std::initializer_list<std::string> Items)
{
    std::string Text;
    for (const std::string& I : Items)
        Text += I + "\n";
    return Text;
}

const std::string Usage = "Usage: tindrel2-convert [--templates DIR] [--] SAMPLE OUTPUT\n"
                          "  or:  tindrel2-convert [--templates DIR] --check";

// A folder holding a copy of the converter: "app/" with the program and
// its templates, "out/" for outputs and "work/" as working directory.
class Converter : public ::testing::Test {
protected:
    Converter()
    {
        std::filesystem::copy_file(TINDREL2_CONVERTER, FExe);
        ::chmod(FExe.c_str(), 0755);
    }

    void Templates(int Count)
    {
        for (int J = 1; J <= Count; ++J)
            WriteTemplate(FApp, J, "Type=91\r\nP0=x\r\nP16=15\r\n");
    }

    // "@" stands for the test folder.
    std::string At(const std::string& Text) const
    {
        std::string Result;
        for (char C : Text)
            Result += C == '@' ? FDir.Path() : std::string(1, C);
        return Result;
    }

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
    EXPECT_EQ(E.Err, "");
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
    std::string Err; // exact, or for usage errors the start of it
    bool ScratchStays = false; // a file failure after the sample was read
};

void PrintTo(const TExitCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ConverterExit : public Converter, public ::testing::WithParamInterface<TExitCase> {};

TEST_P(ConverterExit, StatusAndStreams)
{
    const TExitCase& Case = GetParam();
    Templates(Case.Templates);
    WriteFile(FDir / "s.raw", Case.Sample);
    std::vector<std::string> Args;
    for (const std::string& A : Case.Args)
        Args.push_back(At(A));

    const TExit E = RunProgram(FExe, Args, FWork);

    EXPECT_EQ(E.Status, Case.Status);
    EXPECT_EQ(E.Out, At(Case.Out));
    if (Case.Status == 64)
        EXPECT_EQ(E.Err.find(At(Case.Err)), 0u) << E.Err;
    else
        EXPECT_EQ(E.Err, At(Case.Err));
    EXPECT_EQ(Exists(FApp + "Temp"), Case.ScratchStays);
}

const std::string Credits = Lines({MsgCredit1, MsgCredit2});

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterExit,
    ::testing::Values(
        TExitCase{"Finished", 1, "\x10", {"@s.raw", "@out/x"}, 0, Lines({MsgCredit1, MsgCredit2, MsgFinished}), ""},
        TExitCase{"Truncating", 4, std::string(2049, '\x10'), {"@s.raw", "@out/x"}, 0,
                  Lines({MsgCredit1, MsgCredit2, MsgTruncating, MsgFinished}), ""},
        TExitCase{"MissingTemplate", 0, "\x10", {"@s.raw", "@out/x"}, 1,
                  Credits + Lines({MsgMissing("@app/1Template.pch"), MsgEnsure}), ""},
        TExitCase{"RefusedName", 4, "\x10", {"@s.raw", "@app/Template.pch"}, 1,
                  Credits + "Output file: @app/1Template.pch would overwrite the template file @app/1Template.pch! "
                            "Please choose another output file name\n",
                  ""},
        TExitCase{"MissingSample", 1, "", {"@missing.raw", "@out/x"}, 2, "",
                  "tindrel2-convert: Bug - an existing input file is needed (Process, line 36)\n"},
        TExitCase{"MissingOutputFolder", 1, "\x10", {"@s.raw", "@out/nope/x"}, 2, Credits,
                  "tindrel2-convert: cannot create '@out/nope/1x.pch': Invalid filename\n", true},
        TExitCase{"NoArguments", 1, "", {}, 64, "", "tindrel2-convert: "},
        TExitCase{"OneArgument", 1, "", {"@s.raw"}, 64, "", "tindrel2-convert: "},
        TExitCase{"ThreeArguments", 1, "", {"@s.raw", "@out/x", "@out/y"}, 64, "", "tindrel2-convert: "},
        TExitCase{"UnknownOption", 1, "", {"-x", "@s.raw", "@out/x"}, 64, "", "tindrel2-convert: unknown option '-x'"},
        TExitCase{"UnknownLongOption", 1, "", {"@s.raw", "--bogus"}, 64, "", "tindrel2-convert: unknown option"},
        TExitCase{"OnlyDoubleDash", 1, "", {"--"}, 64, "", "tindrel2-convert: "}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(Converter, UsageErrorsShowTheUsageLineAndTouchNothing)
{
    Templates(1);
    const TExit E = RunProgram(FExe, {"only-one"}, FWork);
    EXPECT_EQ(E.Status, 64);
    EXPECT_EQ(E.Out, "");
    EXPECT_NE(E.Err.find(Usage + "\n"), std::string::npos) << E.Err;
    EXPECT_TRUE(ListDir(FWork).empty());
}

TEST_F(Converter, HelpAndVersion)
{
    const TExit Help = RunProgram(FExe, {"--help"}, FWork);
    EXPECT_EQ(Help.Status, 0);
    EXPECT_EQ(Help.Out.rfind(Usage + "\n", 0), 0u) << Help.Out;
    for (const char* Option : {"--version", "--help", "--templates DIR", "--check"})
        EXPECT_NE(Help.Out.find(std::string("  ") + Option), std::string::npos) << Option;
    EXPECT_EQ(Help.Err, "");

    const TExit Version = RunProgram(FExe, {"--version"}, FWork);
    EXPECT_EQ(Version.Status, 0);
    EXPECT_EQ(Version.Out, "tindrel2-convert 1.2\n");
    EXPECT_EQ(Version.Err, "");
    EXPECT_EQ(ListDir(FApp), (std::vector<std::string>{"tindrel2-convert"}));
}

TEST_F(Converter, PassesNamesExactlyAsGiven)
{
    Templates(2);
    WriteFile(FWork + "-s.raw", Bytes({0x02, 0x04}));

    const TExit E = RunProgram(FExe, {"--", "-s.raw", "a b\\c:d"}, FWork);

    EXPECT_EQ(E.Status, 0) << E.Err;
    EXPECT_EQ(ListDir(FWork), (std::vector<std::string>{"-s.raw", "1a b\\c:d.pch", "2a b\\c:d.pch"}));
    EXPECT_EQ(ReadFile(FWork + "2a b\\c:d.pch"), "Type=91\r\nP0=2\r\nP16=15\r\n");
}

TEST_F(Converter, StartedThroughARelativePathUsesItsOwnFolder)
{
    WriteFile(FDir / "s.raw", Bytes({0x02}));

    const TExit Missing = RunProgram("../app/tindrel2-convert", {"../s.raw", "x"}, FWork);
    EXPECT_EQ(Missing.Status, 1);
    EXPECT_EQ(Missing.Out, Credits + Lines({MsgMissing(FApp + "1Template.pch"), MsgEnsure}));

    Templates(1);
    const TExit Done = RunProgram("../app/tindrel2-convert", {"../s.raw", "x"}, FWork);
    EXPECT_EQ(Done.Status, 0) << Done.Err;
    EXPECT_EQ(Contents(FWork), (std::vector<std::string>{"1x.pch: Type=91\r\nP0=1\r\nP16=15\r\n"}));
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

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
    EXPECT_EQ(ListDir(Links), (std::vector<std::string>{"conv"}));
}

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
    EXPECT_TRUE(ListDir(FOut).empty());
    ::chmod(FApp.c_str(), 0755);
}

TEST_F(Converter, ReadOnlySampleConverts)
{
    Templates(1);
    WriteFile(FDir / "ro.raw", Bytes({0x7E}), 0444);

    const TExit E = RunProgram(FExe, {FDir / "ro.raw", FOut + "x"}, FWork, true);

    EXPECT_EQ(E.Status, 0) << E.Err;
    EXPECT_EQ(ReadFile(FOut + "1x.pch"), "Type=91\r\nP0=63\r\nP16=15\r\n");
}

TEST_F(Converter, ConvertersStartedTogetherEachGetTheirOwnValues)
{
    constexpr int Count = 8;
    constexpr int Rounds = 2;
    // Four templates of 64 parameter lines; 256-byte samples fill them.
    std::string Tpl = "Type=91\r\n";
    for (int K = 0; K < 64; ++K)
        Tpl += "P" + std::to_string(K) + "=x\r\n";
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(FApp, J, Tpl);
    auto SampleOf = [](int I, int R) {
        std::string S;
        for (int K = 0; K < 256; ++K)
            S += static_cast<char>((K * (2 * I + 1) + 37 * R + I) & 0xFF);
        return S;
    };
    for (int R = 0; R < Rounds; ++R) {
        std::vector<std::unique_ptr<TProgram>> Runs;
        for (int I = 0; I < Count; ++I) {
            const std::string Name = std::to_string(I) + "_" + std::to_string(R);
            WriteFile(FDir / ("s" + Name + ".raw"), SampleOf(I, R));
            Runs.push_back(std::make_unique<TProgram>(FExe, std::vector<std::string>{FDir / ("s" + Name + ".raw"),
                                                                                    FOut + "c" + Name},
                                                      FWork));
        }
        for (auto& Run : Runs) {
            const TExit E = Run->Wait();
            EXPECT_EQ(E.Status, 0) << E.Err;
            EXPECT_EQ(E.Out, Lines({MsgCredit1, MsgCredit2, MsgFinished}));
        }
    }
    for (int R = 0; R < Rounds; ++R)
        for (int I = 0; I < Count; ++I) {
            const std::string Name = std::to_string(I) + "_" + std::to_string(R);
            const std::string S = SampleOf(I, R);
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

    EXPECT_EQ(E.Status, 2);
    EXPECT_EQ(E.Out, Credits);
    EXPECT_EQ(E.Err, At(Case.Err));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterErrorLine,
    ::testing::Values(
        TErrorLineCase{"MissingOutputFolder", [](const std::string&) {}, {"@s.raw", "@out/nope/dd"}, false,
                       "tindrel2-convert: cannot create '@out/nope/1dd.pch': Invalid filename\n"},
        TErrorLineCase{"OutputIsAFolder", [](const std::string& D) { MakeDir(D + "out/1dd.pch"); },
                       {"@s.raw", "@out/dd"}, false,
                       "tindrel2-convert: cannot create '@out/1dd.pch': File access denied\n"},
        TErrorLineCase{"RelativeOutputIsNamedAsGiven", [](const std::string& D) { MakeDir(D + "work/1dd.pch"); },
                       {"@s.raw", "dd"}, false, "tindrel2-convert: cannot create '1dd.pch': File access denied\n"},
        TErrorLineCase{"ApplicationFolderNotWritable",
                       [](const std::string& D) { ::chmod((D + "app").c_str(), 0555); }, {"@s.raw", "@out/dd"},
                       true, "tindrel2-convert: cannot create '@app/Temp': File access denied\n"},
        TErrorLineCase{"TemplateCannotBeOpened",
                       [](const std::string& D) { ::chmod((D + "app/2Template.pch").c_str(), 0000); },
                       {"@s.raw", "@out/dd"}, true,
                       "tindrel2-convert: cannot open '@app/2Template.pch': File access denied\n"},
        TErrorLineCase{"OutputOnAFullDisk",
                       [](const std::string& D) { (void)::symlink("/dev/full", (D + "out/1dd.pch").c_str()); },
                       {"@s.raw", "@out/dd"}, false,
                       "tindrel2-convert: cannot write '@out/1dd.pch': I/O error " + std::to_string(ENOSPC) + "\n"}),
    [](const auto& Info) { return Info.param.Name; });

// ------------------------------------------------------- --templates DIR

// Templates in "tpl/" that differ from the program's own, so the outputs
// tell which were used; "-" in the list leaves template j out.
void WriteTemplateSet(const std::string& Dir, const std::string& Which)
{
    for (std::size_t J = 1; J <= Which.size(); ++J)
        if (Which[J - 1] != '-')
            WriteTemplate(Dir, static_cast<int>(J), "Type=91\r\nQ=tpl\r\nP0=x\r\nP16=15\r\n");
}

struct TTemplatesCase {
    std::string Name;
    std::string Set;               // WriteTemplateSet of tpl/, "" for no folder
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
    if (Case.Status == 64)
        EXPECT_EQ(E.Err.find(At(Case.Err)), 0u) << E.Err;
    else
        EXPECT_EQ(E.Err, At(Case.Err));
    EXPECT_EQ(Contents(FOut), Case.Outputs);
    EXPECT_EQ(ListDir(FApp), (std::vector<std::string>{"1Template.pch", "2Template.pch", "3Template.pch",
                                                       "4Template.pch", "tindrel2-convert"}))
        << "the program's folder is left alone";
    EXPECT_FALSE(Exists(FDir / "tpl/Temp")) << "the scratch file is gone";
}

const std::string Tpl1 = "1x.pch: Type=91\r\nQ=tpl\r\nP0=8\r\nP16=15\r\n";
const std::string Tpl2 = "2x.pch: Type=91\r\nQ=tpl\r\nP0=16\r\nP16=15\r\n";
const std::string NotAFolder = "tindrel2-convert: --templates: '@tpl' is not a folder\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterTemplates,
    ::testing::Values(
        TTemplatesCase{"GoodFolder", "1234", false, {"--templates", "@tpl", "@s.raw", "@out/x"}, 0,
                       Lines({MsgCredit1, MsgCredit2, MsgFinished}), "", {Tpl1, Tpl2}},
        TTemplatesCase{"GoodFolderWithDelimiter", "1234", false, {"--templates=@tpl/", "@s.raw", "@out/x"}, 0,
                       Lines({MsgCredit1, MsgCredit2, MsgFinished}), "", {Tpl1, Tpl2}},
        TTemplatesCase{"AfterTheOperands", "1234", false, {"@s.raw", "@out/x", "--templates", "@tpl"}, 0,
                       Lines({MsgCredit1, MsgCredit2, MsgFinished}), "", {Tpl1, Tpl2}},
        TTemplatesCase{"SecondTemplateMissing", "1-34", false, {"--templates", "@tpl", "@s.raw", "@out/x"}, 1,
                       Credits + Lines({MsgMissing("@tpl/2Template.pch"), MsgEnsure}), "", {Tpl1}},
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
    MakeDir(FOut + "1x.pch");

    const TExit E = RunProgram(FExe, {"--templates", Tpl, FDir / "s.raw", FOut + "x"}, FWork);

    EXPECT_EQ(E.Status, 2);
    EXPECT_EQ(E.Err, "tindrel2-convert: cannot create '" + FOut + "1x.pch': File access denied\n");
    EXPECT_EQ(ReadFile(Tpl + "Temp"), Bytes({0x08, 0x10})) << "the run's scratch file is in the folder";
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

// ---------------------------------------------------------------- --check

struct TCheckCase {
    std::string Name;
    std::vector<std::string> Templates; // template j's text, "-" for none
    bool InFolder;                      // with --templates @tpl, else beside the program
    int Status;
    std::string Out; // "@" is the folder of the templates
};

void PrintTo(const TCheckCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ConverterCheck : public Converter, public ::testing::WithParamInterface<TCheckCase> {};

TEST_P(ConverterCheck, CountsTheValuesEachTemplateTakesAndWritesNothing)
{
    const TCheckCase& Case = GetParam();
    const std::string Dir = Case.InFolder ? FDir.SubDir("tpl") : FApp;
    for (std::size_t J = 1; J <= Case.Templates.size(); ++J)
        if (Case.Templates[J - 1] != "-")
            WriteTemplate(Dir, static_cast<int>(J), Case.Templates[J - 1]);
    const auto Before = Contents(Dir);
    std::vector<std::string> Args = {"--check"};
    if (Case.InFolder)
        Args = {"--templates", Dir, "--check"};

    const TExit E = RunProgram(FExe, Args, FWork);

    EXPECT_EQ(E.Status, Case.Status);
    std::string Expected;
    for (char C : Case.Out)
        Expected += C == '@' ? Dir : std::string(1, C);
    EXPECT_EQ(E.Out, Expected);
    EXPECT_EQ(E.Err, "");
    EXPECT_EQ(Contents(Dir), Before) << "nothing written, the scratch file included";
    EXPECT_TRUE(ListDir(FWork).empty());
    EXPECT_TRUE(ListDir(FOut).empty());
}

// Template 1 opens a block that template 2 closes: its first two lines
// take values too, the third does not.
const std::string Opens = "Name=a\r\nType=91\r\nP1=1\r\np2=2\r\nP3\r\n";
const std::string Closes = "P4=4\r\nP5=5\r\nP16=15\r\nP6=6\r\n";
const std::string NoBlock = "Name=b\r\nP1=1\r\nP2=2\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterCheck,
    ::testing::Values(
        TCheckCase{"BlockSpanningTwoTemplates", {Opens, Closes, NoBlock, NoBlock}, true, 0,
                   "@1Template.pch: 2 values\n@2Template.pch: 2 values\n@3Template.pch: 0 values\n"
                   "@4Template.pch: 0 values\nTotal: 4 values (a run uses at most 2048)\n"},
        TCheckCase{"BesideTheProgram", {Opens, Closes, NoBlock, "Type=91\r\nP1=1\r\n"}, false, 0,
                   "@1Template.pch: 2 values\n@2Template.pch: 2 values\n@3Template.pch: 0 values\n"
                   "@4Template.pch: 1 value\nTotal: 5 values (a run uses at most 2048)\n"},
        TCheckCase{"NoBlocks", {NoBlock, NoBlock, NoBlock, ""}, true, 0,
                   "@1Template.pch: 0 values\n@2Template.pch: 0 values\n@3Template.pch: 0 values\n"
                   "@4Template.pch: 0 values\nTotal: 0 values (a run uses at most 2048)\n"},
        TCheckCase{"FirstTemplateMissing", {"-", Opens, Closes, NoBlock}, true, 1,
                   "Template file: @1Template.pch cannot be found!\n" + MsgEnsure + "\n"},
        TCheckCase{"ThirdTemplateMissing", {Opens, Closes, "-", NoBlock}, false, 1,
                   "@1Template.pch: 2 values\n@2Template.pch: 2 values\n"
                   "Template file: @3Template.pch cannot be found!\n" +
                       MsgEnsure + "\n"}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(Converter, CheckTakesNoSample)
{
    Templates(4);
    const TExit E = RunProgram(FExe, {"--check", "s.raw", "x"}, FWork);
    EXPECT_EQ(E.Status, 64);
    EXPECT_EQ(E.Err.rfind("tindrel2-convert: '--check' takes no sample or output\n", 0), 0u) << E.Err;
}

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
    TExit RunWithStdin(const std::string& Input, const std::vector<std::string>& Args)
    {
        return RunProgram(FExe, Args, FWork, TSetup{false, Input, {"TMPDIR=" + FTmp}});
    }

    std::string FTmp = FDir.SubDir("tmp");
};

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
    EXPECT_EQ(E.Err, At(Case.Err));
    EXPECT_EQ(ListDir(FOut), Case.Outputs);
    EXPECT_TRUE(ListDir(FTmp).empty()) << "the copy of standard input is gone";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterStdinRun,
    ::testing::Values(
        TStdinCase{"EmptyStream", "", {"-", "@out/x"}, 0, Lines({MsgCredit1, MsgCredit2, MsgFinished}), "",
                   {"1x.pch"}},
        TStdinCase{"Bytes2049", std::string(2049, '\x10'), {"-", "@out/x"}, 0,
                   Lines({MsgCredit1, MsgCredit2, MsgTruncating, MsgFinished}), "",
                   {"1x.pch", "2x.pch", "3x.pch", "4x.pch"}},
        TStdinCase{"AfterDoubleDash", "\x10\x20", {"--", "-", "@out/x"}, 0,
                   Lines({MsgCredit1, MsgCredit2, MsgFinished}), "", {"1x.pch", "2x.pch"}},
        TStdinCase{"FailingRun", "\x10\x20", {"-", "@out/nope/x"}, 2, Credits,
                   "tindrel2-convert: cannot create '@out/nope/1x.pch': Invalid filename\n", {}},
        TStdinCase{"RefusedName", "\x10", {"-", "@app/Template.pch"}, 1,
                   Credits + "Output file: @app/1Template.pch would overwrite the template file @app/1Template.pch! "
                             "Please choose another output file name\n",
                   "", {}}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(ConverterStdin, TemplateMissingLeavesNoTemporaryFile)
{
    WriteFile(FDir / "in", "\x10");
    const TExit E = RunWithStdin(FDir / "in", {"-", FOut + "x"});
    EXPECT_EQ(E.Status, 1);
    EXPECT_EQ(E.Out, Credits + Lines({MsgMissing(FApp + "1Template.pch"), MsgEnsure}));
    EXPECT_TRUE(ListDir(FTmp).empty());
}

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
    const TExit E = RunProgram(FExe, {"-", FOut + "x"}, FWork, TSetup{false, FDir / "in", {"TMPDIR=" + FDir / "nope"}});
    EXPECT_EQ(E.Status, 2);
    EXPECT_EQ(E.Err, "tindrel2-convert: cannot create '" + FDir / "nope/tindrel2-stdin-XXXXXX': Invalid filename\n");
    EXPECT_TRUE(ListDir(FOut).empty());
}

TEST_F(ConverterStdin, EndedWhileReadingLeavesNoTemporaryFile)
{
    Templates(1);
    const std::string Fifo = FDir / "fifo";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // Held open for writing, so the converter waits for bytes that never come.
    const int Writer = ::open(Fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(Writer, 0);
    TProgram Run(FExe, {"-", FOut + "x"}, FWork, TSetup{false, Fifo, {"TMPDIR=" + FTmp}});
    // The copy exists once the converter waits on its input.
    for (int Tries = 0; ListDir(FTmp).empty() && Tries < 10000; ++Tries)
        ::usleep(1000);
    EXPECT_EQ(ListDir(FTmp).size(), 1u);
    Run.Signal(SIGTERM);
    const TExit E = Run.Wait();
    ::close(Writer);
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
    EXPECT_EQ(Piped.Err, "");
    EXPECT_EQ(Bytes.size(), 2048u) << "0.3 s at 8 kHz, trimmed to 2048 samples";
    EXPECT_EQ(FromFile.Status, 0);
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"1drum.pch", "2drum.pch", "3drum.pch", "4drum.pch"}));
    EXPECT_TRUE(Contents(FOut) == Contents(Ref)) << "the outputs differ from those of the file";
    EXPECT_TRUE(ReadFile(FOut + "1drum.pch") == Values(Bytes.substr(0, 600))) << "the values are the bytes halved";
    EXPECT_TRUE(ListDir(FTmp).empty());
}

} // namespace
