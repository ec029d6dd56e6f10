// Conversion throughput against the copy floor: for each generated
// template, a whole ProcessSampleIn run next to a read/write copy of the
// same bytes, file to file, in the same program run. The floor's copy
// flushes its file once before closing it (fdatasync), as a run flushes
// each output before putting it in place; a plain copy, which does not,
// is shown beside it for information.

#include "Process.h"
#include "TemplateMaker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::size_t MaxValues = 2048;
// coreutils cp reads and writes 128 KiB at a time; the floor does the same.
constexpr std::size_t CopyBufferSize = 128 * KiB;
// Every template from this size up must convert at this share of the
// flushed copy.
constexpr std::size_t GoalFromSize = 256 * KiB;
constexpr double GoalRatio = 0.9;

struct TSizeStep {
    std::size_t Bytes;
    const char* Name;
};
constexpr TSizeStep Sizes[] = {{4 * KiB, "4KiB"}, {256 * KiB, "256KiB"}, {4 * MiB, "4MiB"},
                               {64 * MiB, "64MiB"}};
constexpr TTemplateShape AllShapes[] = {TTemplateShape::ShortLines, TTemplateShape::LongLines,
                                        TTemplateShape::ParameterBlocks};

// A scratch folder for the generated files, gone when the program ends.
class TWorkDir {
public:
    TWorkDir()
    {
        const char* Tmp = std::getenv("TMPDIR");
        std::string Pattern = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/tindrel2-bench-XXXXXX";
        if (!mkdtemp(Pattern.data()))
            throw std::runtime_error("cannot create a folder in " + Pattern);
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

// One template in its own application folder, with a sample that the
// template uses up: the run then ends after template 1, so both sides
// of the comparison handle the same bytes.
struct TCase {
    std::string Name;
    std::size_t Size = 0;
    std::string AppDir;
    std::string TemplateFile;
    std::string SampleFile;
    std::string OutputFile;
    std::string CopyFile;
};

void WriteFile(const fs::path& Path, const std::string& Bytes)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    if (!Out.flush())
        throw std::runtime_error("cannot write " + Path.string());
}

TCase PrepareCase(const fs::path& Root, TTemplateShape Shape, const TSizeStep& Step)
{
    TCase C;
    C.Name = std::string(ShapeName(Shape)) + "/" + Step.Name;
    C.Size = Step.Bytes;
    const fs::path Dir = Root / (std::string(ShapeName(Shape)) + "-" + Step.Name);
    fs::create_directories(Dir / "out");
    C.AppDir = Dir.string() + "/";
    C.TemplateFile = C.AppDir + "1Template.pch";
    C.SampleFile = C.AppDir + "sample.raw";
    C.OutputFile = C.AppDir + "out/bench.pch";
    C.CopyFile = C.AppDir + "out/copy.pch";

    TGeneratedTemplate Template = MakeTemplate(Shape, Step.Bytes);
    std::string Sample(std::min(MaxValues, Template.BlockParameters), '\0');
    for (std::size_t I = 0; I < Sample.size(); ++I)
        Sample[I] = static_cast<char>(I * 37 % 256);
    WriteFile(C.TemplateFile, Template.Text);
    WriteFile(C.SampleFile, Sample);
    return C;
}

bool CopyBytes(const std::string& From, const std::string& To, bool Flush, std::vector<char>& Buffer)
{
    const int In = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
    if (In < 0)
        return false;
    const int Out = ::open(To.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool Ok = Out >= 0;
    while (Ok) {
        const ssize_t N = ::read(In, Buffer.data(), Buffer.size());
        if (N <= 0) {
            Ok = N == 0;
            break;
        }
        for (ssize_t Done = 0; Ok && Done < N;) {
            const ssize_t W = ::write(Out, Buffer.data() + Done, static_cast<std::size_t>(N - Done));
            Ok = W > 0;
            Done += W;
        }
    }
    if (Ok && Flush && ::fdatasync(Out) != 0)
        Ok = false;
    if (Out >= 0 && ::close(Out) != 0)
        Ok = false;
    ::close(In);
    return Ok;
}

void RunConversion(benchmark::State& State, const TCase& C)
{
    for (auto _ : State) {
        if (!ProcessSampleIn(C.AppDir, C.SampleFile, C.OutputFile, [](const std::string&) {}).Finished) {
            State.SkipWithError("the conversion did not finish");
            break;
        }
    }
    State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(C.Size));
}

void RunCopy(benchmark::State& State, const TCase& C, bool Flush)
{
    std::vector<char> Buffer(CopyBufferSize);
    for (auto _ : State) {
        if (!CopyBytes(C.TemplateFile, C.CopyFile, Flush, Buffer)) {
            State.SkipWithError("the copy failed");
            break;
        }
    }
    State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(C.Size));
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const std::size_t N = Values.size();
    return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

// A case of the table, and whether its ratio has a goal.
struct TRow {
    std::string Case;
    bool HasGoal;
};

// The console report, followed by a table of the median throughput of
// each conversion, its flushed copy and their ratio, then its plain copy
// and that ratio, in the order of Rows.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit TRatioReporter(std::vector<TRow> Rows) : FOrder(std::move(Rows)) {}

    void ReportRuns(const std::vector<Run>& Runs) override
    {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& R : Runs) {
            if (R.error_occurred || R.run_type != Run::RT_Iteration)
                continue;
            const auto Rate = R.counters.find("bytes_per_second");
            if (Rate == R.counters.end())
                continue;
            const std::string& Name = R.run_name.function_name;
            const std::size_t Slash = Name.find('/');
            const std::string Kind = Name.substr(0, Slash);
            FRates[Name.substr(Slash + 1)][Kind].push_back(Rate->second.value);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-26s %14s %14s %8s %14s %8s\n", "template", "convert MB/s", "flushed MB/s", "ratio",
                    "plain MB/s", "ratio");
        for (const auto& [Case, HasGoal] : FOrder) {
            auto& Kinds = FRates[Case];
            if (Kinds["convert"].empty() || Kinds["flushedcopy"].empty() || Kinds["copy"].empty())
                continue;
            const double Convert = Median(Kinds["convert"]);
            const double Flushed = Median(Kinds["flushedcopy"]);
            const double Plain = Median(Kinds["copy"]);
            const double Ratio = Convert / Flushed;
            std::printf("%-26s %14.1f %14.1f %8.2f %14.1f %8.2f", Case.c_str(), Convert / 1e6, Flushed / 1e6, Ratio,
                        Plain / 1e6, Convert / Plain);
            if (HasGoal)
                std::printf("  goal >= %.2f of flushed: %s", GoalRatio, Ratio >= GoalRatio ? "met" : "MISSED");
            std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    std::vector<TRow> FOrder;
    std::map<std::string, std::map<std::string, std::vector<double>>> FRates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 64;

    const TWorkDir Work;
    std::vector<TCase> Cases;
    Cases.reserve(std::size(AllShapes) * std::size(Sizes));
    for (TTemplateShape Shape : AllShapes)
        for (const TSizeStep& Step : Sizes)
            Cases.push_back(PrepareCase(Work.Path(), Shape, Step));

    for (const TCase& C : Cases) {
        benchmark::RegisterBenchmark(("convert/" + C.Name).c_str(),
                                     [&C](benchmark::State& S) { RunConversion(S, C); })
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("flushedcopy/" + C.Name).c_str(),
                                     [&C](benchmark::State& S) { RunCopy(S, C, true); })
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("copy/" + C.Name).c_str(),
                                     [&C](benchmark::State& S) { RunCopy(S, C, false); })
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }

    std::vector<TRow> Rows;
    for (const TCase& C : Cases)
        Rows.push_back({C.Name, C.Size >= GoalFromSize});
    TRatioReporter Reporter(std::move(Rows));
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
