#include "Format30.h"

#include "Patch30.h"
#include "PatchLoad.h"
#include "PatchReader.h"
#include "Process.h"
#include "TextFile.h"
#include "platform/FileSystem.h"

#include <set>
#include <stdexcept>
#include <vector>

namespace {

std::string Refusal(const std::string& Template, const std::string& Why)
{
    return "cannot write '" + Template + "' as Nord Modular patch 3.0: " + Why;
}

// Why a line a run may fill would not stay a parameter of 0 to 127 once
// written as 3.0, or nothing.
std::optional<std::string> FilledLineProblem(const TPatchFile& Patch, const std::set<std::size_t>& Filled)
{
    std::set<std::size_t> Parameters;
    for (const TPatchModule& Module : Patch.Modules) {
        const TModuleParams* Params = FindModuleParams(Module.Type);
        for (const auto& [P, Line] : Module.ParamLine)
            if (Params != nullptr && P >= 0 && static_cast<std::size_t>(P) < Params->Highest.size() &&
                Params->Highest[static_cast<std::size_t>(P)] == 127)
                Parameters.insert(Line);
    }
    for (const std::size_t Line : Filled)
        if (Parameters.count(Line) == 0)
            return "its line " + std::to_string(Line + 1) + " (" + Patch.Lines[Line] +
                   ") takes a value of the sample but is no parameter of 0 to 127";
    return std::nullopt;
}

} // namespace

std::optional<std::string> Format30Refusal(const std::string& AppDir)
{
    bool InBlock = false;
    for (int J = 1; J <= MaxTemplates; ++J) {
        const std::string Path = AppDir + TemplateName(J);
        TFileOpening Opening = OpenIfExists(Path);
        if (!Opening.Exists())
            return std::nullopt; // the run tells of it, as it does in 2.10
        // The lines as a run reads and writes them, and those it may fill.
        TTextReader Template(Opening.Take());
        std::string Text;
        std::set<std::size_t> Filled;
        std::string_view Line;
        for (std::size_t Number = 0; Template.ReadLine(Line); ++Number) {
            if (Line.find('\n') != std::string_view::npos)
                return Refusal(Path, "its line " + std::to_string(Number + 1) +
                                         " holds an LF alone, which a run does not take as a line end");
            if (LineTakesValue(Line, InBlock))
                Filled.insert(Number);
            Text.append(Line).append("\r\n");
        }
        Template.Close();
        const TPatchFile Patch = ReadPatch(Text);
        if (const TPatch30Text Written = WritePatch30(Patch); Written.Refused)
            return Refusal(Path, *Written.Refused);
        if (const auto Problem = FilledLineProblem(Patch, Filled))
            return Refusal(Path, *Problem);
    }
    return std::nullopt;
}

std::string FilledAs30(const std::string& Filled)
{
    TPatch30Text Written = WritePatch30(ReadPatch(Filled));
    if (Written.Refused)
        throw std::runtime_error("cannot write an output as Nord Modular patch 3.0: " + *Written.Refused);
    return std::move(Written.Text);
}
