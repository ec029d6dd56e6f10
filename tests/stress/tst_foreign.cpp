// What other users and killed runs leave in a run's way: links, hard links
// and pipes at the names the program makes, lock files it can't open,
// turns held by a run that never ends or by a user who may only read,
// links at leftover names and in shared sticky folders, copies of
// standard input of killed runs, a template that fails after some outputs
// were written. The converter refuses, waits with a word and within its
// bound, or goes on; no file it was not asked to write changes, no set is
// half new, and its status tells which. Cases that need other users run
// the converter as "nobody" when the test runs as root.

#include "TestFiles.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace TestFiles;

namespace {

// The folders of a case: templates (and the scratch file) in App, outputs
// in Out, the runs' temporary folder Tmp, and Victim, a folder of files
// that no run is asked to write.
struct TPaths {
    std::string Dir, App, Out, Tmp, Victim, Sample;
};

const char* const Program = "tindrel2-convert: ";

// Starts the converter with Args, --templates App first, TMPDIR Tmp,
// standard input from Input, standard error to ErrFd (a file or a pipe):
// as "nobody" when Unprivileged and root.
pid_t Start(const TPaths& P, const std::vector<std::string>& Args, bool Unprivileged, const std::string& Input,
            int ErrFd)
{
    std::vector<std::string> All = {"--templates", P.App};
    All.insert(All.end(), Args.begin(), Args.end());
    TSetup Setup{Unprivileged, Input, {"TMPDIR=" + P.Tmp}};
    Setup.Stdout = P.Dir + "run.out";
    Setup.StderrFd = ErrFd;
    return StartProgram(TINDREL2_CONVERTER, All, "", Setup);
}

TExit Wait(const TPaths& P, pid_t Pid)
{
    TExit E;
    E.Status = WaitForExit(Pid);
    E.Out = ReadFile(P.Dir + "run.out");
    if (Exists(P.Dir + "run.err"))
        E.Err = ReadFile(P.Dir + "run.err");
    return E;
}

TExit Run(const TPaths& P, const std::vector<std::string>& Args, bool Unprivileged,
          const std::string& Input = "/dev/null")
{
    const std::string ErrFile = P.Dir + "run.err";
    const int Err = ::open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const pid_t Pid = Start(P, Args, Unprivileged, Input, Err);
    ::close(Err);
    return Wait(P, Pid);
}

void SymLink(const std::string& Target, const std::string& Name)
{
    if (::symlink(Target.c_str(), Name.c_str()) != 0)
        throw std::runtime_error("cannot link " + Name);
}

// What a case found wrong, one line each; empty when all is well.
using TReport = std::string;

TReport Expect(bool Holds, const std::string& What)
{
    return Holds ? TReport() : What + "\n";
}

TReport ExpectStatus(const TExit& E, int Status)
{
    return Expect(E.Status == Status, "status " + std::to_string(E.Status) + ", expected " + std::to_string(Status) +
                                          "; stdout: " + E.Out + "; stderr: " + E.Err);
}

TReport ExpectErr(const TExit& E, const std::string& Err)
{
    return Expect(E.Err == Err, "stderr \"" + E.Err + "\", expected \"" + Err + "\"");
}

const std::string Notes = "private notes\n";
const std::string Template = "Type=91\r\nP0=x\r\nP1=x\r\nP16=15\r\n";
const std::string Filled = "Type=91\r\nP0=8\r\nP1=8\r\nP16=15\r\n";

TReport ExpectNotesKept(const TPaths& P)
{
    return Expect(Exists(P.Victim + "notes") && ReadFile(P.Victim + "notes") == Notes, "the victim's notes changed");
}

TReport ExpectOutputs(const TPaths& P, const std::vector<std::string>& Outputs)
{
    const std::vector<std::string> Found = Contents(P.Out);
    return Expect(Found == Outputs, "out holds " + Join(Found) + ", expected " + Join(Outputs));
}

const std::vector<std::string> FilledSet = {"1x.pch: " + Filled, "2x.pch: " + Filled, "3x.pch: " + Filled,
                                            "4x.pch: " + Filled};

// A lock file of Folder, as a run makes it, locked by the test; -1 when
// it can't be.
int HoldTurn(const std::string& Folder)
{
    const std::string Path = Folder + ".tindrel2.lock";
    const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0622);
    if (Fd < 0 || ::fchmod(Fd, 0622) != 0 || ::flock(Fd, LOCK_EX) != 0)
        return -1;
    return Fd;
}

struct TForeignCase {
    std::string Name;
    std::function<TReport(const TPaths&)> Body;
    bool NeedsTwoUsers = false; // run as root only: the case plants a file of another user
};

void PrintTo(const TForeignCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class Foreign : public ::testing::TestWithParam<TForeignCase> {};

TEST_P(Foreign, NoForeignFileChangesAndTheStatusTellsTheTruth)
{
    if (GetParam().NeedsTwoUsers && !IsRoot())
        GTEST_SKIP() << "needs files of two other users; the suite run as root (CI) runs it";
    TTempDir Dir;
    TPaths P{Dir.Path(), Dir.SubDir("app"), Dir.SubDir("out", 0777), Dir.SubDir("tmp", 0700),
             Dir.SubDir("victim", 0777), Dir / "sample.raw"};
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(P.App, J, Template);
    WriteFile(P.Sample, std::string(8, '\x10'));
    WriteFile(P.Victim + "notes", Notes, 0666);
    EXPECT_EQ(GetParam().Body(P), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Foreign,
    ::testing::Values(
        // The scratch file is made anew: whatever stands at its name is
        // refused by name, never written through.
        TForeignCase{"ScratchFileThatLinksToAnotherFile",
                     [](const TPaths& P) {
                         SymLink(P.Victim + "notes", P.App + "Temp");
                         const TExit E = Run(P, {P.Sample, P.Out + "x"}, true);
                         return ExpectStatus(E, 2) + ExpectNotesKept(P) + ExpectOutputs(P, {}) +
                                ExpectErr(E, Program + std::string("cannot create '") + P.App +
                                                 "Temp': File access denied (a link, a pipe, a folder or a file "
                                                 "of other names stands there)\n");
                     }},
        TForeignCase{"ScratchFileThatIsAHardLink",
                     [](const TPaths& P) {
                         if (::link((P.Victim + "notes").c_str(), (P.App + "Temp").c_str()) != 0)
                             return TReport("cannot make the hard link");
                         const TExit E = Run(P, {P.Sample, P.Out + "x"}, true);
                         return ExpectStatus(E, 2) + ExpectNotesKept(P) + ExpectOutputs(P, {});
                     }},
        TForeignCase{"ScratchFileThatLinksToATemplate",
                     [](const TPaths& P) {
                         SymLink("1Template.pch", P.App + "Temp");
                         const TExit E = Run(P, {P.Sample, P.Out + "x"}, true);
                         return ExpectStatus(E, 2) + ExpectOutputs(P, {}) +
                                Expect(ReadFile(P.App + "1Template.pch") == Template, "template 1 changed");
                     }},
        TForeignCase{"ScratchFileThatIsAPipeWithAReader",
                     [](const TPaths& P) {
                         if (::mkfifo((P.App + "Temp").c_str(), 0666) != 0 || ::chmod((P.App + "Temp").c_str(), 0666) != 0)
                             return TReport("cannot make the pipe");
                         const int Reader = ::open((P.App + "Temp").c_str(), O_RDONLY | O_NONBLOCK);
                         const TExit E = Run(P, {P.Sample, P.Out + "x"}, true);
                         char Byte;
                         const ssize_t Got = ::read(Reader, &Byte, 1);
                         ::close(Reader);
                         return ExpectStatus(E, 2) + ExpectOutputs(P, {}) + Expect(Got <= 0, "the reader got values");
                     }},
        // A lock file the run can't open is an error that names it; the
        // run never goes on without its turn.
        TForeignCase{"LockFileThatCannotBeOpened",
                     [](const TPaths& P) {
                         WriteFile(P.Out + ".tindrel2.lock", "", 0000);
                         const TExit E = Run(P, {P.Sample, P.Out + "x"}, true);
                         const std::vector<std::string> Left = ListDir(P.Out);
                         return ExpectStatus(E, 2) +
                                Expect(Left == std::vector<std::string>{".tindrel2.lock"}, "out holds " + Join(Left)) +
                                ExpectErr(E, Program + std::string("cannot open '") + P.Out +
                                                 ".tindrel2.lock': File access denied\n");
                     }},
        TForeignCase{"LockFileThatIsADanglingLink",
                     [](const TPaths& P) {
                         SymLink("nowhere", P.App + ".tindrel2.lock");
                         const TExit E = Run(P, {P.Sample, P.Out + "x"}, true);
                         return ExpectStatus(E, 2) + ExpectOutputs(P, {}) +
                                ExpectErr(E, Program + std::string("cannot open '") + P.App +
                                                 ".tindrel2.lock': File access denied (a link, a pipe, a folder "
                                                 "or a file of other names stands there)\n");
                     }},
        // A turn held for ever: the run gives up at its bound, naming the
        // folder and the holder.
        TForeignCase{"TurnHeldPastTheBound",
                     [](const TPaths& P) {
                         const int Held = HoldTurn(P.Out);
                         if (Held < 0)
                             return TReport("cannot hold the turn");
                         const TExit E = Run(P, {"--wait", "0.5", P.Sample, P.Out + "x"}, false);
                         ::close(Held);
                         return ExpectStatus(E, 2) + ExpectOutputs(P, {".tindrel2.lock: "}) +
                                ExpectErr(E, Program + std::string("gave up waiting after 0.5 seconds for the turn "
                                                                   "in the folder '") +
                                                 P.Out + "', which process " + std::to_string(::getpid()) +
                                                 " holds\n");
                     }},
        // Without a bound the run says what it waits for, and goes on once
        // the turn is free: the test lets go only once it has read that.
        TForeignCase{"LongWaitIsTold",
                     [](const TPaths& P) {
                         int Held = HoldTurn(P.App);
                         int Pipe[2];
                         if (Held < 0 || ::pipe(Pipe) != 0)
                             return TReport("cannot hold the turn");
                         const pid_t Pid = Start(P, {P.Sample, P.Out + "x"}, false, "/dev/null", Pipe[1]);
                         ::close(Pipe[1]);
                         const std::string Told = Program + std::string("waiting for the turn in the folder '") +
                                                  P.App + "', which process " + std::to_string(::getpid()) +
                                                  " holds\n";
                         std::string Err;
                         pollfd Poll{Pipe[0], POLLIN, 0};
                         for (int Round = 0; Round < 60 && Err.find('\n') == std::string::npos; ++Round) {
                             char Buffer[512];
                             if (::poll(&Poll, 1, 1000) > 0) {
                                 const ssize_t N = ::read(Pipe[0], Buffer, sizeof Buffer);
                                 if (N <= 0)
                                     break;
                                 Err.append(Buffer, static_cast<std::size_t>(N));
                             }
                         }
                         ::close(Held);
                         ::close(Pipe[0]);
                         const TExit E = Wait(P, Pid);
                         return Expect(Err == Told, "stderr \"" + Err + "\", expected \"" + Told + "\"") +
                                ExpectStatus(E, 0) + ExpectOutputs(P, FilledSet);
                     }},
        // A user who may only read the folders can't hold their turns.
        TForeignCase{"ReaderOfTheFoldersHoldsNoTurn",
                     [](const TPaths& P) {
                         const int App = ::open(P.App.c_str(), O_RDONLY | O_DIRECTORY);
                         const int Out = ::open(P.Out.c_str(), O_RDONLY | O_DIRECTORY);
                         if (App < 0 || Out < 0 || ::flock(App, LOCK_EX) != 0 || ::flock(Out, LOCK_EX) != 0)
                             return TReport("cannot lock the folders");
                         const TExit E = Run(P, {"--wait", "20", P.Sample, P.Out + "x"}, true);
                         ::close(App);
                         ::close(Out);
                         return ExpectStatus(E, 0) + ExpectOutputs(P, FilledSet);
                     }},
        // The sweep of leftovers never removes what a link leads to.
        TForeignCase{"LinkAtALeftoverName",
                     [](const TPaths& P) {
                         SymLink(P.Victim + "notes", P.Out + ".2x.pch.partial");
                         const TExit E = Run(P, {P.Sample, P.Out + "x"}, true);
                         std::vector<std::string> Outputs = FilledSet;
                         Outputs.insert(Outputs.begin(), ".2x.pch.partial -> " + P.Victim + "notes");
                         return ExpectStatus(E, 0) + ExpectNotesKept(P) + ExpectOutputs(P, Outputs);
                     }},
        // A failure after some outputs were written aside leaves the
        // earlier set whole, and says so.
        TForeignCase{"TemplateThatFailsAfterOutputsWereWritten",
                     [](const TPaths& P) {
                         for (int J = 1; J <= 4; ++J)
                             WriteFile(P.Out + std::to_string(J) + "x.pch", "old " + std::to_string(J), 0666);
                         ::chmod(TemplatePath(P.App, 3).c_str(), 0000);
                         const TExit E = Run(P, {P.Sample, P.Out + "x"}, true);
                         return ExpectStatus(E, 2) +
                                ExpectOutputs(P, {"1x.pch: old 1", "2x.pch: old 2", "3x.pch: old 3", "4x.pch: old 4"}) +
                                ExpectErr(E, Program + std::string("cannot open '") + TemplatePath(P.App, 3) +
                                                 "': File access denied; no output was replaced\n");
                     }},
        // The copies of standard input that killed runs left go with the
        // next run that reads one; a live run's copy, which it holds
        // locked, stays, whatever its name says.
        TForeignCase{"CopiesOfStandardInputOfKilledRuns",
                     [](const TPaths& P) {
                         WriteFile(P.Tmp + "tindrel2-stdin-dead01", "left", 0600);
                         WriteFile(P.Tmp + "tindrel2-stdin-live01", "held", 0600);
                         GiveToNobody(P.Tmp + "tindrel2-stdin-dead01");
                         GiveToNobody(P.Tmp + "tindrel2-stdin-live01");
                         const int Live = ::open((P.Tmp + "tindrel2-stdin-live01").c_str(), O_RDONLY);
                         if (Live < 0 || ::flock(Live, LOCK_EX) != 0)
                             return TReport("cannot hold the live copy");
                         const TExit E = Run(P, {"-", P.Out + "x"}, true, P.Sample);
                         ::close(Live);
                         const std::vector<std::string> Left = ListDir(P.Tmp);
                         return ExpectStatus(E, 0) + ExpectOutputs(P, FilledSet) +
                                Expect(Left == std::vector<std::string>{"tindrel2-stdin-live01"},
                                       "tmp holds " + Join(Left));
                     }},
        // In a sticky folder all may write, a link of another user than
        // the folder's owner is not followed, as the kernel's rule has it.
        TForeignCase{"LinkOfAnotherUserInAStickyFolder",
                     [](const TPaths& P) {
                         const std::string Shared = P.Dir + "shared/";
                         MakeDir(Shared, 01777);
                         const uid_t Other = NobodyId - 1;
                         SymLink(P.Victim + "notes", Shared + "1x.pch");
                         if (::lchown((Shared + "1x.pch").c_str(), Other, Other) != 0 ||
                             ::chown((P.Victim + "notes").c_str(), Other, Other) != 0)
                             return TReport("cannot hand the link to another user");
                         const TExit E = Run(P, {P.Sample, Shared + "x"}, true);
                         const std::vector<std::string> Left = ListDir(Shared);
                         return ExpectStatus(E, 2) + ExpectNotesKept(P) +
                                Expect(Left == std::vector<std::string>{"1x.pch"}, "shared holds " + Join(Left)) +
                                ExpectErr(E, Program + std::string("cannot create '") + Shared +
                                                 "1x.pch': File access denied (a link of another user in a shared "
                                                 "folder, which is not followed)\n");
                     },
                     true}),
    [](const auto& Info) { return Info.param.Name; });

} // namespace
