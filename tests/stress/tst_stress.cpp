// Concurrency: 16 converter processes at once on one application folder,
// 20 runs each with samples of their own. Runs in one folder share its
// scratch file and so must take turns: every output has to hold exactly
// its own sample's values, and no scratch file may be left behind.

#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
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
            EXPECT_TRUE(Log.size() >= MsgFinished.size() + 1 &&
                        Log.compare(Log.size() - MsgFinished.size() - 1, std::string::npos, MsgFinished + "\n") == 0)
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

} // namespace
