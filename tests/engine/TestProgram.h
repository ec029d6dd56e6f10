#pragma once

// The one way the tests start a program (the converter, mostly): a child
// with its arguments, working folder, standard streams, environment,
// limits and user as a case sets them, and its exit status as a number.

#ifndef _WIN32

#include "TestFiles.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestFiles {

// What a started program gets beside its arguments.
struct TSetup {
    bool Unprivileged = false;     // as root, it runs as the unprivileged user
    std::string Stdin{};           // a file for standard input, or the parent's
    std::vector<std::string> Env{}; // NAME=VALUE set for the program
    rlim_t AddressSpace = 0;       // its memory limit in bytes, 0 for none
    rlim_t FileSize = 0;           // the largest file it may write, 0 for no limit
    // Files for standard output and error, or the parent's (TProgram keeps
    // them in a folder of its own); the same file for both shares one
    // descriptor, in the order the program wrote.
    std::string Stdout{};
    std::string Stderr{};
    int StderrFd = -1;             // a descriptor for standard error instead (a pipe)
    uid_t User = 0;                // as root, it runs as this user (umask and all)
    int Umask = -1;                // its umask, or the parent's
};

// How a program ended: its exit status, or 1000 + the signal that ended it.
struct TExit {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Starts Exe with Args in Cwd (the test's own folder when empty); returns
// its process id. Everything the child needs is made before the fork, so
// that the child only opens, duplicates and executes. A child that cannot
// set itself up exits 126, one that cannot start Exe 127.
inline pid_t StartProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd,
                          const TSetup& Setup)
{
    std::vector<std::string> Argv = {Exe};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    std::vector<char*> ArgPointers;
    for (std::string& A : Argv)
        ArgPointers.push_back(A.data());
    ArgPointers.push_back(nullptr);
    // The parent's environment with the setup's variables in place of theirs.
    std::vector<std::string> Env;
    for (char** Var = environ; *Var != nullptr; ++Var) {
        const std::string Entry(*Var);
        const std::string Name = Entry.substr(0, Entry.find('=') + 1); // "NAME="
        bool Replaced = false;
        for (const std::string& Own : Setup.Env)
            Replaced = Replaced || Own.rfind(Name, 0) == 0;
        if (!Replaced)
            Env.push_back(Entry);
    }
    Env.insert(Env.end(), Setup.Env.begin(), Setup.Env.end());
    std::vector<char*> EnvPointers;
    for (std::string& V : Env)
        EnvPointers.push_back(V.data());
    EnvPointers.push_back(nullptr);
    const bool OneFile = !Setup.Stdout.empty() && Setup.Stdout == Setup.Stderr;
    const bool AsUser = Setup.User != 0 && IsRoot();
    const rlimit Memory{Setup.AddressSpace, Setup.AddressSpace};
    const rlimit FileLimit{Setup.FileSize, Setup.FileSize};

    std::fflush(nullptr);
    const pid_t Pid = ::fork();
    if (Pid < 0)
        throw std::runtime_error("cannot fork");
    if (Pid != 0)
        return Pid;
    const auto Redirect = [](const std::string& File, int Flags, int Fd) {
        if (File.empty())
            return true;
        const int Opened = ::open(File.c_str(), Flags, 0644);
        return Opened >= 0 && ::dup2(Opened, Fd) >= 0;
    };
    if (!Redirect(Setup.Stdin, O_RDONLY, 0) || !Redirect(Setup.Stdout, O_WRONLY | O_CREAT | O_TRUNC, 1))
        ::_exit(126);
    if (OneFile ? ::dup2(1, 2) < 0 : !Redirect(Setup.Stderr, O_WRONLY | O_CREAT | O_TRUNC, 2))
        ::_exit(126);
    if (Setup.StderrFd >= 0 && ::dup2(Setup.StderrFd, 2) < 0)
        ::_exit(126);
    if ((!Cwd.empty() && ::chdir(Cwd.c_str()) != 0) || (Setup.Unprivileged && !DropPrivileges()) ||
        (AsUser && !DropPrivileges(Setup.User)))
        ::_exit(126);
    if (Setup.Umask >= 0)
        ::umask(static_cast<mode_t>(Setup.Umask));
    if (Setup.AddressSpace != 0 && ::setrlimit(RLIMIT_AS, &Memory) != 0)
        ::_exit(126);
    // Writes beyond the limit then fail with EFBIG, as on a full disk,
    // rather than end the program.
    if (Setup.FileSize != 0 && (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &FileLimit) != 0))
        ::_exit(126);
    ::execve(Exe.c_str(), ArgPointers.data(), EnvPointers.data());
    ::_exit(127);
}

// Waits for a started program and returns its exit status, or 1000 + the
// signal that ended it; -1 when there is no such child.
inline int WaitForExit(pid_t Pid)
{
    int Status = 0;
    if (Pid <= 0 || ::waitpid(Pid, &Status, 0) != Pid)
        return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 1000 + WTERMSIG(Status);
}

// A started program whose standard output and error go to files, its own
// unless the setup names others; waited for at the latest when it goes.
class TProgram {
public:
    TProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd,
             bool Unprivileged = false)
        : TProgram(Exe, Args, Cwd, TSetup{Unprivileged, {}, {}})
    {
    }
    TProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd, TSetup Setup)
    {
        if (Setup.Stdout.empty())
            Setup.Stdout = FLogs / "out";
        if (Setup.Stderr.empty() && Setup.StderrFd < 0)
            Setup.Stderr = FLogs / "err";
        FOutFile = Setup.Stdout;
        FErrFile = Setup.Stderr;
        FPid = StartProgram(Exe, Args, Cwd, Setup);
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;
    ~TProgram()
    {
        if (FPid > 0)
            (void)Wait();
    }

    pid_t Pid() const { return FPid; }
    void Signal(int Number) const { ::kill(FPid, Number); }

    // Its status and what it wrote (nothing for a stream it shares with
    // the other or that goes to a descriptor).
    TExit Wait()
    {
        const int Status = WaitForExit(FPid);
        FPid = -1;
        const auto Text = [](const std::string& File) { return Exists(File) ? ReadFile(File) : std::string(); };
        return {Status, Text(FOutFile), FErrFile == FOutFile ? std::string() : Text(FErrFile)};
    }

private:
    TTempDir FLogs;
    std::string FOutFile;
    std::string FErrFile;
    pid_t FPid = -1;
};

inline TExit RunProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd,
                        bool Unprivileged = false)
{
    return TProgram(Exe, Args, Cwd, Unprivileged).Wait();
}

inline TExit RunProgram(const std::string& Exe, const std::vector<std::string>& Args, const std::string& Cwd,
                        const TSetup& Setup)
{
    return TProgram(Exe, Args, Cwd, Setup).Wait();
}

} // namespace TestFiles

#endif
