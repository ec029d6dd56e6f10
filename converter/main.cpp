// tindrel2-convert: the conversion for scripts and batch work.

#include "Errors.h"
#include "Process.h"

#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace {

constexpr int ExitFinished = 0;
constexpr int ExitUnfinished = 1;
constexpr int ExitError = 2;
constexpr int ExitUsage = 64;

const char* const Usage = "Usage: tindrel2-convert [--] SAMPLE OUTPUT";

void PrintHelp()
{
    std::cout << Usage << "\n\n"
              << "Reduces every byte of the raw 8-bit SAMPLE to a 7-bit value and writes the\n"
                 "values, in order, into the templates 1Template.pch to 4Template.pch that\n"
                 "stand beside this program, giving the patch files 1NAME to 4NAME beside\n"
                 "OUTPUT (\".pch\" is appended when OUTPUT does not contain it).\n\n"
                 "  --help     show this help and exit\n"
                 "  --version  show the version and exit\n\n"
                 "Exit status: 0 finished, 1 stopped with a message (a template is missing,\n"
                 "a name was refused), 2 an error, 64 wrong arguments.\n";
}

int UsageError(const std::string& Why)
{
    std::cerr << "tindrel2-convert: " << Why << "\n" << Usage << "\n"
              << "Try 'tindrel2-convert --help' for more information.\n";
    return ExitUsage;
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef SIGXFSZ
    // A file size limit then fails the write with an error message instead
    // of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    int First = 1;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return ExitFinished;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "tindrel2-convert 1.2\n";
        return ExitFinished;
    }
    if (argc > 1 && std::strcmp(argv[1], "--") == 0)
        First = 2;
    else
        for (int I = 1; I < argc; ++I)
            if (argv[I][0] == '-' && argv[I][1] != '\0')
                return UsageError(std::string("unknown option '") + argv[I] + "'");
    if (argc - First != 2)
        return UsageError("expected a sample and an output name");

    bool Finished = false;
    try {
        ProcessSample(argv[First], argv[First + 1], [&Finished](const std::string& Msg) {
            std::cout << Msg << '\n';
            Finished = Msg == "Finished!";
        });
    } catch (const std::exception& E) {
        std::cout.flush();
        std::cerr << E.what() << '\n';
        return ExitError;
    }
    std::cout.flush();
    if (!std::cout)
        return ExitError;
    return Finished ? ExitFinished : ExitUnfinished;
}
