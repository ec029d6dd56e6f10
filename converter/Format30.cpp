#include "Format30.h"

#include "Patch30.h"
#include "PatchLoad.h"
#include "PatchReader.h"
#include "Process.h"

#include <cstddef>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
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

// Why a template's lines (Text, each ending in CR LF) cannot give 3.0
// outputs, its lines a run may fill (Fillable) included, or nothing.
std::optional<std::string> Format30Refusal(const std::string& Text, const std::vector<std::size_t>& Fillable)
{
    // The lines end in CR LF and hold no CR: an LF in one is alone.
    std::size_t Number = 0;
    for (std::size_t At = 0; At < Text.size(); ++Number) {
        const std::size_t End = Text.find("\r\n", At);
        if (Text.find('\n', At) < End)
            return "its line " + std::to_string(Number + 1) +
                   " holds an LF alone, which a run does not take as a line end";
        At = End + 2;
    }
    const TPatchFile Patch = ReadPatch(Text);
    if (const TPatch30Text Written = WritePatch30(Patch); Written.Refused)
        return *Written.Refused;
    return FilledLineProblem(Patch, std::set<std::size_t>(Fillable.begin(), Fillable.end()));
}

} // namespace

TOutputForm Format30Form()
{
    TOutputForm Form;
    Form.Check = [](const std::string& Template, const std::string& Text, const std::vector<std::size_t>& Fillable) {
        if (const auto Why = Format30Refusal(Text, Fillable))
            throw std::runtime_error(Refusal(Template, *Why));
    };
    Form.Make = FilledAs30;
    return Form;
}

std::string FilledAs30(const std::string& Filled)
{
    TPatch30Text Written = WritePatch30(ReadPatch(Filled));
    if (Written.Refused)
        throw std::runtime_error("cannot write an output as Nord Modular patch 3.0: " + *Written.Refused);
    return std::move(Written.Text);
}
