// The engine's Windows rules: name splitting, the Windows error codes,
// sharing, outputs that would hit a template, long and non-ASCII names.
// Where wine does not behave as Windows does, the cases keep to what both
// do; each such place says so.

#include "Errors.h"
#include "Paths.h"
#include "Process.h"
#include "TestFiles.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace TestFiles;

namespace {

using TMessages = std::vector<std::string>;

const TMessages FinishedRun = {MsgCredit1, MsgCredit2, MsgFinished};

std::wstring Wide(const std::string& Name)
{
    return WideFromUtf8(Name).value();
}

// A handle of "another program" on a file, with the access and sharing given.
class THeldFile {
public:
    THeldFile(const std::string& Path, DWORD Access, DWORD Share)
        : FHandle(CreateFileW(Wide(Path).c_str(), Access, Share, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        if (FHandle == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot hold " + Path);
    }
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;
    ~THeldFile() { CloseHandle(FHandle); }

private:
    HANDLE FHandle;
};

// ---- names -------------------------------------------------------------

struct TSplitCase {
    const char* Name;
    const char* Path;
    const char* File;
};

std::ostream& operator<<(std::ostream& Out, const TSplitCase& Case)
{
    return Out << '"' << Case.Name << '"';
}

class WindowsNameSplit : public testing::TestWithParam<TSplitCase> {};

TEST_P(WindowsNameSplit, AtTheLastBackslashColonOrSlash)
{
    EXPECT_EQ(ExtractFilePath(GetParam().Name), GetParam().Path);
    EXPECT_EQ(ExtractFileName(GetParam().Name), GetParam().File);
}

// The slash splits too: with backslash and colon alone "C:/P/drum.pch"
// would split at the colon, and the outputs would go to "C:1/P/drum.pch".
INSTANTIATE_TEST_SUITE_P(Cases, WindowsNameSplit, testing::Values(
    TSplitCase{"C:\\P\\drum.pch", "C:\\P\\", "drum.pch"},
    TSplitCase{"C:drum.pch", "C:", "drum.pch"},
    TSplitCase{"C:/P/drum.pch", "C:/P/", "drum.pch"},
    TSplitCase{"C:\\P/Q\\drum", "C:\\P/Q\\", "drum"},
    TSplitCase{"\\\\server\\share\\drum.pch", "\\\\server\\share\\", "drum.pch"},
    TSplitCase{"drum.pch", "", "drum.pch"},
    TSplitCase{"C:\\P\\", "C:\\P\\", ""},
    TSplitCase{"", "", ""},
    // Bytes of UTF-8 characters are never delimiters.
    TSplitCase{"C:\\\xC3\x9Cn\xC3\xAF\\\xE2\x99\xAA.pch", "C:\\\xC3\x9Cn\xC3\xAF\\", "\xE2\x99\xAA.pch"}));

// A conversion with one template in "app" and the sample in the test
// folder, the outputs named as each case says, relative to "P" as the
// working directory.
class WindowsOutputName : public testing::TestWithParam<std::tuple<const char*, std::string>> {};

TEST_P(WindowsOutputName, LandsInTheNamedFolder)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string P = Dir.SubDir("P");
    const std::string Other = Dir.SubDir("other");
    WriteTemplate(App, 1, CrLf({"Type=91", "P0=x"}));
    WriteFile(Dir / "drum.raw", Bytes({0x40}));
    // "<folder>" in the case stands for the test folder, e.g. "C:\...\".
    std::string Output = std::get<1>(GetParam());
    const std::size_t At = Output.find("<folder>");
    if (At != std::string::npos)
        Output.replace(At, 8, Dir.Path());
    const std::string Drive = Dir.Path().substr(0, 2);
    if (Output.rfind("<drive>", 0) == 0)
        Output.replace(0, 7, Drive);

    {
        // The working directory of the test folder's drive is "other", so
        // that only a name that really means P lands there.
        const TCwdGuard Guard(std::get<0>(GetParam()) == std::string("cwd P") ? P : Other);
        EXPECT_EQ(Convert(App, Dir / "drum.raw", Output), FinishedRun);
    }
    EXPECT_EQ(ListDir(P), (std::vector<std::string>{"1drum.pch"}));
    EXPECT_EQ(ReadFile(P + "1drum.pch"), CrLf({"Type=91", "P0=32"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsOutputName, testing::Values(
    std::make_tuple("cwd other", std::string("<folder>P\\drum.pch")),
    std::make_tuple("cwd other", std::string("<folder>P/drum.pch")),
    std::make_tuple("cwd other", std::string("<folder>P\\drum")),
    std::make_tuple("cwd other", std::string("<folder>other\\..\\P\\drum.pch")),
    std::make_tuple("cwd P", std::string("<drive>drum.pch")),
    std::make_tuple("cwd other", std::string("..\\P\\drum.pch")),
    std::make_tuple("cwd other", std::string("../P/drum.pch"))));

// ---- error codes -------------------------------------------------------

TEST(WindowsErrorCode, SystemErrorsMapOntoTheFileLayerCodes)
{
    const std::vector<std::pair<DWORD, int>> Table = {
        {ERROR_FILE_NOT_FOUND, 2},       {ERROR_PATH_NOT_FOUND, 3},  {ERROR_INVALID_NAME, 3},
        {ERROR_BAD_PATHNAME, 3},         {ERROR_DIRECTORY, 3},       {ERROR_FILENAME_EXCED_RANGE, 3},
        {ERROR_INVALID_DRIVE, 3},        {ERROR_BAD_NETPATH, 3},     {ERROR_TOO_MANY_OPEN_FILES, 4},
        {ERROR_ACCESS_DENIED, 5},        {ERROR_SHARING_VIOLATION, 32}, {ERROR_LOCK_VIOLATION, 33},
        {ERROR_HANDLE_DISK_FULL, 39},    {ERROR_DISK_FULL, 112},     {ERROR_WRITE_PROTECT, 19},
    };
    for (const auto& [Error, Code] : Table)
        EXPECT_EQ(InOutCodeOf(static_cast<int>(Error), "C:\\x"), Code) << "error " << Error;
    EXPECT_EQ(InOutCodeOf(ERROR_FILE_NOT_FOUND, ""), 3);
    EXPECT_EQ(InOutErrorText(32), "I/O error 32");
    EXPECT_EQ(InOutErrorText(112), "I/O error 112");
}

// A run that fails on a file: the folders "app" (one template), "out" and
// the sample "sample.raw" (one value); each case spoils one thing.
struct TFailCase {
    const char* Name;
    std::function<void(const std::string& App, const std::string& Out)> Prepare;
    std::string Output; // appended to "out\"
    std::string Raised; // "<code> <text> [<operation> <file>]", "<app>"/"<out>" for the folders
};

void PrintTo(const TFailCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

void ExpectFailure(const TFailCase& Case)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    WriteTemplate(App, 1, CrLf({"Type=91", "P0=x"}));
    WriteFile(Dir / "sample.raw", Bytes({0x10}));
    if (Case.Prepare)
        Case.Prepare(App, Out);

    std::string Expected = Case.Raised;
    for (const auto& [Mark, Folder] : {std::pair<std::string, std::string>{"<app>", App}, {"<out>", Out}})
        if (const std::size_t At = Expected.find(Mark); At != std::string::npos)
            Expected.replace(At, Mark.size(), Folder);
    EXPECT_EQ(IoErrorRaisedBy([&] { (void)Convert(App, Dir / "sample.raw", Out + Case.Output); }), Expected);
}

class WindowsFileFailure : public testing::TestWithParam<TFailCase> {};

TEST_P(WindowsFileFailure, RaisesTheWindowsCodeAndNamesTheFile)
{
    ExpectFailure(GetParam());
}

// Holds a file open for the rest of the run of the test's process.
std::vector<std::unique_ptr<THeldFile>>& Held()
{
    static std::vector<std::unique_ptr<THeldFile>> Files;
    return Files;
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsFileFailure, testing::Values(
    TFailCase{"MissingFolder", {}, "nope\\x", "3 Invalid filename [create <out>nope\\1x.pch]"},
    TFailCase{"MissingFolderSlash", {}, "nope/x", "3 Invalid filename [create <out>nope/1x.pch]"},
    TFailCase{"InvalidName", {}, "a<b", "3 Invalid filename [create <out>1a<b.pch]"},
    TFailCase{"OutputHeldWithoutWriteSharing",
              [](const std::string&, const std::string& Out) {
                  WriteFile(Out + "1x.pch", "old");
                  Held().push_back(std::make_unique<THeldFile>(Out + "1x.pch", GENERIC_READ, FILE_SHARE_READ));
              },
              "x", "32 I/O error 32 [create <out>1x.pch]"},
    TFailCase{"TemplateHeldForWriting",
              [](const std::string& App, const std::string&) {
                  Held().push_back(std::make_unique<THeldFile>(TemplatePath(App, 1), GENERIC_WRITE,
                                                               FILE_SHARE_READ | FILE_SHARE_WRITE));
              },
              "x", "32 I/O error 32 [open <app>1Template.pch]"},
    TFailCase{"OutputIsAFolder",
              [](const std::string&, const std::string& Out) { MakeDir(Out + "1x.pch"); }, "x",
              "5 File access denied [create <out>1x.pch]"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Files with the read-only attribute. Wine keeps the attribute as missing
// write permission, which binds root no more than on Linux: this suite runs
// as an unprivileged user (tests/windows/unprivileged.sh).
class WindowsReadOnly : public testing::TestWithParam<TFailCase> {};

TEST_P(WindowsReadOnly, RaisesFileAccessDenied)
{
    ExpectFailure(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsReadOnly, testing::Values(
    TFailCase{"Output",
              [](const std::string&, const std::string& Out) { WriteFile(Out + "1x.pch", "old", 0444); }, "x",
              "5 File access denied [create <out>1x.pch]"},
    // The application folder that may not be written: Windows takes that
    // from the folder's access list, which wine does not enforce, and the
    // read-only attribute of a folder stops nothing on Windows. A read-only
    // scratch file in it is refused by both.
    TFailCase{"ApplicationFolderScratchFile",
              [](const std::string& App, const std::string&) { WriteFile(App + "Temp", "", 0444); }, "x",
              "5 File access denied [create <app>Temp]"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- sharing -----------------------------------------------------------

// Others may go on reading and writing the sample while a run reads it,
// and a read-only sample converts.
TEST(WindowsSharing, SampleHeldForWritingElsewhereOrReadOnlyConverts)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    WriteTemplate(App, 1, CrLf({"Type=91", "P0=x", "P1=x"}));
    WriteFile(Dir / "held.raw", Bytes({0x40, 0x42}));
    WriteFile(Dir / "ro.raw", Bytes({0x40, 0x42}), 0444);
    const THeldFile Writer(Dir / "held.raw", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);

    EXPECT_EQ(Convert(App, Dir / "held.raw", Dir / "a"), FinishedRun);
    EXPECT_EQ(Convert(App, Dir / "ro.raw", Dir / "b"), FinishedRun);
    EXPECT_EQ(ReadFile(Dir / "1a.pch"), CrLf({"Type=91", "P0=32", "P1=33"}));
    EXPECT_EQ(ReadFile(Dir / "1b.pch"), CrLf({"Type=91", "P0=32", "P1=33"}));
    EXPECT_NE(GetFileAttributesW(Wide(Dir / "ro.raw").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// While the sample and the scratch file are open (the truncation message
// comes then), another program may open both for writing; the input is
// opened for reading only, so it is never changed.
TEST(WindowsSharing, SampleAndScratchMayBeWrittenByOthersDuringTheRun)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    WriteTemplate(App, 1, CrLf({"Type=91", "P0=x"}));
    const std::string Sample(3000, '\x20');
    WriteFile(Dir / "big.raw", Sample);
    std::vector<std::string> Opened;
    ProcessSampleIn(App, Dir / "big.raw", Dir / "x", [&](const std::string& Message) {
        if (Message.rfind("Input file length", 0) != 0)
            return;
        for (const std::string& Path : {Dir / "big.raw", App + "Temp"}) {
            const HANDLE H = CreateFileW(Wide(Path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
            Opened.push_back(H == INVALID_HANDLE_VALUE ? "refused " + std::to_string(GetLastError()) : "opened");
            if (H != INVALID_HANDLE_VALUE)
                CloseHandle(H);
        }
    });
    EXPECT_EQ(Opened, (std::vector<std::string>{"opened", "opened"}));
    EXPECT_EQ(ReadFile(Dir / "big.raw"), Sample);
}

// ---- outputs replaced whole ----------------------------------------------

// An earlier output that another program holds open: where that program
// shares writing, the run writes the output, in place, as a file held open
// can't be replaced; where it does not, the run is refused before it
// writes, as when every output was written in place. Either way no
// temporary file is left.
struct THeldCase {
    const char* Name;
    DWORD Access;
    DWORD Share;
    std::string Raised; // as RaisedBy gives it, "<out>" for the folder
};

void PrintTo(const THeldCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class WindowsHeldOutput : public testing::TestWithParam<THeldCase> {};

TEST_P(WindowsHeldOutput, IsWrittenWholeOrRefusedBeforeTheRunWritesIt)
{
    const THeldCase& Case = GetParam();
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    WriteTemplate(App, 1, CrLf({"Type=91", "P0=x"}));
    WriteFile(Dir / "sample.raw", Bytes({0x10}));
    WriteFile(Out + "1x.pch", "old");
    std::string Expected = Case.Raised;
    if (const std::size_t At = Expected.find("<out>"); At != std::string::npos)
        Expected.replace(At, 5, Out);
    {
        const THeldFile Held(Out + "1x.pch", Case.Access, Case.Share);
        EXPECT_EQ(IoErrorRaisedBy([&] { (void)Convert(App, Dir / "sample.raw", Out + "x"); }), Expected);
    }
    EXPECT_EQ(ListDir(Out), std::vector<std::string>{"1x.pch"});
    EXPECT_EQ(ReadFile(Out + "1x.pch"), Case.Raised == "nothing" ? CrLf({"Type=91", "P0=8"}) : "old");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsHeldOutput, testing::Values(
    THeldCase{"ReadSharingReading", GENERIC_READ, FILE_SHARE_READ, "32 I/O error 32 [create <out>1x.pch]"},
    THeldCase{"WrittenSharingWriting", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
              "32 I/O error 32 [create <out>1x.pch]"},
    THeldCase{"ReadSharingWriting", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, "nothing"},
    THeldCase{"ReadSharingAll", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, "nothing"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// An output written in place, as another program holds it open, is told
// of once it is open, for a caller that warns; one written aside is not.
TEST(WindowsHeldOutput, WrittenInPlaceIsToldOf)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    WriteTemplate(App, 1, CrLf({"Type=91", "P0=x"}));
    WriteTemplate(App, 2, CrLf({"Type=91", "P0=x"}));
    WriteFile(Dir / "sample.raw", Bytes({0x10, 0x20}));
    WriteFile(Out + "2x.pch", "old");
    std::vector<std::string> Told;
    {
        const THeldFile Held(Out + "2x.pch", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_EQ(ProcessSampleIn(App, Dir / "sample.raw", Out + "x", [](const std::string&) {},
                                  [&Told](const std::string& Path) { Told.push_back(Path); })
                      .Written,
                  2);
    }
    EXPECT_EQ(Told, std::vector<std::string>{Out + "2x.pch"});
    EXPECT_EQ(ReadFile(Out + "2x.pch"), CrLf({"Type=91", "P0=16"}));
}

// A run over an earlier output and the temporary file a killed run left:
// the new output takes the earlier one's attributes, the leftover is gone.
TEST(WindowsReplacement, EarlierOutputReplacedWithItsAttributes)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    WriteTemplate(App, 1, CrLf({"Type=91", "P0=x"}));
    WriteFile(Dir / "sample.raw", Bytes({0x10}));
    WriteFile(Out + "1x.pch", "old");
    WriteFile(Out + ".1x.pch.partial", "Type=91\r\nP");
    ASSERT_TRUE(SetFileAttributesW(Wide(Out + "1x.pch").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const TFileIdentity Old = IdentifyFile(Out + "1x.pch");

    EXPECT_EQ(Convert(App, Dir / "sample.raw", Out + "x"), FinishedRun);

    EXPECT_NE(IdentifyFile(Out + "1x.pch").Inode, Old.Inode) << "a new file, put in place";
    EXPECT_EQ(ListDir(Out), std::vector<std::string>{"1x.pch"});
    EXPECT_EQ(ReadFile(Out + "1x.pch"), CrLf({"Type=91", "P0=8"}));
    EXPECT_NE(GetFileAttributesW(Wide(Out + "1x.pch").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// A temporary file that a live run holds open is its own: another run of
// the same name writes under a name of its own and leaves it; the
// leftovers of a killed run, those of outputs it does not write too, go.
TEST(WindowsReplacement, TemporaryFileOfALiveRunIsLeftAndLeftoversGo)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    WriteTemplate(App, 1, CrLf({"Type=91", "P0=x"}));
    WriteFile(Dir / "sample.raw", Bytes({0x10}));
    WriteFile(Out + ".1x.pch.partial", "live");
    WriteFile(Out + ".3x.pch.partial", "left");
    {
        // As a run holds its file: writing, sharing reading and removal.
        const THeldFile Live(Out + ".1x.pch.partial", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE);
        EXPECT_EQ(Convert(App, Dir / "sample.raw", Out + "x"), FinishedRun);
    }
    EXPECT_EQ(ListDir(Out), (std::vector<std::string>{".1x.pch.partial", "1x.pch"}));
    EXPECT_EQ(ReadFile(Out + ".1x.pch.partial"), "live");
    EXPECT_EQ(ReadFile(Out + "1x.pch"), CrLf({"Type=91", "P0=8"}));
}

// Two outputs that are one file, through a hard link, would keep only the
// later one: the run is refused, naming both.
TEST(WindowsRefusal, OutputThatIsAnotherOutput)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(App, J, CrLf({"Type=91", "P0=x"}));
    WriteFile(Dir / "sample.raw", Bytes({0x10, 0x20}));
    WriteFile(Out + "1x.pch", "earlier");
    ASSERT_TRUE(CreateHardLinkW(Wide(Out + "3x.pch").c_str(), Wide(Out + "1x.pch").c_str(), nullptr));

    EXPECT_EQ(Convert(App, Dir / "sample.raw", Out + "x"),
              (TMessages{MsgCredit1, MsgCredit2,
                         "Output file: " + Out + "3x.pch would overwrite the output file " + Out +
                             "1x.pch! Please choose another output file name"}));
    EXPECT_EQ(ReadFile(Out + "1x.pch"), "earlier");
}

// ---- protection of the program's own files -----------------------------

// The templates' names in another letter case are the templates.
TEST(WindowsRefusal, OutputThatIsATemplateInAnotherLetterCase)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(App, J, CrLf({"Type=91", "P0=x"}));
    WriteFile(Dir / "sample.raw", Bytes({0x10}));

    EXPECT_EQ(Convert(App, Dir / "sample.raw", App + "TEMPLATE.pch"),
              (TMessages{MsgCredit1, MsgCredit2,
                         "Output file: " + App + "1TEMPLATE.pch would overwrite the template file " + App +
                             "1Template.pch! Please choose another output file name"}));
    for (int J = 1; J <= 4; ++J)
        EXPECT_EQ(ReadFile(TemplatePath(App, J)), CrLf({"Type=91", "P0=x"}));
    EXPECT_EQ(ListDir(App), (std::vector<std::string>{"1Template.pch", "2Template.pch", "3Template.pch",
                                                       "4Template.pch"}));
}

// Names of files not there yet are one file when Windows would take them
// for one: letter case, slashes and ".." don't matter.
TEST(WindowsIdentity, NamesNotThereYetCompareAsWindowsComparesThem)
{
    TTempDir Dir;
    const std::string Sub = Dir.SubDir("Sub");
    const TFileIdentity New = IdentifyFile(Sub + "new.pch");
    EXPECT_FALSE(New.Exists);
    EXPECT_EQ(New, IdentifyFile(Sub + "NEW.PCH"));
    EXPECT_EQ(New, IdentifyFile(Dir / "SUB/new.pch"));
    EXPECT_EQ(New, IdentifyFile(Dir / "sub\\..\\Sub\\New.Pch"));
    EXPECT_FALSE(New == IdentifyFile(Sub + "new.pc"));
    EXPECT_FALSE(New == IdentifyFile(Dir / "new.pch"));
    // Letters outside ASCII fold too, as in the file system.
    EXPECT_EQ(IdentifyFile(Sub + "\xC3\xA9.pch"), IdentifyFile(Sub + "\xC3\x89.pch"));
    // A file that is there is one file through any spelling of its name.
    WriteFile(Sub + "old.pch", "x");
    EXPECT_TRUE(IdentifyFile(Sub + "old.pch").Exists);
    EXPECT_EQ(IdentifyFile(Sub + "old.pch"), IdentifyFile(Dir / "SUB/OLD.PCH"));
    EXPECT_FALSE(IdentifyFile(Sub + "old.pch") == IdentifyFile(Sub + "new.pch"));
}

// Hard links are one file: their file indexes meet, and then so do their
// volumes; another file with the same contents is not the same file.
TEST(WindowsIdentity, HardLinksAreOneFile)
{
    TTempDir Dir;
    WriteFile(Dir / "a.pch", "x");
    WriteFile(Dir / "b.pch", "x");
    ASSERT_TRUE(CreateHardLinkW(WideFromUtf8(Dir / "link.pch")->c_str(), WideFromUtf8(Dir / "a.pch")->c_str(),
                                nullptr));
    EXPECT_EQ(IdentifyFile(Dir / "a.pch"), IdentifyFile(Dir / "LINK.pch"));
    EXPECT_FALSE(IdentifyFile(Dir / "b.pch") == IdentifyFile(Dir / "link.pch"));
    EXPECT_FALSE(IdentifyFile(Dir / "a.pch") == IdentifyFile(Dir / "b.pch"));
}

// Two runs in one application folder take turns: while one holds the
// folder's lock, another thread's lock waits.
TEST(WindowsLock, RunsInOneFolderTakeTurns)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    std::vector<std::string> Order;
    std::thread Second;
    {
        const TDirectoryLock First(App);
        // The same folder through another spelling.
        Second = std::thread([&] {
            const TDirectoryLock Lock(Dir / "APP/");
            Order.push_back("second");
        });
        // No sleep can prove the other thread waits; the join below would
        // hang if the lock were not released, and the order shows it waited.
        Order.push_back("first");
    }
    Second.join();
    EXPECT_EQ(Order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ListDir(App), std::vector<std::string>{}) << "the lock leaves no file";
}

// Locks on several folders are taken in one order whatever order they are
// asked in, so that two runs whose folders overlap never wait in a ring;
// one folder named twice is locked once.
TEST(WindowsLock, FoldersInAnyOrderTakeTurnsWithoutARing)
{
    TTempDir Dir;
    const std::string A = Dir.SubDir("a");
    const std::string B = Dir.SubDir("b");
    std::vector<std::string> Order;
    std::thread Second;
    {
        const TDirectoryLock First(std::vector<std::string>{A, B, A});
        Second = std::thread([&] {
            const TDirectoryLock Lock(std::vector<std::string>{Dir / "B/", A});
            Order.push_back("second");
        });
        Order.push_back("first");
    }
    Second.join();
    EXPECT_EQ(Order, (std::vector<std::string>{"first", "second"}));
}

// ---- names outside ASCII and long names --------------------------------

TEST(WindowsNames, NonAsciiFolderAndFileRoundTrip)
{
    TTempDir Dir;
    const std::string Odd = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE2\x99\xAA"; // "Ünïcödé ♪"
    const std::string App = Dir.SubDir(Odd + " app");
    const std::string Out = Dir.SubDir(Odd);
    WriteTemplate(App, 1, CrLf({"Type=91", "P0=x"}));
    WriteTemplate(App, 2, CrLf({"Type=91", "P0=x"}));
    WriteFile(Out + Odd + ".raw", Bytes({0x10, 0x20, 0x30}));

    EXPECT_EQ(Convert(App, Out + Odd + ".raw", Out + Odd),
              (TMessages{MsgCredit1, MsgCredit2, MsgMissing(App + "3Template.pch"), MsgEnsure}));
    EXPECT_EQ(ListDir(Out), (std::vector<std::string>{"1" + Odd + ".pch", "2" + Odd + ".pch", Odd + ".raw"}));
    EXPECT_EQ(ReadFile(Out + "2" + Odd + ".pch"), CrLf({"Type=91", "P0=16"}));
    // The system sees the very characters, not their bytes as ANSI text.
    EXPECT_NE(GetFileAttributesW((Wide(Out) + L"1\u00DCn\u00EFc\u00F6d\u00E9 \u266A.pch").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

// More than MAX_PATH characters, for the application folder, the sample
// and the outputs alike.
TEST(WindowsNames, PathsLongerThan259CharactersWork)
{
    TTempDir Dir;
    std::string Deep = Dir.Path();
    std::wstring WideDeep = L"\\\\?\\" + Wide(Deep);
    while (Deep.size() < 300) {
        Deep += std::string(60, 'd') + "\\";
        WideDeep += std::wstring(60, L'd') + L"\\";
        ASSERT_TRUE(CreateDirectoryW(WideDeep.c_str(), nullptr)) << GetLastError();
    }
    const std::string App = Deep + "app\\";
    ASSERT_TRUE(CreateDirectoryW((WideDeep + L"app").c_str(), nullptr));
    const std::string Tpl = CrLf({"Type=91", "P0=x"});
    for (const std::string& Name : {App + "1Template.pch", Deep + "sample.raw"}) {
        TFileHandle File = CreateForWriting(Name);
        WriteAll(File, Name.back() == 'w' ? "\x40" : Tpl.data(), Name.back() == 'w' ? 1 : Tpl.size());
        File.Close();
    }
    ASSERT_GT((Deep + "1drum.pch").size(), 300u);

    EXPECT_EQ(Convert(App, Deep + "sample.raw", Deep + "drum"), FinishedRun);
    TFileHandle Output = OpenForReading(Deep + "1drum.pch");
    std::string Text(64, '\0');
    Text.resize(ReadSome(Output, Text.data(), Text.size()));
    Output.Close();
    EXPECT_EQ(Text, CrLf({"Type=91", "P0=32"}));
    EXPECT_TRUE(FileExists(Deep + "1drum.pch"));
    EXPECT_FALSE(FileExists(Deep + "app"));
    EXPECT_FALSE(FileExists(Deep + "Temp")) << "the scratch file is gone";
}

// "Exists" is a file: never a folder or a device.
TEST(WindowsNames, OnlyFilesExist)
{
    TTempDir Dir;
    WriteFile(Dir / "f.raw", "x");
    EXPECT_TRUE(FileExists(Dir / "f.raw"));
    EXPECT_TRUE(FileExists(Dir / "F.RAW"));
    EXPECT_FALSE(FileExists(Dir.Path()));
    EXPECT_FALSE(FileExists(Dir / "missing"));
    EXPECT_FALSE(FileExists("NUL"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists("\xFF\xFE")) << "not UTF-8";
}

// What a name stands for, and for none the file layer's code of the reason,
// as the converter reports a sample it cannot use.
TEST(WindowsNames, EachNameIsLookedUpAsWhatItIs)
{
    TTempDir Dir;
    WriteFile(Dir / "f.raw", "x");
    const struct {
        std::string Name;
        TFileKind Kind;
        int Code; // InOutCodeOf the reason, for None
    } Cases[] = {
        {Dir / "f.raw", TFileKind::PlainFile, 0},
        {Dir / "F.RAW", TFileKind::PlainFile, 0},
        {Dir.Path(), TFileKind::Directory, 0},
        {Dir / "missing", TFileKind::None, ioFileNotFound},
        {Dir / "nope\\missing", TFileKind::None, ioInvalidFilename},
        {"NUL", TFileKind::Other, 0},
        {"", TFileKind::None, ioInvalidFilename},
        {"\xFF\xFE", TFileKind::None, ioInvalidFilename},
    };
    for (const auto& Case : Cases) {
        const TFileLookup Found = LookUpFile(Case.Name);
        EXPECT_EQ(Found.Kind, Case.Kind) << Case.Name;
        if (Case.Kind == TFileKind::None) {
            EXPECT_EQ(InOutCodeOf(Found.SystemError, Case.Name), Case.Code) << Case.Name;
        }
        EXPECT_EQ(FileExists(Case.Name), Case.Kind == TFileKind::PlainFile) << Case.Name;
    }
}

// The converter splits its command line itself; the system's splitter is
// the reference, line by line.
std::vector<std::wstring> SystemSplit(const std::wstring& Line)
{
    int Count = 0;
    LPWSTR* Args = CommandLineToArgvW(Line.c_str(), &Count);
    std::vector<std::wstring> Result;
    if (Args == nullptr)
        return Result;
    for (int I = 0; I < Count; ++I)
        Result.emplace_back(Args[I]);
    LocalFree(Args);
    return Result;
}

class WindowsCommandLine : public testing::TestWithParam<const wchar_t*> {};

TEST_P(WindowsCommandLine, SplitsAsTheSystemDoes)
{
    const std::wstring Line = GetParam();
    const std::vector<std::wstring> Expected = SystemSplit(Line);
    ASSERT_FALSE(Expected.empty());
    EXPECT_EQ(SplitCommandLine(Line), Expected) << Utf8FromWide(Line);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsCommandLine, testing::Values(
    LR"(convert.exe a b)",
    LR"(C:\Program Files\convert.exe a)",
    LR"("C:\Program Files\convert.exe" "sample one.raw" out.pch)",
    LR"("C:\a b\convert.exe"x y)",
    LR"("unclosed program name)",
    L"convert.exe \t  spaced\t \tout  ",
    LR"(convert.exe "" "")",
    LR"(convert.exe C:\dir\ D:\a\b)",
    LR"(convert.exe "C:\dir\\" next)",
    LR"(convert.exe a\"b c\\"d e\\\"f" g)",
    LR"(convert.exe "a""b" c)",
    LR"(convert.exe "a"""b c)",
    LR"(convert.exe ab"c d"e f)",
    LR"(convert.exe "open to the end)",
    LR"(convert.exe trailing\)",
    LR"(convert.exe --templates="C:\my templates" -- -)",
    L"convert.exe \u00DCn\u00EFc\u00F6d\u00E9 \"\u266A x.pch\""),
    [](const auto& Info) { return "Line" + std::to_string(Info.index); });

} // namespace
