/*
 * Turns failures into lines on standard error and into exit statuses. StatusTelling runs a whole
 * command and catches what it throws; a file failure goes through DescribeError for its wording,
 * and whatever is caught ends as ExitError.
 */
#include "Messages.h"

#include "Help.h"
#include "Warnings.h"
#include "platform/Console.h"

#include <exception>
#include <new>

void Warn(const std::string& Text)
{
    (void)WriteErr(Cat(Program, ": ", Text, '\n'));
}

int UsageError(const std::string& Why)
{
    (void)WriteErr(Cat(Program, ": ", Why, "\n", Usage, "\n", "Try 'tindrel2-convert --help' for more information.\n"));
    return ExitUsage;
}

std::string DescribeError(const TInOutError& E, const std::string& CopyPath, const std::string& Sample)
{
    if (E.Operation() == TFileOperation::None)
        return E.what();
    // An empty CopyPath means there is no copy, so it is tested first and cannot match an empty
    // file name.
    const std::string& Name = !CopyPath.empty() && E.FileName() == CopyPath ? Sample : E.FileName();
    return std::string("cannot ") + OperationVerb(E.Operation()) + " '" + Name + "': " + E.what() +
           FailureReason(E) + MissingFolderReason(E) + (E.SetKept() ? "; no output was replaced" : "");
}

int StatusTelling(const std::function<int()>& Command, const TCopyNames& Names)
{
    int Status = ExitError;
    try {
        Status = Command();
    } catch (const TInOutError& E) {
        // Names is called only after the failure, so it gives the names as they stand now, not as
        // they stood before Command ran.
        const auto [CopyPath, Sample] = Names();
        (void)WriteErr(Cat(Program, ": ", DescribeError(E, CopyPath, Sample), '\n'));
        return ExitError;
    } catch (const std::bad_alloc&) {
        // Where no file is known: the run's own failures name theirs.
        (void)WriteErr(Cat(Program, ": out of memory\n"));
        return ExitError;
    } catch (const std::exception& E) {
        (void)WriteErr(Cat(Program, ": ", E.what(), '\n'));
        return ExitError;
    }
    // A failed write to standard output overrides even a status of success.
    if (OutputFailed())
        return ExitError;
    return Status;
}
