// Concurrency: 16 converter processes at once on one application folder,
// 20 runs each with samples of their own. Runs in one folder share its
// scratch file and so must take turns: every output has to hold exactly
// its own sample's values, and no scratch file may be left behind.
// And runs killed while they write large outputs.

#include "Process.h"
#include "TestFiles.h"
#include "TestProgram.h"
#include "Warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace TestFiles;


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
        TSetup Setup;
        Setup.Stdout = Setup.Stderr = Work + "logs/" + Name + ".log";
        if (WaitForExit(StartProgram(Converter, {Sample, Output}, "", Setup)) != 0)
            ++Failures;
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
            // The same run alone, in a folder of its own, for the whole bytes
            // and the warnings, which follow "Finished!" on standard error.
            const std::string Shown = Work + "samples/" + Name + ".raw";
            const TRunEnd Alone = ProcessSampleIn(RefApp, Shown, Work + "reference/" + Name + ".pch",
                                                  [](const std::string&) {});
            std::string End = MsgFinished + "\n";
            for (const std::string& Warning :
                 WarningsAfterRun(Alone, Shown, Work + "reference/" + Name + ".pch", false, std::nullopt))
                End += "tindrel2-convert: " + Warning + "\n";
            EXPECT_TRUE(Log.size() >= End.size() && Log.compare(Log.size() - End.size(), std::string::npos, End) == 0)
                << Log;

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
// is given and its temporary folder set to TempDir; Options go first.
pid_t StartConverter(const std::string& Converter, const std::string& Sample, const std::string& Output,
                     const std::string& Stdin = "", const std::string& TempDir = "",
                     const std::vector<std::string>& Options = {})
{
    std::vector<std::string> Args = Options;
    Args.insert(Args.end(), {Sample, Output});
    TSetup Setup;
    Setup.Stdin = Stdin;
    if (!TempDir.empty())
        Setup.Env = {"TMPDIR=" + TempDir};
    Setup.Stdout = Setup.Stderr = "/dev/null";
    return StartProgram(Converter, Args, "", Setup);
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

// Whether process Pid has ended, without reaping it.
bool HasEnded(pid_t Pid)
{
    siginfo_t Info{};
    return ::waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) != 0 || Info.si_pid == Pid;
}

// Holds the run that comes to open the file Path there, so that a signal
// surely finds it at that moment, however busy the machine: a write lease
// that the test takes on the file keeps the run's open() waiting until the
// test lets go of it (or the system's lease-break time, 45 s unless set,
// runs out). The test must own the file, and no one may have it open.
class TOpenHeld {
public:
    explicit TOpenHeld(const std::string& Path) : FFd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        // The break is told by SIGURG, which nothing handles, rather than
        // by SIGIO, which would end the test program.
        if (FFd < 0 || ::fcntl(FFd, F_SETSIG, SIGURG) != 0 || ::fcntl(FFd, F_SETLEASE, F_WRLCK) != 0)
            throw std::runtime_error("cannot take a lease on " + Path + ": " + std::strerror(errno));
    }
    TOpenHeld(const TOpenHeld&) = delete;
    TOpenHeld& operator=(const TOpenHeld&) = delete;
    ~TOpenHeld() { Release(); }

    // Whether a run waits to open the file.
    bool Waiting() const { return FFd >= 0 && ::fcntl(FFd, F_GETLEASE) != F_WRLCK; }
    // Lets the run that waits open the file, and any later one.
    void Release()
    {
        if (FFd < 0)
            return;
        (void)::fcntl(FFd, F_SETLEASE, F_UNLCK);
        ::close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

// Waits until process Pid waits to open the file Held holds; false when it
// ended first.
bool WaitForHold(pid_t Pid, const TOpenHeld& Held)
{
    for (int Poll = 0; Poll < 200000; ++Poll) {
        if (Held.Waiting())
            return true;
        if (HasEnded(Pid))
            return false;
        ::usleep(100);
    }
    return false;
}

// Waits for Pid to have written Bytes, or to wait to open the file Held
// holds, which it opens once it wrote all it was to write before; false
// when it ended first.
bool WaitForBytesWritten(pid_t Pid, std::uintmax_t Bytes, const TOpenHeld& Held)
{
    for (int Poll = 0; Poll < 200000; ++Poll) {
        if (BytesWrittenBy(Pid) >= Bytes || Held.Waiting())
            return true;
        if (HasEnded(Pid))
            return false;
        ::usleep(100);
    }
    return false;
}

// Whether the system makes files without a name in Folder (O_TMPFILE),
// where the converter then writes its outputs aside.
bool MakesUnnamedFiles(const std::string& Folder)
{
#ifdef O_TMPFILE
    const int Fd = ::open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (Fd < 0)
        return false;
    ::close(Fd);
    return true;
#else
    (void)Folder;
    return false;
#endif
}

// What the files hold that process Pid has open in Folder (which ends
// with its delimiter) without a name there, as /proc tells of them.
std::vector<std::string> UnnamedFilesOf(pid_t Pid, const std::string& Folder)
{
    std::vector<std::string> Contents;
    const std::string Fds = "/proc/" + std::to_string(Pid) + "/fd/";
    for (const auto& Entry : std::filesystem::directory_iterator(Fds)) {
        std::error_code Error;
        const std::string Target = std::filesystem::read_symlink(Entry.path(), Error).string();
        const std::string Deleted = " (deleted)";
        if (Error || Target.rfind(Folder + "#", 0) != 0 || Target.size() < Deleted.size() ||
            Target.compare(Target.size() - Deleted.size(), Deleted.size(), Deleted) != 0)
            continue;
        Contents.push_back(ReadFile(Entry.path().string()));
    }
    return Contents;
}

// Runs stopped with SIGKILL at moments spread over the writing of two
// large outputs, each over the complete outputs of an earlier run. Every
// output name holds the earlier file or the new one, byte for byte, after
// every kill; the next run, undisturbed, replaces what the killed ones left.
// A killed run is held where it comes to its third, short template, so that
// it can't end before the kill however slow it is.
TEST(Stress, RunsKilledAtAnyMomentLeaveEachOutputOldOrNew)
{
    constexpr std::size_t TemplateSize = std::size_t{2} * 1024 * 1024;
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    const std::string Reference = Dir.SubDir("reference");
    const std::string Converter = App + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    for (int J = 1; J <= 3; ++J)
        WriteFile(App + std::to_string(J) + "Template.pch", LargeTemplate(J, J < 3 ? TemplateSize : 0));
    // 70 values: 32 for each of templates 1 and 2, the rest for template 3,
    // the last.
    std::string OldSample(70, '\0'), NewSample(70, '\0');
    for (std::size_t I = 0; I < 70; ++I) {
        OldSample[I] = static_cast<char>(I * 3);
        NewSample[I] = static_cast<char>(255 - I * 3);
    }
    WriteFile(Dir / "old.raw", OldSample);
    WriteFile(Dir / "new.raw", NewSample);
    ASSERT_EQ(Convert(App, Dir / "old.raw", Reference + "old").back(), MsgFinished);
    ASSERT_EQ(Convert(App, Dir / "new.raw", Reference + "new").back(), MsgFinished);
    std::vector<std::string> Old, New;
    for (int J = 1; J <= 3; ++J) {
        Old.push_back(ReadFile(Reference + std::to_string(J) + "old.pch"));
        New.push_back(ReadFile(Reference + std::to_string(J) + "new.pch"));
        ASSERT_NE(Old.back(), New.back());
    }
    ASSERT_FALSE(Exists(Reference + "4old.pch")) << "three outputs a run";

    const std::vector<TKillPoint> Points = {{0, 0},  {1, 5},  {1, 30}, {1, 60}, {1, 95},
                                            {2, 5},  {2, 40}, {2, 75}, {2, 99}};
    // Where outputs are written without a name, a kill leaves none.
    const bool Unnamed = MakesUnnamedFiles(Out);
    int CaughtWriting = 0;
    for (const TKillPoint& Point : Points) {
        SCOPED_TRACE("killed at output " + std::to_string(Point.Output) + ", " + std::to_string(Point.Share) + "%");
        for (int J = 1; J <= 3; ++J)
            WriteFile(Out + std::to_string(J) + "x.pch", Old[static_cast<std::size_t>(J - 1)]);
        const TOpenHeld Held(App + "3Template.pch");
        const pid_t Pid = StartConverter(Converter, Dir / "new.raw", Out + "x");
        ASSERT_GT(Pid, 0);
        if (Point.Output > 0) {
            // Waits for the run to write that far, or to come to the hold.
            std::uintmax_t Wanted = New[static_cast<std::size_t>(Point.Output - 1)].size() *
                                    static_cast<std::uintmax_t>(Point.Share) / 100;
            if (Point.Output == 2)
                Wanted += New[0].size();
            if (WaitForBytesWritten(Pid, Wanted, Held))
                ++CaughtWriting;
        }
        ::kill(Pid, SIGKILL);
        int Status = 0;
        (void)::waitpid(Pid, &Status, 0);
        EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << "status " << Status;

        for (int J = 1; J <= 3; ++J) {
            const std::string Bytes = ReadFile(Out + std::to_string(J) + "x.pch");
            EXPECT_TRUE(Bytes == Old[static_cast<std::size_t>(J - 1)] || Bytes == New[static_cast<std::size_t>(J - 1)])
                << J << "x.pch holds " << Bytes.size() << " bytes, neither the old file nor the new one";
        }
        for (const std::string& Name : ListDir(Out))
            EXPECT_TRUE(Name == "1x.pch" || Name == "2x.pch" || Name == "3x.pch" || Name == ".tindrel2.lock" ||
                        (!Unnamed &&
                         (Name == ".1x.pch.partial" || Name == ".2x.pch.partial" || Name == ".3x.pch.partial")))
                << Name;
    }
    EXPECT_EQ(CaughtWriting, static_cast<int>(Points.size()) - 1) << "the kills came while an output was written";

    const pid_t Pid = StartConverter(Converter, Dir / "new.raw", Out + "x");
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    EXPECT_EQ(ListDir(Out), (std::vector<std::string>{"1x.pch", "2x.pch", "3x.pch"})) << "leftovers replaced";
    for (int J = 1; J <= 3; ++J)
        EXPECT_TRUE(ReadFile(Out + std::to_string(J) + "x.pch") == New[static_cast<std::size_t>(J - 1)]) << J;
}

// Runs with template folders of their own that write the same output
// names: one is caught writing and killed at a moment taken from the bytes
// it wrote, while the others, started together, wait for their turn. Every
// round ends with the four outputs whole and all from one of the runs that
// finished, and nothing of the killed run is left beside them. The run to
// be killed is held where it comes to its fourth, short template, so that
// it can't end before the kill however slow it is.
class RunsMeeting : public ::testing::TestWithParam<int> {};

TEST_P(RunsMeeting, FourOutputsWholeAndFromOneRun)
{
    const int Runs = GetParam();
    constexpr int Rounds = 20;
    constexpr std::size_t TemplateSize = std::size_t{256} * 1024;
    TTempDir Dir;
    const std::string Out = Dir.SubDir("out");
    const std::string Reference = Dir.SubDir("reference");
    // Folder 0 holds the converter beside its templates; the others are
    // given with --templates.
    std::string Sample(128, '\0');
    for (std::size_t I = 0; I < Sample.size(); ++I)
        Sample[I] = static_cast<char>(I * 2);
    WriteFile(Dir / "sample.raw", Sample);
    std::vector<std::string> Folders;
    std::vector<std::vector<std::string>> Sets; // Sets[f][j - 1]: output j of folder f's run
    std::vector<std::uintmax_t> Totals;
    for (int F = 0; F < Runs; ++F) {
        Folders.push_back(Dir.SubDir("set" + std::to_string(F)));
        if (F == 0)
            std::filesystem::copy_file(TINDREL2_CONVERTER, Folders.back() + "tindrel2-convert");
        for (int J = 1; J <= 4; ++J)
            WriteFile(Folders.back() + std::to_string(J) + "Template.pch",
                      "Set=" + std::to_string(F) + "\r\n" + LargeTemplate(J, J < 4 ? TemplateSize : 0));
        const std::string Name = Reference + std::to_string(F);
        ASSERT_EQ(Convert(Folders.back(), Dir / "sample.raw", Name).back(), MsgFinished);
        Sets.emplace_back();
        Totals.push_back(0);
        for (int J = 1; J <= 4; ++J) {
            Sets.back().push_back(ReadFile(Reference + std::to_string(J) + std::to_string(F) + ".pch"));
            Totals.back() += Sets.back().back().size();
        }
    }
    const std::string Converter = Folders[0] + "tindrel2-convert";
    const auto Start = [&](int F) {
        return F == 0 ? StartConverter(Converter, Dir / "sample.raw", Out + "x")
                      : StartConverter(Converter, Dir / "sample.raw", Out + "x", "", "", {"--templates", Folders[static_cast<std::size_t>(F)]});
    };

    int CaughtWriting = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        const int Killed = Round % Runs;
        const int Share = (Round * 37) % 100;
        SCOPED_TRACE("round " + std::to_string(Round) + ": run " + std::to_string(Killed) + " killed at " +
                     std::to_string(Share) + "%");
        TOpenHeld Held(Folders[static_cast<std::size_t>(Killed)] + "4Template.pch");
        const pid_t Victim = Start(Killed);
        ASSERT_GT(Victim, 0);
        // Writing its first output, so holding the outputs' turn.
        const bool Writing = WaitForBytesWritten(Victim, 4096, Held);
        std::vector<pid_t> Others;
        for (int F = 0; F < Runs; ++F)
            if (F != Killed)
                Others.push_back(Start(F));
        if (Writing && WaitForBytesWritten(Victim, Totals[static_cast<std::size_t>(Killed)] *
                                                       static_cast<std::uintmax_t>(Share) / 100, Held))
            ++CaughtWriting;
        ::kill(Victim, SIGKILL);
        int Status = 0;
        (void)::waitpid(Victim, &Status, 0);
        Held.Release();
        for (const pid_t Pid : Others) {
            ASSERT_GT(Pid, 0);
            ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
            EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
        }

        std::vector<std::string> Outputs;
        for (int J = 1; J <= 4; ++J)
            Outputs.push_back(ReadFile(Out + std::to_string(J) + "x.pch"));
        const auto From = std::find(Sets.begin(), Sets.end(), Outputs);
        EXPECT_TRUE(From != Sets.end() && From - Sets.begin() != Killed)
            << "the four outputs are those of one run that finished";
        EXPECT_EQ(ListDir(Out), (std::vector<std::string>{"1x.pch", "2x.pch", "3x.pch", "4x.pch"}))
            << "the killed run's temporary files and lock file are gone";
    }
    EXPECT_EQ(CaughtWriting, Rounds) << "the kills came while the run wrote";
}

INSTANTIATE_TEST_SUITE_P(Cases, RunsMeeting, ::testing::Values(2, 4),
                         [](const auto& Info) { return std::to_string(Info.param) + "Runs"; });

// Template folders of their own for runs that meet, each giving four large
// outputs that name the folder, and the outputs a run of each gives. Each
// folder's are longer than the last's, so that a run's output written over
// another's shows.
struct TTemplateSets {
    std::vector<std::string> Folders;
    std::vector<std::vector<std::string>> Outputs; // Outputs[f][j - 1]

    // Outputs of Size bytes and more, longer in each later folder.
    TTemplateSets(const TTempDir& Dir, int Count, const std::string& Sample, std::size_t Size)
    {
        const std::string Reference = Dir.SubDir("reference");
        for (int F = 0; F < Count; ++F) {
            Folders.push_back(Dir.SubDir("set" + std::to_string(F)));
            for (int J = 1; J <= 4; ++J)
                WriteFile(Folders.back() + std::to_string(J) + "Template.pch",
                          "Set=" + std::to_string(F) + "\r\n" + LargeTemplate(J, Size + Size * static_cast<std::size_t>(F) / 4), 0644);
            if (Convert(Folders.back(), Sample, Reference + std::to_string(F)).back() != MsgFinished)
                throw std::runtime_error("a reference run failed");
            Outputs.emplace_back();
            for (int J = 1; J <= 4; ++J)
                Outputs.back().push_back(ReadFile(Reference + std::to_string(J) + std::to_string(F) + ".pch"));
        }
    }

    // Which folder's output J Bytes is, or -1 for none.
    int SetOf(int J, const std::string& Bytes) const
    {
        for (std::size_t F = 0; F < Outputs.size(); ++F)
            if (Outputs[F][static_cast<std::size_t>(J - 1)] == Bytes)
                return static_cast<int>(F);
        return -1;
    }
};

// Starts the runs, one of each template folder, at once on Output, and
// waits for them; a text naming each run that did not exit 0.
std::string RunSetsAtOnce(const std::string& Converter, const std::string& Sample, const TTemplateSets& Sets,
                          const std::vector<std::string>& Outputs)
{
    std::vector<pid_t> Pids;
    for (std::size_t F = 0; F < Sets.Folders.size(); ++F)
        Pids.push_back(StartConverter(Converter, Sample, Outputs[F % Outputs.size()], "", "",
                                      {"--templates", Sets.Folders[F]}));
    std::string Failed;
    for (std::size_t F = 0; F < Pids.size(); ++F) {
        int Status = 0;
        if (Pids[F] < 0 || ::waitpid(Pids[F], &Status, 0) != Pids[F] || !WIFEXITED(Status) ||
            WEXITSTATUS(Status) != 0)
            Failed += "run " + std::to_string(F) + " failed (status " + std::to_string(Status) + ")\n";
    }
    return Failed;
}

// Outputs in a folder that may be neither read nor written, but whose
// files may be written, as a user other than root: the outputs are written
// in place, and four runs at once still leave each of them whole, from one
// run, as they take turns on the files themselves.
TEST(SharedFolders, OutputsWrittenInPlaceTakeTurnsOnTheFiles)
{
    constexpr int Runs = 4;
    constexpr int Rounds = 5;
    TTempDir Dir;
    const std::string Out = Dir.SubDir("out", 0755);
    const std::string Converter = Dir.SubDir("bin") + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    WriteFile(Dir / "sample.raw", std::string(128, '\x40'), 0644);
    const TTemplateSets Sets(Dir, Runs, Dir / "sample.raw", std::size_t{4} * 1024 * 1024);
    for (int J = 1; J <= 4; ++J)
        WriteFile(Out + std::to_string(J) + "x.pch", "old", 0666);
    ::chmod(Out.c_str(), 0111);
    const std::string Report = RunInChild(
        [&] {
            std::string Found;
            for (int Round = 0; Round < Rounds; ++Round) {
                Found += RunSetsAtOnce(Converter, Dir / "sample.raw", Sets, {Out + "x"});
                for (int J = 1; J <= 4; ++J)
                    if (Sets.SetOf(J, ReadFile(Out + std::to_string(J) + "x.pch")) < 0)
                        Found += "round " + std::to_string(Round) + ": " + std::to_string(J) +
                                 "x.pch is no run's whole output\n";
            }
            return Found;
        },
        true);
    ::chmod(Out.c_str(), 0755);
    EXPECT_EQ(Report, "");
    EXPECT_EQ(ListDir(Out), (std::vector<std::string>{"1x.pch", "2x.pch", "3x.pch", "4x.pch"}));
}

// Outputs that are links into a folder that other runs write directly:
// the runs through the links take the turn of that folder, so that after
// each round of four at once, two by each name, the four files there are
// one run's, and the links stay links.
TEST(SharedFolders, OutputsThatAreLinksTakeTheTurnOfTheFolderTheyLeadTo)
{
    constexpr int Runs = 4;
    constexpr int Rounds = 10;
    TTempDir Dir;
    const std::string Out = Dir.SubDir("out");
    const std::string Links = Dir.SubDir("links");
    const std::string Converter = Dir.SubDir("bin") + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    WriteFile(Dir / "sample.raw", std::string(128, '\x40'));
    const TTemplateSets Sets(Dir, Runs, Dir / "sample.raw", std::size_t{1024} * 1024);
    for (int J = 1; J <= 4; ++J)
        std::filesystem::create_symlink("../out/" + std::to_string(J) + "x.pch", Links + std::to_string(J) + "x.pch");
    for (int Round = 0; Round < Rounds; ++Round) {
        SCOPED_TRACE("round " + std::to_string(Round));
        EXPECT_EQ(RunSetsAtOnce(Converter, Dir / "sample.raw", Sets, {Out + "x", Links + "x"}), "");
        std::vector<int> From;
        for (int J = 1; J <= 4; ++J)
            From.push_back(Sets.SetOf(J, ReadFile(Out + std::to_string(J) + "x.pch")));
        EXPECT_TRUE(From[0] >= 0 && std::count(From.begin(), From.end(), From[0]) == 4)
            << "the outputs come from the runs " << From[0] << ", " << From[1] << ", " << From[2] << ", " << From[3];
        for (int J = 1; J <= 4; ++J)
            EXPECT_TRUE(std::filesystem::is_symlink(Links + std::to_string(J) + "x.pch")) << J;
    }
    EXPECT_EQ(ListDir(Out), (std::vector<std::string>{"1x.pch", "2x.pch", "3x.pch", "4x.pch"}));
}

// Runs of one template folder that they may write but not read, as a user
// other than root: eight at once still take turns on its scratch file.
// Each writes to a folder of its own, so that only the template folder's
// turns keep them apart.
TEST(SharedFolders, TemplateFolderWrittenButNotReadKeepsRunsApart)
{
    constexpr int Runs = 8;
    constexpr int RoundsEach = 5;
    TTempDir Dir;
    const std::string App = Dir.SubDir("app", 0777);
    const std::string Out = Dir.SubDir("out", 0777);
    const std::string Converter = Dir.SubDir("bin") + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    std::vector<std::string> Templates;
    for (int J = 1; J <= 4; ++J) {
        const std::string Name = std::to_string(J) + "Template.pch";
        Templates.push_back(ReadFile(std::string(TINDREL2_TEMPLATE_DIR) + Name));
        WriteFile(App + Name, Templates.back(), 0644);
    }
    for (int W = 0; W < Runs; ++W) {
        MakeDir(Out + "w" + std::to_string(W), 0777);
        for (int R = 0; R < RoundsEach; ++R)
            WriteFile(Dir / (RunName(W, R) + ".raw"), SampleFor(W, R), 0644);
    }
    ::chmod(App.c_str(), 0333);

    const std::string Report = RunInChild(
        [&] {
            std::vector<pid_t> Pids;
            for (int W = 0; W < Runs; ++W) {
                const pid_t Pid = ::fork();
                if (Pid == 0) {
                    int Failures = 0;
                    for (int R = 0; R < RoundsEach; ++R) {
                        const pid_t Run = StartConverter(Converter, Dir / (RunName(W, R) + ".raw"),
                                                         Out + "w" + std::to_string(W) + "/" + RunName(W, R), "",
                                                         "", {"--templates", App});
                        int Status = 0;
                        if (Run < 0 || ::waitpid(Run, &Status, 0) != Run || !WIFEXITED(Status) ||
                            WEXITSTATUS(Status) != 0)
                            ++Failures;
                    }
                    ::_exit(Failures == 0 ? 0 : 1);
                }
                Pids.push_back(Pid);
            }
            std::string Failed;
            for (const pid_t Pid : Pids) {
                int Status = 0;
                if (Pid < 0 || ::waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
                    Failed += "a worker had a run that failed\n";
            }
            return Failed;
        },
        true);
    ::chmod(App.c_str(), 0755);

    EXPECT_EQ(Report, "");
    EXPECT_EQ(ListDir(App), (std::vector<std::string>{"1Template.pch", "2Template.pch", "3Template.pch",
                                                      "4Template.pch"}));
    std::size_t Capacity = 0;
    for (const std::string& Template : Templates)
        Capacity += ValuesIn(Template).size();
    for (int W = 0; W < Runs; ++W)
        for (int R = 0; R < RoundsEach; ++R) {
            SCOPED_TRACE(RunName(W, R));
            std::vector<int> Values;
            for (int J = 1; J <= 4; ++J) {
                const std::string File = Out + "w" + std::to_string(W) + "/" + std::to_string(J) + RunName(W, R) + ".pch";
                if (Exists(File)) {
                    const std::vector<int> Own = ValuesIn(ReadFile(File));
                    Values.insert(Values.end(), Own.begin(), Own.end());
                }
            }
            std::vector<int> Expected = ValuesOf(SampleFor(W, R));
            Expected.resize(std::min(Expected.size(), Capacity));
            ASSERT_GE(Values.size(), Expected.size());
            EXPECT_EQ(std::vector<int>(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(Expected.size())),
                      Expected)
                << "the outputs hold this run's own values, in order";
        }
}

// An output that is a pipe nobody reads fails at once, naming it, and does
// not hold the folders' turn: a run of the same folder goes on.
TEST(SharedFolders, PipeNobodyReadsHoldsNoTurn)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    const std::string Converter = App + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    WriteFile(App + "1Template.pch", "Type=91\r\nP0=x\r\nP16=15\r\n");
    WriteFile(Dir / "sample.raw", "\x10");
    ASSERT_EQ(::mkfifo((Out + "1pipe.pch").c_str(), 0666), 0);

    const pid_t ToPipe = StartConverter(Converter, Dir / "sample.raw", Out + "pipe");
    const pid_t ToFile = StartConverter(Converter, Dir / "sample.raw", Out + "file");
    ASSERT_GT(ToPipe, 0);
    ASSERT_GT(ToFile, 0);
    int Status = 0;
    ASSERT_EQ(::waitpid(ToFile, &Status, 0), ToFile);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
    ASSERT_EQ(::waitpid(ToPipe, &Status, 0), ToPipe);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 2) << "status " << Status;
    EXPECT_EQ(ReadFile(Out + "1file.pch"), "Type=91\r\nP0=8\r\nP16=15\r\n");
}

// Starts the converter on Sample and Output with the umask 077, as the user
// Uid when the test runs as root (as itself otherwise).
pid_t StartAsUser(uid_t Uid, const std::string& Converter, const std::vector<std::string>& Args)
{
    TSetup Setup;
    Setup.Stdout = Setup.Stderr = "/dev/null";
    Setup.User = Uid;
    Setup.Umask = 077;
    return StartProgram(Converter, Args, "", Setup);
}

// Whether the system lists a lock that process Pid waits for.
bool WaitsForALock(pid_t Pid)
{
    const std::string Locks = ReadFile("/proc/locks");
    const std::string Waiting = " " + std::to_string(Pid) + " ";
    for (std::size_t At = 0; (At = Locks.find("->", At)) != std::string::npos; ++At) {
        const std::size_t End = Locks.find('\n', At);
        if (Locks.substr(At, End - At).find(Waiting) != std::string::npos)
            return true;
    }
    return false;
}

// Two users whose umask is 077 share a templates folder they may write
// (but, for 0333, not read): the second one's run waits for the turn that
// the first one's holds, which the lock file made by the first lets it
// take, and both succeed. The first run writes to a pipe that the test
// reads only once the second waits, so the two surely meet.
class TwoUsers : public ::testing::TestWithParam<mode_t> {};

TEST_P(TwoUsers, ShareATemplatesFolderTakingTurns)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string First = Dir.SubDir("first", 0777);
    const std::string Second = Dir.SubDir("second", 0777);
    const std::string Converter = Dir.SubDir("bin") + "tindrel2-convert";
    std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
    const std::string Template = LargeTemplate(1, std::size_t{1024} * 1024);
    WriteFile(App + "1Template.pch", Template, 0644);
    WriteFile(Dir / "sample.raw", "\x10", 0644);
    ::chmod(App.c_str(), GetParam());
    ASSERT_EQ(::mkfifo((First + "1x.pch").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((First + "1x.pch").c_str(), 0666), 0);
    const int Pipe = ::open((First + "1x.pch").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(Pipe, 0);

    const pid_t Holder = StartAsUser(NobodyId, Converter, {"--templates", App, Dir / "sample.raw", First + "x"});
    ASSERT_GT(Holder, 0);
    // Writing its output, so holding the turn: the pipe is full.
    int Queued = 0;
    for (int Poll = 0; Poll < 100000 && Queued < 4096 && ::waitpid(Holder, nullptr, WNOHANG) == 0; ++Poll) {
        (void)::ioctl(Pipe, FIONREAD, &Queued);
        ::usleep(100);
    }
    ASSERT_GE(Queued, 4096) << "the first run writes its output";
    const pid_t Waiter = StartAsUser(NobodyId - 1, Converter, {"--templates", App, Dir / "sample.raw", Second + "x"});
    ASSERT_GT(Waiter, 0);
    int Status = 0;
    bool Waits = false;
    pid_t Ended = 0;
    for (int Poll = 0; Poll < 100000 && !Waits && (Ended = ::waitpid(Waiter, &Status, WNOHANG)) == 0; ++Poll) {
        Waits = WaitsForALock(Waiter);
        ::usleep(100);
    }
    int WaiterStatus = Status;
    EXPECT_TRUE(Waits) << "the second run waits for the turn";
    // The first run's output read to its end, so that it finishes.
    std::string Output;
    const int Flags = ::fcntl(Pipe, F_GETFL);
    ASSERT_EQ(::fcntl(Pipe, F_SETFL, Flags & ~O_NONBLOCK), 0);
    char Buffer[65536];
    for (ssize_t N = 0; (N = ::read(Pipe, Buffer, sizeof Buffer)) > 0;)
        Output.append(Buffer, static_cast<std::size_t>(N));
    ::close(Pipe);

    ASSERT_EQ(::waitpid(Holder, &Status, 0), Holder);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the first run's status " << Status;
    EXPECT_GT(Output.size(), Template.size() / 2);
    if (Ended != Waiter) {
        ASSERT_EQ(::waitpid(Waiter, &WaiterStatus, 0), Waiter);
    }
    EXPECT_TRUE(WIFEXITED(WaiterStatus) && WEXITSTATUS(WaiterStatus) == 0) << "the second run's status "
                                                                           << WaiterStatus;
    EXPECT_EQ(ReadFile(Second + "1x.pch"), Output) << "the same templates, the same sample";
    ::chmod(App.c_str(), 0755);
    EXPECT_EQ(ListDir(App), std::vector<std::string>{"1Template.pch"}) << "no scratch file, no lock file";
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoUsers, ::testing::Values(0333, 01777), [](const auto& Info) {
    return Info.param == 0333 ? std::string("WrittenNotRead") : std::string("Sticky");
});

// A run ended by an interrupt, hang-up or termination while it writes an
// output removes the output's temporary file, and the copy of standard
// input when it read one, and the scratch file it made, and ends by that
// signal; the earlier set stays whole, the output it had written aside
// before it was held as well as the one it was writing. The run is held where it has begun its
// second output and comes to open its template, until the signal is sent.
class Interrupted : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// A program's folder whose run of Dir/sample.raw writes output 1 from a
// large template and is then held as it comes to template 2; Finished
// holds the outputs of a run that is not held.
struct THeldRun {
    std::string App, Out, Temp, Converter;
    std::vector<std::string> Finished;

    explicit THeldRun(const TTempDir& Dir)
        : App(Dir.SubDir("app")), Out(Dir.SubDir("out")), Temp(Dir.SubDir("temp")),
          Converter(App + "tindrel2-convert")
    {
        std::filesystem::copy_file(TINDREL2_CONVERTER, Converter);
        WriteFile(App + "1Template.pch", LargeTemplate(1, std::size_t{1024} * 1024));
        WriteFile(App + "2Template.pch", LargeTemplate(2, 0));
        // 40 values: 32 for template 1, the rest for template 2.
        WriteFile(Dir / "sample.raw", std::string(40, '\x40'));
        const std::string Reference = Dir.SubDir("reference");
        if (Convert(App, Dir / "sample.raw", Reference + "x").back() != MsgFinished)
            throw std::runtime_error("the reference run failed");
        for (int J = 1; J <= 2; ++J)
            Finished.push_back(ReadFile(Reference + std::to_string(J) + "x.pch"));
    }
};

TEST_P(Interrupted, RemovesTheTemporaryFilesAndKeepsTheEarlierOutputs)
{
    const auto [Signal, FromStdin] = GetParam();
    TTempDir Dir;
    const THeldRun Run(Dir);
    WriteFile(Run.Out + "1x.pch", "old 1");
    WriteFile(Run.Out + "2x.pch", "old 2");

    TOpenHeld Held(Run.App + "2Template.pch");
    const pid_t Pid = FromStdin ? StartConverter(Run.Converter, "-", Run.Out + "x", Dir / "sample.raw", Run.Temp)
                                : StartConverter(Run.Converter, Dir / "sample.raw", Run.Out + "x", "", Run.Temp);
    ASSERT_GT(Pid, 0);
    const bool Caught = WaitForHold(Pid, Held);
    EXPECT_TRUE(Caught) << "the run ended before it was stopped";
    if (Caught && MakesUnnamedFiles(Run.Out)) {
        EXPECT_EQ(ListDir(Run.Out), (std::vector<std::string>{".tindrel2.lock", "1x.pch", "2x.pch"}))
            << "held writing output 2, both written aside without a name";
        // Among them the lock file, made without a name as well.
        const std::vector<std::string> Unnamed = UnnamedFilesOf(Pid, Run.Out);
        EXPECT_NE(std::find(Unnamed.begin(), Unnamed.end(), Run.Finished[0]), Unnamed.end())
            << "output 1 written whole";
    } else if (Caught) {
        EXPECT_EQ(ListDir(Run.Out), (std::vector<std::string>{".1x.pch.partial", ".2x.pch.partial",
                                                              ".tindrel2.lock", "1x.pch", "2x.pch"}))
            << "held writing output 2, output 1 written aside";
        EXPECT_TRUE(ReadFile(Run.Out + ".1x.pch.partial") == Run.Finished[0]) << "output 1 written whole";
    }
    if (Caught) {
        EXPECT_EQ(ListDir(Run.Temp).size(), FromStdin ? 1u : 0u) << "the copy of standard input";
    }
    ::kill(Pid, Signal);
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    Held.Release();

    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << "status " << Status;
    EXPECT_EQ(ListDir(Run.Out), (std::vector<std::string>{"1x.pch", "2x.pch"}));
    EXPECT_EQ(ReadFile(Run.Out + "1x.pch"), "old 1") << "the earlier set stays whole";
    EXPECT_EQ(ReadFile(Run.Out + "2x.pch"), "old 2");
    EXPECT_EQ(ListDir(Run.App), (std::vector<std::string>{"1Template.pch", "2Template.pch", "tindrel2-convert"}))
        << "no scratch file or lock file is left";
    EXPECT_EQ(ListDir(Run.Temp), std::vector<std::string>{}) << "no copy of standard input is left";
}

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP), ::testing::Bool()),
                         [](const auto& Info) {
                             const int Signal = std::get<0>(Info.param);
                             return std::string(Signal == SIGINT ? "Interrupt" : Signal == SIGTERM ? "Termination"
                                                                                                 : "HangUp") +
                                    (std::get<1>(Info.param) ? "ReadingStandardInput" : "ReadingAFile");
                         });

// A run killed outright, where the system makes files without a name,
// leaves no temporary file: held where it has written output 1 whole and
// begun output 2, it is killed; the earlier set stays whole, and nothing
// but the lock file, which the next run takes over, is left beside it.
TEST(Killed, LeavesNoTemporaryFileWhereFilesMayHaveNoName)
{
    TTempDir Dir;
    const THeldRun Run(Dir);
    if (!MakesUnnamedFiles(Run.Out))
        GTEST_SKIP() << "this file system makes no file without a name";
    WriteFile(Run.Out + "1x.pch", "old 1");
    WriteFile(Run.Out + "2x.pch", "old 2");

    TOpenHeld Held(Run.App + "2Template.pch");
    const pid_t Pid = StartConverter(Run.Converter, Dir / "sample.raw", Run.Out + "x");
    ASSERT_GT(Pid, 0);
    const bool Caught = WaitForHold(Pid, Held);
    EXPECT_TRUE(Caught) << "the run ended before it was killed";
    if (Caught) {
        const std::vector<std::string> Unnamed = UnnamedFilesOf(Pid, Run.Out);
        EXPECT_NE(std::find(Unnamed.begin(), Unnamed.end(), Run.Finished[0]), Unnamed.end())
            << "killed with output 1 written whole aside";
    }
    ::kill(Pid, SIGKILL);
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    Held.Release();

    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << "status " << Status;
    EXPECT_EQ(ListDir(Run.Out), (std::vector<std::string>{".tindrel2.lock", "1x.pch", "2x.pch"}));
    EXPECT_EQ(ReadFile(Run.Out + "1x.pch"), "old 1") << "the earlier set stays whole";
    EXPECT_EQ(ReadFile(Run.Out + "2x.pch"), "old 2");

    // The next run takes the lock file over and writes the set whole.
    EXPECT_EQ(Convert(Run.App, Dir / "sample.raw", Run.Out + "x").back(), MsgFinished);
    EXPECT_EQ(ListDir(Run.Out), (std::vector<std::string>{"1x.pch", "2x.pch"}));
    for (int J = 1; J <= 2; ++J)
        EXPECT_TRUE(ReadFile(Run.Out + std::to_string(J) + "x.pch") == Run.Finished[static_cast<std::size_t>(J - 1)])
            << J;
}

// A hang-up the converter was started to ignore, as nohup does, stays
// ignored while it writes its outputs: the run, held in between until the
// hang-up is sent, finishes.
TEST(Interrupted, IgnoredHangUpStaysIgnored)
{
    TTempDir Dir;
    const THeldRun Run(Dir);

    TOpenHeld Held(Run.App + "2Template.pch");
    const auto Earlier = std::signal(SIGHUP, SIG_IGN); // handed on to the program
    const pid_t Pid = StartConverter(Run.Converter, Dir / "sample.raw", Run.Out + "x");
    (void)std::signal(SIGHUP, Earlier);
    ASSERT_GT(Pid, 0);
    EXPECT_TRUE(WaitForHold(Pid, Held)) << "the run ended before the hang-up";
    ::kill(Pid, SIGHUP);
    Held.Release();
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);

    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
    EXPECT_EQ(ListDir(Run.Out), (std::vector<std::string>{"1x.pch", "2x.pch"}));
    for (int J = 1; J <= 2; ++J)
        EXPECT_TRUE(ReadFile(Run.Out + std::to_string(J) + "x.pch") == Run.Finished[static_cast<std::size_t>(J - 1)])
            << J;
}

} // namespace
