// Concurrency: 16 converter processes at once on one application folder,
// 20 runs each with samples of their own. Runs in one folder share its
// scratch file and so must take turns: every output has to hold exactly
// its own sample's values, and no scratch file may be left behind.
// And runs killed while they write large outputs.

#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>

using namespace TestFiles;

extern char** environ;

namespace {

constexpr int Workers = 16;
constexpr int RunsEach = 20;
constexpr std::size_t MaxValues = 2048;
// Sizes that end a run after different templates, with and without
// truncation; the example templates take 465 values each.
constexpr std::size_t SampleSizes[] = {2048, 3000, 700, 1, 0, 1500, 2049};

std::string RunName(int W, int R)
{
    return "w" + std::to_string(W) + "r" + std::to_string(R);
}

std::string SampleFor(int W, int R)
{
    const int Index = W * RunsEach + R;
    std::mt19937 Random(static_cast<unsigned>(Index) + 1);
    std::string Bytes(SampleSizes[static_cast<std::size_t>(Index) % std::size(SampleSizes)], '\0');
    for (char& B : Bytes)
        B = static_cast<char>(Random() % 256);
    return Bytes;
}

// The values a run must write: the sample's bytes shifted right, in order.
std::vector<int> ValuesOf(const std::string& Sample)
{
    std::vector<int> Values;
    for (std::size_t I = 0; I < Sample.size() && I < MaxValues; ++I)
        Values.push_back(static_cast<unsigned char>(Sample[I]) >> 1);
    return Values;
}

// The numbers in the parameter lines inside the example templates' blocks.
std::vector<int> ValuesIn(const std::string& Output)
{
    std::vector<int> Values;
    bool InBlock = false;
    std::size_t From = 0;
    for (std::size_t End; (End = Output.find("\r\n", From)) != std::string::npos; From = End + 2) {
        const std::string Line = Output.substr(From, End - From);
        if (Line == "Type=91")
            InBlock = true;
        else if (Line == "P16=15")
            InBlock = false;
        else if (InBlock && !Line.empty() && Line[0] == 'P')
            Values.push_back(std::stoi(Line.substr(Line.find('=') + 1)));
    }
    return Values;
}

// One worker: waits for the start, then runs the converter RunsEach times,
// one run after the other; returns how many runs did not exit 0.
int RunWorker(const std::string& Converter, const std::string& Work, int W, int StartFd)
{
    char Ignored;
    (void)::read(StartFd, &Ignored, 1); // returns when the parent closes its end
    int Failures = 0;
    for (int R = 0; R < RunsEach; ++R) {
        const std::string Name = RunName(W, R);
        const std::string Sample = Work + "samples/" + Name + ".raw";
        const std::string Output = Work + "out/" + Name + ".pch";
        const std::string Log = Work + "logs/" + Name + ".log";
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 1, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&Actions, 1, 2);
        std::vector<char*> Argv = {const_cast<char*>(Converter.c_str()), const_cast<char*>(Sample.c_str()),
                                   const_cast<char*>(Output.c_str()), nullptr};
        pid_t Pid = 0;
        int Status = 0;
        if (posix_spawn(&Pid, Converter.c_str(), &Actions, nullptr, Argv.data(), environ) != 0 ||
            ::waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
            ++Failures;
        posix_spawn_file_actions_destroy(&Actions);
    }
    return Failures;
}

TEST(Stress, SixteenConvertersOnOneFolderKeepEveryRunApart)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string RefApp = Dir.SubDir("reference-app");
    const std::string Work = Dir.Path();
    for (const char* Sub : {"samples", "out", "logs", "reference"})
        Dir.SubDir(Sub);
    const std::string Converter = App + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    std::vector<std::string> Templates;
    for (int J = 1; J <= 4; ++J) {
        const std::string Name = std::to_string(J) + "Template.pch";
        Templates.push_back(ReadFile(std::string(TINDREL2_TEMPLATE_DIR) + Name));
        WriteFile(App + Name, Templates.back());
        WriteFile(RefApp + Name, Templates.back());
    }
    for (int W = 0; W < Workers; ++W)
        for (int R = 0; R < RunsEach; ++R)
            WriteFile(Work + "samples/" + RunName(W, R) + ".raw", SampleFor(W, R));

    int StartPipe[2];
    ASSERT_EQ(::pipe(StartPipe), 0);
    std::vector<pid_t> Pids;
    for (int W = 0; W < Workers; ++W) {
        const pid_t Pid = ::fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0) {
            ::close(StartPipe[1]);
            ::_exit(RunWorker(Converter, Work, W, StartPipe[0]) == 0 ? 0 : 1);
        }
        Pids.push_back(Pid);
    }
    ::close(StartPipe[0]);
    ::close(StartPipe[1]); // all workers start at once
    for (const pid_t Pid : Pids) {
        int Status = 0;
        ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "a worker had a run that did not finish";
    }

    EXPECT_EQ(ListDir(App), (std::vector<std::string>{"1Template.pch", "2Template.pch", "3Template.pch",
                                                      "4Template.pch", "tindrel2-convert"}))
        << "no scratch file or anything else is left in the application folder";
    // What the four templates hold in all: a run keeps that much of a sample.
    std::size_t Capacity = 0;
    for (int J = 1; J <= 4; ++J)
        Capacity += ValuesIn(ReadFile(App + std::to_string(J) + "Template.pch")).size();
    int Outputs = 0;
    for (int W = 0; W < Workers; ++W) {
        for (int R = 0; R < RunsEach; ++R) {
            const std::string Name = RunName(W, R);
            SCOPED_TRACE(Name);
            const std::string Sample = SampleFor(W, R);
            const std::string Log = ReadFile(Work + "logs/" + Name + ".log");
            EXPECT_EQ(Log.find(MsgTruncating) != std::string::npos, Sample.size() > MaxValues) << Log;
            // Finished, and for an empty sample the warning on standard error after it.
            const std::string End = MsgFinished + "\n" +
                                    (Sample.empty() ? "tindrel2-convert: the sample '" + Work + "samples/" + Name +
                                                          ".raw' is empty, so no value is filled in\n"
                                                    : "");
            EXPECT_TRUE(Log.size() >= End.size() && Log.compare(Log.size() - End.size(), std::string::npos, End) == 0)
                << Log;

            // The same run alone, in a folder of its own, for the whole bytes.
            Convert(RefApp, Work + "samples/" + Name + ".raw", Work + "reference/" + Name + ".pch");
            std::vector<int> Values;
            for (int J = 1; J <= 4; ++J) {
                const std::string File = std::to_string(J) + Name + ".pch";
                ASSERT_EQ(Exists(Work + "out/" + File), Exists(Work + "reference/" + File)) << File;
                if (!Exists(Work + "out/" + File))
                    continue;
                const std::string Output = ReadFile(Work + "out/" + File);
                EXPECT_TRUE(Output == ReadFile(Work + "reference/" + File)) << File;
                const std::vector<int> Own = ValuesIn(Output);
                Values.insert(Values.end(), Own.begin(), Own.end());
                ++Outputs;
            }
            std::vector<int> Expected = ValuesOf(Sample);
            Expected.resize(std::min(Expected.size(), Capacity));
            ASSERT_GE(Values.size(), Expected.size());
            EXPECT_EQ(std::vector<int>(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(Expected.size())),
                      Expected)
                << "the outputs hold this run's own values, in order";
        }
    }
    EXPECT_GT(Outputs, Workers * RunsEach) << "the runs wrote outputs to check";
}

// ---- killed runs ----------------------------------------------------------

// A template of about Size bytes: a block of 16 parameter lines, then
// filler lines, then a second block, so that the run writes long stretches
// between its values.
std::string LargeTemplate(int J, std::size_t Size)
{
    std::string Block = "Type=91\r\n";
    for (int S = 0; S < 16; ++S)
        Block += "P" + std::to_string(S) + "=64\r\n";
    Block += "P16=15\r\n";
    std::string Text = "[Header]\r\nName=large " + std::to_string(J) + "\r\n" + Block;
    Text.reserve(Size + Block.size() + 64);
    for (std::size_t Line = 0; Text.size() < Size; ++Line)
        Text += "Comment=filler line " + std::to_string(Line) + "\r\n";
    return Text + Block;
}

// Starts the converter on Sample, with standard input from Stdin when that
// is given and its temporary folder set to TempDir.
pid_t StartConverter(const std::string& Converter, const std::string& Sample, const std::string& Output,
                     const std::string& Stdin = "", const std::string& TempDir = "")
{
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    if (!Stdin.empty())
        posix_spawn_file_actions_addopen(&Actions, 0, Stdin.c_str(), O_RDONLY, 0);
    std::vector<char*> Argv = {const_cast<char*>(Converter.c_str()), const_cast<char*>(Sample.c_str()),
                               const_cast<char*>(Output.c_str()), nullptr};
    std::vector<std::string> Env;
    for (char** Var = environ; *Var != nullptr; ++Var)
        if (TempDir.empty() || std::string(*Var).rfind("TMPDIR=", 0) != 0)
            Env.emplace_back(*Var);
    if (!TempDir.empty())
        Env.push_back("TMPDIR=" + TempDir);
    std::vector<char*> Envp;
    for (std::string& Var : Env)
        Envp.push_back(Var.data());
    Envp.push_back(nullptr);
    pid_t Pid = -1;
    if (posix_spawn(&Pid, Converter.c_str(), &Actions, nullptr, Argv.data(), Envp.data()) != 0)
        Pid = -1;
    posix_spawn_file_actions_destroy(&Actions);
    return Pid;
}

std::uintmax_t SizeOf(const std::string& Path)
{
    std::error_code Ignored;
    const std::uintmax_t Size = std::filesystem::file_size(Path, Ignored);
    return Ignored ? 0 : Size;
}

// How many bytes process Pid has written so far, as the system counts them.
std::uintmax_t BytesWrittenBy(pid_t Pid)
{
    const std::string Io = ReadFile("/proc/" + std::to_string(Pid) + "/io");
    const std::size_t At = Io.find("wchar: ");
    return At == std::string::npos ? 0 : std::stoull(Io.substr(At + 7));
}

// Where a run is stopped: once it has written Share percent of output
// Output, or (Output 0) as soon as it has started.
struct TKillPoint {
    int Output;
    int Share;
};

// Waits for Pid to have written Bytes, or to end; false when it ended.
bool WaitForBytesWritten(pid_t Pid, std::uintmax_t Bytes)
{
    int Status = 0;
    for (int Poll = 0; Poll < 200000; ++Poll) {
        if (BytesWrittenBy(Pid) >= Bytes)
            return true;
        if (::waitpid(Pid, &Status, WNOHANG) == Pid)
            return false;
        ::usleep(100);
    }
    return false;
}

// Runs stopped with SIGKILL at moments spread over the writing of two
// large outputs, each over the complete outputs of an earlier run. Every
// output name holds the earlier file or the new one, byte for byte, after
// every kill; the next run, undisturbed, replaces what the killed ones left.
TEST(Stress, RunsKilledAtAnyMomentLeaveEachOutputOldOrNew)
{
    constexpr std::size_t TemplateSize = std::size_t{12} * 1024 * 1024;
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    const std::string Reference = Dir.SubDir("reference");
    const std::string Converter = App + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    for (int J = 1; J <= 2; ++J)
        WriteFile(App + std::to_string(J) + "Template.pch", LargeTemplate(J, TemplateSize));
    // 40 values: 32 for template 1 and the rest for template 2, the last.
    std::string OldSample(40, '\0'), NewSample(40, '\0');
    for (std::size_t I = 0; I < 40; ++I) {
        OldSample[I] = static_cast<char>(I * 6);
        NewSample[I] = static_cast<char>(255 - I * 6);
    }
    WriteFile(Dir / "old.raw", OldSample);
    WriteFile(Dir / "new.raw", NewSample);
    ASSERT_EQ(Convert(App, Dir / "old.raw", Reference + "old").back(), MsgFinished);
    ASSERT_EQ(Convert(App, Dir / "new.raw", Reference + "new").back(), MsgFinished);
    std::vector<std::string> Old, New;
    for (int J = 1; J <= 2; ++J) {
        Old.push_back(ReadFile(Reference + std::to_string(J) + "old.pch"));
        New.push_back(ReadFile(Reference + std::to_string(J) + "new.pch"));
        ASSERT_NE(Old.back(), New.back());
    }
    ASSERT_FALSE(Exists(Reference + "3old.pch")) << "two outputs a run";

    const std::vector<TKillPoint> Points = {{0, 0},  {1, 5},  {1, 30}, {1, 60}, {1, 95},
                                            {2, 5},  {2, 40}, {2, 75}, {2, 99}};
    int CaughtWriting = 0;
    for (const TKillPoint& Point : Points) {
        SCOPED_TRACE("killed at output " + std::to_string(Point.Output) + ", " + std::to_string(Point.Share) + "%");
        for (int J = 1; J <= 2; ++J)
            WriteFile(Out + std::to_string(J) + "x.pch", Old[static_cast<std::size_t>(J - 1)]);
        const pid_t Pid = StartConverter(Converter, Dir / "new.raw", Out + "x");
        ASSERT_GT(Pid, 0);
        if (Point.Output > 0) {
            // Waits for the run to write that far, or to end.
            std::uintmax_t Wanted = New[static_cast<std::size_t>(Point.Output - 1)].size() *
                                    static_cast<std::uintmax_t>(Point.Share) / 100;
            if (Point.Output == 2)
                Wanted += New[0].size();
            if (WaitForBytesWritten(Pid, Wanted))
                ++CaughtWriting;
        }
        ::kill(Pid, SIGKILL);
        int Status = 0;
        (void)::waitpid(Pid, &Status, 0);

        for (int J = 1; J <= 2; ++J) {
            const std::string Bytes = ReadFile(Out + std::to_string(J) + "x.pch");
            EXPECT_TRUE(Bytes == Old[static_cast<std::size_t>(J - 1)] || Bytes == New[static_cast<std::size_t>(J - 1)])
                << J << "x.pch holds " << Bytes.size() << " bytes, neither the old file nor the new one";
        }
        for (const std::string& Name : ListDir(Out))
            EXPECT_TRUE(Name == "1x.pch" || Name == "2x.pch" || Name == ".1x.pch.partial" ||
                        Name == ".2x.pch.partial" || Name == ".tindrel2.lock")
                << Name;
    }
    EXPECT_EQ(CaughtWriting, static_cast<int>(Points.size()) - 1) << "the kills came while an output was written";

    const pid_t Pid = StartConverter(Converter, Dir / "new.raw", Out + "x");
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    EXPECT_EQ(ListDir(Out), (std::vector<std::string>{"1x.pch", "2x.pch"})) << "leftovers replaced";
    for (int J = 1; J <= 2; ++J)
        EXPECT_TRUE(ReadFile(Out + std::to_string(J) + "x.pch") == New[static_cast<std::size_t>(J - 1)]) << J;
}

// A run ended by an interrupt, hang-up or termination while it writes an
// output removes the output's temporary file, and the copy of standard
// input when it read one, and the scratch file it made, and ends by that
// signal; the earlier outputs stay.
class Interrupted : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(Interrupted, RemovesTheTemporaryFilesAndKeepsTheEarlierOutputs)
{
    const auto [Signal, FromStdin] = GetParam();
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    const std::string Temp = Dir.SubDir("temp");
    const std::string Converter = App + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    WriteFile(App + "1Template.pch", LargeTemplate(1, std::size_t{8} * 1024 * 1024));
    WriteFile(Dir / "sample.raw", std::string(10, '\x40'));
    WriteFile(Out + "1x.pch", "old 1");
    WriteFile(Out + "2x.pch", "old 2");

    const pid_t Pid = FromStdin ? StartConverter(Converter, "-", Out + "x", Dir / "sample.raw", Temp)
                                : StartConverter(Converter, Dir / "sample.raw", Out + "x", "", Temp);
    ASSERT_GT(Pid, 0);
    EXPECT_TRUE(WaitForBytesWritten(Pid, std::size_t{4} * 1024 * 1024)) << "the run ended before it was stopped";
    ::kill(Pid, Signal);
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);

    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << "status " << Status;
    EXPECT_EQ(ListDir(Out), (std::vector<std::string>{"1x.pch", "2x.pch"}));
    EXPECT_EQ(ReadFile(Out + "1x.pch"), "old 1");
    EXPECT_EQ(ReadFile(Out + "2x.pch"), "old 2");
    EXPECT_EQ(ListDir(App), (std::vector<std::string>{"1Template.pch", "tindrel2-convert"}))
        << "no scratch file or lock file is left";
    EXPECT_EQ(ListDir(Temp), std::vector<std::string>{}) << "no copy of standard input is left";
}

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP), ::testing::Bool()),
                         [](const auto& Info) {
                             const int Signal = std::get<0>(Info.param);
                             return std::string(Signal == SIGINT ? "Interrupt" : Signal == SIGTERM ? "Termination"
                                                                                                 : "HangUp") +
                                    (std::get<1>(Info.param) ? "ReadingStandardInput" : "ReadingAFile");
                         });

// A hang-up the converter was started to ignore, as nohup does, stays
// ignored while it writes an output: the run finishes.
TEST(Interrupted, IgnoredHangUpStaysIgnored)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    const std::string Converter = App + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    const std::string Template = LargeTemplate(1, std::size_t{8} * 1024 * 1024);
    WriteFile(App + "1Template.pch", Template);
    WriteFile(Dir / "sample.raw", std::string(10, '\x40'));

    const auto Earlier = std::signal(SIGHUP, SIG_IGN); // handed on to the program
    const pid_t Pid = StartConverter(Converter, Dir / "sample.raw", Out + "x");
    (void)std::signal(SIGHUP, Earlier);
    ASSERT_GT(Pid, 0);
    EXPECT_TRUE(WaitForBytesWritten(Pid, std::size_t{4} * 1024 * 1024)) << "the run ended before the hang-up";
    ::kill(Pid, SIGHUP);
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);

    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
    EXPECT_EQ(ListDir(Out), std::vector<std::string>{"1x.pch"});
    EXPECT_EQ(SizeOf(Out + "1x.pch"), Template.size());
}

} // namespace
