#include "CheckCommand.h"

#include "Messages.h"
#include "PatchCheck.h"
#include "Process.h"
#include "TemplateReport.h"
#include "Warnings.h"
#include "platform/Console.h"

#include <cstddef>
#include <exception>

namespace {

std::string ValuesText(std::size_t Count)
{
    return std::to_string(Count) + (Count == 1 ? " value" : " values");
}

// Prints what each template takes, what it is, and the total. The counts
// follow the run's own rule, in the same pass as the rest of the report.
int CheckTemplates(const std::string& AppDir, const std::optional<std::string>& TemplatesDir)
{
    // All is read before anything is written, so that a file failure
    // leaves standard output empty.
    const TTemplatesReport Report = ReportTemplates(AppDir);
    std::size_t Total = 0;
    for (const TTemplateReport& Template : Report.Templates) {
        (void)WriteOut(Cat(Template.File, ": ", ValuesText(Template.Values), Template.Summary, '\n'));
        for (const std::string& Detail : Template.Details)
            (void)WriteOut(Cat("  ", Detail, '\n'));
        Total += Template.Values;
    }
    for (const std::string& Msg : Report.Missing)
        (void)WriteOut(Cat(Msg, '\n'));
    if (Report.Missing.empty())
        (void)WriteOut(Cat("Total: ", ValuesText(Total), " (a run uses at most ", MaxSampleValues, ")\n"));
    else if (TemplatesDir)
        Warn(TemplatesFolderWarning(*TemplatesDir));
    // An empty template is no warning here: the report says it is empty.
    for (const TTemplateReport& Template : Report.Templates)
        if (const auto Cut = EarlyEndWarning(Template.File, Template.End))
            Warn(*Cut);
    return Report.Missing.empty() ? ExitFinished : ExitUnfinished;
}

} // namespace

int CheckTemplatesCommand(const std::string& AppDir, const std::optional<std::string>& TemplatesDir)
{
    return StatusTelling([&] { return CheckTemplates(AppDir, TemplatesDir); },
                         [] { return std::pair<std::string, std::string>(); });
}

int CheckPatchFiles(const TOptions& Options)
{
    try {
        const TPatchCheck Check = CheckPatches(Options.Operands);
        for (const std::string& Line : Check.Lines)
            (void)WriteOut(Cat(Line, '\n'));
        if (OutputFailed())
            return ExitError;
        return Check.AllRead ? ExitFinished : ExitUnfinished;
    } catch (const TInOutError& E) {
        (void)WriteErr(Cat(Program, ": ", DescribeError(E, {}, {}), '\n'));
    } catch (const std::exception& E) {
        (void)WriteErr(Cat(Program, ": ", E.what(), '\n'));
    }
    return ExitError;
}
