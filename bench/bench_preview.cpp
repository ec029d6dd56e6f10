// The preview's speed: the four outputs of a run on the example sample,
// played layered from one key until they fall silent and made into WAV
// bytes, at C3, C4 and G4; the median of many renderings against the goal
// of a quarter of a second, well under the second a user waits at most.

#include "Player.h"
#include "Process.h"
#include "WaveFile.h"
#include "ModuleModels.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Rounds = 31;
constexpr double GoalMs = 250.0;

std::string ReadText(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + Path.string());
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// The example templates filled from examples/drum.raw in a folder of its own.
std::vector<TSlotPatch> FilledParts(const fs::path& Work)
{
    const fs::path Source = TINDREL2_SOURCE_DIR;
    for (int J = 1; J <= 4; ++J) {
        const std::string Name = std::to_string(J) + "Template.pch";
        fs::copy_file(Source / "templates" / Name, Work / Name);
    }
    if (!ProcessSampleIn(Work.string() + "/", (Source / "examples" / "drum.raw").string(),
                         (Work / "drum.pch").string(), [](const std::string&) {})
             .Finished)
        throw std::runtime_error("the run on the example sample did not finish");
    std::vector<TSlotPatch> Slots;
    for (int J = 1; J <= 4; ++J) {
        const fs::path Output = Work / (std::to_string(J) + "drum.pch");
        Slots.push_back({Output.string(), ReadPatch(ReadText(Output))});
    }
    return Slots;
}

} // namespace

int main()
{
    const char* Tmp = std::getenv("TMPDIR");
    std::string Pattern = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/tindrel2-bench-preview-XXXXXX";
    if (mkdtemp(Pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a folder\n");
        return 2;
    }
    const fs::path Work = Pattern;
    bool Missed = false;
    try {
        const std::vector<TSlotPatch> Slots = FilledParts(Work);
        std::printf("%-4s %10s %10s %10s %8s\n", "key", "median ms", "max ms", "seconds", "");
        for (const auto& [Name, Key] : {std::pair{"C3", 48}, std::pair{"C4", 60}, std::pair{"G4", 67}}) {
            std::vector<double> Ms;
            std::size_t Samples = 0;
            for (int R = 0; R < Rounds; ++R) {
                const auto Start = std::chrono::steady_clock::now();
                const TPreview Preview = PlayLayered(Slots, Key);
                const std::string Bytes = WaveFileBytes(Preview.Heard, ModelRate);
                Ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
                Samples = (Bytes.size() - 44) / 2;
            }
            std::sort(Ms.begin(), Ms.end());
            const double Median = Ms[Ms.size() / 2];
            Missed = Missed || Median > GoalMs;
            std::printf("%-4s %10.1f %10.1f %10.3f  goal <= %.0f ms: %s\n", Name, Median, Ms.back(),
                        static_cast<double>(Samples) / ModelRate, GoalMs, Median <= GoalMs ? "met" : "MISSED");
        }
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        Missed = true;
    }
    std::error_code Ignored;
    fs::remove_all(Work, Ignored);
    return Missed ? 1 : 0;
}
