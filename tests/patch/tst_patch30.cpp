// 2.10 patches written as 3.0 (patch/Patch30.h): small cases from the
// public examples (Jan Punter's patch303 notes, NME's Thumper test,
// g2ools' reader), each read back by the patch reader to what the maker's
// editor loads from the 2.10 form; what the writer refuses, named; and the
// shipped templates, as they stand and as a run fills them through the
// engine's output form, read and played alike in both forms and taken by
// nmedit's 3.0 parser as its rules read.

#include "Patch30.h"
#include "PatchReader.h"
#include "Player.h"
#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace TestFiles;

namespace {

// The path comes from a macro the build must define as a string literal, so the templates and
// examples are found whatever directory the tests are started from.
const std::string SourceDir = TINDREL2_SOURCE_DIR;

// Each small case starts with this header, so one expected 3.0 header line serves all the write
// cases. The values differ where it helps to tell them apart: PMTime is 5 and PMMode 1, and Cable1
// is the only cable switch at 0, so a swapped or shifted field shows.
const std::string Header210 = CrLf({"[Header]", "Version=Nord Modular patch 2.10", "Name=t", "KbRangeMin=0",
                                    "KbRangeMax=127", "VelRangeMin=0", "VelRangeMax=127", "BendRange=2", "PMMode=1",
                                    "PMTime=5", "Voices=1", "Cable0=1", "Cable1=0", "Cable2=1", "Cable3=1",
                                    "OctShift=2", "Retrig=1", "", "[Voices]", "0=4210752", ""});

// Every module gets the same column and row, because these cases are read and converted but not
// checked for overlap. Keys must hold whole lines that end in CR LF, or be empty; the CR LF added
// after it leaves a blank line before the next section.
std::string Module(int Index, int Type, const std::string& Name, const std::string& Keys)
{
    return "[Module " + std::to_string(Index) + "]\r\nType=" + std::to_string(Type) + "\r\nName=" + Name +
           "\r\nCol=1\r\nRow=3\r\n" + Keys + "\r\n";
}

// P<From> to P<From + Count - 1> of Value.
std::string Lines(int Count, int Value, int From = 0)
{
    std::string Text;
    for (int P = From; P < From + Count; ++P)
        Text += "P" + std::to_string(P) + "=" + std::to_string(Value) + "\r\n";
    return Text;
}

// Each value is preceded by a blank, so the result can be joined straight to a number: "1 91 19" +
// Repeated(2, "64") gives "1 91 19 64 64".
std::string Repeated(int Count, const std::string& Value)
{
    std::string Text;
    for (int I = 0; I < Count; ++I)
        Text += " " + Value;
    return Text;
}

// P16 stands before P15 on purpose in the text: the expected 3.0 line has sixteen values of 64 and
// then 15, so values must be placed by their number and not by the order of their lines. There is
// no P18, the loop; a case adds it with BP0, or leaves it out to be refused.
const std::string Sequencer = Lines(15, 64) + "P16=15\r\nP15=64\r\nP17=0\r\n";
// P0 to P4 only. Each case adds its own P5, the switch whose sense is turned round in 3.0.
const std::string OscC = "P0=64\r\nP1=64\r\nP2=1\r\nP3=0\r\nP4=0\r\n";

struct TWriteCase {
    // This also becomes part of the test's name, so it must be unique within its suite and made of
    // letters, digits or underscores, as GoogleTest demands.
    std::string Name;
    std::string Body;                  // the modules and sections after [Voices]
    std::vector<std::string> Expected; // lines of the 3.0 text, each in a row
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failure would print the case as raw bytes.
void PrintTo(const TWriteCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class Writes30 : public ::testing::TestWithParam<TWriteCase> {};

// Where Lines stand in Text one after the other, each whole.
bool HoldsInARow(const std::string& Text, const std::vector<std::string>& Lines)
{
    // The leading CR LF makes the first expected line match from its start and not as the tail of
    // a longer one. It also means that the very first line of a text is never found here; the
    // header is checked separately.
    std::string Run = "\r\n";
    for (const std::string& Line : Lines)
        Run += Line + "\r\n";
    return Text.find(Run) != std::string::npos;
}

TEST_P(Writes30, AsTheMakersEditorLoadsThe210Form)
{
    const std::string Text210 = Header210 + GetParam().Body;
    const TPatchFile From = ReadPatch(Text210);
    // The message is evaluated only when the assertion fails, so front() is not called on an empty
    // list, nor is Refused dereferenced below when it holds nothing.
    ASSERT_TRUE(From.Problems.empty()) << From.Problems.front().Text;
    const TPatch30Text Written = WritePatch30(From);
    ASSERT_FALSE(Written.Refused) << *Written.Refused;
    EXPECT_TRUE(HoldsInARow(Written.Text, GetParam().Expected)) << Written.Text;
    // The 23 numbers are the same for every case, since all share Header210. The order is not that
    // of the 2.10 keys: after the bend range 2 comes PMTime 5 and then PMMode 1, and the 0 in 18th
    // place is Cable1.
    EXPECT_TRUE(Written.Text.starts_with("[Header]\r\nVersion=Nord Modular patch 3.0\r\n"
                                         "0 127 0 127 2 5 1 1 4000 2 1 1 1 1 1 1 1 0 1 1 1 1 1\r\n[/Header]\r\n"));

    // Read back, for either editor, as the maker's editor reads the 2.10 form.
    for (const TPatchEditor Editor : {TPatchEditor::Maker, TPatchEditor::G2ools}) {
        // Both readings of the 3.0 text are held against the single reading From, so the written
        // form must mean the same to either editor.
        const TPatchFile Back = ReadPatch(Written.Text, Editor);
        ASSERT_TRUE(Back.Problems.empty()) << Back.Problems.front().Text;
        // The sizes must agree before the modules are compared by position, or the loop could
        // index past the end of the second list.
        ASSERT_EQ(Back.Modules.size(), From.Modules.size());
        for (std::size_t M = 0; M < From.Modules.size(); ++M) {
            const TPatchModule& A = From.Modules[M];
            const TPatchModule& B = Back.Modules[M];
            EXPECT_EQ(A.Index, B.Index);
            EXPECT_EQ(A.Type, B.Type);
            EXPECT_EQ(A.Name, B.Name);
            EXPECT_EQ(A.Col, B.Col);
            EXPECT_EQ(A.Row, B.Row);
            EXPECT_EQ(A.Loaded, B.Loaded) << "module " << A.Index;
            // Equal sizes, together with at() finding each input of A in B, prove that both have
            // the same set of cabled inputs; at() throws on a missing one, which fails the test.
            ASSERT_EQ(A.Cables.size(), B.Cables.size());
            for (const auto& [Input, Cable] : A.Cables) {
                EXPECT_EQ(B.Cables.at(Input).SourceModule, Cable.SourceModule);
                EXPECT_EQ(B.Cables.at(Input).SourceConnector, Cable.SourceConnector);
                EXPECT_EQ(B.Cables.at(Input).Colour, Cable.Colour);
            }
        }
    }
}

// In Thumper's case BP0 is 1151602961, hex 44A41111. Its low half 1111 has bits 0, 4, 8 and 12
// set, giving steps 1, 5, 9 and 13 of row 1; its high half 44A4 has bits 2, 5, 7, 10 and 14,
// giving steps 3, 6, 8, 11 and 15 of row 2. They follow the four values 15 1 0 0 to make 36. In
// the cable case Ih0=65 is output 1, counted from 64, and is written "1 1"; Ih1=0 is input 0,
// written "0 0". The last number thus tells an output from an input.
INSTANTIATE_TEST_SUITE_P(
    PublicExamples, Writes30,
    ::testing::Values(
        // The loop, the one switch after the last P line, from BP0's lowest bit.
        TWriteCase{"ControlSequencerBp0Off", Module(1, 91, "Seq", Sequencer + "BP0=0\r\n"),
                   {"[ParameterDump]", "1", "1 91 19" + Repeated(16, "64") + " 15 0 0", "[/ParameterDump]"}},
        TWriteCase{"ControlSequencerBp0On", Module(1, 91, "Seq", Sequencer + "BP0=1\r\n"),
                   {"1 91 19" + Repeated(16, "64") + " 15 0 1"}},
        // NME's test: Thumper, steps 1, 5, 9, 13 of row 1 and 3, 6, 8, 11, 15 of row 2.
        TWriteCase{"ThumpersEventSequencer", Module(1, 17, "Thumper", "P0=15\r\nP1=1\r\nP2=0\r\nP3=0\r\nBP0=1151602961\r\n"),
                   {"1 17 36 15 1 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 0 0 1 0 0 1 0 1 0 0 1 0 0 0 1 0"}},
        // 2.10's "sounding" 1 is 3.0's mute 0; its one custom value, 0.
        TWriteCase{"OscillatorSounding", Module(1, 9, "Osc", OscC + "P5=1\r\n"),
                   {"1 9 6 64 64 1 0 0 0", "[/ParameterDump]", "[ParameterDump]", "0", "[/ParameterDump]",
                    "[CustomDump]", "1", "1 1 0", "[/CustomDump]"}},
        TWriteCase{"OscillatorMuted", Module(1, 9, "Osc", OscC + "P5=0\r\n"), {"1 9 6 64 64 1 0 0 1"}},
        // An output's cable, then input 2 chained from input 1; the rows
        // halved in 2.10.
        TWriteCase{"ChainedCable",
                   Module(1, 1, "Keys", "") +
                       Module(2, 3, "Out", "P0=100\r\nIm0=1\r\nIh0=65\r\nIc0=2\r\nIm1=2\r\nIh1=0\r\nIc1=0\r\n"),
                   {"[ModuleDump]", "1", "1 1 1 6", "2 3 1 6", "[/ModuleDump]", "[ModuleDump]", "0", "[/ModuleDump]",
                    "[CurrentNoteDump]", "64 64 64", "[/CurrentNoteDump]", "[CableDump]", "1", "2 2 0 0 1 1 1",
                    "0 2 1 0 2 0 0", "[/CableDump]"}},
        // A keyboard has no parameter line; knob 1 on the output's level.
        TWriteCase{"Knob",
                   Module(1, 1, "Keys", "") + Module(2, 3, "Out", "P0=100\r\n") + "[Knobs]\r\nM0=2\r\nP0=0\r\n\r\n",
                   {"[/CustomDump]", "[KnobMapDump]", "1 2 0 0", "[/KnobMapDump]", "[NameDump]", "1", "1 Keys",
                    "2 Out", "[/NameDump]", "[NameDump]", "0", "[/NameDump]", "[Notes]", "[/Notes]"}},
        TWriteCase{"Notes",
                   Module(1, 1, "Keys", "") + "[Notes]\r\nCount=2\r\nL0=Part 1 of 4.\r\nL1=Knob 1: level.\r\n",
                   {"[Notes]", "Part 1 of 4.", "Knob 1: level.", "[/Notes]"}}),
    [](const ::testing::TestParamInfo<TWriteCase>& Info) { return Info.param.Name; });

struct TRefusalCase {
    std::string Name;
    // The whole 2.10 text, header included, unlike the body of a write case, so that a case can
    // damage the header or supply a 3.0 text.
    std::string Text;
    // Compared in full, so changing the wording of a refusal in the writer means changing it here
    // too.
    std::string Refusal;
};

void PrintTo(const TRefusalCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class Refuses30 : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(Refuses30, NamingTheModuleAndWhatIsMissing)
{
    const TPatch30Text Written = WritePatch30(ReadPatch(GetParam().Text));
    ASSERT_TRUE(Written.Refused) << Written.Text;
    EXPECT_EQ(*Written.Refused, GetParam().Refusal);
    // A refusal leaves no partly written text that a caller could save by mistake.
    EXPECT_TRUE(Written.Text.empty());
}

std::string Without(std::string Text, const std::string& Line)
{
    // Searching with the line ends on both sides matches whole lines only, so a key that merely
    // contains the words is left alone.
    const std::size_t At = Text.find("\r\n" + Line + "\r\n");
    // Returning the text unchanged would let the case run on an intact header; throwing shows at
    // once that the line is no longer there.
    if (At == std::string::npos)
        throw std::logic_error("no line " + Line);
    // The CR LF before the line goes with it and the one after it stays to end the previous line.
    // For "Retrig=1" that is 8 + 2 = 10 characters.
    return Text.erase(At, Line.size() + 2);
}

// Several cases sit just past a limit or lack just one thing: "Seventeen letters" has 17
// characters where 16 are allowed, and LoopNowhere gives P0 to P17 but neither P18 nor BP0.
INSTANTIATE_TEST_SUITE_P(
    Templates, Refuses30,
    ::testing::Values(
        TRefusalCase{"TypeNotKnown", Header210 + Module(1, 7, "Osc", Lines(10, 0)),
                     "module 1 (OscA): the 3.0 form of its type is not known here"},
        TRefusalCase{"LoopNowhere", Header210 + Module(1, 91, "Seq", Sequencer),
                     "module 1 (CtrlSeq): no value for its parameter 18 (no P18 line, nor a BP0 bit for it)"},
        TRefusalCase{"OutOfRange", Header210 + Module(1, 9, "Osc", "P0=64\r\nP1=64\r\nP2=5\r\nP3=0\r\nP4=0\r\nP5=1\r\n"),
                     "module 1 (OscC): its parameter 2 is 5, outside 0 to 1"},
        TRefusalCase{"NameTooLong", Header210 + Module(1, 1, "Seventeen letters", ""),
                     "module 1 (Keyboard): its name 'Seventeen letters' is longer than 16 characters"},
        TRefusalCase{"Morphs", Header210 + Module(1, 1, "Keys", "") + "[Morphs]\r\nM0=1\r\n",
                     "[Morphs]: morphs, which the 3.0 form is not written with here"},
        TRefusalCase{"Controllers", Header210 + Module(1, 1, "Keys", "") + "[Controllers]\r\nM7=1\r\n",
                     "[Controllers]: MIDI controllers, which the 3.0 form is not written with here"},
        TRefusalCase{"HeaderLine", Without(Header210, "Retrig=1") + Module(1, 1, "Keys", ""),
                     "[Header]: no Retrig= line"},
        TRefusalCase{"CableFromNowhere", Header210 + Module(1, 3, "Out", "P0=1\r\nIm0=9\r\nIh0=64\r\nIc0=0\r\n"),
                     "module 1 (4Output), the cable into its input 0: it comes from module 9, which the patch lacks"},
        TRefusalCase{"NotesLineLikeASection", Header210 + Module(1, 1, "Keys", "") + "[Notes]\r\nCount=1\r\nL0=[/Notes]\r\n",
                     "[Notes]: L0 starts with '[', which a 3.0 reader may take for a section"},
        TRefusalCase{"Already30", "[Header]\r\nVersion=Nord Modular patch 3.0\r\n1 2\r\n[/Header]\r\n",
                     "it is a Nord Modular patch 3.0 already"}),
    [](const ::testing::TestParamInfo<TRefusalCase>& Info) { return Info.param.Name; });

// --- The shipped templates ------------------------------------------------

struct TSetCase {
    std::string Name;
    std::string Folder; // under templates/
};

void PrintTo(const TSetCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class Shipped30 : public ::testing::TestWithParam<TSetCase> {};

// An empty folder means the set directly under templates/, so no second slash is added;
// "any-reading" and 1 give templates/any-reading/1Template.pch.
std::string TemplatePath(const std::string& Folder, int J)
{
    return SourceDir + "/templates/" + (Folder.empty() ? "" : Folder + "/") + std::to_string(J) + "Template.pch";
}

// Every module as each editor loads the 2.10 form, and as both read the 3.0 one.
void ExpectReadAlike(const std::string& Text210, const std::string& Name)
{
    // One 3.0 text is written and has to serve both editors: in the loop each editor's reading of
    // it is compared with the same editor's reading of the 2.10 text.
    const TPatch30Text Written = WritePatch30(ReadPatch(Text210));
    // A fatal assertion leaves only this function, which must therefore return void; the calling
    // test goes on with its next template.
    ASSERT_FALSE(Written.Refused) << Name << ": " << *Written.Refused;
    for (const TPatchEditor Editor : {TPatchEditor::Maker, TPatchEditor::G2ools}) {
        const TPatchFile A = ReadPatch(Text210, Editor);
        const TPatchFile B = ReadPatch(Written.Text, Editor);
        ASSERT_TRUE(B.Problems.empty()) << Name << ": " << B.Problems.front().Text;
        ASSERT_EQ(A.Modules.size(), B.Modules.size()) << Name;
        for (std::size_t M = 0; M < A.Modules.size(); ++M) {
            EXPECT_EQ(A.Modules[M].Type, B.Modules[M].Type) << Name;
            EXPECT_EQ(A.Modules[M].Name, B.Modules[M].Name) << Name;
            EXPECT_EQ(A.Modules[M].Loaded, B.Modules[M].Loaded) << Name << ", module " << A.Modules[M].Index;
            EXPECT_EQ(A.Modules[M].Cables.size(), B.Modules[M].Cables.size()) << Name;
        }
    }
}

TEST_P(Shipped30, TemplatesReadAlikeInBothForms)
{
    for (int J = 1; J <= 4; ++J)
        ExpectReadAlike(ReadFile(TemplatePath(GetParam().Folder, J)), TemplatePath(GetParam().Folder, J));
}

// What nmedit's 3.0 parser (jpatch's v3_03/io PatchFileParser and its
// Validator) takes: lines ending in CR LF; "[Name]" and "[/Name]" lines of
// the same section; inside, records of whole numbers one blank apart, but
// the Version line, a name after its number, and the notes; 23 header
// numbers; a count of at least 1 that the values after it match in a
// parameter or custom line.
void ExpectNmeditReads(const std::string& Text, const std::string& Name)
{
    ASSERT_TRUE(Text.ends_with("\r\n")) << Name;
    std::vector<std::string> Lines;
    for (std::size_t At = 0; At < Text.size();) {
        const std::size_t End = Text.find("\r\n", At);
        ASSERT_NE(End, std::string::npos) << Name;
        Lines.push_back(Text.substr(At, End - At));
        // The text was split at CR LF pairs, so a CR or LF still in a line is a stray one.
        ASSERT_EQ(Lines.back().find_first_of("\r\n"), std::string::npos) << Name;
        At = End + 2;
    }
    // Returns the numbers of a line, or an empty list when it is not a record, which the caller
    // treats as a failure.
    const auto Record = [](const std::string& Line) {
        std::vector<long> Numbers;
        std::size_t At = 0;
        // The test is <= so that a trailing blank is caught: in "1 2 " the last round starts at
        // the end of the line and finds an empty part. An empty line and two blanks in a row fail
        // the same way.
        while (At <= Line.size()) {
            const std::size_t Blank = Line.find(' ', At);
            const std::string Part = Line.substr(At, Blank == std::string::npos ? std::string::npos : Blank - At);
            if (Part.empty() || Part.find_first_not_of("-0123456789") != std::string::npos)
                return std::vector<long>{};
            Numbers.push_back(std::stol(Part));
            if (Blank == std::string::npos)
                break;
            At = Blank + 1;
        }
        return Numbers;
    };
    // Empty while between sections, otherwise the name that the closing line must repeat.
    std::string Section;
    // Whether the dump's first line, the lone 0 or 1 that precedes its records, has been passed.
    bool AreaRead = false;
    for (const std::string& Line : Lines) {
        if (Section.empty()) {
            ASSERT_TRUE(Line.size() > 2 && Line.front() == '[' && Line.back() == ']' && Line[1] != '/') << Name << ": " << Line;
            Section = Line.substr(1, Line.size() - 2);
            AreaRead = false;
            continue;
        }
        // A closing line with another section's name does not match and falls through to be read
        // as a record, where its brackets make it fail, except in the notes, whose lines are free
        // text.
        if (Line == "[/" + Section + "]") {
            Section.clear();
            continue;
        }
        if (Section == "Notes" || (Section == "Header" && Line.starts_with("Version=")))
            continue;
        // A name may hold blanks and letters, so only the number before the first blank is
        // checked: "2 Out" is read as "2".
        const std::vector<long> Numbers = Record(Section == "NameDump" && AreaRead ? Line.substr(0, Line.find(' ')) : Line);
        ASSERT_FALSE(Numbers.empty()) << Name << ", [" << Section << "]: '" << Line << "'";
        // These two dumps have no 0 or 1 line of their own; their first line is already a record,
        // such as "64 64 64".
        const bool Dump = Section.ends_with("Dump") && Section != "CurrentNoteDump" && Section != "KnobMapDump";
        if (Dump && !AreaRead) {
            AreaRead = true;
            continue;
        }
        if (Section == "Header") {
            EXPECT_EQ(Numbers.size(), 23u) << Name;
        }
        if (Section == "ParameterDump" || Section == "CustomDump") {
            // The place of the count in the record: "1 9 6 64 64 1 0 0 0" has module, type and
            // then 6, with 9 - 2 - 1 = 6 values after it; the custom line "1 1 0" has no type, so
            // its count comes second.
            const std::size_t Count = Section == "ParameterDump" ? 2 : 1;
            // Makes sure the count is there before it is indexed.
            ASSERT_GT(Numbers.size(), Count) << Name;
            EXPECT_GE(Numbers[Count], 1) << Name;
            EXPECT_EQ(static_cast<std::size_t>(Numbers[Count]), Numbers.size() - Count - 1) << Name;
        }
    }
    EXPECT_TRUE(Section.empty()) << Name << ": [" << Section << "] not closed";
}

// A run through the engine's output form: every output 3.0 and read as
// its 2.10 twin, and the four played layered at C4 to the same samples.
TEST_P(Shipped30, FilledOutputsPlayAlike)
{
    const TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    // The set under test is copied in as the run's own templates, so the same steps serve every
    // set.
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(App, J, ReadFile(TemplatePath(GetParam().Folder, J)));
    const std::string Sample = SourceDir + "/examples/drum.raw";
    const auto Quiet = [](const std::string&) {};
    ASSERT_EQ(ProcessSampleIn(App, Sample, Dir / "two.pch", Quiet).Written, 4);
    // The same run again, but with Make turning each filled 2.10 text into 3.0 before it is
    // written. The part's number is put before the given name, so the files are 1three.pch to
    // 4three.pch.
    ASSERT_EQ(ProcessSampleIn(App, Sample, Dir / "three.pch", Quiet, {},
                              {.Make = [](const std::string& Filled) { return WritePatch30(ReadPatch(Filled)).Text; }})
                  .Written,
              4);
    std::vector<TSlotPatch> Two;
    std::vector<TSlotPatch> Three;
    for (int J = 1; J <= 4; ++J) {
        const std::string Text210 = ReadFile(Dir / (std::to_string(J) + "two.pch"));
        const std::string Text30 = ReadFile(Dir / (std::to_string(J) + "three.pch"));
        // A refused patch would give an empty text on both sides of the comparison below, which
        // would then pass; this check rules that out.
        ASSERT_TRUE(Text30.starts_with("[Header]\r\nVersion=Nord Modular patch 3.0\r\n"));
        // Equal to the last byte: both runs filled the templates alike, and nothing altered the
        // 3.0 text after Make returned it.
        EXPECT_EQ(Text30, WritePatch30(ReadPatch(Text210)).Text);
        ExpectNmeditReads(Text30, std::to_string(J) + "three.pch");
        ExpectReadAlike(Text210, std::to_string(J) + "two.pch");
        Two.push_back({"two", ReadPatch(Text210)});
        Three.push_back({"three", ReadPatch(Text30)});
    }
    const TPreview A = PlayLayered(Two, 60);
    const TPreview B = PlayLayered(Three, 60);
    // A fifth of a second of the sample at least, not all of it silence.
    ASSERT_GT(A.Heard.size(), 4800u);
    // Two empty or silent previews would also be equal, so the comparison below means something
    // only after these two checks.
    EXPECT_GT(std::count_if(A.Heard.begin(), A.Heard.end(), [](double X) { return X != 0.0; }), 1000);
    // Compared without a tolerance, since both forms should load to the same values and so go
    // through the same arithmetic.
    EXPECT_EQ(A.Heard, B.Heard);
}

INSTANTIATE_TEST_SUITE_P(Sets, Shipped30,
                         ::testing::Values(TSetCase{"Default", ""}, TSetCase{"SameClock", "step16-same-clock"},
                                           TSetCase{"AnyReading", "any-reading"}),
                         [](const ::testing::TestParamInfo<TSetCase>& Info) { return Info.param.Name; });

// A plain test, since the probe is a single patch and not a set of four; it is read in both forms
// but not filled or played. The parameterised tests run under the name Sets/Shipped30, so the two
// suites do not clash.
TEST(Shipped30, ProbeReadsAlikeInBothForms)
{
    ExpectReadAlike(ReadFile(SourceDir + "/templates/Probe.pch"), "Probe.pch");
}

} // namespace
