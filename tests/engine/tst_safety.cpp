// Where the conversion protects the user's files: a read-only sample,
// output names that would hit a template, the sample or the scratch file,
// a sample that is the scratch file, outputs replaced whole, and runs
// sharing one directory.

#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace TestFiles;

namespace {

using TMessages = std::vector<std::string>;

TEST(ReadOnlySample, Converts)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    const std::string Samples = Dir.SubDir("samples");
    WriteTemplate(App, 1, "Type=91\r\nP0=x\r\nP1=x\r\n");
    WriteFile(Samples + "ro.raw", "\x40\x41", 0444);
    ::chmod(Samples.c_str(), 0555);

    // As root, in a child that may not write the sample.
    const std::string Report =
        RunInChild([&] { return Join(Convert(App, Samples + "ro.raw", Out + "x")); }, true);

    EXPECT_EQ(Report, Join({MsgCredit1, MsgCredit2, MsgFinished}));
    EXPECT_EQ(ReadFile(Out + "1x.pch"), "Type=91\r\nP0=32\r\nP1=32\r\n");
    EXPECT_EQ(ReadFile(Samples + "ro.raw"), "\x40\x41");
}

// The folders "app" (four templates, sample values 8 and 16), "out" and
// the sample "in/sample.raw"; a case prepares links and names the output.
struct TPaths {
    std::string App;
    std::string Out;
    std::string Input;
};

struct TRefusalCase {
    std::string Name;
    std::function<void(TPaths&)> Prepare; // may move the sample
    std::function<std::string(const TPaths&)> Output;
    std::function<std::string(const TPaths&)> Message;
};

void PrintTo(const TRefusalCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::string Overwrites(const std::string& Output, const std::string& What)
{
    return "Output file: " + Output + " would overwrite " + What + "! Please choose another output file name";
}

void Link(const std::string& Target, const std::string& Name)
{
    if (::link(Target.c_str(), Name.c_str()) != 0)
        throw std::runtime_error("cannot link " + Name);
}

void SymLink(const std::string& Target, const std::string& Name)
{
    if (::symlink(Target.c_str(), Name.c_str()) != 0)
        throw std::runtime_error("cannot link " + Name);
}

class Refusal : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(Refusal, WritesNothingAndAsksForAnotherName)
{
    const TRefusalCase& Case = GetParam();
    TTempDir Dir;
    TPaths P{Dir.SubDir("app"), Dir.SubDir("out"), Dir.SubDir("in") + "sample.raw"};
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(P.App, J, "Type=91\r\nP0=t" + std::to_string(J) + "\r\n");
    WriteFile(P.Input, "\x10\x20");
    Case.Prepare(P);
    const auto AppBefore = Contents(P.App);
    const auto OutBefore = Contents(P.Out);

    EXPECT_EQ(Convert(P.App, P.Input, Case.Output(P)), (TMessages{MsgCredit1, MsgCredit2, Case.Message(P)}));

    EXPECT_EQ(Contents(P.App), AppBefore) << "templates unchanged, no scratch file";
    EXPECT_EQ(Contents(P.Out), OutBefore) << "no output";
    EXPECT_EQ(ReadFile(P.Input), "\x10\x20");
}

std::string Tpl(const TPaths& P, int J)
{
    return "the template file " + TemplatePath(P.App, J);
}

std::string Scratch(const TPaths& P)
{
    return "the scratch file " + P.App + "Temp";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        TRefusalCase{"NamedAfterTemplate", [](TPaths&) {},
                     [](const TPaths& P) { return P.App + "Template.pch"; },
                     [](const TPaths& P) { return Overwrites(P.App + "1Template.pch", Tpl(P, 1)); }},
        TRefusalCase{"TemplateThroughDotDot", [](TPaths&) {},
                     [](const TPaths& P) { return P.Out + "../app/Template.pch"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "../app/1Template.pch", Tpl(P, 1)); }},
        TRefusalCase{"HardLinkToTemplate", [](const TPaths& P) { Link(TemplatePath(P.App, 2), P.Out + "2x.pch"); },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "2x.pch", Tpl(P, 2)); }},
        TRefusalCase{"SymLinkToTemplate", [](const TPaths& P) { SymLink(TemplatePath(P.App, 3), P.Out + "3x.pch"); },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "3x.pch", Tpl(P, 3)); }},
        TRefusalCase{"RelativeSymLinkToTemplate",
                     [](const TPaths& P) { SymLink("../app/4Template.pch", P.Out + "4x.pch"); },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "4x.pch", Tpl(P, 4)); }},
        TRefusalCase{"SymLinkChainToTemplate",
                     [](const TPaths& P) {
                         SymLink(TemplatePath(P.App, 1), P.Out + "hop");
                         SymLink("hop", P.Out + "1x.pch");
                     },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "1x.pch", Tpl(P, 1)); }},
        TRefusalCase{"NamedAfterSample",
                     [](TPaths& P) {
                         P.Input = P.Out + "1x.pch";
                         WriteFile(P.Input, "\x10\x20");
                     },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "1x.pch", "the input file " + P.Input); }},
        TRefusalCase{"HardLinkToSample", [](const TPaths& P) { Link(P.Input, P.Out + "2x.pch"); },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "2x.pch", "the input file " + P.Input); }},
        TRefusalCase{"SymLinkToSample", [](const TPaths& P) { SymLink(P.Input, P.Out + "3x.pch"); },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "3x.pch", "the input file " + P.Input); }},
        TRefusalCase{"DanglingSymLinkToScratch", [](const TPaths& P) { SymLink(P.App + "Temp", P.Out + "1x.pch"); },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "1x.pch", Scratch(P)); }},
        TRefusalCase{"RelativeDanglingSymLinkToScratch",
                     [](const TPaths& P) { SymLink("../app/Temp", P.Out + "2x.pch"); },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "2x.pch", Scratch(P)); }},
        TRefusalCase{"SymLinkToLeftoverScratch",
                     [](const TPaths& P) {
                         WriteFile(P.App + "Temp", "left over");
                         SymLink(P.App + "Temp", P.Out + "1x.pch");
                     },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "1x.pch", Scratch(P)); }},
        TRefusalCase{"HardLinkToLeftoverScratch",
                     [](const TPaths& P) {
                         WriteFile(P.App + "Temp", "left over");
                         Link(P.App + "Temp", P.Out + "4x.pch");
                     },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "4x.pch", Scratch(P)); }},
        // Two outputs that are one file would keep only the later one.
        TRefusalCase{"SymLinkToAnotherOutput", [](const TPaths& P) { SymLink("1x.pch", P.Out + "2x.pch"); },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "2x.pch", "the output file " + P.Out + "1x.pch"); }},
        TRefusalCase{"HardLinkToAnotherOutput",
                     [](const TPaths& P) {
                         WriteFile(P.Out + "2x.pch", "earlier");
                         Link(P.Out + "2x.pch", P.Out + "4x.pch");
                     },
                     [](const TPaths& P) { return P.Out + "x"; },
                     [](const TPaths& P) { return Overwrites(P.Out + "4x.pch", "the output file " + P.Out + "2x.pch"); }}),
    [](const auto& Info) { return Info.param.Name; });

// A sample that is the scratch file, reached by its name or through links.
struct TScratchInputCase {
    std::string Name;
    std::function<std::string(const TTempDir&, const std::string& App)> Input;
};

void PrintTo(const TScratchInputCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ScratchAsSample : public ::testing::TestWithParam<TScratchInputCase> {};

TEST_P(ScratchAsSample, IsRefusedAndLeftAsItWas)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    WriteTemplate(App, 1, "Type=91\r\nP0=x\r\n");
    WriteFile(App + "Temp", "\x10\x20");
    const std::string Input = GetParam().Input(Dir, App);
    const auto AppBefore = Contents(App);

    EXPECT_EQ(Convert(App, Input, Out + "x"),
              (TMessages{MsgCredit1, MsgCredit2,
                         "Input file: " + Input + " is the program's scratch file! Please choose another input file"}));

    EXPECT_EQ(Contents(App), AppBefore);
    EXPECT_TRUE(ListDir(Out).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScratchAsSample,
    ::testing::Values(TScratchInputCase{"ByName", [](const TTempDir&, const std::string& App) { return App + "Temp"; }},
                      TScratchInputCase{"ThroughDotDot",
                                        [](const TTempDir& D, const std::string&) { return D / "out/../app/Temp"; }},
                      TScratchInputCase{"ThroughSymLink",
                                        [](const TTempDir& D, const std::string& App) {
                                            SymLink(App + "Temp", D / "link.raw");
                                            return D / "link.raw";
                                        }},
                      TScratchInputCase{"ThroughHardLink",
                                        [](const TTempDir& D, const std::string& App) {
                                            Link(App + "Temp", D / "hard.raw");
                                            return D / "hard.raw";
                                        }}),
    [](const auto& Info) { return Info.param.Name; });

// An output replaced whole: written aside, then put where the output name
// leads. The folders "app" (one template), "out" and "kept" (for files
// that links lead to), the sample "in/sample.raw" with the value 8; a case
// prepares them and names what out/ and kept/ hold afterwards.
struct TReplaceCase {
    std::string Name;
    std::function<void(TPaths&)> Prepare; // may move the sample
    std::vector<std::string> Out;
    std::vector<std::string> Kept;
    bool Unprivileged = false;
};

void PrintTo(const TReplaceCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const std::string FilledOutput = "1x.pch: Type=91\r\nP0=8\r\n";

class Replacement : public ::testing::TestWithParam<TReplaceCase> {};

TEST_P(Replacement, PutsTheWholeOutputWhereItsNameLeads)
{
    const TReplaceCase& Case = GetParam();
    TTempDir Dir;
    TPaths P{Dir.SubDir("app"), Dir.SubDir("out", 0777), Dir.SubDir("in") + "sample.raw"};
    const std::string Kept = Dir.SubDir("kept", 0777);
    WriteTemplate(P.App, 1, "Type=91\r\nP0=t\r\n");
    WriteFile(P.Input, "\x10", 0644);
    Case.Prepare(P);
    const auto AppBefore = Contents(P.App);

    const std::string Report =
        RunInChild([&] { return Join(Convert(P.App, P.Input, P.Out + "x")); }, Case.Unprivileged);

    EXPECT_EQ(Report, Join({MsgCredit1, MsgCredit2, MsgFinished}));
    ::chmod(P.Out.c_str(), 0755);
    EXPECT_EQ(Contents(P.Out), Case.Out);
    EXPECT_EQ(Contents(Kept), Case.Kept);
    EXPECT_EQ(Contents(P.App), AppBefore) << "templates unchanged, no scratch file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Replacement,
    ::testing::Values(
        TReplaceCase{"SymLinkUpdatesTheFileItLeadsTo",
                     [](const TPaths& P) {
                         WriteFile(P.Out + "../kept/real.pch", "old");
                         SymLink("../kept/real.pch", P.Out + "1x.pch");
                     },
                     {"1x.pch -> ../kept/real.pch"}, {"real.pch: Type=91\r\nP0=8\r\n"}},
        TReplaceCase{"SymLinkChain",
                     [](const TPaths& P) {
                         WriteFile(P.Out + "../kept/real.pch", "old");
                         SymLink("../kept/real.pch", P.Out + "hop");
                         SymLink("hop", P.Out + "1x.pch");
                     },
                     {"1x.pch -> hop", "hop -> ../kept/real.pch"}, {"real.pch: Type=91\r\nP0=8\r\n"}},
        TReplaceCase{"DanglingSymLinkCreatesTheFileItNames",
                     [](const TPaths& P) { SymLink("../kept/new.pch", P.Out + "1x.pch"); },
                     {"1x.pch -> ../kept/new.pch"}, {"new.pch: Type=91\r\nP0=8\r\n"}},
        TReplaceCase{"LeftoverOfAKilledRunIsReplaced",
                     [](const TPaths& P) { WriteFile(P.Out + ".1x.pch.partial", "Type=91\r\nP0"); }, {FilledOutput}, {}},
        TReplaceCase{"LeftoversOfOutputsTheRunDoesNotWriteAreRemoved",
                     [](const TPaths& P) {
                         WriteFile(P.Out + ".3x.pch.partial", "Type=91\r\nP0");
                         WriteFile(P.Out + ".3x.pch.1.partial", "Type=91\r\nP0");
                         WriteFile(P.Out + ".tindrel2.lock", "");
                     },
                     {FilledOutput}, {}},
        TReplaceCase{"FolderAtTheTemporaryNameIsKept", [](const TPaths& P) { MakeDir(P.Out + ".1x.pch.partial"); },
                     {".1x.pch.partial/", FilledOutput}, {}},
        TReplaceCase{"SampleAtTheTemporaryNameIsKept",
                     [](TPaths& P) {
                         P.Input = P.Out + ".1x.pch.partial";
                         WriteFile(P.Input, "\x10");
                     },
                     {".1x.pch.partial: \x10", FilledOutput}, {}},
        TReplaceCase{"LinkToATemplateAtTheTemporaryNameIsKept",
                     [](const TPaths& P) { SymLink("../app/1Template.pch", P.Out + ".1x.pch.partial"); },
                     {".1x.pch.partial -> ../app/1Template.pch", FilledOutput}, {}},
        // Found by the names a run tries, as the folder can't be listed.
        TReplaceCase{"LeftoversInAFolderThatCannotBeReadAreRemoved",
                     [](const TPaths& P) {
                         WriteFile(P.Out + ".1x.pch.3.partial", "Type=91\r\nP0", 0644);
                         WriteFile(P.Out + ".2x.pch.9.partial", "Type=91\r\nP0", 0644);
                         ::chmod(P.Out.c_str(), 0333);
                     },
                     {FilledOutput}, {}, true},
        // The one way to write a file in a folder that may not be written.
        TReplaceCase{"WritableFileInAFolderNotWritableIsWrittenInPlace",
                     [](const TPaths& P) {
                         WriteFile(P.Out + "1x.pch", "old", 0666);
                         ::chmod(P.Out.c_str(), 0555);
                     },
                     {FilledOutput}, {}, true}),
    [](const auto& Info) { return Info.param.Name; });

mode_t ModeOf(const std::string& Path)
{
    struct stat St {};
    return ::stat(Path.c_str(), &St) == 0 ? St.st_mode & 07777 : 0;
}

// A temporary file that a live run claims is its own: another run of the
// same name writes under a name of its own and leaves it.
TEST(Replacement, TemporaryFileOfALiveRunIsLeft)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    WriteTemplate(App, 1, "Type=91\r\nP0=t\r\n");
    WriteFile(Dir / "sample.raw", "\x10");
    for (const char* Name : {".1x.pch.partial", ".2x.pch.partial"})
        WriteFile(Out + Name, "live");
    // Claimed as a run claims its file, from another process.
    const std::string Report = RunInChild(
        [&] {
            std::vector<int> Claims;
            for (const char* Name : {".1x.pch.partial", ".2x.pch.partial"}) {
                const int Fd = ::open((Out + Name).c_str(), O_RDONLY);
                if (Fd < 0 || ::flock(Fd, LOCK_EX) != 0)
                    return std::string("cannot claim");
                Claims.push_back(Fd);
            }
            std::string Messages = RunInChild([&] { return Join(Convert(App, Dir / "sample.raw", Out + "x")); }, false);
            for (const int Fd : Claims)
                ::close(Fd);
            return Messages;
        },
        false);

    EXPECT_EQ(Report, Join({MsgCredit1, MsgCredit2, MsgFinished}));
    EXPECT_EQ(Contents(Out), (std::vector<std::string>{".1x.pch.partial: live", ".2x.pch.partial: live", FilledOutput}));
}

// The new output takes the old one's mode and owner; a new name takes the
// mode the umask leaves, as a file created in place would.
TEST(Replacement, OldModeAndOwnerCarryOver)
{
    for (const mode_t Mode : {0600U, 0640U, 0604U, 0664U, 0755U}) {
        SCOPED_TRACE("mode " + std::to_string(Mode));
        TTempDir Dir;
        const std::string App = Dir.SubDir("app");
        const std::string Out = Dir.SubDir("out");
        WriteTemplate(App, 1, "Type=91\r\nP0=t\r\n");
        WriteFile(Dir / "sample.raw", "\x10");
        WriteFile(Out + "1x.pch", "old", Mode);
        // As root the old file belongs to the unprivileged user, who keeps it.
        GiveToNobody(Out + "1x.pch");
        struct stat Old {};
        ASSERT_EQ(::stat((Out + "1x.pch").c_str(), &Old), 0);

        EXPECT_EQ(Convert(App, Dir / "sample.raw", Out + "x").back(), MsgFinished);

        struct stat New {};
        ASSERT_EQ(::stat((Out + "1x.pch").c_str(), &New), 0);
        EXPECT_EQ(New.st_mode & 07777, Mode);
        EXPECT_EQ(New.st_uid, Old.st_uid);
        EXPECT_EQ(New.st_gid, Old.st_gid);
        EXPECT_NE(New.st_ino, Old.st_ino) << "a new file, put in place";
        EXPECT_EQ(ReadFile(Out + "1x.pch"), "Type=91\r\nP0=8\r\n");
    }
    for (const mode_t Umask : {022U, 077U, 002U}) {
        SCOPED_TRACE("umask " + std::to_string(Umask));
        TTempDir Dir;
        const std::string App = Dir.SubDir("app");
        const std::string Out = Dir.SubDir("out");
        WriteTemplate(App, 1, "Type=91\r\nP0=t\r\n");
        WriteFile(Dir / "sample.raw", "\x10");
        const std::string Report = RunInChild(
            [&] {
                ::umask(Umask);
                return Convert(App, Dir / "sample.raw", Out + "x").back();
            },
            false);
        EXPECT_EQ(Report, MsgFinished);
        EXPECT_EQ(ModeOf(Out + "1x.pch"), 0666 & ~Umask);
    }
}

// Several converters at once on one application directory: each run gets
// exactly its own values and no scratch file is left.
constexpr int Processes = 8;
constexpr int RunsEach = 3;
constexpr std::size_t SampleSize = 2048;

std::string SampleOf(int Process, int RunNo)
{
    std::uint32_t State = static_cast<std::uint32_t>(Process * 7919 + RunNo * 104729 + 1);
    std::string Bytes(SampleSize, '\0');
    for (char& B : Bytes) {
        State = State * 1664525u + 1013904223u;
        B = static_cast<char>(State >> 24);
    }
    return Bytes;
}

std::string Block(const std::string& Values, std::size_t From, bool Filled)
{
    std::string Text = "Type=91\r\n";
    for (std::size_t K = 0; K < 512; ++K)
        Text += "P" + std::to_string(K) + "=" +
                (Filled ? std::to_string(static_cast<unsigned char>(Values[From + K]) >> 1) : "x") + "\r\n";
    return Text + "P16=15\r\n";
}

TEST(SharedDirectory, ConcurrentRunsTakeTurns)
{
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Out = Dir.SubDir("out");
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(App, J, Block({}, 0, false));
    for (int I = 0; I < Processes; ++I)
        for (int R = 0; R < RunsEach; ++R)
            WriteFile(Dir / ("s" + std::to_string(I) + "_" + std::to_string(R) + ".raw"), SampleOf(I, R));

    // All children start together once the gate closes.
    int Gate[2];
    ASSERT_EQ(::pipe(Gate), 0);
    std::vector<std::unique_ptr<TChild>> Children;
    for (int I = 0; I < Processes; ++I)
        Children.push_back(std::make_unique<TChild>(
            [&, I] {
                ::close(Gate[1]);
                char C;
                (void)::read(Gate[0], &C, 1);
                std::string Report;
                for (int R = 0; R < RunsEach; ++R) {
                    const std::string Name = std::to_string(I) + "_" + std::to_string(R);
                    Report += Join(Convert(App, Dir / ("s" + Name + ".raw"), Out + "o" + Name)) + "\n";
                }
                return Report;
            },
            false));
    ::close(Gate[0]);
    ::close(Gate[1]);

    std::string Finished;
    for (int R = 0; R < RunsEach; ++R)
        Finished += Join({MsgCredit1, MsgCredit2, MsgFinished}) + "\n";
    for (auto& Child : Children)
        EXPECT_EQ(Child->Finish(), Finished);

    for (int I = 0; I < Processes; ++I)
        for (int R = 0; R < RunsEach; ++R) {
            const std::string Name = std::to_string(I) + "_" + std::to_string(R);
            const std::string Values = SampleOf(I, R);
            for (int J = 1; J <= 4; ++J)
                EXPECT_EQ(ReadFile(Out + std::to_string(J) + "o" + Name + ".pch"),
                          Block(Values, static_cast<std::size_t>(J - 1) * 512, true))
                    << "run " << Name << ", output " << J;
        }
    EXPECT_EQ(ListDir(App), (std::vector<std::string>{"1Template.pch", "2Template.pch", "3Template.pch",
                                                      "4Template.pch"}));
}

} // namespace
