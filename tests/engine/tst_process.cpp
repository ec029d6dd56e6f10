// The conversion itself: values, markers, substitution, output names,
// messages and missing templates.

#include "Paths.h"
#include "Process.h"
#include "TestFiles.h"
#include "Warnings.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace TestFiles;

namespace {

using TMessages = std::vector<std::string>;

// The exact messages, in order, of a run that reaches its normal end with a sample that was not
// cut. A cut sample adds MsgTruncating before the last one, and a missing template puts two other
// messages in its place.
const TMessages FinishedRun = {MsgCredit1, MsgCredit2, MsgFinished};

// One block of parameter lines "P<k>=x"; the expected output shows "P<k>=<value>".
std::string BlockTemplate(std::size_t Lines)
{
    // With more than 16 lines this includes "P16=x", which is an ordinary parameter line, since
    // only the whole line "P16=15" closes the block. The closing line is therefore added after the
    // loop, whatever Lines is.
    std::string Text = "Type=91\r\n";
    for (std::size_t K = 0; K < Lines; ++K)
        Text += "P" + std::to_string(K) + "=x\r\n";
    return Text + "P16=15\r\n";
}

std::string FilledBlock(const std::vector<int>& Values, std::size_t Lines)
{
    std::string Text = "Type=91\r\n";
    // Lines past the end of Values keep their "x", and values past Lines are ignored, so a caller
    // may pass all the values that remain. FilledBlock({5}, 2) has "P0=5" and then "P1=x".
    for (std::size_t K = 0; K < Lines; ++K)
        Text += "P" + std::to_string(K) + "=" + (K < Values.size() ? std::to_string(Values[K]) : "x") + "\r\n";
    return Text + "P16=15\r\n";
}

// Gives each test a folder of its own with an application folder for templates and scratch file
// and a separate output folder, so that either can be listed without the other's files.
class Conversion : public ::testing::Test {
protected:
    // Returns the path, so it can stand directly in the call that runs the conversion. A second
    // call in the same test replaces the sample.
    std::string Sample(const std::string& Bytes)
    {
        WriteFile(FDir / "sample.raw", Bytes);
        return FDir / "sample.raw";
    }
    void Templates(const std::vector<std::string>& Texts)
    {
        // The list counts from 0 and the template files from 1, so Texts[0] becomes 1Template.pch.
        // Files with higher numbers from an earlier call are not removed.
        for (std::size_t J = 0; J < Texts.size(); ++J)
            WriteTemplate(FApp, static_cast<int>(J + 1), Texts[J]);
    }
    std::string Out(int J, const std::string& Name = "out.pch") const
    {
        // The number goes in front of the file name and not of the path: Out(2) is "2out.pch"
        // inside the output folder.
        return FOut + std::to_string(J) + Name;
    }

    // Must be declared before the two paths below. Members are initialised in order of
    // declaration, and both paths are made by calling SubDir on this one.
    TTempDir FDir;
    std::string FApp = FDir.SubDir("app");
    std::string FOut = FDir.SubDir("out");
};

TEST_F(Conversion, ValuesAreTheBytesShiftedRightInInputOrder)
{
    Templates({CrLf({"[Header]", "Type=91", "P0=x", "P1=x", "P2=x", "P3=x", "P4=x", "P5=x", "P16=15", "end"})});
    // The bytes 255, 128, 127, 3, 2 and 1 lose their lowest bit and become 127, 64, 63, 1, 1 and
    // 0. 0xFF and 0x80 show that bytes count as unsigned, since a signed shift would give negative
    // numbers.
    const auto Messages = Convert(FApp, Sample(Bytes({0xFF, 0x80, 0x7F, 0x03, 0x02, 0x01})), FOut + "out.pch");

    EXPECT_EQ(Messages, FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)),
              CrLf({"[Header]", "Type=91", "P0=127", "P1=64", "P2=63", "P3=1", "P4=1", "P5=0", "P16=15", "end"}));
    // Six values fill exactly six lines, so the run ends with output 1 and does not miss a second
    // template.
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"1out.pch"}));
    EXPECT_FALSE(Exists(FApp + "Temp")) << "the scratch file is deleted at the end";
}

TEST_F(Conversion, ValuesContinueAcrossTemplatesAndLeftoversAreDropped)
{
    const std::string Tpl = CrLf({"Type=91", "P0=a", "P1=b", "P16=15"});
    Templates({Tpl, Tpl, Tpl, Tpl});
    // The bytes give the values 1 to 10 and the four templates have eight places. 9 and 10 find no
    // line, and the run still ends with its normal message.
    const auto Messages = Convert(FApp, Sample(Bytes({2, 4, 6, 8, 10, 12, 14, 16, 18, 20})), FOut + "out.pch");

    EXPECT_EQ(Messages, FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)), CrLf({"Type=91", "P0=1", "P1=2", "P16=15"}));
    EXPECT_EQ(ReadFile(Out(2)), CrLf({"Type=91", "P0=3", "P1=4", "P16=15"}));
    EXPECT_EQ(ReadFile(Out(3)), CrLf({"Type=91", "P0=5", "P1=6", "P16=15"}));
    EXPECT_EQ(ReadFile(Out(4)), CrLf({"Type=91", "P0=7", "P1=8", "P16=15"}));
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

TEST_F(Conversion, ValuesRunningOutInsideATemplateEndTheRun)
{
    Templates({CrLf({"Type=91", "P0=a", "P1=b", "P16=15"}), CrLf({"Type=91", "P0=c", "P1=d", "P2=e", "P16=15"}),
               CrLf({"Type=91", "P0=f", "P16=15"})});
    // The values are 50, 51 and 52. The third goes into template 2, whose other lines are still
    // copied to the end with their own text. Template 3 exists but is not used.
    const auto Messages = Convert(FApp, Sample(Bytes({100, 102, 104})), FOut + "out.pch");

    EXPECT_EQ(Messages, FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)), CrLf({"Type=91", "P0=50", "P1=51", "P16=15"}));
    EXPECT_EQ(ReadFile(Out(2)), CrLf({"Type=91", "P0=52", "P1=d", "P2=e", "P16=15"}));
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"1out.pch", "2out.pch"}));
}

// Templates 1 to 3 hold 512 parameter lines and template 4 one more, so a
// 2049th value would show if it were used.
struct TSizeCase {
    std::string Name;
    // The sample's length in bytes, which is also its number of values up to the limit of 2048.
    std::size_t Size;
    TMessages Messages;
    // How many outputs must exist. Those with higher numbers must not.
    int Outputs;
};

void PrintTo(const TSizeCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Conversion is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in the Test base class a second time.
class SampleSize : public Conversion, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(SampleSize, UsesAtMost2048ValuesWithTheRightMessages)
{
    const TSizeCase& Case = GetParam();
    // There are 3 * 512 + 513 = 2049 places, one more than the values a run uses, so the last
    // place has to stay unfilled even for the longest sample.
    Templates({BlockTemplate(512), BlockTemplate(512), BlockTemplate(512), BlockTemplate(513)});
    std::string Bytes;
    std::vector<int> Values;
    for (std::size_t I = 0; I < Case.Size; ++I) {
        // The bytes run 3, 10, 17 and so on, giving the values 1, 5, 8. Neighbouring values
        // differ, so one that is skipped or used twice shifts the rest and shows in the
        // comparison.
        const int B = static_cast<int>((I * 7 + 3) % 256);
        Bytes += static_cast<char>(B);
        // Expected values stop at 2048 while the sample itself goes on to its full size.
        if (I < 2048)
            Values.push_back(B / 2);
    }

    EXPECT_EQ(Convert(FApp, Sample(Bytes), FOut + "out.pch"), Case.Messages);

    for (int J = 1; J <= 4; ++J) {
        SCOPED_TRACE("output " + std::to_string(J));
        // The file itself is looked for, so an output that is begun too early would be found even
        // if it were empty.
        if (J > Case.Outputs) {
            EXPECT_FALSE(Exists(Out(J)));
            continue;
        }
        // Output J starts at value (J - 1) * 512, so output 3 starts at 1024. The minimum keeps
        // the start inside the vector should a case list more outputs than its values reach, which
        // gives an empty part and unfilled lines.
        const std::size_t From = std::min(Values.size(), static_cast<std::size_t>(J - 1) * 512);
        const std::vector<int> Part(Values.begin() + static_cast<std::ptrdiff_t>(From), Values.end());
        EXPECT_EQ(ReadFile(Out(J)), FilledBlock(Part, J == 4 ? 513 : 512));
    }
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

// An empty sample still produces output 1, with nothing filled in. Exactly 512 values use up
// template 1, and output 2 is not begun. 2048 is the last size without the truncation message and
// 2049 the first with it.
INSTANTIATE_TEST_SUITE_P(Cases, SampleSize,
                         ::testing::Values(TSizeCase{"Empty", 0, FinishedRun, 1},
                                           TSizeCase{"OneByte", 1, FinishedRun, 1},
                                           TSizeCase{"Exactly512", 512, FinishedRun, 1},
                                           TSizeCase{"Exactly2048", 2048, FinishedRun, 4},
                                           TSizeCase{"Over2048", 2049,
                                                     {MsgCredit1, MsgCredit2, MsgTruncating, MsgFinished}, 4},
                                           TSizeCase{"FarOver2048", 100000,
                                                     {MsgCredit1, MsgCredit2, MsgTruncating, MsgFinished}, 4}),
                         [](const auto& Info) { return Info.param.Name; });

#ifndef _WIN32
// The kernel reports a size of 0 for its own files; the sample is still
// read to its end.
TEST_F(Conversion, SampleWhoseSizeIsNotReportedIsReadToItsEnd)
{
    const std::string Bytes = ReadFile("/proc/version");
    // Both assertions guard the set-up: the text must give at least one value and fit into the 512
    // places of one template, or the expected output below would not describe the run.
    ASSERT_FALSE(Bytes.empty());
    ASSERT_LE(Bytes.size(), 512u);
    Templates({BlockTemplate(512)});
    std::vector<int> Values;
    // Cast to unsigned before the shift, because plain char may be signed and a byte above 0x7F
    // would then give a negative number.
    for (char B : Bytes)
        Values.push_back(static_cast<unsigned char>(B) >> 1);

    EXPECT_EQ(Convert(FApp, "/proc/version", FOut + "out.pch"), FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)), FilledBlock(Values, 512));
}
#endif

TEST_F(Conversion, TemplateThatIsAFolderCountsAsMissing)
{
    Templates({CrLf({"Type=91", "P0=x"})});
    // The name exists, so a bare test for existence would accept it. It has to count as missing,
    // not raise an I/O error when it is read.
    MakeDir(TemplatePath(FApp, 2));

    // Of the values 5 and 10, template 1 takes one. The other makes the run look for template 2,
    // and output 1 stays in place although the run stops there.
    EXPECT_EQ(Convert(FApp, Sample(Bytes({10, 20})), FOut + "out.pch"),
              (TMessages{MsgCredit1, MsgCredit2, MsgMissing(FApp + "2Template.pch"), MsgEnsure}));
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"1out.pch"}));
}

// A marker candidate before a parameter line: does it open a block?
struct TMarkerCase {
    std::string Name;
    // Written without its line end, which the test adds.
    std::string Line;
    bool Opens;
};

void PrintTo(const TMarkerCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class OpeningMarker : public Conversion, public ::testing::WithParamInterface<TMarkerCase> {};

TEST_P(OpeningMarker, OpensOnlyOnAWholeLineMatchFoldingAsciiLetters)
{
    const TMarkerCase& Case = GetParam();
    // When the block does not open, the one value is left over and the run visits all four
    // templates. The three "z" templates take nothing but must exist, or the run would end with
    // the message for a missing template.
    Templates({Case.Line + "\r\nP0=x\r\nP16=15\r\n", "z\r\n", "z\r\n", "z\r\n"});

    EXPECT_EQ(Convert(FApp, Sample(Bytes({0x54})), FOut + "out.pch"), FinishedRun);
    // 0x54 is 84, which halves to 42. The candidate line itself is expected unchanged in either
    // case, with its own capitals and blanks.
    EXPECT_EQ(ReadFile(Out(1)), CrLf({Case.Line, Case.Opens ? "P0=42" : "P0=x", "P16=15"}));
}

// The line feed case still gets CR LF after it: a line ends at the CR, so the extra LF belongs to
// the line and spoils the match. The split literals keep a hexadecimal escape from swallowing the
// digits that follow it.
INSTANTIATE_TEST_SUITE_P(Cases, OpeningMarker,
                         ::testing::Values(TMarkerCase{"Exact", "Type=91", true},
                                           TMarkerCase{"Capitals", "TYPE=91", true},
                                           TMarkerCase{"Small", "type=91", true},
                                           TMarkerCase{"Mixed", "tYpE=91", true},
                                           TMarkerCase{"TrailingBlank", "Type=91 ", false},
                                           TMarkerCase{"LeadingBlank", " Type=91", false},
                                           TMarkerCase{"TrailingTab", "Type=91\t", false},
                                           TMarkerCase{"TrailingLineFeed", "Type=91\n", false},
                                           TMarkerCase{"OtherNumber", "Type=92", false},
                                           TMarkerCase{"LeadingZero", "Type=091", false},
                                           TMarkerCase{"Shorter", "Type=9", false},
                                           // Differ from the marker only in bit 5 or bit 7,
                                           // which a sloppy case fold would ignore.
                                           TMarkerCase{"Bit5OfEquals", "Type\x1D" "91", false},
                                           TMarkerCase{"Bit5OfDigit", "Type=\x19" "1", false},
                                           TMarkerCase{"Bit7OfLetter", "\xD4ype=91", false}),
                         [](const auto& Info) { return Info.param.Name; });

// A closing candidate inside a block, between two parameter lines; the
// values are 8, 16 and 24.
struct TCloseCase {
    std::string Name;
    std::string Line;
    // The lines of output 1 without their ends. Whether the candidate closed the block shows in
    // P1, which stays "x" after a close and takes a value otherwise.
    std::vector<std::string> Output;
};

void PrintTo(const TCloseCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ClosingMarker : public Conversion, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(ClosingMarker, ClosesOnlyOnAWholeLineMatchAndStaysUnchanged)
{
    const TCloseCase& Case = GetParam();
    // If the candidate closes the block, two values are left and the run goes on through the "z"
    // templates. If it counts as a parameter line, P0, the candidate and P1 use up all three
    // values and the run ends at output 1.
    Templates({"Type=91\r\nP0=x\r\n" + Case.Line + "\r\nP1=x\r\n", "z\r\n", "z\r\n", "z\r\n"});

    EXPECT_EQ(Convert(FApp, Sample(Bytes({0x10, 0x20, 0x30})), FOut + "out.pch"), FinishedRun);
    std::string Expected;
    for (const std::string& L : Case.Output)
        Expected += L + "\r\n";
    EXPECT_EQ(ReadFile(Out(1)), Expected);
}

// A near miss that starts with "P" is itself a parameter line and takes 16, which leaves 24 for
// P1. With a leading blank the line is neither marker nor parameter, so it is copied and P1 gets
// 16. In the last case the line has no "=", so the value replaces the whole line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingMarker,
    ::testing::Values(TCloseCase{"Exact", "P16=15", {"Type=91", "P0=8", "P16=15", "P1=x"}},
                      TCloseCase{"Small", "p16=15", {"Type=91", "P0=8", "p16=15", "P1=x"}},
                      TCloseCase{"TrailingBlank", "P16=15 ", {"Type=91", "P0=8", "P16=16", "P1=24"}},
                      TCloseCase{"LeadingZero", "P16=015", {"Type=91", "P0=8", "P16=16", "P1=24"}},
                      TCloseCase{"TrailingLineFeed", "P16=15\n", {"Type=91", "P0=8", "P16=16", "P1=24"}},
                      TCloseCase{"LeadingBlank", " P16=15", {"Type=91", "P0=8", " P16=15", "P1=16"}},
                      TCloseCase{"Bit5OfEquals", "P16\x1D" "15", {"Type=91", "P0=8", "16", "P1=24"}}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(Conversion, MarkerLinesAreNeverParameterLines)
{
    // The flag is already set on the second "Type=91" and values are left,
    // yet neither marker line takes one.
    Templates({CrLf({"Type=91", "Type=91", "TYPE=91", "P16=15", "P16=15", "Type=91", "P0=x"})});

    // The one value, 0x64 halved to 50, has to reach the final P0. It gets there only if no marker
    // takes it and the third pair of lines reopens the block after two closing lines in a row.
    EXPECT_EQ(Convert(FApp, Sample(Bytes({0x64})), FOut + "out.pch"), FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)), CrLf({"Type=91", "Type=91", "TYPE=91", "P16=15", "P16=15", "Type=91", "P0=50"}));
}

TEST_F(Conversion, ParameterLinesOutsideBlocksKeepTheirText)
{
    // P0 stands before the first block and P1 after its end, so both keep "x". The value 5 is
    // still unused when the second block opens and goes to P2.
    Templates({CrLf({"P0=x", "Type=91", "P16=15", "P1=x", "Type=91", "P2=x"})});

    EXPECT_EQ(Convert(FApp, Sample(Bytes({0x0A})), FOut + "out.pch"), FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)), CrLf({"P0=x", "Type=91", "P16=15", "P1=x", "Type=91", "P2=5"}));
}

// One line inside a block with the values 33 and 34; a line that takes
// no value leaves 33 to the "P9=x" after it.
struct TSubstCase {
    std::string Name;
    std::string Line;
    // The tested line in the output, with the value 33 if it took one.
    std::string Becomes;
    // The line after it, which shows whether the tested line used a value: "P9=34" if it did,
    // "P9=33" if not.
    std::string Next;
};

void PrintTo(const TSubstCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class Substitution : public Conversion, public ::testing::WithParamInterface<TSubstCase> {};

TEST_P(Substitution, ReplacesWhatFollowsTheFirstEquals)
{
    const TSubstCase& Case = GetParam();
    // A tested line that takes nothing leaves 34 over after P9, so the run continues through the
    // three "z" templates, which take no value either.
    Templates({"Type=91\r\n" + Case.Line + "\r\nP9=x\r\nP16=15\r\n", "z\r\n", "z\r\n", "z\r\n"});

    EXPECT_EQ(Convert(FApp, Sample(Bytes({0x42, 0x44})), FOut + "out.pch"), FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)), CrLf({"Type=91", Case.Becomes, Case.Next, "P16=15"}));
}

// Sized around the limit of 999 characters that one substitution removes. A998 is one shorter
// because the "P" in front of it counts too.
const std::string X999(999, 'x');
const std::string A998(998, 'a');

// At most 999 characters after the first "=" are removed, and the value is appended to what is
// left: 999 "x" and "yz" after "P0=" give "P0=yz33". Without an "=" the removal starts at the
// line's first character. The "=" is found however far along the line it stands.
// OddBytesAfterEquals passes the length 6 because its text contains a zero byte, where a plain
// literal would end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Substitution,
    ::testing::Values(TSubstCase{"Plain", "P0=64", "P0=33", "P9=34"},
                      TSubstCase{"EmptyValue", "P0=", "P0=33", "P9=34"},
                      TSubstCase{"OnlyEquals", "P=", "P=33", "P9=34"},
                      TSubstCase{"SeveralEquals", "P3=1=2", "P3=33", "P9=34"},
                      TSubstCase{"DoubleEquals", "P0==", "P0=33", "P9=34"},
                      TSubstCase{"BlanksAroundEquals", "P0 = 7", "P0 =33", "P9=34"},
                      TSubstCase{"OddBytesAfterEquals", std::string("P0=\0\n\xFF", 6), "P0=33", "P9=34"},
                      TSubstCase{"NoEquals", "P3", "33", "P9=34"},
                      TSubstCase{"BareP", "P", "33", "P9=34"},
                      TSubstCase{"Exactly999AfterEquals", "P0=" + X999, "P0=33", "P9=34"},
                      TSubstCase{"MoreThan999AfterEquals", "P0=" + X999 + "yz", "P0=yz33", "P9=34"},
                      TSubstCase{"FarMoreAfterEquals", "P0=" + X999 + std::string(70000, 'y'),
                                 "P0=" + std::string(70000, 'y') + "33", "P9=34"},
                      TSubstCase{"Exactly999NoEquals", "P" + A998, "33", "P9=34"},
                      TSubstCase{"MoreThan999NoEquals", "P" + A998 + "bc", "bc33", "P9=34"},
                      TSubstCase{"EqualsBeyond999", "P" + A998 + "b=c", "P" + A998 + "b=33", "P9=34"},
                      TSubstCase{"SmallP", "p1=5", "p1=5", "P9=33"},
                      TSubstCase{"LeadingBlank", " P1=5", " P1=5", "P9=33"},
                      TSubstCase{"OtherLetter", "Q1=5", "Q1=5", "P9=33"},
                      TSubstCase{"EmptyLine", "", "", "P9=33"}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(Conversion, InBlockFlagCarriesIntoTheNextTemplate)
{
    Templates({CrLf({"Type=91", "P0=x"}),            // ends inside a block
               CrLf({"P1=x", "P16=15", "P2=x"}),     // so P1 takes a value
               CrLf({"P3=x", "Type=91"}),            // the flag was cleared again
               "P4=x\nType=91"});                     // no CR: one parameter line
    // Of the values 1 to 5 only three are used. In template 4, which follows an open block, all
    // text after "P4=" belongs to the one line, so the LF and the "Type=91" behind it are replaced
    // along with the "x".
    const auto Messages = Convert(FApp, Sample(Bytes({2, 4, 6, 8, 10})), FOut + "out.pch");

    EXPECT_EQ(Messages, FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)), CrLf({"Type=91", "P0=1"}));
    EXPECT_EQ(ReadFile(Out(2)), CrLf({"P1=2", "P16=15", "P2=x"}));
    EXPECT_EQ(ReadFile(Out(3)), CrLf({"P3=x", "Type=91"}));
    EXPECT_EQ(ReadFile(Out(4)), CrLf({"P4=3"}));
}

TEST_F(Conversion, TemplateWithoutCrIsOneLineAndItsMarkersDoNotCount)
{
    Templates({"Type=91\nP0=x\nP16=15\n", CrLf({"Type=91", "P0=x", "P16=15"})});

    // The first template is a single line that does not equal the marker and does not start with
    // "P", so no block opens and the value 17 is kept for template 2.
    EXPECT_EQ(Convert(FApp, Sample(Bytes({0x22})), FOut + "out.pch"), FinishedRun);
    // The line is copied with its inner line feeds and gets a CR LF of its own, which the template
    // did not have.
    EXPECT_EQ(ReadFile(Out(1)), "Type=91\nP0=x\nP16=15\n\r\n");
    EXPECT_EQ(ReadFile(Out(2)), CrLf({"Type=91", "P0=17", "P16=15"}));
}

TEST_F(Conversion, EndOfTextByteEndsTheTemplate)
{
    Templates({"Type=91\r\nP0=x\r\n\x1A" "P1=x\r\nP16=15\r\n", "\x1A" "Type=91\r\nP0=x\r\n",
               CrLf({"Type=91", "P0=x"})});

    // The first template stops before its P1, so 2 is still unused. The second gives nothing, not
    // even its marker, but its output is still created. The value then lands in template 3.
    EXPECT_EQ(Convert(FApp, Sample(Bytes({0x02, 0x04})), FOut + "out.pch"), FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)), CrLf({"Type=91", "P0=1"}));
    EXPECT_EQ(ReadFile(Out(2)), "") << "a template that starts with 0x1A gives an empty output";
    EXPECT_EQ(ReadFile(Out(3)), CrLf({"Type=91", "P0=2"}));
}

TEST_F(Conversion, MissingFirstTemplateWritesNothing)
{
    for (int J = 2; J <= 4; ++J)
        WriteTemplate(FApp, J, CrLf({"Type=91", "P0=x"}));

    const auto Messages = Convert(FApp, Sample(Bytes({1, 2, 3})), FOut + "out.pch");

    // The message names the template with its full path. The run is not finished, so MsgFinished
    // is absent, and the templates 2 to 4 that do exist are not tried.
    EXPECT_EQ(Messages, (TMessages{MsgCredit1, MsgCredit2, MsgMissing(FApp + "1Template.pch"), MsgEnsure}));
    EXPECT_TRUE(ListDir(FOut).empty());
    // A missing template ends the run in an orderly way, which deletes the scratch file. That
    // differs from a run that raises an I/O error, after which the file stays.
    EXPECT_EQ(ListDir(FApp), (std::vector<std::string>{"2Template.pch", "3Template.pch", "4Template.pch"}))
        << "the scratch file is gone";
}

TEST_F(Conversion, MissingThirdTemplateKeepsTheFirstTwoOutputs)
{
    Templates({CrLf({"Type=91", "P0=x"}), CrLf({"Type=91", "P0=x", "P16=15"})});
    // Present to show that the run stops at the gap and does not skip to the next number.
    WriteTemplate(FApp, 4, CrLf({"Type=91", "P0=x"}));

    const auto Messages = Convert(FApp, Sample(Bytes({10, 20, 30})), FOut + "out.pch");

    EXPECT_EQ(Messages, (TMessages{MsgCredit1, MsgCredit2, MsgMissing(FApp + "3Template.pch"), MsgEnsure}));
    // The values are 5, 10 and 15. Outputs 1 and 2 take the first two, and the third is what makes
    // the run ask for template 3.
    EXPECT_EQ(ReadFile(Out(1)), CrLf({"Type=91", "P0=5"}));
    EXPECT_EQ(ReadFile(Out(2)), CrLf({"Type=91", "P0=10", "P16=15"}));
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"1out.pch", "2out.pch"}));
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

TEST_F(Conversion, MissingTemplateAfterTheValuesRanOutIsNeverLookedFor)
{
    Templates({CrLf({"Type=91", "P0=x", "P1=x"})});

    // Both values fit into template 1, so there is nothing left to place and the absence of
    // template 2 is not reported.
    EXPECT_EQ(Convert(FApp, Sample(Bytes({10, 20})), FOut + "out.pch"), FinishedRun);
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"1out.pch"}));
}

TEST_F(Conversion, EarlierOutputsAndScratchFileAreReplaced)
{
    Templates({CrLf({"Type=91", "P0=x"})});
    // Both leftovers are far longer than what the run writes, so writing over them without cutting
    // them off would leave a visible tail. Were the old scratch bytes read as values, P0 would
    // become 127.
    WriteFile(Out(1), std::string(5000, 'o'));
    WriteFile(FApp + "Temp", std::string(3000, '\x7F'));

    EXPECT_EQ(Convert(FApp, Sample(Bytes({0x08})), FOut + "out.pch"), FinishedRun);
    EXPECT_EQ(ReadFile(Out(1)), CrLf({"Type=91", "P0=4"}));
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

// The temporary files that killed runs left for any output of the name go
// with the next run, whatever their number, those of the outputs it wrote
// too; names of other outputs and numbers no run makes stay.
TEST_F(Conversion, LeftoversOfEveryNumberAreSwept)
{
    Templates({CrLf({"Type=91", "P0=x"})});
    // The run writes only output 1, but leftovers of outputs 2 to 4 must go as well. The last
    // number is too large for 64 bits, so the names cannot be matched by converting the number to
    // an ordinary integer.
    const std::vector<std::string> Swept = {".1out.pch.partial", ".1out.pch.7.partial", ".2out.pch.64.partial",
                                            ".3out.pch.5.partial", ".4out.pch.12345678901234567890.partial"};
    // Near misses, one difference each: a leading zero, a letter for the number, text after the
    // ending, another output name, and output number 5 where a run makes at most 4.
    const std::vector<std::string> Others = {".1out.pch.07.partial", ".1out.pch.x.partial", ".1out.pch.partial.1",
                                             ".1outx.pch.partial", ".5out.pch.1.partial"};
    for (const std::vector<std::string>* Names : {&Swept, &Others})
        for (const std::string& Name : *Names)
            WriteFile(FOut + Name, "Type=91\r\nP");

    EXPECT_EQ(Convert(FApp, Sample(Bytes({0x08})), FOut + "out.pch"), FinishedRun);
    std::vector<std::string> Left = Others;
    Left.push_back("1out.pch");
    // The expected names are sorted because they are compared with a folder listing, in which the
    // new output stands after the names that begin with a dot.
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(ListDir(FOut), Left);
}

// What a run returns: how many outputs it wrote, from output 1 on, which
// its callers name its outputs by.
struct TWrittenCase {
    std::string Name;
    std::vector<std::string> Templates; // template j's text, "-" for none
    std::string Sample;
    std::string Output; // in out/
    // Only the first three members are given: outputs written, finished, template missing. The
    // test compares no others.
    TRunEnd End;
};

void PrintTo(const TWrittenCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class WrittenCount : public Conversion, public ::testing::WithParamInterface<TWrittenCase> {};

TEST_P(WrittenCount, IsTheNumberOfOutputsTheRunWroteAndHowItEnded)
{
    const TWrittenCase& Case = GetParam();
    for (std::size_t J = 1; J <= Case.Templates.size(); ++J)
        if (Case.Templates[J - 1] != "-")
            WriteTemplate(FApp, static_cast<int>(J), Case.Templates[J - 1]);

    // Called directly, not through Convert, because the test needs the returned TRunEnd and not
    // the messages.
    const TRunEnd End = ProcessSampleIn(FApp, Sample(Case.Sample), FOut + Case.Output, [](const std::string&) {});

    EXPECT_EQ(End.Written, Case.End.Written);
    EXPECT_EQ(End.Finished, Case.End.Finished);
    EXPECT_EQ(End.TemplateMissing, Case.End.TemplateMissing);
    std::vector<std::string> Expected;
    // The names are built from the returned count itself. Comparing them with the folder proves
    // that the count can be used to name the outputs from 1 on without a gap.
    for (int J = 1; J <= End.Written; ++J)
        Expected.push_back(std::to_string(J) + "x.pch");
    EXPECT_EQ(ListDir(FOut), Expected);
}

const std::string OneValue = CrLf({"Type=91", "P0=x", "P16=15"});
const std::string NoValue = CrLf({"Name=x"});

// TemplateWithoutValues writes 2 outputs: the first takes nothing, so the value is placed by the
// second. In RefusedName the numbered output would be ../app/1Template.pch, the run's own
// template. That run writes nothing and returns normally with both flags false, so a caller cannot
// take "not finished" to mean "template missing".
INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenCount,
    ::testing::Values(TWrittenCase{"ValuesRunOutInTheFirst", {OneValue, OneValue, OneValue, OneValue}, "\x10", "x",
                                   {1, true, false}},
                      TWrittenCase{"EmptySample", {OneValue, OneValue}, "", "x", {1, true, false}},
                      TWrittenCase{"AllFourAndValuesLeft", {OneValue, OneValue, OneValue, OneValue}, "\x10\x20\x30\x40\x50",
                                   "x", {4, true, false}},
                      TWrittenCase{"TemplateWithoutValues", {NoValue, OneValue, OneValue}, "\x10", "x", {2, true, false}},
                      TWrittenCase{"MissingThird", {OneValue, OneValue, "-", OneValue}, "\x10\x20\x30", "x",
                                   {2, false, true}},
                      TWrittenCase{"MissingFirst", {"-", OneValue}, "\x10", "x", {0, false, true}},
                      TWrittenCase{"RefusedName", {OneValue}, "\x10", "../app/Template.pch", {0, false, false}}),
    [](const auto& Info) { return Info.param.Name; });

// What a run returns of what it read: the sample's values and whether it
// was cut, each template's values, size and end mark.
struct TReadCase {
    std::string Name;
    std::vector<std::string> Templates; // template j's text, "-" for none
    std::string Sample;
    // The values kept from the sample, at most 2048, whether or not a template had room for them.
    std::size_t SampleValues;
    bool SampleCut;
    // The sum of Values below, which is smaller than SampleValues when places run out.
    std::size_t ValuesTaken;
    std::vector<std::size_t> Values;           // of each template read
    std::vector<std::uint64_t> TextBytes;      // of each template read
    // The number of the line that holds the mark, counted from 1, which leaves 0 free to mean
    // none.
    std::vector<std::uint64_t> EndLines;       // 0: no early end
};

void PrintTo(const TReadCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class RunRead : public Conversion, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(RunRead, TellsWhatTheRunRead)
{
    const TReadCase& Case = GetParam();
    for (std::size_t J = 1; J <= Case.Templates.size(); ++J)
        if (Case.Templates[J - 1] != "-")
            WriteTemplate(FApp, static_cast<int>(J), Case.Templates[J - 1]);

    const TRunEnd End = ProcessSampleIn(FApp, Sample(Case.Sample), FOut + "x", [](const std::string&) {});

    EXPECT_EQ(End.SampleValues, Case.SampleValues);
    EXPECT_EQ(End.SampleCut, Case.SampleCut);
    EXPECT_EQ(End.ValuesTaken, Case.ValuesTaken);
    // The loop below indexes the case's three lists by the run's templates, so a different length
    // has to stop the test here.
    ASSERT_EQ(End.Templates.size(), Case.Values.size());
    for (std::size_t I = 0; I < End.Templates.size(); ++I) {
        const TTemplateRead& Read = End.Templates[I];
        EXPECT_EQ(Read.File, TemplatePath(FApp, static_cast<int>(I + 1)));
        EXPECT_EQ(Read.Values, Case.Values[I]) << I;
        EXPECT_EQ(Read.End.TextBytes, Case.TextBytes[I]) << I;
        EXPECT_EQ(Read.End.EndsEarly, Case.EndLines[I] != 0) << I;
        EXPECT_EQ(Read.End.MarkLine, Case.EndLines[I]) << I;
    }
}

const std::string TwoValues = CrLf({"Type=91", "P0=x", "P1=x", "P16=15"}); // 29 bytes
const std::string CutAtLine3 = "Type=91\r\nP0=x\r\nP16=15\x1A\r\nP1=x\r\n";

// A mark with nothing after it cuts nothing off, so TwoValues with a final 0x1A and the template
// that is only the mark both report no early end. In EarlyEndAndEndMark the templates take 1 + 2 +
// 0 + 0 of the four values, so all four are read. An empty sample reads just the first template. A
// missing template gets no entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunRead,
    ::testing::Values(
        TReadCase{"ValuesRunOutInTheSecond", {TwoValues, TwoValues, TwoValues}, "\x10\x20\x30", 3, false, 3,
                  {2, 1}, {29, 29}, {0, 0}},
        TReadCase{"ValuesLeftOver", {TwoValues, TwoValues, TwoValues, TwoValues}, std::string(9, '\x10'), 9,
                  false, 8, {2, 2, 2, 2}, {29, 29, 29, 29}, {0, 0, 0, 0}},
        TReadCase{"SampleCut", {TwoValues, TwoValues, TwoValues, TwoValues}, std::string(2049, '\x10'), 2048,
                  true, 8, {2, 2, 2, 2}, {29, 29, 29, 29}, {0, 0, 0, 0}},
        TReadCase{"EmptySample", {TwoValues, TwoValues}, "", 0, false, 0, {0}, {29}, {0}},
        TReadCase{"EarlyEndAndEndMark", {CutAtLine3, TwoValues + "\x1A", "", "\x1A"}, "\x10\x20\x30\x40", 4,
                  false, 3, {1, 2, 0, 0}, {21, 29, 0, 0}, {3, 0, 0, 0}},
        TReadCase{"MissingThird", {TwoValues, TwoValues, "-"}, std::string(5, '\x10'), 5, false, 4, {2, 2},
                  {29, 29}, {0, 0}}),
    [](const auto& Info) { return Info.param.Name; });

// The warnings tell what the run read, not what the files hold by then:
// the sample and the templates changed after the run change none.
TEST_F(Conversion, WarningsComeFromWhatTheRunRead)
{
    // These hold 1 + 2 + 2 + 2 = 7 places for the 9 values of the sample.
    Templates({CutAtLine3, TwoValues, TwoValues, TwoValues});
    const std::string Input = Sample(std::string(9, '\x10'));

    const TRunEnd End = ProcessSampleIn(FApp, Input, FOut + "x", [](const std::string&) {});
    // After this the sample is empty, template 1 has lost its mark and the others have nine places
    // each. Warnings taken from the files would now give different numbers or none.
    Sample("");
    Templates({"", BlockTemplate(9), BlockTemplate(9), BlockTemplate(9)});

    EXPECT_EQ(WarningsAfterRun(End, "s.raw", FOut + "x", false, std::nullopt),
              (std::vector<std::string>{
                  "the templates hold 7 of the 9 values of the sample 's.raw'; its last 2 are left out",
                  "the template '" + TemplatePath(FApp, 1) + "' ends at a 0x1A byte on line 3; nothing after it is copied"}));
}

// With an output form, the run reads every template once, before it tells
// anything, and checks it; the outputs come from that read, even where the
// file changed after it, and a check that raises stops the run with
// nothing told or made.
TEST_F(Conversion, OutputFormChecksAndFillsFromTheOneRead)
{
    // The third template has no line end, and there is no fourth. The sample's three values run
    // out in template 2, so neither fact affects the outputs.
    Templates({TwoValues, TwoValues + "Name=b\r\n", "Name=c"});
    std::vector<std::string> Checked;
    std::vector<std::vector<std::size_t>> Fillable;
    TOutputForm Form;
    Form.Check = [&](const std::string& File, const std::string& Text, const std::vector<std::size_t>& Lines) {
        Checked.push_back(File + ": " + Text);
        Fillable.push_back(Lines);
        // Overwrites the template as soon as it has been read. If the run opened it again to fill
        // it, this text would turn up in the output.
        WriteFile(File, "changed after the run read it\r\n");
    };
    // Receives the complete filled text of one output, and what it returns is what gets written.
    Form.Make = [](const std::string& Filled) { return "made: " + Filled; };
    TMessages Messages;

    const TRunEnd End = ProcessSampleIn(FApp, Sample("\x10\x20\x30"), FOut + "x",
                                        [&Messages](const std::string& M) { Messages.push_back(M); }, {}, Form);

    // Template 3 is checked although no output needs it, and its text arrives with the CR LF that
    // the file lacked.
    EXPECT_EQ(Checked, (std::vector<std::string>{TemplatePath(FApp, 1) + ": " + TwoValues,
                                                 TemplatePath(FApp, 2) + ": " + TwoValues + "Name=b\r\n",
                                                 TemplatePath(FApp, 3) + ": Name=c\r\n"}));
    EXPECT_EQ(Fillable, (std::vector<std::vector<std::size_t>>{{1, 2}, {1, 2}, {}}));
    // The gap at template 4 is found by the early read but not reported, because the values are
    // used up before it would be needed.
    EXPECT_EQ(Messages, FinishedRun);
    EXPECT_EQ(End.Written, 2);
    EXPECT_EQ(ReadFile(FOut + "1x.pch"), "made: " + CrLf({"Type=91", "P0=8", "P1=16", "P16=15"}));
    EXPECT_EQ(ReadFile(FOut + "2x.pch"), "made: " + CrLf({"Type=91", "P0=24", "P1=x", "P16=15", "Name=b"}));

    Templates({TwoValues, TwoValues});
    Form.Check = [](const std::string& File, const std::string&, const std::vector<std::size_t>&) {
        // The first template passes and the second is refused. That no 1y.pch exists afterwards
        // shows that all the checks come before the first output.
        if (File.ends_with("2Template.pch"))
            throw std::runtime_error("refused");
    };
    Messages.clear();
    EXPECT_THROW(ProcessSampleIn(FApp, Sample("\x10"), FOut + "y",
                                 [&Messages](const std::string& M) { Messages.push_back(M); }, {}, Form),
                 std::runtime_error);
    // Not even the opening messages are told, since the checks run before them.
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Exists(FOut + "1y.pch"));
    EXPECT_FALSE(Exists(FApp + "Temp"));
}

// A set read ahead is the run's one read of the templates: what it says
// they take is what the run fills, and templates changed, removed or put
// in place after it change no output; one missing from it is missing for
// the run, reported where the run would report it.
TEST_F(Conversion, SetReadAheadIsTheOneReadOfTheTemplates)
{
    Templates({TwoValues, CutAtLine3, TwoValues});
    const TTemplateSet Set = ReadTemplateSetIn(FApp);
    // An assertion, because the lines below index the second template.
    ASSERT_EQ(Set.Templates.size(), 3u);
    EXPECT_EQ(Set.Templates[1].File, TemplatePath(FApp, 2));
    // The stored text is the part a run copies: it stops at the mark and has its last line
    // completed with CR LF.
    EXPECT_EQ(Set.Templates[1].Text, CrLf({"Type=91", "P0=x", "P16=15"}));
    EXPECT_EQ(Set.Templates[1].End.MarkLine, 3u);
    // The templates hold 2 + 1 + 2 places, with nothing counted behind the mark of the second.
    EXPECT_EQ(Set.Values(), 5u);
    // Every kind of change is made after the read: template 1 grows, template 2 is emptied,
    // template 3 is removed on the next line and template 4 appears for the first time.
    Templates({BlockTemplate(9), "", "", TwoValues});
    std::filesystem::remove(TemplatePath(FApp, 3));
    TMessages Messages;

    const TRunEnd End = ProcessSampleIn(FApp, Sample(std::string(9, '\x10')), FOut + "x",
                                        [&Messages](const std::string& M) { Messages.push_back(M); }, {}, {}, {}, Set);

    // Five of the nine values are placed, so the run wants a fourth template. It was not there
    // when the set was read, and the file that exists by now does not count.
    EXPECT_EQ(Messages, (TMessages{MsgCredit1, MsgCredit2, MsgMissing(TemplatePath(FApp, 4)), MsgEnsure}));
    EXPECT_TRUE(End.TemplateMissing);
    EXPECT_EQ(End.Written, 3);
    EXPECT_EQ(End.ValuesTaken, Set.Values());
    ASSERT_EQ(End.Templates.size(), 3u);
    EXPECT_EQ(End.Templates[1].End.MarkLine, 3u);
    EXPECT_EQ(ReadFile(Out(1, "x.pch")), CrLf({"Type=91", "P0=8", "P1=8", "P16=15"}));
    EXPECT_EQ(ReadFile(Out(2, "x.pch")), CrLf({"Type=91", "P0=8", "P16=15"}));
    EXPECT_EQ(ReadFile(Out(3, "x.pch")), CrLf({"Type=91", "P0=8", "P1=8", "P16=15"}));
    EXPECT_FALSE(Exists(Out(4, "x.pch")));

    // With an output form, the set is checked and filled as the form's own read would be.
    std::vector<std::vector<std::size_t>> Fillable;
    TOutputForm Form;
    Form.Check = [&Fillable](const std::string&, const std::string&, const std::vector<std::size_t>& Lines) {
        Fillable.push_back(Lines);
    };
    Form.Make = [](const std::string& Filled) { return "made: " + Filled; };
    ProcessSampleIn(FApp, Sample("\x10"), FOut + "y", [](const std::string&) {}, {}, Form, {}, Set);
    EXPECT_EQ(Fillable, (std::vector<std::vector<std::size_t>>{{1, 2}, {1}, {1, 2}}));
    EXPECT_EQ(ReadFile(Out(1, "y.pch")), "made: " + CrLf({"Type=91", "P0=8", "P1=x", "P16=15"}));
}

// Output names: where the four outputs land, relative to the working
// directory "cwd" (which holds the folders "sub" and "d.pch").
struct TNameCase {
    std::string Name;
    // The output name exactly as a user could give it, mostly relative and even empty.
    std::string Output;
    std::vector<std::string> Files; // output j is Files[j - 1]
};

void PrintTo(const TNameCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class OutputName : public Conversion, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(OutputName, PlacesTheNumberedOutputs)
{
    const TNameCase& Case = GetParam();
    const std::string Cwd = FDir.SubDir("cwd");
    MakeDir(Cwd + "sub");
    MakeDir(Cwd + "d.pch");
    const std::string Tpl = CrLf({"Type=91", "P0=x"});
    // Each template has one place and the sample gives 1, 2, 3 and 4, so the value in an output
    // must equal its number. A mix-up of names would show in the contents.
    Templates({Tpl, Tpl, Tpl, Tpl});
    const std::string Input = Sample(Bytes({2, 4, 6, 8}));

    {
        // The working directory belongs to the whole process, so the guard's scope is kept to the
        // run itself. The checks after it name the files through Cwd.
        const TCwdGuard Guard(Cwd);
        EXPECT_EQ(Convert(FApp, Input, Case.Output), FinishedRun);
    }

    // All three folders are searched and the names get their folder in front, so an output in the
    // wrong folder is seen as well as one that is absent. The two folders themselves are left out
    // of the list.
    std::vector<std::string> Found;
    for (const std::string& Dir : {std::string(), std::string("sub/"), std::string("d.pch/")})
        for (const std::string& Name : ListDir(Cwd + Dir))
            if (Name != "sub" && Name != "d.pch")
                Found.push_back(Dir + Name);
    std::vector<std::string> Expected = Case.Files;
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Found, Expected);
    for (std::size_t J = 0; J < Case.Files.size(); ++J) {
        // The listing above has already reported an absent output, so its contents are not
        // compared as well.
        if (Exists(Cwd + Case.Files[J])) {
            EXPECT_EQ(ReadFile(Cwd + Case.Files[J]), CrLf({"Type=91", "P0=" + std::to_string(J + 1)}));
        }
    }
}

std::vector<TNameCase> OutputNameCases()
{
    // ".pch" is added only if the given name does not contain it anywhere, in that exact case.
    // "a.pch.bak" therefore stays as it is, "song.PCH" gets a second ending, and the folder in
    // "d.pch/song" is enough to leave "1song" without one. The number is placed before the file
    // part, after the last delimiter, so an empty name gives "1.pch".
    std::vector<TNameCase> Cases = {
        TNameCase{"Song", "song", {"1song.pch", "2song.pch", "3song.pch", "4song.pch"}},
        TNameCase{"CapitalExtension", "song.PCH", {"1song.PCH.pch", "2song.PCH.pch", "3song.PCH.pch", "4song.PCH.pch"}},
        TNameCase{"PchInside", "a.pch.bak", {"1a.pch.bak", "2a.pch.bak", "3a.pch.bak", "4a.pch.bak"}},
        TNameCase{"PchExtension", "x.pch", {"1x.pch", "2x.pch", "3x.pch", "4x.pch"}},
        TNameCase{"PchWithoutDot", "pch", {"1pch.pch", "2pch.pch", "3pch.pch", "4pch.pch"}},
        TNameCase{"Empty", "", {"1.pch", "2.pch", "3.pch", "4.pch"}},
        TNameCase{"OnlyExtension", ".pch", {"1.pch", "2.pch", "3.pch", "4.pch"}},
        TNameCase{"RelativeFolder", "sub/deep", {"sub/1deep.pch", "sub/2deep.pch", "sub/3deep.pch", "sub/4deep.pch"}},
        TNameCase{"PchInFolderPart", "d.pch/song", {"d.pch/1song", "d.pch/2song", "d.pch/3song", "d.pch/4song"}},
        TNameCase{"DotFolder", "./song", {"1song.pch", "2song.pch", "3song.pch", "4song.pch"}},
    };
#ifndef _WIN32
    // On POSIX only "/" separates folders, so the number goes in front of the whole "a\b:c".
    Cases.push_back(
        TNameCase{"BackslashAndColonAreOrdinary", "a\\b:c",
                  {"1a\\b:c.pch", "2a\\b:c.pch", "3a\\b:c.pch", "4a\\b:c.pch"}});
#endif
    return Cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputName, ::testing::ValuesIn(OutputNameCases()),
                         [](const auto& Info) { return Info.param.Name; });

TEST_F(Conversion, AbsoluteOutputNameIgnoresTheWorkingDirectory)
{
    const std::string Cwd = FDir.SubDir("cwd");
    Templates({CrLf({"Type=91", "P0=x"})});
    const std::string Input = Sample(Bytes({2}));
    {
        const TCwdGuard Guard(Cwd);
        EXPECT_EQ(Convert(FApp, Input, FOut + "song"), FinishedRun);
    }
    // The output is found in its own folder and the working directory stays empty, which rules out
    // both a wrong place and a second copy.
    EXPECT_EQ(ListDir(FOut), (std::vector<std::string>{"1song.pch"}));
    EXPECT_TRUE(ListDir(Cwd).empty());
}

// The POSIX delimiter; Windows names are split in tst_windows.cpp.
#ifndef _WIN32
struct TSplitCase {
    std::string Name;
    std::string Path;
    // Keeps the closing "/", and is empty when the path has none. In every case Folder and File
    // joined give Path again.
    std::string Folder;
    std::string File;
};

void PrintTo(const TSplitCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class NameSplit : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(NameSplit, SplitsAfterTheLastSlashOnly)
{
    EXPECT_EQ(ExtractFilePath(GetParam().Path), GetParam().Folder);
    EXPECT_EQ(ExtractFileName(GetParam().Path), GetParam().File);
}

// A path that ends with "/" has an empty file part. Backslash and colon are ordinary characters
// here, so the Windows path has no folder part at all.
INSTANTIATE_TEST_SUITE_P(Cases, NameSplit,
                         ::testing::Values(TSplitCase{"Absolute", "/a/b/c.pch", "/a/b/", "c.pch"},
                                           TSplitCase{"Root", "/c", "/", "c"},
                                           TSplitCase{"Bare", "c.pch", "", "c.pch"},
                                           TSplitCase{"Empty", "", "", ""},
                                           TSplitCase{"EndsWithSlash", "dir/", "dir/", ""},
                                           TSplitCase{"WindowsDelimiters", "C:\\P\\drum.pch", "", "C:\\P\\drum.pch"},
                                           TSplitCase{"MixedDelimiters", "a/b\\c:d", "a/", "b\\c:d"}),
                         [](const auto& Info) { return Info.param.Name; });
#endif

// ProcessSample works in the program's own directory: the folder of this
// test program, where the build placed the example templates.
TEST(ProgramDirectory, IsTheFolderOfTheRunningProgram)
{
#ifdef _WIN32
    // The build folder has a Windows name of its own (under wine a drive
    // letter of wine's choosing): the folder must hold this program.
    ASSERT_GE(GetAppPath().size(), 4u);
    // The letter before the colon is not compared. The size check above comes first because substr
    // throws when it starts beyond the end of the string.
    EXPECT_EQ(GetAppPath().substr(1, 2), ":\\");
    EXPECT_EQ(GetAppPath().back(), '\\');
    EXPECT_TRUE(FileExists(GetAppPath() + "tst_engine.exe"));
#else
    // canonical resolves links and relative parts, so both sides name the same real folder even if
    // the build folder is reached through a link. It gives no closing slash, which is added here.
    const std::string Expected = std::filesystem::canonical(TINDREL2_TEST_BIN_DIR).string() + "/";
    EXPECT_EQ(GetAppPath(), Expected);
#endif
    // A second call must give the same path as the first.
    EXPECT_EQ(GetAppPath(), GetAppPath());
}

TEST(ProgramDirectory, ProcessSampleUsesItsTemplatesAndScratchFile)
{
    TTempDir Dir;
    WriteFile(Dir / "empty.raw", "");
    std::vector<std::string> Messages;
    // No folder is passed, so the templates and the scratch file can only come from the program's
    // own folder. The empty sample makes the run end after output 1 with no line changed.
    ProcessSample(Dir / "empty.raw", Dir / "out", [&Messages](const std::string& M) { Messages.push_back(M); });

    EXPECT_EQ(Messages, FinishedRun);
    // The example templates are CR LF text, so with no values output 1 is
    // the first template byte for byte.
    EXPECT_EQ(ReadFile(Dir / "1out.pch"), ReadFile(GetAppPath() + "1Template.pch"));
    EXPECT_EQ(ListDir(Dir.Path()), (std::vector<std::string>{"1out.pch", "empty.raw"}));
    // The program's folder is shared with other tests and holds the real templates, so the run
    // must not leave its scratch file there.
    EXPECT_FALSE(Exists(GetAppPath() + "Temp"));
}

// The count follows the line rules of a run: for templates that bend them
// every way, each template's count is the number of its lines that a run
// with values to spare fills (value 127 here, which no template line holds).
struct TCountCase {
    std::string Name;
    std::vector<std::string> Templates;
    // One number for each of the four templates. A block left open by one template counts on into
    // the next.
    std::vector<std::size_t> Counts;
};

void PrintTo(const TCountCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class TemplateCount : public Conversion, public ::testing::WithParamInterface<TCountCase> {};

std::size_t FilledLines(const std::string& Output)
{
    std::size_t Count = 0;
    // A filled line ends with the value and CR LF, so each such ending is one filled line. The
    // search moves on by one character after a match, which cannot find the same ending twice.
    for (std::size_t At = Output.find("127\r\n"); At != std::string::npos; At = Output.find("127\r\n", At + 1))
        ++Count;
    return Count;
}

TEST_P(TemplateCount, EqualsTheLinesARunFills)
{
    const TCountCase& Case = GetParam();
    Templates(Case.Templates);
    std::vector<std::string> Messages;
    // Counting uses no sample. The empty message list and the folder's four entries below show
    // that it neither tells nor writes anything when all templates exist.
    const auto Counts = CountTemplateValuesIn(FApp, [&Messages](const std::string& M) { Messages.push_back(M); });

    EXPECT_EQ(Counts, Case.Counts);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(ListDir(FApp).size(), 4u) << "nothing written";

    // 0xFE halves to 127. With 2048 of them the values cannot run out in these short templates, so
    // all four outputs are written and every line that can be filled is.
    const std::vector<std::string> Run = Convert(FApp, Sample(std::string(2048, '\xFE')), FOut + "out");
    // An assertion, because the outputs read below exist only after a finished run.
    ASSERT_EQ(Run.back(), MsgFinished);
    for (int J = 1; J <= 4; ++J)
        EXPECT_EQ(FilledLines(ReadFile(Out(J))), Case.Counts[static_cast<std::size_t>(J - 1)]) << "template " << J;
}

// "P5" has no "=" and still counts. "P4" in the first case follows a closed block and does not. A
// lone CR ends a line, so the third template of the second case has two places. A "P1" and "P2"
// joined by a bare LF are one line and count once.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateCount,
    ::testing::Values(
        TCountCase{"BlockAcrossTemplates",
                   {"Type=91\r\nP1=x\r\n", "P2=x\r\nP16=15\r\nP3=x\r\n", "P4=x\r\n", "type=91\r\nP5\r\n"},
                   {1, 1, 0, 1}},
        TCountCase{"MarkersFoldOnlyAsciiLettersAndMatchWholeLines",
                   {"TYPE=91 \r\nP1=x\r\n", "tYpE=91\r\nP1=x\r\np2=x\r\n\r\nP3=1=2\r\np16=15\r\nP4=x\r\n",
                    "Type=91\rP1=x\rP2=x\n\rP16=15", "Type=91\r\nP1=x\r\n\x1AP2=x\r\n"},
                   {0, 2, 2, 1}},
        TCountCase{"NoCarriageReturnIsOneLine", {"Type=91\nP1=x\n", "Type=91\r\n", "P1=x\nP2=x", ""},
                   {0, 0, 1, 0}}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(Conversion, CountStopsAtTheFirstMissingTemplateWithTheRunsMessages)
{
    Templates({"Type=91\r\nP1=x\r\nP2=x\r\n"});
    WriteTemplate(FApp, 3, "P3=x\r\n");
    std::vector<std::string> Messages;
    const auto Counts = CountTemplateValuesIn(FApp, [&Messages](const std::string& M) { Messages.push_back(M); });
    // Template 1 alone is counted. Template 3 exists, and the block left open would let its line
    // count, but counting ends at the gap.
    EXPECT_EQ(Counts, (std::vector<std::size_t>{2}));
    // These are the two messages a run gives for a missing template, without the opening ones,
    // since nothing is converted.
    EXPECT_EQ(Messages, (std::vector<std::string>{MsgMissing(FApp + "2Template.pch"), MsgEnsure}));
    EXPECT_EQ(ListDir(FApp), (std::vector<std::string>{"1Template.pch", "3Template.pch"}));
}

} // namespace
