// Line rules of templates and outputs: what a template's bytes read as,
// and what the output written from them holds.

#include "TestFiles.h"
#include "TextFile.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace TestFiles;

namespace {

struct TLineCase {
    std::string Name;
    std::string Text;                // template bytes
    std::vector<std::string> Lines;  // the lines they hold
};

void PrintTo(const TLineCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::string A(std::size_t N)
{
    return std::string(N, 'a');
}

std::vector<TLineCase> LineCases()
{
    std::vector<TLineCase> Cases = {
        {"Empty", "", {}},
        {"CrLf", "a\r\nb\r\n", {"a", "b"}},
        {"LoneCr", "a\rb\r", {"a", "b"}},
        {"CrThenCrLf", "a\r\r\nb", {"a", "", "b"}},
        {"CrLfThenLf", "a\r\n\nb\r\n", {"a", "\nb"}},
        {"LfThenCr", "a\n\rb", {"a\n", "b"}},
        {"LoneLf", "a\nb\r\n", {"a\nb"}},
        {"LfOnlyIsOneLine", "Type=91\nP0=1\nP16=15\n", {"Type=91\nP0=1\nP16=15\n"}},
        {"Nul", std::string("a\0b\r\n\0\r\n", 8), {std::string("a\0b", 3), std::string(1, '\0')}},
        {"HighBytes", "\xFF\x80\x1B\r\n", {"\xFF\x80\x1B"}},
        {"EmptyLines", "\r\n\r\n", {"", ""}},
        {"OnlyCr", "\r", {""}},
        {"LastLineWithoutBreak", "a\r\nb", {"a", "b"}},
        {"OneLineWithoutBreak", "abc", {"abc"}},
        {"EndOfTextEndsIt", "a\r\nb\x1A" "c\r\nd", {"a", "b"}},
        {"EndOfTextFirst", "\x1A" "abc\r\n", {}},
        {"EndOfTextAfterCr", "a\r\x1A\nb", {"a"}},
        {"EndOfTextAfterCrLf", "a\r\n\x1A\r\n", {"a"}},
        {"LongLine", A(200000) + "\r\nb", {A(200000), "b"}},
    };
    // Breaks at and around every power-of-two read boundary up to and past
    // the reader's 64 KiB buffer.
    for (std::size_t B = 512; B <= 256 * 1024; B *= 2) {
        const std::string N = std::to_string(B);
        Cases.push_back({"CrLfSplitAt" + N, A(B - 1) + "\r\nb", {A(B - 1), "b"}});
        Cases.push_back({"CrBeforeBoundaryThenText" + N, A(B - 1) + "\rb\r\n", {A(B - 1), "b"}});
        Cases.push_back({"CrLastByteAt" + N, A(B - 1) + "\r", {A(B - 1)}});
        Cases.push_back({"CrLfAfterBoundary" + N, A(B) + "\r\n" + "b", {A(B), "b"}});
        Cases.push_back({"EndOfTextAt" + N, A(B) + "\x1A" "zz\r\n", {A(B)}});
        Cases.push_back({"LineAcrossBoundary" + N, "x\r\n" + A(B) + "\r\ny", {"x", A(B), "y"}});
    }
    return Cases;
}

class TemplateLines : public ::testing::TestWithParam<TLineCase> {
protected:
    TTempDir FDir;
};

TEST_P(TemplateLines, ReaderSplitsLines)
{
    const std::string Path = FDir / "text";
    WriteFile(Path, GetParam().Text);
    TTextReader Reader(OpenForReading(Path));
    std::vector<std::string> Lines;
    std::string Line;
    while (Reader.ReadLine(Line))
        Lines.push_back(Line);
    EXPECT_FALSE(Reader.ReadLine(Line)) << "the text stays ended";
    Reader.Close();
    EXPECT_EQ(Lines, GetParam().Lines);
}

// With no values, output 1 is the template's lines each ended by CR LF.
TEST_P(TemplateLines, EmptySampleCopiesTemplateLineByLine)
{
    const std::string App = FDir.SubDir("app");
    WriteTemplate(App, 1, GetParam().Text);
    WriteFile(FDir / "empty.raw", "");
    std::string Expected;
    for (const std::string& L : GetParam().Lines)
        Expected += L + "\r\n";

    const auto Messages = Convert(App, FDir / "empty.raw", FDir / "out.pch");

    EXPECT_EQ(Messages, (std::vector<std::string>{MsgCredit1, MsgCredit2, MsgFinished}));
    EXPECT_EQ(ReadFile(FDir / "1out.pch"), Expected);
    EXPECT_FALSE(Exists(FDir / "2out.pch"));
    EXPECT_EQ(ReadFile(TemplatePath(App, 1)), GetParam().Text) << "templates are only read";
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplateLines, ::testing::ValuesIn(LineCases()),
                         [](const auto& Info) { return Info.param.Name; });

// What a reader finds of a text's end, on the one read that takes its lines,
// whichever way they are taken: its bytes before the end, and whether and
// on which line a 0x1A ends it before its last byte.
struct TEndCase {
    std::string Name;
    std::string Text;
    TTextEnd End;
};

void PrintTo(const TEndCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::vector<TEndCase> EndCases()
{
    std::vector<TEndCase> Cases = {
        {"Empty", "", {0, false, 0}},
        {"NoMark", "a\r\nb", {4, false, 0}},
        {"MarkLast", "a\r\n\x1A", {3, false, 0}},
        {"MarkAlone", "\x1A", {0, false, 0}},
        {"MarkFirst", "\x1A" "abc", {0, true, 1}},
        {"MarkOnLine3", "a\r\nb\rc\x1A\r\nd", {6, true, 3}},
        {"LoneLfIsNoBreak", "a\nb\x1A" "c", {3, true, 1}},
        {"TwoMarks", "a\x1A\x1A", {1, true, 1}},
    };
    // A mark that ends the reader's 64 KiB buffer, with and without a byte
    // behind it, and breaks counted over many buffers.
    const std::size_t B = 64 * 1024;
    Cases.push_back({"MarkEndsTheBuffer", A(B - 1) + "\x1A", {B - 1, false, 0}});
    Cases.push_back({"ByteAfterTheBuffersMark", A(B - 1) + "\x1A" "z", {B - 1, true, 1}});
    std::string Lines;
    for (int I = 0; I < 100000; ++I)
        Lines += "a\r";
    Cases.push_back({"MarkAfterManyBuffers", Lines + "\x1A\r\n", {200000, true, 100001}});
    return Cases;
}

class TextEnds : public ::testing::TestWithParam<TEndCase> {
protected:
    TTextEnd Read(const std::string& Way)
    {
        const std::string Path = FDir / "text";
        WriteFile(Path, GetParam().Text);
        TTextReader Reader(OpenForReading(Path));
        TTextGatherer Copy;
        if (Way == "lines") {
            std::string_view Line;
            while (Reader.ReadLine(Line))
                Copy.WriteLine(Line);
        } else if (Way == "copy") {
            Reader.CopyRestTo(Copy);
        } else {
            Reader.CopyLinesTo(Copy, [](std::string_view, std::string&) { return TTextReader::TLineAction::Keep; });
        }
        Reader.Close();
        FCopies.push_back(Copy.Text());
        return Reader.TextEnd();
    }

    TTempDir FDir;
    std::vector<std::string> FCopies;
};

TEST_P(TextEnds, AreFoundOnTheReadThatTakesTheLines)
{
    const TTextEnd& Expected = GetParam().End;
    for (const char* Way : {"lines", "copy", "edit"}) {
        const TTextEnd End = Read(Way);
        EXPECT_EQ(End.TextBytes, Expected.TextBytes) << Way;
        EXPECT_EQ(End.EndsEarly, Expected.EndsEarly) << Way;
        EXPECT_EQ(End.MarkLine, Expected.MarkLine) << Way;
    }
    EXPECT_EQ(FCopies[1], FCopies[0]);
    EXPECT_EQ(FCopies[2], FCopies[0]);
    // A text already read reads the same from memory.
    TTextReader Memory{std::string_view(GetParam().Text)};
    TTextGatherer Copy;
    Memory.CopyRestTo(Copy);
    EXPECT_EQ(Copy.Text(), FCopies[0]);
    EXPECT_EQ(Memory.TextEnd().MarkLine, Expected.MarkLine);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextEnds, ::testing::ValuesIn(EndCases()),
                         [](const auto& Info) { return Info.param.Name; });

// Lines of every length around the writer's buffer come out whole, each
// followed by CR LF and nothing after the last one.
TEST(TextWriter, WritesEachLineWithCrLf)
{
    TTempDir Dir;
    std::vector<std::string> Lines = {"", "a", std::string("\0\n\r", 3)};
    for (std::size_t B : {4096u, 65536u})
        for (std::size_t N : {B - 3, B - 2, B - 1, B, B + 1, 3 * B})
            Lines.push_back(std::string(N, 'w'));
    for (int I = 0; I < 20000; ++I)
        Lines.push_back("line " + std::to_string(I));

    TTextWriter Writer(CreateForWriting(Dir / "out"));
    std::string Expected;
    for (const std::string& L : Lines) {
        Writer.WriteLine(L);
        Expected += L + "\r\n";
    }
    Writer.Close();

    EXPECT_EQ(ReadFile(Dir / "out"), Expected);
}

TEST(TextWriter, NoLinesGiveAnEmptyFile)
{
    TTempDir Dir;
    WriteFile(Dir / "out", "old content");
    TTextWriter Writer(CreateForWriting(Dir / "out"));
    Writer.Close();
    EXPECT_EQ(ReadFile(Dir / "out"), "");
}

} // namespace
