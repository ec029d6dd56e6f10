// Raised errors: the precondition assertions, the I/O error texts and
// codes, and what a failing run leaves behind.

#include "Errors.h"
#include "Process.h"
#include "TestFiles.h"
#include "TextFile.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif
#include <vector>

using namespace TestFiles;

namespace {

// The module name and the line number are part of the compared text, in the form TAssertionError
// builds from its three arguments. The tests match the whole string, so moving these checks to
// other lines of Process means changing the numbers here too.
const std::string NeedCallback = "Bug - InfoCallback is needed. (Process, line 35)";
const std::string NeedInput = "Bug - an existing input file is needed (Process, line 36)";

// What a call raised, as "<kind>: <text>" (with the code for I/O errors).
std::string RaisedBy(const std::function<void()>& Call)
{
    // Handlers are tried in the order written, so the two specific ones must stand before
    // std::exception. A general handler placed first would also take error types derived from it,
    // and the kind would be lost.
    try {
        Call();
    } catch (const TAssertionError& E) {
        return std::string("assertion: ") + E.what();
    } catch (const TInOutError& E) {
        return "I/O error " + std::to_string(E.ErrorCode()) + ": " + E.what();
    } catch (const std::exception& E) {
        return std::string("other: ") + E.what();
    }
    // Reached only when Call returns normally, so a test can tell "raised nothing" from any caught
    // error by comparing strings.
    return "nothing";
}

#ifndef _WIN32
// Gives the same wording as the I/O branch of RaisedBy, so expected and raised texts can be
// compared directly: IoError(4, "Too many open files") is "I/O error 4: Too many open files".
std::string IoError(int Code, const std::string& Text)
{
    return "I/O error " + std::to_string(Code) + ": " + Text;
}

// The same, with an I/O error's operation and file after its text:
// "I/O error 5: File access denied (create '/x/1x.pch')".
std::string RaisedAt(const std::function<void()>& Call)
{
    try {
        Call();
    } catch (const TInOutError& E) {
        // The first part comes from IoError and the rest has the shape At builds. An expected
        // value written as IoError(...) + At(...) therefore equals this string once InDir has put
        // in the folder.
        return IoError(E.ErrorCode(), E.what()) + " (" + OperationVerb(E.Operation()) + " '" + E.FileName() + "')";
    } catch (const std::exception& E) {
        return std::string("other: ") + E.what();
    }
    return "nothing";
}

// The tail that RaisedAt appends, with the same blank, brackets and quotes. File may start with
// "@", which InDir replaces later, because the cases are built before any test folder exists.
std::string At(TFileOperation Operation, const std::string& File)
{
    return std::string(" (") + OperationVerb(Operation) + " '" + File + "')";
}

// "@" stands for the test folder, which ends with "/".
std::string InDir(const TTempDir& Dir, const std::string& Text)
{
    std::string Result;
    // Each "@" of Text is replaced, wherever it stands, so a case must not use that character in a
    // file name. The inserted path is not scanned again. With the folder "/t/a/", "@out/1x.pch"
    // becomes "/t/a/out/1x.pch".
    for (char C : Text)
        Result += C == '@' ? Dir.Path() : std::string(1, C);
    return Result;
}

#endif

// Devices, links and pipes are made the POSIX way; the Windows cases of
// these are in tst_windows.cpp.
#ifndef _WIN32
struct TAssertCase {
    // Also the last part of the GoogleTest name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    std::string Name;
    // When false, the run is given an empty std::function, which is what the callback check has to
    // notice.
    bool WithCallback;
    std::string Input; // relative to the test folder, or absolute
    // Without the "assertion: " prefix of RaisedBy, which the test puts in front.
    std::string Raised;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// its reports. Without it, a struct that has no output operator is printed as raw bytes.
void PrintTo(const TAssertCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// The plain TEST further down can use the same suite name, because the instantiated tests belong
// to "Cases/Precondition", which is another suite.
class Precondition : public ::testing::TestWithParam<TAssertCase> {};

// Every kind of input is made for every case, and the rest of the set-up is complete, so the
// case's own callback and input are the only reasons to refuse the run.
TEST_P(Precondition, RaisesTheExactTextBeforeDoingAnything)
{
    const TAssertCase& Case = GetParam();
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    // With a usable template in place, a run that slipped past the checks would go on to make a
    // scratch file and an output, and the listings below would show them.
    WriteTemplate(App, 1, "Type=91\r\nP0=x\r\n");
    WriteFile(Dir / "sample.raw", "\x10\x20");
    MakeDir(Dir / "folder");
    // Nothing creates "gone", so this link exists while its target does not.
    ASSERT_EQ(::symlink((Dir / "gone").c_str(), (Dir / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink((Dir / "folder").c_str(), (Dir / "folderlink").c_str()), 0);
    // Nothing ever writes to this pipe. A plain open for reading would wait for a writer, so the
    // input has to be refused before it is opened, or the test hangs.
    ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0644), 0);
    // An empty name must stay empty. Prefixed with the folder it would name the test folder
    // itself, and the case would only repeat the one for a folder. Absolute names such as
    // /dev/null pass unchanged as well.
    const std::string Input = Case.Input.empty() || Case.Input[0] == '/' ? Case.Input : Dir / Case.Input;

    int Calls = 0;
    TInfoCallback Callback;
    if (Case.WithCallback)
        Callback = [&Calls](const std::string&) { ++Calls; };

    // The comparison covers the kind as well as the text, so an I/O error for a bad input would
    // fail here even if its wording were close.
    EXPECT_EQ(RaisedBy([&] { ProcessSampleIn(App, Input, Out + "x", Callback); }), "assertion: " + Case.Raised);
    EXPECT_EQ(Calls, 0) << "no message before the assertion";
    // The folder's full listing is compared, which shows both that no "Temp" was added and that
    // the template is still there.
    EXPECT_EQ(ListDir(App), (std::vector<std::string>{"1Template.pch"})) << "no scratch file";
    EXPECT_TRUE(ListDir(Out).empty()) << "no output";
    EXPECT_EQ(ReadFile(Dir / "sample.raw"), "\x10\x20");
}

// NoCallbackComesFirst has both faults at once and expects the callback's text, which fixes the
// order of the two checks. The remaining cases give a callback and an input that is absent, or
// that exists but is not a regular file once links are followed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Precondition,
    ::testing::Values(TAssertCase{"NoCallback", false, "sample.raw", NeedCallback},
                      TAssertCase{"NoCallbackComesFirst", false, "missing.raw", NeedCallback},
                      TAssertCase{"MissingInput", true, "missing.raw", NeedInput},
                      TAssertCase{"EmptyInputName", true, "", NeedInput},
                      TAssertCase{"InputIsAFolder", true, "folder", NeedInput},
                      TAssertCase{"InputIsALinkToAFolder", true, "folderlink", NeedInput},
                      TAssertCase{"InputIsADanglingLink", true, "dangling", NeedInput},
                      TAssertCase{"InputIsAFifo", true, "fifo", NeedInput},
                      TAssertCase{"InputIsADevice", true, "/dev/null", NeedInput},
                      TAssertCase{"InputInMissingFolder", true, "nope/sample.raw", NeedInput}),
    [](const auto& Info) { return Info.param.Name; });

#endif

// Covers the entry point that takes no application folder. It needs no links, pipes or devices, so
// unlike the cases above it is built on Windows too.
TEST(Precondition, ProcessSampleChecksTheSameWay)
{
    TTempDir Dir;
    WriteFile(Dir / "sample.raw", "x");
    EXPECT_EQ(RaisedBy([&] { ProcessSample(Dir / "sample.raw", Dir / "x", {}); }), "assertion: " + NeedCallback);
    EXPECT_EQ(RaisedBy([&] { ProcessSample(Dir / "missing.raw", Dir / "x", [](const std::string&) {}); }),
              "assertion: " + NeedInput);
    // The output would have landed beside the sample, so a listing with the sample alone shows
    // that neither call wrote one.
    EXPECT_EQ(ListDir(Dir.Path()), (std::vector<std::string>{"sample.raw"}));
}

TEST(ErrorText, MatchesTheFileLayerTable)
{
    // Codes with words of their own come first. The others, among them 0 and 1, fall back to "I/O
    // error " and the number, so a code without an entry still gives a text that can be told
    // apart.
    const std::vector<std::pair<int, std::string>> Table = {
        {2, "File not found"},         {3, "Invalid filename"},        {4, "Too many open files"},
        {5, "File access denied"},     {100, "Read beyond end of file"}, {101, "Disk full"},
        {106, "Invalid numeric input"}, {1, "I/O error 1"},             {28, "I/O error 28"},
        {102, "I/O error 102"},        {0, "I/O error 0"},
    };
    // The text is checked twice, from the lookup function and from an exception built with the
    // code alone, so the two cannot drift apart.
    for (const auto& [Code, Text] : Table) {
        EXPECT_EQ(InOutErrorText(Code), Text) << Code;
        const TInOutError E(Code);
        EXPECT_EQ(E.ErrorCode(), Code);
        EXPECT_EQ(std::string(E.what()), Text);
    }
    // Other tests here write the codes as bare numbers, and this ties the named constants to them.
    EXPECT_EQ(ioFileNotFound, 2);
    EXPECT_EQ(ioInvalidFilename, 3);
    EXPECT_EQ(ioTooManyOpenFiles, 4);
    EXPECT_EQ(ioAccessDenied, 5);
    EXPECT_EQ(ioReadBeyondEnd, 100);
    EXPECT_EQ(ioDiskFull, 101);
    EXPECT_EQ(ioInvalidNumericInput, 106);
}

// The causes that each platform's numbers stand for, in the same words on
// both, for the converter's error lines; the file layer's own texts and a
// number it does not know get none.
TEST(ErrorText, CausesOfBareNumbersHaveTheSameWordsOnEveryPlatform)
{
#ifdef _WIN32
    const int DiskFull = ERROR_DISK_FULL, Quota = 1295, Exists = ERROR_FILE_EXISTS, InUse = ERROR_SHARING_VIOLATION,
              NoMemory = ERROR_NOT_ENOUGH_MEMORY, NoReader = ERROR_NO_DATA, Device = ERROR_CRC;
#else
    // The errno names are used because their numbers differ between POSIX systems, while the words
    // expected below do not.
    const int DiskFull = ENOSPC, Quota = EDQUOT, Exists = EEXIST, InUse = EBUSY, NoMemory = ENOMEM, NoReader = ENXIO,
              Device = EIO;
#endif
    // The last row is the unknown number: it gives an empty text, not a general phrase, so a
    // caller can tell that there is no cause to add.
    const std::vector<std::pair<int, std::string>> Table = {
        {DiskFull, "the disk is full"},
        {Quota, "the disk quota is used up"},
        {Exists, "a file of that name is in the way"},
        {InUse, "another program is using the file"},
        {NoMemory, "out of memory"},
        {NoReader, "no program reads from it"},
        {Device, "the device failed"},
        {99999, ""},
    };
    for (const auto& [Code, Words] : Table)
        EXPECT_EQ(FailureCauseText(FailureCauseOf(Code)), Words) << Code;
}

TEST(ErrorText, AssertionTextNamesSourceAndLine)
{
    EXPECT_EQ(std::string(TAssertionError("Bug - x", "Mod", 7).what()), "Bug - x (Mod, line 7)");
}

// errno values, limits, permissions and links: POSIX only; the Windows
// codes are checked in tst_windows.cpp.
#ifndef _WIN32
TEST(ErrorCode, SystemErrorsMapOntoTheFileLayerCodes)
{
    TTempDir Dir;
    // The parent folder exists and the name in it does not. Together with the next path this
    // separates the two meanings of ENOENT.
    const std::string InFolder = Dir / "name";
    const std::string InMissingFolder = Dir / "nope/name";
    // ENOENT alone does not say what is missing, so the path decides: 2 if its folder exists, 3 if
    // the folder is missing too. "bare-name" has no folder part and gives 2. An empty path gives 3
    // whatever the errno, as the EACCES row shows. ENOSPC, EFBIG and EDQUOT have no code of their
    // own here and come back unchanged.
    const std::vector<std::tuple<int, std::string, int>> Table = {
        {ENOENT, InFolder, 2},       {ENOENT, InMissingFolder, 3}, {ENOENT, "bare-name", 2},
        {ENOTDIR, InFolder, 3},      {ENAMETOOLONG, InFolder, 3},  {EINVAL, InFolder, 3},
        {EMFILE, InFolder, 4},       {ENFILE, InFolder, 4},        {EACCES, InFolder, 5},
        {EPERM, InFolder, 5},        {EROFS, InFolder, 5},         {EISDIR, InFolder, 5},
        {ETXTBSY, InFolder, 5},      {ENOSPC, InFolder, ENOSPC},   {EFBIG, InFolder, EFBIG},
        {EDQUOT, InFolder, EDQUOT},  {EACCES, "", 3},
    };
    for (const auto& [Errno, Path, Code] : Table)
        EXPECT_EQ(InOutCodeOf(Errno, Path), Code) << "errno " << Errno << " on '" << Path << "'";
}

// A failing run: the sample's values are 8, 16 and 24, the four templates
// hold one value each and the outputs are named out/x.
struct TFailCase {
    std::string Name;
    // Called once folders, templates and sample are in place, so it can put an obstacle in the way
    // of a run that would otherwise succeed.
    std::function<void(const TTempDir&)> Prepare;
    std::string Output; // relative to the test folder
    // Compared with the result of RaisedAt after InDir has replaced each "@".
    std::string Raised; // with the operation and the file; "@" is the test folder
    // An entry is "name: text" for a file, "name/" for a folder and "name -> target" for a link.
    std::vector<std::string> Outputs; // Contents() of out/ afterwards
};

void PrintTo(const TFailCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const std::string Done1 = "1x.pch: Type=91\r\nP0=8\r\n";

class FileFailure : public ::testing::TestWithParam<TFailCase> {};

// Each case breaks one output of an otherwise good run and then compares four things: the error
// with its file, the messages told before it, what out/ holds, and the scratch file.
TEST_P(FileFailure, RaisesTheCodeAndKeepsWhatWasWritten)
{
    const TFailCase& Case = GetParam();
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    Dir.SubDir("out");
    // Each template takes one value and the sample has three, so the run does not stop after
    // output 1 and the cases that obstruct output 2 are reached.
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(App, J, "Type=91\r\nP0=x\r\n");
    WriteFile(Dir / "sample.raw", "\x10\x20\x30");
    Case.Prepare(Dir);
    std::vector<std::string> Messages;

    // RaisedAt is used, not RaisedBy, because the same code can come from several files. Only the
    // operation and the name show which output failed.
    EXPECT_EQ(RaisedAt([&] {
                  ProcessSampleIn(App, Dir / "sample.raw", Dir / Case.Output,
                                  [&Messages](const std::string& M) { Messages.push_back(M); });
              }),
              InDir(Dir, Case.Raised));

    // Both opening messages are told before the first output is created, and a run that raises
    // does not tell the closing one.
    EXPECT_EQ(Messages, (std::vector<std::string>{MsgCredit1, MsgCredit2}));
    EXPECT_EQ(Contents(Dir / "out"), Case.Outputs) << "finished outputs stay";
    // The scratch file holds the sample's bytes already halved: 0x10, 0x20 and 0x30 are stored as
    // 0x08, 0x10 and 0x18. It is complete before any output is begun, so it reads the same in
    // every case.
    EXPECT_EQ(ReadFile(App + "Temp"), "\x08\x10\x18") << "the scratch file stays";
}

// The link into a missing folder gives 2, not 3, because the folder of the named path, out/, does
// exist. /dev/full can be opened but refuses data, so that case fails at the write and not at the
// create. Where output 2 is the one that fails, the expected listing holds only the obstacle and
// no 1x.pch. The 300-letter name exceeds the usual limit of 255 bytes for one name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileFailure,
    ::testing::Values(
        TFailCase{"MissingOutputFolder", [](const TTempDir&) {}, "out/nope/x",
                  IoError(3, "Invalid filename") + At(TFileOperation::Create, "@out/nope/1x.pch"), {}},
        TFailCase{"FolderPartIsAFile", [](const TTempDir& D) { WriteFile(D / "out/file", ""); }, "out/file/x",
                  IoError(3, "Invalid filename") + At(TFileOperation::Create, "@out/file/1x.pch"), {"file: "}},
        TFailCase{"NameTooLong", [](const TTempDir&) {}, "out/" + std::string(300, 'n'),
                  IoError(3, "Invalid filename") + At(TFileOperation::Create, "@out/1" + std::string(300, 'n') + ".pch"),
                  {}},
        TFailCase{"FirstOutputIsAFolder", [](const TTempDir& D) { MakeDir(D / "out/1x.pch"); }, "out/x",
                  IoError(5, "File access denied") + At(TFileOperation::Create, "@out/1x.pch"), {"1x.pch/"}},
        TFailCase{"SecondOutputIsAFolder", [](const TTempDir& D) { MakeDir(D / "out/2x.pch"); }, "out/x",
                  IoError(5, "File access denied") + At(TFileOperation::Create, "@out/2x.pch"), {"2x.pch/"}},
        TFailCase{"OutputLinksIntoAMissingFolder",
                  [](const TTempDir& D) { (void)::symlink("../nope/t", (D / "out/1x.pch").c_str()); }, "out/x",
                  IoError(2, "File not found") + At(TFileOperation::Create, "@out/1x.pch"), {"1x.pch -> ../nope/t"}},
        // A full disk reports the system's own error number.
        TFailCase{"SecondOutputOnAFullDisk",
                  [](const TTempDir& D) { (void)::symlink("/dev/full", (D / "out/2x.pch").c_str()); }, "out/x",
                  IoError(ENOSPC, "I/O error " + std::to_string(ENOSPC)) + At(TFileOperation::Write, "@out/2x.pch"),
                  {"2x.pch -> /dev/full"}}),
    [](const auto& Info) { return Info.param.Name; });

// Cases that file permissions decide; as root they run as "nobody".
struct TDeniedCase {
    std::string Name;
    // Gets both folders with their closing "/", so a file name can be appended directly.
    std::function<void(const std::string& App, const std::string& Out)> Prepare;
    std::vector<std::string> Outputs; // Contents() of out/ afterwards
    // The word "absent" cannot be mistaken for the bytes a run of this sample writes, which are
    // "\x08\x10\x18".
    std::string Scratch;              // the scratch file's bytes, or "absent"
    // Holds only the part At builds, because code 5 and its text are the same for every case and
    // the test adds them.
    std::string Where;                // the failed operation and file; "@" is the test folder
};

void PrintTo(const TDeniedCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class AccessDenied : public ::testing::TestWithParam<TDeniedCase> {};

TEST_P(AccessDenied, RaisesFileAccessDenied)
{
    const TDeniedCase& Case = GetParam();
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(App, J, "Type=91\r\nP0=x\r\n");
    WriteFile(Dir / "sample.raw", "\x10\x20\x30");
    // The permissions are set here, before the child starts, by the user who owns the files.
    Case.Prepare(App, Out);

    // Root is not held back by permission bits, so the run needs a process that can give up those
    // rights without changing the test program's own.
    const std::string Report = RunInChild(
        [&] {
            std::vector<std::string> Messages;
            const std::string Raised = RaisedAt([&] {
                ProcessSampleIn(App, Dir / "sample.raw", Out + "x",
                                [&Messages](const std::string& M) { Messages.push_back(M); });
            });
            // The child's result is one string, so the error and the messages are joined here.
            // Filling a vector of the parent from the child would not show in the parent.
            return Raised + " after " + Join(Messages);
        },
        true);

    EXPECT_EQ(Report, IoError(5, "File access denied") + InDir(Dir, Case.Where) + " after " + MsgCredit1 + " | " +
                          MsgCredit2);
    ::chmod(App.c_str(), 0755);
    ::chmod(Out.c_str(), 0755);
    EXPECT_EQ(Contents(Out), Case.Outputs) << "finished outputs stay";
    // A file that does not exist is turned into the word the case uses, so one comparison covers
    // both outcomes.
    EXPECT_EQ(Exists(App + "Temp") ? ReadFile(App + "Temp") : "absent", Case.Scratch);
}

// The scratch file is created first. With the application folder closed nothing at all is made,
// while the other cases leave a full scratch file. A read-only output is refused even though its
// folder is writable, where POSIX would allow a rename over it, and its text "old" survives. In
// the last case the failed operation is opening a template, not creating an output.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessDenied,
    ::testing::Values(
        TDeniedCase{"ApplicationFolderNotWritable",
                    [](const std::string& App, const std::string&) { ::chmod(App.c_str(), 0555); }, {}, "absent",
                    At(TFileOperation::Create, "@app/Temp")},
        TDeniedCase{"OutputFolderNotWritable",
                    [](const std::string&, const std::string& Out) { ::chmod(Out.c_str(), 0555); }, {},
                    "\x08\x10\x18", At(TFileOperation::Create, "@out/1x.pch")},
        TDeniedCase{"ExistingOutputReadOnly",
                    [](const std::string&, const std::string& Out) { WriteFile(Out + "1x.pch", "old", 0444); },
                    {"1x.pch: old"}, "\x08\x10\x18", At(TFileOperation::Create, "@out/1x.pch")},
        TDeniedCase{"SecondOutputReadOnly",
                    [](const std::string&, const std::string& Out) { WriteFile(Out + "2x.pch", "old", 0444); },
                    {"2x.pch: old"}, "\x08\x10\x18", At(TFileOperation::Create, "@out/2x.pch")},
        // Output j is begun before template j is opened, and never put in place.
        TDeniedCase{"SecondTemplateUnreadable",
                    [](const std::string& App, const std::string&) {
                        ::chmod(TemplatePath(App, 2).c_str(), 0000);
                    },
                    {}, "\x08\x10\x18", At(TFileOperation::Open, "@app/2Template.pch")}),
    [](const auto& Info) { return Info.param.Name; });

// Leaves exactly Free descriptors below a low limit, then runs.
std::string RunWithFreeDescriptors(int Free, const std::string& App, const std::string& Input,
                                   const std::string& Output)
{
    // Both the soft and the hard limit are lowered, and an ordinary process cannot raise the hard
    // one again, so this must run in a child process.
    const rlimit Limit{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &Limit) != 0)
        return "cannot set the limit";
    std::vector<int> Held;
    // Opens until the system refuses, which works however many descriptors the process already
    // had. With three in use, for example, 61 more fit below 64.
    for (int Fd; (Fd = ::open("/dev/null", O_RDONLY)) >= 0;)
        Held.push_back(Fd);
    // errno is read right after the failed open, before another call can change it. Any reason but
    // EMFILE would mean that the limit was not reached and the count of free descriptors is
    // unknown.
    if (errno != EMFILE || static_cast<int>(Held.size()) < Free)
        return "cannot use up the descriptors";
    // Closing exactly Free of the held descriptors leaves that many for the run. The rest stay
    // open on purpose until the child ends.
    for (int I = 0; I < Free; ++I) {
        ::close(Held.back());
        Held.pop_back();
    }
    // The "cannot ..." strings above equal no expected report, so a failed set-up shows up as a
    // failed test with its reason.
    return RaisedBy([&] { Convert(App, Input, Output); });
}

TEST(TooManyOpenFiles, RaisesCode4)
{
    // With none free the first open already fails. With one free a file can be opened, but the run
    // needs a second while that one is open, so it must report the same code.
    for (int Free : {0, 1}) {
        SCOPED_TRACE("free descriptors: " + std::to_string(Free));
        TTempDir Dir;
        const std::string App = Dir.SubDir("app");
        WriteTemplate(App, 1, "Type=91\r\nP0=x\r\n");
        WriteFile(Dir / "sample.raw", "\x10");
        const std::string Report =
            RunInChild([&] { return RunWithFreeDescriptors(Free, App, Dir / "sample.raw", Dir / "x"); }, false);
        EXPECT_EQ(Report, IoError(4, "Too many open files"));
        // Nothing may appear under the output's name, even when the run got past its first open.
        EXPECT_FALSE(Exists(Dir / "1x.pch"));
    }
}

TEST(TooManyOpenFiles, EnoughDescriptorsConvert)
{
    // The same set-up with a few more free descriptors succeeds, so the
    // failure above comes from the limit alone.
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    WriteTemplate(App, 1, "Type=91\r\nP0=x\r\n");
    WriteFile(Dir / "sample.raw", "\x10");
    // Uses the same helper and the same limit of 64, with 8 free descriptors in place of 0 or 1.
    const std::string Report =
        RunInChild([&] { return RunWithFreeDescriptors(8, App, Dir / "sample.raw", Dir / "x"); }, false);
    EXPECT_EQ(Report, "nothing");
    // 0x10 halved is 8. That one value is used up by the one template, so the run ends without
    // asking for a second.
    EXPECT_EQ(ReadFile(Dir / "1x.pch"), "Type=91\r\nP0=8\r\n");
}

// A descriptor number that is surely not open: a fresh one, closed again.
int ClosedDescriptor()
{
    // POSIX hands out the lowest free number, so the next open may get this one again. The result
    // has to be used at once, before anything else is opened.
    const int Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(Fd);
    return Fd;
}

// Each failing file operation of the file layer and of the text reader and
// writer: the error names its file and operation, its text is the table's.
struct TOperationCase {
    std::string Name;
    // Expected to raise. Files it needs are "folder" and the two-byte "short", which the test
    // makes first.
    std::function<void(const TTempDir&)> Call; // "@" in names is the test folder
    std::string Raised;
};

void PrintTo(const TOperationCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FailedOperation : public ::testing::TestWithParam<TOperationCase> {};

TEST_P(FailedOperation, NamesTheFileAndTheOperationBesideTheSameText)
{
    const TOperationCase& Case = GetParam();
    TTempDir Dir;
    MakeDir(Dir / "folder");
    WriteFile(Dir / "short", "ab");
    EXPECT_EQ(RaisedAt([&] { Case.Call(Dir); }), InDir(Dir, Case.Raised));
}

// These codes have no words in the table, so the text repeats the number. On Linux, where ENOSPC
// is 28, the second constant is "I/O error 28: I/O error 28".
const std::string Ebadf = IoError(EBADF, "I/O error " + std::to_string(EBADF));
const std::string Enospc = IoError(ENOSPC, "I/O error " + std::to_string(ENOSPC));

// The failed step is not always the first one. A folder can be opened for reading on POSIX and
// fails only when read, and /dev/full fails only when written. A handle made from a bare number
// reports the name it was given, here "stale". The text reader and writer must pass on the file
// name and operation of the handle they were built from.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedOperation,
    ::testing::Values(
        TOperationCase{"OpenMissing", [](const TTempDir& D) { (void)OpenForReading(D / "gone"); },
                       IoError(2, "File not found") + At(TFileOperation::Open, "@gone")},
        TOperationCase{"OpenEmptyName", [](const TTempDir&) { (void)OpenForReading(""); },
                       IoError(3, "Invalid filename") + At(TFileOperation::Open, "")},
        TOperationCase{"CreateInMissingFolder", [](const TTempDir& D) { (void)CreateForWriting(D / "nope/x"); },
                       IoError(3, "Invalid filename") + At(TFileOperation::Create, "@nope/x")},
        TOperationCase{"CreateOverAFolder", [](const TTempDir& D) { (void)CreateForWriting(D / "folder"); },
                       IoError(5, "File access denied") + At(TFileOperation::Create, "@folder")},
        TOperationCase{"ReadAFolder",
                       [](const TTempDir& D) {
                           TFileHandle F = OpenForReading(D / "folder");
                           char B[4];
                           (void)ReadSome(F, B, sizeof B);
                       },
                       IoError(5, "File access denied") + At(TFileOperation::Read, "@folder")},
        TOperationCase{"ReadPastTheEnd",
                       [](const TTempDir& D) {
                           TFileHandle F = OpenForReading(D / "short");
                           char B[4];
                           // Four bytes are asked for and the file has two, so the exact read
                           // raises code 100 where a short count would hide the loss.
                           ReadExact(F, B, sizeof B);
                       },
                       IoError(100, "Read beyond end of file") + At(TFileOperation::Read, "@short")},
        TOperationCase{"SizeOfAClosedDescriptor",
                       [](const TTempDir&) {
                           TFileHandle F(ClosedDescriptor(), "stale");
                           (void)FileSizeOf(F);
                       },
                       Ebadf + At(TFileOperation::Read, "stale")},
        TOperationCase{"WriteAFullDisk",
                       [](const TTempDir&) {
                           TFileHandle F = CreateForWriting("/dev/full");
                           WriteAll(F, "x", 1);
                       },
                       Enospc + At(TFileOperation::Write, "/dev/full")},
        TOperationCase{"WriteAFileOpenForReading",
                       [](const TTempDir& D) {
                           TFileHandle F = OpenForReading(D / "short");
                           // The descriptor is valid but was opened for reading only, which the
                           // system reports as EBADF, the same errno as for a closed one.
                           WriteAll(F, "x", 1);
                       },
                       Ebadf + At(TFileOperation::Write, "@short")},
        TOperationCase{"CloseAClosedDescriptor",
                       [](const TTempDir&) { TFileHandle(ClosedDescriptor(), "stale").Close(); },
                       Ebadf + At(TFileOperation::Close, "stale")},
        TOperationCase{"TextReaderReadsAFolder",
                       [](const TTempDir& D) {
                           TTextReader R(OpenForReading(D / "folder"));
                           std::string Line;
                           (void)R.ReadLine(Line);
                       },
                       IoError(5, "File access denied") + At(TFileOperation::Read, "@folder")},
        TOperationCase{"TextWriterFlushesOntoAFullDisk",
                       [](const TTempDir&) {
                           TTextWriter W(CreateForWriting("/dev/full"));
                           W.WriteLine("P0=1");
                           // So short a line can wait in the writer's buffer until Close. The
                           // error must then still be named a write, because the data was refused
                           // and not the closing.
                           W.Close();
                       },
                       Enospc + At(TFileOperation::Write, "/dev/full")},
        TOperationCase{"TextWriterClosesAStaleDescriptor",
                       [](const TTempDir&) { TTextWriter(TFileHandle(ClosedDescriptor(), "1x.pch")).Close(); },
                       Ebadf + At(TFileOperation::Close, "1x.pch")}),
    [](const auto& Info) { return Info.param.Name; });

TEST(FailedOperation, ErrorWithoutAFileNamesNone)
{
    // Built from a code alone, the error has an empty file name and the operation None, whose verb
    // is empty too, so a caller can tell that there is no file to name.
    const TInOutError E(ioDiskFull);
    EXPECT_EQ(E.FileName(), "");
    EXPECT_EQ(E.Operation(), TFileOperation::None);
    EXPECT_EQ(std::string(OperationVerb(TFileOperation::None)), "");
    EXPECT_EQ(std::string(E.what()), "Disk full");
}
#endif

} // namespace
