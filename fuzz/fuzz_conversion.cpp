// Fuzzes a whole conversion: a fuzzed sample and up to four fuzzed templates
// in a temporary application directory, checked against the plainly written
// rules of the conversion.

#include "FuzzOracle.h"
#include "Process.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int TemplateCount = 4;
constexpr std::size_t MaxValues = 2048;
constexpr std::string_view Separator = "\n##\n";

// Output names and the name each one stands for once ".pch" is ensured.
constexpr std::array<std::pair<const char*, const char*>, 4> OutputNames{{
    {"out", "out.pch"},
    {"out.pch", "out.pch"},
    {"out.pch.bak", "out.pch.bak"},
    {"out.PCH", "out.PCH.pch"},
}};

// The temporary folder of the whole fuzzing run, removed at exit.
class TWorkDir {
public:
    TWorkDir()
    {
        std::string Pattern = (fs::temp_directory_path() / "tindrel2-fuzz-XXXXXX").string();
        Require(mkdtemp(Pattern.data()) != nullptr, "a temporary folder can be made");
        FPath = Pattern;
    }
    TWorkDir(const TWorkDir&) = delete;
    TWorkDir& operator=(const TWorkDir&) = delete;
    ~TWorkDir()
    {
        std::error_code Ignored;
        fs::remove_all(FPath, Ignored);
    }
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

const fs::path& WorkDir()
{
    static const TWorkDir Dir;
    return Dir.Path();
}

void WriteFile(const fs::path& Path, const std::string& Bytes)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    Out.close();
    Require(static_cast<bool>(Out), "a fixture file can be written");
}

std::optional<std::string> ReadFile(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::string Repeated(const std::string& Text, std::size_t Length)
{
    std::string Out;
    while (!Text.empty() && Out.size() < Length)
        Out += Text;
    Out.resize(std::min(Out.size(), Length));
    return Out;
}

// Only the ASCII letters ignore their case.
bool SameText(const std::string& Line, std::string_view Marker)
{
    if (Line.size() != Marker.size())
        return false;
    for (std::size_t I = 0; I < Line.size(); ++I) {
        const auto Upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; };
        if (Upper(Line[I]) != Upper(Marker[I]))
            return false;
    }
    return true;
}

std::string Substituted(const std::string& Line, unsigned Value)
{
    const std::size_t Equals = Line.find('=');
    const std::size_t Kept = Equals == std::string::npos ? 0 : Equals + 1;
    const std::size_t Resumed = std::min(Line.size(), Kept + 999);
    return Line.substr(0, Kept) + Line.substr(Resumed) + std::to_string(Value);
}

struct TCase {
    std::string Sample;
    std::array<std::optional<std::string>, TemplateCount> Templates; // nothing: missing
    const char* OutputName = "out";
    const char* EffectiveName = "out.pch";
};

// Input: two control bytes, then the sample and the four templates split at
// "\n##\n". Byte 0: bits 0-3 leave template 1-4 out, bit 4 stretches the
// sample (cycled) to 2048 + bits 5-7 bytes. Byte 1: bits 0-3 repeat each
// template 1-16 times, bits 4-5 pick the output name.
std::optional<TCase> ParseCase(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 2)
        return std::nullopt;
    const unsigned Layout = Data[0];
    const unsigned Shape = Data[1];
    const std::string Rest(reinterpret_cast<const char*>(Data + 2), Size - 2);
    std::vector<std::string> Parts;
    std::size_t From = 0;
    while (Parts.size() < TemplateCount) {
        const std::size_t At = Rest.find(Separator, From);
        if (At == std::string::npos)
            break;
        Parts.push_back(Rest.substr(From, At - From));
        From = At + Separator.size();
    }
    Parts.push_back(Rest.substr(From));
    Parts.resize(TemplateCount + 1);

    TCase Case;
    Case.Sample = Parts[0];
    if (Layout & 0x10)
        Case.Sample = Repeated(Case.Sample, MaxValues + (Layout >> 5));
    const std::size_t Repeats = 1 + (Shape & 0x0F);
    for (int J = 0; J < TemplateCount; ++J)
        if (!(Layout & (1U << J)))
            Case.Templates[static_cast<std::size_t>(J)] =
                Repeated(Parts[static_cast<std::size_t>(J) + 1],
                         Parts[static_cast<std::size_t>(J) + 1].size() * Repeats);
    const auto& Name = OutputNames[(Shape >> 4) & 3];
    Case.OutputName = Name.first;
    Case.EffectiveName = Name.second;
    return Case;
}

// Checks output J against its template, line by line, and moves on through
// the values; returns with Next and InBlock as the next template needs them.
void CheckOutput(const std::string& Template, const std::string& Output,
                 const std::vector<unsigned>& Values, std::size_t& Next, bool& InBlock)
{
    const std::vector<std::string> In = ReferenceLines(Template);
    const std::vector<std::string> Out = SplitOutput(Output);
    Require(Out.size() == In.size(), "an output has as many lines as its template");
    for (std::size_t I = 0; I < In.size(); ++I) {
        if (SameText(In[I], "Type=91"))
            InBlock = true;
        if (SameText(In[I], "P16=15"))
            InBlock = false;
        const bool Parameter = !In[I].empty() && In[I][0] == 'P';
        if (!InBlock || !Parameter || Next == Values.size()) {
            Require(Out[I] == In[I], "a line that takes no value comes through unchanged");
            continue;
        }
        Require(Out[I] == Substituted(In[I], Values[Next]),
                "a parameter line in a block takes the next value in input order");
        ++Next;
    }
    Require(Output == ReferenceOutput(Out), "the output is its lines each followed by CR LF");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::optional<TCase> Case = ParseCase(Data, Size);
    if (!Case)
        return 0;

    const fs::path AppDir = WorkDir() / "app";
    const fs::path OutDir = WorkDir() / "out";
    fs::remove_all(AppDir);
    fs::remove_all(OutDir);
    fs::create_directory(AppDir);
    fs::create_directory(OutDir);
    const std::string AppPrefix = AppDir.string() + "/";
    const fs::path SamplePath = WorkDir() / "sample.raw";
    WriteFile(SamplePath, Case->Sample);
    for (int J = 1; J <= TemplateCount; ++J)
        if (const auto& Text = Case->Templates[static_cast<std::size_t>(J - 1)])
            WriteFile(AppPrefix + std::to_string(J) + "Template.pch", *Text);

    std::vector<std::string> Messages;
    try {
        ProcessSampleIn(AppPrefix, SamplePath.string(), (OutDir / Case->OutputName).string(),
                        [&Messages](const std::string& Msg) { Messages.push_back(Msg); });
    } catch (const std::exception& E) {
        std::fprintf(stderr, "Raised: %s\n", E.what());
        Require(false, "a conversion between readable files raises nothing");
    }

    std::vector<unsigned> Values;
    for (std::size_t I = 0; I < Case->Sample.size() && I < MaxValues; ++I)
        Values.push_back(static_cast<unsigned char>(Case->Sample[I]) >> 1);
    std::vector<std::string> Expected = {"Glimmerhorn.", "Modified to have some visuals by Vessaly."};
    if (Case->Sample.size() > MaxValues)
        Expected.emplace_back("Input file length greater than 2048 bytes... Truncating.");
    std::size_t Next = 0;
    bool InBlock = false;
    int Written = 0;
    for (int J = 1; J <= TemplateCount; ++J) {
        const std::string TemplatePath = AppPrefix + std::to_string(J) + "Template.pch";
        const auto& Template = Case->Templates[static_cast<std::size_t>(J - 1)];
        if (!Template) {
            Expected.push_back("Template file: " + TemplatePath + " cannot be found!");
            Expected.emplace_back("Please ensure the template files are in the application directory");
            break;
        }
        const std::optional<std::string> Output = ReadFile(OutDir / (std::to_string(J) + Case->EffectiveName));
        Require(Output.has_value(), "every output up to the end of the values is written");
        CheckOutput(*Template, *Output, Values, Next, InBlock);
        Require(ReadFile(TemplatePath) == Template, "a template is left as it was");
        Written = J;
        if (Next == Values.size() || J == TemplateCount) {
            Expected.emplace_back("Finished!");
            break;
        }
    }
    for (int J = Written + 1; J <= TemplateCount; ++J)
        Require(!fs::exists(OutDir / (std::to_string(J) + Case->EffectiveName)),
                "no output is written past the end of the values or a missing template");
    Require(Messages == Expected, "the messages are the rules' messages in order");
    Require(!fs::exists(AppPrefix + "Temp"), "the scratch file is gone after the run");
    Require(ReadFile(SamplePath) == Case->Sample, "the sample is left as it was");
    return 0;
}
