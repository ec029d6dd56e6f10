// End-to-end runs of the real command-line converter, copied into a
// temporary folder that is its application directory.

#include "TestFiles.h"

#include <gtest/gtest.h>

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

// A started program whose standard output and error go to files.
class TProgram {
public:
    TProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd,
             bool Unprivileged = false)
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
                (Unprivileged && !DropPrivileges()))
                ::_exit(126);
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

std::string Lines(std::initializer_list<std::string> Items)
{
    std::string Text;
    for (const std::string& I : Items)
        Text += I + "\n";
    return Text;
}

const std::string Usage = "Usage: tindrel2-convert [--] SAMPLE OUTPUT";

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
                  "Bug - an existing input file is needed (Process, line 36)\n"},
        TExitCase{"MissingOutputFolder", 1, "\x10", {"@s.raw", "@out/nope/x"}, 2, Credits, "Invalid filename\n", true},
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
    EXPECT_NE(Help.Out.find("--version"), std::string::npos);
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
    EXPECT_EQ(E.Err, "File access denied\n");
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

} // namespace
