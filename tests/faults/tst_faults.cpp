// Fault injection: file failures in the middle of a run. Each one raises
// the file layer's text and code, keeps the outputs finished before it,
// and loses neither the sample nor a template: once the fault is gone, the
// same run gives exactly the outputs of an undisturbed one.

#include "Errors.h"
#include "FileCallSeam.h"
#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>

using namespace TestFiles;

namespace {

constexpr std::size_t SampleSize = 2048;
// Template 2 spans several of the writer's buffers, so that a fault there
// strikes in the middle of an output rather than at its end.
constexpr std::size_t LongFiller = 300 * 1024;

// Two blocks of 16 parameter lines with filler lines between them.
std::string MakeTemplate(int J, std::size_t Filler)
{
    std::string Text = CrLf({"[Header]", "Name=fault test " + std::to_string(J), ""});
    for (int Block = 0; Block < 2; ++Block) {
        Text += "Type=91\r\n";
        for (int S = 0; S < 16; ++S)
            Text += "P" + std::to_string(S) + "=64\r\n";
        Text += "P16=15\r\n";
        for (std::size_t Size = 0; Block == 0 && Size < Filler;) {
            const std::string Line = "Comment=filler " + std::to_string(Size);
            Text += Line + "\r\n";
            Size += Line.size() + 2;
        }
    }
    return Text;
}

std::string MakeSample()
{
    std::string Bytes(SampleSize, '\0');
    for (std::size_t I = 0; I < Bytes.size(); ++I)
        Bytes[I] = static_cast<char>((I * 7 + 3) % 256);
    return Bytes;
}

std::string Reduced(const std::string& Sample)
{
    std::string Values = Sample.substr(0, SampleSize);
    for (char& B : Values)
        B = static_cast<char>(static_cast<unsigned char>(B) >> 1);
    return Values;
}

// What a call raised: "<code> <text>", or "nothing"; Where gets an I/O
// error's operation and file: "<verb> <name>".
std::string RaisedBy(const std::function<void()>& Call, std::string* Where = nullptr)
{
    try {
        Call();
    } catch (const TInOutError& E) {
        if (Where)
            *Where = std::string(OperationVerb(E.Operation())) + " " + E.FileName();
        return std::to_string(E.ErrorCode()) + " " + E.what();
    } catch (const std::exception& E) {
        return std::string("other error: ") + E.what();
    }
    return "nothing";
}

// The entries of Dir: a file's bytes, "-> target" for a link, "/" for a folder.
std::map<std::string, std::string> Entries(const std::string& Dir)
{
    std::map<std::string, std::string> Result;
    for (const std::string& Name : ListDir(Dir)) {
        const std::string Path = Dir + Name;
        if (std::filesystem::is_symlink(Path))
            Result[Name] = "-> " + std::filesystem::read_symlink(Path).string();
        else if (std::filesystem::is_directory(Path))
            Result[Name] = "/";
        else
            Result[Name] = ReadFile(Path);
    }
    return Result;
}

std::vector<std::string> NamesOf(const std::map<std::string, std::string>& Files)
{
    std::vector<std::string> Names;
    for (const auto& [Name, Bytes] : Files)
        Names.push_back(Name);
    return Names;
}

// Compares whole folders, naming the files and sizes that differ rather
// than printing hundreds of kilobytes.
void ExpectEntries(const std::map<std::string, std::string>& Actual,
                   const std::map<std::string, std::string>& Expected, const std::string& What)
{
    ASSERT_EQ(NamesOf(Actual), NamesOf(Expected)) << What;
    for (const auto& [Name, Bytes] : Expected)
        EXPECT_TRUE(Actual.at(Name) == Bytes) << What << ": " << Name << " holds " << Actual.at(Name).size()
                                              << " bytes, expected " << Bytes.size();
}

const std::vector<std::string> CreditsOnly = {MsgCredit1, MsgCredit2};

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int J = 1; J <= 4; ++J) {
            TemplateText(J) = MakeTemplate(J, J == 2 ? LongFiller : 0);
            WriteTemplate(FApp, J, TemplateText(J));
        }
        WriteFile(FSample, FSampleBytes);
        FReference = ReferenceOutputs(FSampleBytes);
        ASSERT_EQ(FReference.size(), 4u) << "the sample fills all four templates";
    }

    // The outputs of an undisturbed run on Sample, in a folder of their own.
    std::map<std::string, std::string> ReferenceOutputs(const std::string& Sample)
    {
        const std::string Dir = FDir.SubDir("reference" + std::to_string(++FReferences));
        WriteFile(Dir + "sample.raw", Sample);
        EXPECT_EQ(Convert(FApp, Dir + "sample.raw", Dir + "x").back(), MsgFinished);
        std::filesystem::remove(Dir + "sample.raw");
        return Entries(Dir);
    }

    // The first Count reference outputs, as a fault after them leaves them.
    std::map<std::string, std::string> Finished(int Count) const
    {
        std::map<std::string, std::string> Files;
        for (int J = 1; J <= Count; ++J)
            Files[std::to_string(J) + "x.pch"] = FReference.at(std::to_string(J) + "x.pch");
        return Files;
    }

    // Runs into out/x, keeping the messages; returns what was raised.
    std::string Run()
    {
        FMessages.clear();
        FWhere.clear();
        return RaisedBy(
            [this] {
                ProcessSampleIn(FApp, FSample, FOut + "x",
                                [this](const std::string& M) { FMessages.push_back(M); });
            },
            &FWhere);
    }

    std::string ScratchFile() const { return FApp + "Temp"; }
    std::string& TemplateText(int J) { return FTemplates.at(static_cast<std::size_t>(J - 1)); }
    const std::string& TemplateText(int J) const { return FTemplates.at(static_cast<std::size_t>(J - 1)); }

    // The sample (the first SampleKept bytes of it) and every template but
    // Skipped still hold their bytes.
    void ExpectNothingLost(int Skipped = 0, std::size_t SampleKept = SampleSize) const
    {
        EXPECT_TRUE(ReadFile(FSample) == FSampleBytes.substr(0, SampleKept)) << "the sample is unchanged";
        for (int J = 1; J <= 4; ++J) {
            if (J != Skipped) {
                EXPECT_TRUE(ReadFile(TemplatePath(FApp, J)) == TemplateText(J)) << "template " << J;
            }
        }
    }

    // With the fault gone, the same run finishes with the undisturbed outputs.
    void ExpectCleanRerun()
    {
        EXPECT_EQ(Run(), "nothing");
        EXPECT_EQ(FMessages.back(), MsgFinished);
        ExpectEntries(Entries(FOut), FReference, "outputs of the run after the fault");
        EXPECT_FALSE(Exists(ScratchFile()));
    }

    TTempDir FDir;
    const std::string FApp = FDir.SubDir("app");
    const std::string FOut = FDir.SubDir("out");
    const std::string FSample = FDir / "sample.raw";
    const std::string FSampleBytes = MakeSample();
    std::array<std::string, 4> FTemplates;
    std::map<std::string, std::string> FReference;
    std::vector<std::string> FMessages;
    std::string FWhere; // the failed operation and its file, after Run()
    int FReferences = 0;
};

// ---------------------------------------------------------------- full disk

struct TDiskCase {
    const char* Name;
    bool Scratch;  // the scratch file is on the full disk, else output Output
    int Output;
    int FinishedBefore;
};

void PrintTo(const TDiskCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FullDisk : public Faults, public ::testing::WithParamInterface<TDiskCase> {};

// A full disk needs no privileges: a name that links to /dev/full.
TEST_P(FullDisk, RaisesIoError28AndKeepsWhatWasFinished)
{
    const TDiskCase& Case = GetParam();
    const std::string Link = Case.Scratch ? ScratchFile() : FOut + std::to_string(Case.Output) + "x.pch";
    ASSERT_EQ(::symlink("/dev/full", Link.c_str()), 0);

    EXPECT_EQ(Run(), "28 I/O error 28");
    EXPECT_EQ(FWhere, "write " + Link);

    EXPECT_EQ(FMessages, CreditsOnly);
    auto Expected = Finished(Case.FinishedBefore);
    if (!Case.Scratch)
        Expected[std::to_string(Case.Output) + "x.pch"] = "-> /dev/full";
    ExpectEntries(Entries(FOut), Expected, "outputs");
    if (Case.Scratch) {
        EXPECT_TRUE(std::filesystem::is_symlink(ScratchFile()));
    } else {
        EXPECT_TRUE(ReadFile(ScratchFile()) == Reduced(FSampleBytes)) << "the scratch file stays";
    }
    ExpectNothingLost();

    ASSERT_EQ(::unlink(Link.c_str()), 0);
    ExpectCleanRerun();
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk,
                         // The outputs before the one struck stay aside, never put in
                         // place. (A scratch file that is a link is refused, see
                         // tst_foreign.)
                         ::testing::Values(TDiskCase{"FirstOutput", false, 1, 0},
                                           TDiskCase{"SecondOutputAcrossBuffers", false, 2, 0},
                                           TDiskCase{"FourthOutput", false, 4, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ------------------------------------------------- a small disk that runs full

// Writes Text to a file of /proc in one write, as those files want it.
bool WriteProcFile(const std::string& Path, const std::string& Text)
{
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    const bool Written = ::write(Fd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    return ::close(Fd) == 0 && Written;
}

// Mounts a tmpfs of SizeK KiB on Dir for this process alone: in a mount
// namespace of its own, which root makes directly and any other user
// through a user namespace of its own. Returns what failed, or "".
std::string MountSmallDisk(const std::string& Dir, int SizeK)
{
    const uid_t Uid = ::geteuid();
    const gid_t Gid = ::getegid();
    if (Uid == 0 ? ::unshare(CLONE_NEWNS) != 0 : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("cannot make a mount namespace: ") + std::strerror(errno);
    if (Uid != 0 && !(WriteProcFile("/proc/self/setgroups", "deny") &&
                      WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(Uid) + " 1") &&
                      WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(Gid) + " 1")))
        return std::string("cannot map the user: ") + std::strerror(errno);
    // Nothing mounted here may reach the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    const std::string Options = "size=" + std::to_string(SizeK) + "k,mode=0755";
    if (::mount("tmpfs", Dir.c_str(), "tmpfs", 0, Options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return "";
}

struct TSmallDiskCase {
    const char* Name;
    int SizeK;
    bool OldOutputs; // the outputs of another sample stand there first
    const char* Outputs; // each output: "new", "old" or "none"
};

void PrintTo(const TSmallDiskCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class SmallDisk : public Faults, public ::testing::WithParamInterface<TSmallDiskCase> {};

// The output folder on a tmpfs too small for the second output beside the
// others: the write fails with the system's own error, the earlier set
// stands whole (none of the run's outputs is put in place), and once
// there is room the same run finishes.
TEST_P(SmallDisk, RunsFullAndLeavesEveryOutputWhole)
{
    const TSmallDiskCase& Case = GetParam();
    std::string OldSample = FSampleBytes;
    for (char& B : OldSample)
        B = static_cast<char>(B ^ 0x5A);
    const auto Old = ReferenceOutputs(OldSample);
    const std::string Report = RunInChild(
        [&] {
            if (const std::string Failed = MountSmallDisk(FOut, Case.SizeK); !Failed.empty())
                return Failed;
            if (Case.OldOutputs)
                for (const auto& [Name, Bytes] : Old)
                    WriteFile(FOut + Name, Bytes);
            std::string Text = Run();
            Text += " at " + FWhere + " after " + Join(FMessages) + "; outputs";
            for (const auto& [Name, Bytes] : Entries(FOut)) {
                const bool IsNew = FReference.count(Name) != 0 && FReference.at(Name) == Bytes;
                const bool IsOld = Old.count(Name) != 0 && Old.at(Name) == Bytes;
                Text += " " + Name + (IsNew ? " new" : IsOld ? " old" : " cut short");
            }
            Text += ReadFile(ScratchFile()) == Reduced(FSampleBytes) ? "; scratch file kept" : "; scratch file lost";
            // Once the disk has room, the same run finishes.
            if (::mount(nullptr, FOut.c_str(), nullptr, MS_REMOUNT, "size=2048k") != 0)
                return Text + "; cannot make room";
            Text += "; again: " + Run();
            Text += Entries(FOut) == FReference ? ", new outputs" : ", other outputs";
            return Text;
        },
        false);

    std::string Expected = "28 I/O error 28 at write " + FOut + "2x.pch after " + Join(CreditsOnly) + "; outputs";
    for (int J = 1; J <= 4; ++J) {
        const std::string State = std::string(Case.Outputs).substr(static_cast<std::size_t>(J - 1) * 4, 3);
        if (State != "non")
            Expected += " " + std::to_string(J) + "x.pch " + State;
    }
    EXPECT_EQ(Report, Expected + "; scratch file kept; again: nothing, new outputs");
    ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallDisk,
                         ::testing::Values(TSmallDiskCase{"OverEarlierOutputs", 400, true, "old old old old"},
                                           TSmallDiskCase{"IntoAnEmptyFolder", 200, false, "non non non non"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------- file size limit

struct TLimitCase {
    const char* Name;
    rlim_t Limit;
    int FinishedBefore;
    const char* Struck; // the output the limit strikes, or "" when stage 1 fails
};

void PrintTo(const TLimitCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FileSizeLimit : public Faults, public ::testing::WithParamInterface<TLimitCase> {};

// The limit is set in a child, which ignores SIGXFSZ as the converter does,
// so that the write fails with EFBIG instead of the signal ending it.
TEST_P(FileSizeLimit, RaisesIoError27WhereTheLimitIsReached)
{
    const TLimitCase& Case = GetParam();
    const std::string Report = RunInChild(
        [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit Limit{Case.Limit, Case.Limit};
            if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0)
                return std::string("cannot set the limit");
            const std::string Raised = Run();
            return Raised + " after " + Join(FMessages);
        },
        false);

    EXPECT_EQ(Report, "27 I/O error 27 after " + Join(CreditsOnly));
    // The output struck is never put in place: no part of it is left.
    std::string Scratch = Reduced(FSampleBytes);
    if (*Case.Struck == '\0')
        Scratch.resize(Case.Limit); // written up to the limit
    ExpectEntries(Entries(FOut), Finished(Case.FinishedBefore), "outputs");
    EXPECT_TRUE(ReadFile(ScratchFile()) == Scratch) << "the scratch file stays";
    ExpectNothingLost();

    ExpectCleanRerun();
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSizeLimit,
                         ::testing::Values(TLimitCase{"InTheScratchFile", 1000, 0, ""},
                                           TLimitCase{"InTheMiddleOfTheSecondOutput", 160 * 1024, 0, "2x.pch"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ------------------------------------------------ output folder gone between runs

struct TFolderCase {
    const char* Name;
    bool ReplacedByFile;
};

void PrintTo(const TFolderCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class OutputFolderGone : public Faults, public ::testing::WithParamInterface<TFolderCase> {};

TEST_P(OutputFolderGone, RaisesInvalidFilenameAndWritesNothing)
{
    ASSERT_EQ(Run(), "nothing");
    ExpectEntries(Entries(FOut), FReference, "outputs of the first run");

    std::filesystem::remove_all(FOut);
    if (GetParam().ReplacedByFile)
        WriteFile(FDir / "out", "not a folder");

    EXPECT_EQ(Run(), "3 Invalid filename");
    EXPECT_EQ(FWhere, "create " + FOut + "1x.pch");

    EXPECT_EQ(FMessages, CreditsOnly);
    if (GetParam().ReplacedByFile) {
        EXPECT_EQ(ReadFile(FDir / "out"), "not a folder");
    } else {
        EXPECT_FALSE(Exists(FDir / "out"));
    }
    EXPECT_TRUE(ReadFile(ScratchFile()) == Reduced(FSampleBytes)) << "the scratch file stays";
    ExpectNothingLost();

    std::filesystem::remove_all(FDir / "out");
    FDir.SubDir("out");
    ExpectCleanRerun();
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFolderGone,
                         ::testing::Values(TFolderCase{"Removed", false}, TFolderCase{"ReplacedByAFile", true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ------------------------------------- template gone between its test and its open

class TemplateGoneBeforeOpen : public Faults, public ::testing::WithParamInterface<int> {};

// The seam removes template j as the engine opens it, which is after the
// existence test has found it and after output j was begun.
TEST_P(TemplateGoneBeforeOpen, RaisesFileNotFoundAndLeavesNoOutputJ)
{
    const int J = GetParam();
    const std::string Victim = TemplatePath(FApp, J);
    bool Removed = false;
    {
        const TFileCallHookGuard Hooks({[&](const char* Path, int Flags) {
                                            if (Path == Victim && (Flags & O_ACCMODE) == O_RDONLY && !Removed)
                                                Removed = ::unlink(Path) == 0;
                                        },
                                        {},
                                        {}});
        EXPECT_EQ(Run(), "2 File not found");
    }
    EXPECT_EQ(FWhere, "open " + Victim);

    ASSERT_TRUE(Removed) << "the engine opened template " << J;
    EXPECT_EQ(FMessages, CreditsOnly);
    // The outputs before j stay aside, never put in place: no mixed set.
    ExpectEntries(Entries(FOut), Finished(0), "outputs");
    EXPECT_TRUE(ReadFile(ScratchFile()) == Reduced(FSampleBytes)) << "the scratch file stays";
    ExpectNothingLost(J);

    WriteTemplate(FApp, J, TemplateText(J));
    ExpectCleanRerun();
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplateGoneBeforeOpen, ::testing::Values(1, 3),
                         [](const auto& Info) { return "Template" + std::to_string(Info.param); });

// ------------------------------------------- every file call of a run, failed in turn

// The outputs of sample Old stand in out/ (or nothing does); a run of the
// fixture's sample then fails at one file call after another. Each time
// every output name holds the old file or the new one, whole, or nothing
// where there was nothing; the outputs before the one that failed are the
// new ones; no temporary file is left; the error names the output, never
// the temporary file.
class EveryFileCall : public Faults, public ::testing::WithParamInterface<bool> {};

// The errno each kind of call fails with.
int ErrnoFor(const std::string& Call)
{
    const std::map<std::string, int> Errors = {{"open", EMFILE},      {"read", EIO},   {"write", ENOSPC},
                                               {"fdatasync", EIO},    {"close", EDQUOT}, {"rename", ENOSPC}};
    return Errors.at(Call);
}

TEST_P(EveryFileCall, LeavesEachOutputNameOnAWholeFile)
{
    const bool OldOutputs = GetParam();
    std::string OldSample = FSampleBytes;
    for (char& B : OldSample)
        B = static_cast<char>(B ^ 0x5A);
    const auto Old = OldOutputs ? ReferenceOutputs(OldSample) : std::map<std::string, std::string>{};
    const auto PutOldOutputs = [&] {
        std::filesystem::remove_all(FOut);
        FDir.SubDir("out");
        for (const auto& [Name, Bytes] : Old)
            WriteFile(FOut + Name, Bytes);
        std::filesystem::remove(ScratchFile());
    };

    // The calls of an undisturbed run on the test's own files, in order.
    std::vector<std::pair<std::string, std::string>> Calls;
    PutOldOutputs();
    {
        const TFileCallHookGuard Hooks({{}, {}, [&](const char* Call, const std::string& Path) {
                                            if (Path.rfind(FDir.Path(), 0) == 0)
                                                Calls.emplace_back(Call, Path);
                                            return 0;
                                        }});
        ASSERT_EQ(Run(), "nothing");
    }
    for (const char* Kind : {"fdatasync", "rename"})
        EXPECT_EQ(std::count_if(Calls.begin(), Calls.end(), [&](const auto& C) { return C.first == Kind; }), 4)
            << "each output goes through " << Kind;

    int Raised = 0;
    for (std::size_t Failing = 0; Failing < Calls.size(); ++Failing) {
        const auto& [Call, Path] = Calls[Failing];
        SCOPED_TRACE("failing call " + std::to_string(Failing) + ": " + Call + " " + Path);
        PutOldOutputs();
        std::size_t Seen = 0;
        std::string Result;
        {
            const TFileCallHookGuard Hooks({{}, {}, [&](const char* Kind, const std::string& Name) {
                                                if (Name.rfind(FDir.Path(), 0) != 0)
                                                    return 0;
                                                return Seen++ == Failing ? ErrnoFor(Kind) : 0;
                                            }});
            Result = Run();
        }
        // The first output not put in place: the one after those renamed
        // before the failed call.
        int Struck = MaxTemplates + 1;
        if (Result != "nothing") {
            ++Raised;
            EXPECT_EQ(FMessages, CreditsOnly);
            EXPECT_EQ(FWhere.find(".partial"), std::string::npos) << FWhere;
            Struck = 1 + static_cast<int>(std::count_if(Calls.begin(), Calls.begin() + static_cast<std::ptrdiff_t>(Failing),
                                                        [](const auto& C) { return C.first == "rename"; }));
        } else {
            EXPECT_EQ(FMessages.back(), MsgFinished);
        }
        std::map<std::string, std::string> Expected;
        for (int J = 1; J <= MaxTemplates; ++J) {
            const std::string Name = std::to_string(J) + "x.pch";
            if (J < Struck)
                Expected[Name] = FReference.at(Name);
            else if (Old.count(Name) != 0)
                Expected[Name] = Old.at(Name);
        }
        ExpectEntries(Entries(FOut), Expected, "outputs after the failed " + Call);
        ExpectNothingLost();
    }
    EXPECT_GT(Raised, static_cast<int>(Calls.size()) / 2) << "most failed calls end the run";

    PutOldOutputs();
    ExpectCleanRerun();
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryFileCall, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "OverEarlierOutputs" : "IntoAnEmptyFolder"; });

// ----------------------------------------------------- files that shrink while read

struct TShrinkCase {
    const char* Name;
    std::size_t FirstRead; // what the first read of the sample gets
    std::size_t ShrinkTo;  // the sample's size from the second read on
    std::size_t Values;    // the bytes the run then has
};

void PrintTo(const TShrinkCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ShrinkingSample : public Faults, public ::testing::WithParamInterface<TShrinkCase> {};

// The sample is read to its end, so one that shrinks is simply shorter:
// the run uses the bytes it got, in order, and finishes.
TEST_P(ShrinkingSample, ConvertsTheBytesThatWereRead)
{
    const TShrinkCase& Case = GetParam();
    const auto Expected = ReferenceOutputs(FSampleBytes.substr(0, Case.Values));
    int Reads = 0;
    {
        const TFileCallHookGuard Hooks({{}, [&](int Fd, std::size_t Count) {
                                            if (PathOfDescriptor(Fd) != FSample)
                                                return Count;
                                            if (++Reads == 1)
                                                return std::min(Count, Case.FirstRead);
                                            if (Reads == 2)
                                                std::filesystem::resize_file(FSample, Case.ShrinkTo);
                                            return Count;
                                        },
                                        {}});
        EXPECT_EQ(Run(), "nothing");
    }

    EXPECT_GE(Reads, 2) << "the sample was read more than once";
    EXPECT_EQ(FMessages, (std::vector<std::string>{MsgCredit1, MsgCredit2, MsgFinished}));
    ExpectEntries(Entries(FOut), Expected, "outputs");
    EXPECT_FALSE(Exists(ScratchFile()));
    ExpectNothingLost(0, Case.ShrinkTo);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShrinkingSample,
                         ::testing::Values(TShrinkCase{"BehindWhatWasRead", 1000, 1500, 1500},
                                           TShrinkCase{"BelowWhatWasRead", 1000, 400, 1000}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The scratch file's values are counted before they are read back; one
// that shrinks in between gives a short read.
TEST_F(Faults, ScratchFileShrinkingWhileReadBackRaisesReadBeyondEndOfFile)
{
    bool Shrunk = false;
    {
        const TFileCallHookGuard Hooks({{}, [&](int Fd, std::size_t Count) {
                                            if (!Shrunk && PathOfDescriptor(Fd) == ScratchFile()) {
                                                std::filesystem::resize_file(ScratchFile(), 100);
                                                Shrunk = true;
                                            }
                                            return Count;
                                        },
                                        {}});
        EXPECT_EQ(Run(), "100 Read beyond end of file");
    }
    EXPECT_EQ(FWhere, "read " + ScratchFile());

    ASSERT_TRUE(Shrunk);
    EXPECT_EQ(FMessages, CreditsOnly);
    ExpectEntries(Entries(FOut), {}, "outputs");
    EXPECT_TRUE(ReadFile(ScratchFile()) == Reduced(FSampleBytes).substr(0, 100)) << "the scratch file stays";
    ExpectNothingLost();

    ExpectCleanRerun();
}

} // namespace
