#include "Messages.h"

#include "Help.h"
#include "Warnings.h"
#include "platform/Console.h"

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
    const std::string& Name = !CopyPath.empty() && E.FileName() == CopyPath ? Sample : E.FileName();
    return std::string("cannot ") + OperationVerb(E.Operation()) + " '" + Name + "': " + E.what() +
           FailureReason(E) + MissingFolderReason(E) + (E.SetKept() ? "; no output was replaced" : "");
}
