#pragma once

// Shared helpers of the engine tests: temporary folders, templates and
// samples written from literals, outputs read back, child processes for
// the cases that need their own limits or an unprivileged user.

#include "Errors.h"
#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace TestFiles {

#ifdef _WIN32
// Permission bits as the POSIX tests write them; on Windows a file without
// a write bit gets the read-only attribute.
using mode_t = unsigned;

// The program's names are UTF-8; std::filesystem on Windows would take a
// narrow string for the ANSI code page.
inline std::filesystem::path FsPath(const std::string& Name)
{
    return std::filesystem::path(std::u8string(Name.begin(), Name.end()));
}

inline std::string Utf8Of(const std::filesystem::path& Path)
{
    const std::u8string Text = Path.u8string();
    return std::string(Text.begin(), Text.end());
}
#else
inline std::filesystem::path FsPath(const std::string& Name)
{
    return Name;
}

inline std::string Utf8Of(const std::filesystem::path& Path)
{
    return Path.string();
}

// The unprivileged user ("nobody") that root-run cases drop to.
constexpr uid_t NobodyId = 65534;
#endif

// What a call raised: "<code> <text> [<operation> <file>]" for I/O errors.
inline std::string IoErrorRaisedBy(const std::function<void()>& Call)
{
    try {
        Call();
    } catch (const TInOutError& E) {
        return std::to_string(E.ErrorCode()) + " " + E.what() + " [" + OperationVerb(E.Operation()) + " " +
               E.FileName() + "]";
    } catch (const std::exception& E) {
        return std::string("other: ") + E.what();
    }
    return "nothing";
}

inline const std::string MsgCredit1 = "Glimmerhorn.";
inline const std::string MsgCredit2 = "Modified to have some visuals by Vessaly.";
inline const std::string MsgTruncating = "Input file length greater than 2048 bytes... Truncating.";
inline const std::string MsgEnsure = "Please ensure the template files are in the application directory";
inline const std::string MsgFinished = "Finished!";

inline std::string MsgMissing(const std::string& TemplatePath)
{
    return "Template file: " + TemplatePath + " cannot be found!";
}

#ifndef _WIN32
inline bool IsRoot()
{
    return geteuid() == 0;
}
#endif

// Each line followed by CR LF, as the outputs hold them.
inline std::string CrLf(std::initializer_list<std::string> Lines)
{
    std::string Text;
    for (const std::string& L : Lines)
        Text += L + "\r\n";
    return Text;
}

inline std::string Bytes(std::initializer_list<int> Values)
{
    std::string Text;
    for (int V : Values)
        Text += static_cast<char>(V);
    return Text;
}

#ifdef _WIN32
inline void WriteFile(const std::string& Path, const std::string& Content, mode_t Mode = 0644)
{
    std::ofstream Out(FsPath(Path), std::ios::binary | std::ios::trunc);
    Out.write(Content.data(), static_cast<std::streamsize>(Content.size()));
    Out.close();
    if (!Out)
        throw std::runtime_error("cannot write " + Path);
    if ((Mode & 0200) == 0)
        std::filesystem::permissions(FsPath(Path), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
}

inline std::string ReadFile(const std::string& Path)
{
    std::ifstream In(FsPath(Path), std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot open " + Path);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& Path)
{
    std::error_code Ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(FsPath(Path), Ignored));
}

inline std::vector<std::string> ListDir(const std::string& Dir)
{
    std::vector<std::string> Names;
    std::error_code Ignored;
    for (const auto& E : std::filesystem::directory_iterator(FsPath(Dir), Ignored))
        Names.push_back(Utf8Of(E.path().filename()));
    std::sort(Names.begin(), Names.end());
    return Names;
}

inline std::vector<std::string> Contents(const std::string& Dir)
{
    std::vector<std::string> Entries;
    for (const std::string& Name : ListDir(Dir)) {
        const std::string Path = Dir + "/" + Name;
        if (std::filesystem::is_directory(FsPath(Path)))
            Entries.push_back(Name + "/");
        else
            Entries.push_back(Name + ": " + ReadFile(Path));
    }
    return Entries;
}

inline void MakeDir(const std::string& Path, mode_t = 0755)
{
    std::filesystem::create_directory(FsPath(Path));
}

// Changes the working directory for the lifetime of the guard.
class TCwdGuard {
public:
    explicit TCwdGuard(const std::string& Dir) : FSaved(std::filesystem::current_path())
    {
        std::filesystem::current_path(FsPath(Dir));
    }
    TCwdGuard(const TCwdGuard&) = delete;
    TCwdGuard& operator=(const TCwdGuard&) = delete;
    ~TCwdGuard()
    {
        std::error_code Ignored;
        std::filesystem::current_path(FSaved, Ignored);
    }

private:
    std::filesystem::path FSaved;
};
#else
inline void WriteFile(const std::string& Path, const std::string& Content, mode_t Mode = 0644)
{
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd < 0)
        throw std::runtime_error("cannot create " + Path + ": " + std::strerror(errno));
    const char* Data = Content.data();
    std::size_t Left = Content.size();
    while (Left > 0) {
        const ssize_t N = ::write(Fd, Data, Left);
        if (N <= 0) {
            ::close(Fd);
            throw std::runtime_error("cannot write " + Path);
        }
        Data += N;
        Left -= static_cast<std::size_t>(N);
    }
    // Explicit mode, whatever the umask, so the unprivileged user can read.
    if (::fchmod(Fd, Mode) != 0 || ::close(Fd) != 0)
        throw std::runtime_error("cannot finish " + Path);
}

inline std::string ReadFile(const std::string& Path)
{
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        throw std::runtime_error("cannot open " + Path + ": " + std::strerror(errno));
    std::string Content;
    char Buffer[65536];
    for (;;) {
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N < 0) {
            ::close(Fd);
            throw std::runtime_error("cannot read " + Path);
        }
        if (N == 0)
            break;
        Content.append(Buffer, static_cast<std::size_t>(N));
    }
    ::close(Fd);
    return Content;
}

// True for any directory entry, dangling symbolic links included.
inline bool Exists(const std::string& Path)
{
    struct stat St {};
    return ::lstat(Path.c_str(), &St) == 0;
}

// The names in Dir, sorted, without "." and "..".
inline std::vector<std::string> ListDir(const std::string& Dir)
{
    std::vector<std::string> Names;
    if (DIR* D = ::opendir(Dir.c_str())) {
        while (const dirent* E = ::readdir(D))
            if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0)
                Names.emplace_back(E->d_name);
        ::closedir(D);
    }
    std::sort(Names.begin(), Names.end());
    return Names;
}

// What Dir holds, one entry a name: "name: <bytes>" for a file, "name/"
// for a folder and "name -> <target>" for a symbolic link.
inline std::vector<std::string> Contents(const std::string& Dir)
{
    std::vector<std::string> Entries;
    for (const std::string& Name : ListDir(Dir)) {
        const std::string Path = Dir + "/" + Name;
        struct stat St {};
        if (::lstat(Path.c_str(), &St) != 0)
            continue;
        if (S_ISLNK(St.st_mode)) {
            std::string Target(4096, '\0');
            const ssize_t N = ::readlink(Path.c_str(), Target.data(), Target.size());
            Target.resize(N > 0 ? static_cast<std::size_t>(N) : 0);
            Entries.push_back(Name + " -> " + Target);
        } else if (S_ISDIR(St.st_mode)) {
            Entries.push_back(Name + "/");
        } else {
            Entries.push_back(Name + ": " + ReadFile(Path));
        }
    }
    return Entries;
}

// As root, hands Path to the unprivileged user so that a dropped child may
// write there; for a normal user the path is its own already.
inline void GiveToNobody(const std::string& Path)
{
    if (IsRoot() && ::lchown(Path.c_str(), NobodyId, NobodyId) != 0)
        throw std::runtime_error("cannot chown " + Path);
}

inline void MakeDir(const std::string& Path, mode_t Mode = 0755)
{
    if (::mkdir(Path.c_str(), 0700) != 0 || ::chmod(Path.c_str(), Mode) != 0)
        throw std::runtime_error("cannot make folder " + Path + ": " + std::strerror(errno));
}

// Changes the working directory for the lifetime of the guard.
class TCwdGuard {
public:
    explicit TCwdGuard(const std::string& Dir) : FSaved(std::filesystem::current_path().string())
    {
        if (::chdir(Dir.c_str()) != 0)
            throw std::runtime_error("cannot change to " + Dir);
    }
    TCwdGuard(const TCwdGuard&) = delete;
    TCwdGuard& operator=(const TCwdGuard&) = delete;
    ~TCwdGuard() { (void)::chdir(FSaved.c_str()); }

private:
    std::string FSaved;
};

#endif

// A fresh folder in the system's temporary directory, removed with all it
// holds, even what a test left read-only or unsearchable. Its path is free
// of symbolic links and ends with the separator, like the application
// directory, so names can be appended directly. On POSIX systems it is
// 0755 and its subfolders belong to the unprivileged user, so that a child
// that dropped to that user can reach into it and write there.
class TTempDir {
public:
    TTempDir()
    {
#ifdef _WIN32
        static unsigned Serial = 0;
        const std::filesystem::path Base = std::filesystem::temp_directory_path();
        for (;;) {
            const std::filesystem::path Dir = Base / ("tindrel2-test-" + std::to_string(GetCurrentProcessId()) +
                                                      "-" + std::to_string(++Serial));
            if (std::filesystem::create_directory(Dir)) {
                FPath = Utf8Of(std::filesystem::canonical(Dir)) + Separator;
                break;
            }
        }
#else
        std::string Pattern = (std::filesystem::temp_directory_path() / "tindrel2-test-XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        FPath = std::filesystem::canonical(Pattern).string() + Separator;
        ::chmod(FPath.c_str(), 0755);
#endif
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    ~TTempDir()
    {
        MakeRemovable(FPath);
        std::error_code Ignored;
        std::filesystem::remove_all(FsPath(FPath), Ignored);
    }

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& Name) const { return FPath + Name; }

    // A subfolder, ending with the separator.
    std::string SubDir(const std::string& Name, mode_t Mode = 0755) const
    {
        const std::string Dir = FPath + Name;
        MakeDir(Dir, Mode);
#ifndef _WIN32
        GiveToNobody(Dir);
#endif
        return Dir + Separator;
    }

private:
#ifdef _WIN32
    static constexpr const char* Separator = "\\";

    static void MakeRemovable(const std::string& Dir)
    {
        std::error_code Ignored;
        for (std::filesystem::recursive_directory_iterator It(FsPath(Dir), Ignored), End; !Ignored && It != End;
             It.increment(Ignored))
            std::filesystem::permissions(It->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, Ignored);
    }
#else
    static constexpr const char* Separator = "/";

    static void MakeRemovable(const std::string& Dir)
    {
        ::chmod(Dir.c_str(), 0700);
        for (const std::string& Name : ListDir(Dir)) {
            const std::string Path = Dir + "/" + Name;
            struct stat St {};
            if (::lstat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode))
                MakeRemovable(Path);
        }
    }
#endif

    std::string FPath;
};

inline std::string TemplatePath(const std::string& AppDir, int J)
{
    return AppDir + std::to_string(J) + "Template.pch";
}

inline void WriteTemplate(const std::string& AppDir, int J, const std::string& Text)
{
    WriteFile(TemplatePath(AppDir, J), Text);
}

// Runs the conversion in AppDir and returns the messages it sent, in order.
inline std::vector<std::string> Convert(const std::string& AppDir, const std::string& Input,
                                    const std::string& Output)
{
    std::vector<std::string> Messages;
    ProcessSampleIn(AppDir, Input, Output, [&Messages](const std::string& M) { Messages.push_back(M); });
    return Messages;
}

#ifndef _WIN32
// As root, becomes the unprivileged user (or Uid) for good; a normal user
// stays.
inline bool DropPrivileges(uid_t Uid = NobodyId)
{
    if (!IsRoot())
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(Uid) == 0 && ::setuid(Uid) == 0 && ::geteuid() == Uid;
}

// A forked child that runs a body and sends back a text report, which the
// parent then checks: assertions made inside the child would be lost.
class TChild {
public:
    TChild(const std::function<std::string()>& Body, bool Unprivileged)
    {
        int Fds[2];
        if (::pipe(Fds) != 0)
            throw std::runtime_error("cannot make a pipe");
        std::fflush(nullptr);
        FPid = ::fork();
        if (FPid < 0)
            throw std::runtime_error("cannot fork");
        if (FPid == 0) {
            ::close(Fds[0]);
            std::string Report;
            if (Unprivileged && !DropPrivileges()) {
                Report = "cannot drop privileges";
            } else {
                try {
                    Report = Body();
                } catch (const std::exception& E) {
                    Report = std::string("unexpected exception: ") + E.what();
                }
            }
            const char* Data = Report.data();
            std::size_t Left = Report.size();
            while (Left > 0) {
                const ssize_t N = ::write(Fds[1], Data, Left);
                if (N <= 0)
                    break;
                Data += N;
                Left -= static_cast<std::size_t>(N);
            }
            ::_exit(0);
        }
        ::close(Fds[1]);
        FReadFd = Fds[0];
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    ~TChild()
    {
        if (FPid > 0)
            (void)Finish();
    }

    // Waits for the child and returns its report.
    std::string Finish()
    {
        std::string Report;
        char Buffer[4096];
        ssize_t N;
        while ((N = ::read(FReadFd, Buffer, sizeof Buffer)) > 0)
            Report.append(Buffer, static_cast<std::size_t>(N));
        ::close(FReadFd);
        int Status = 0;
        ::waitpid(FPid, &Status, 0);
        FPid = -1;
        if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
            Report += " [child ended abnormally]";
        return Report;
    }

private:
    pid_t FPid = -1;
    int FReadFd = -1;
};

// Runs Body in a child; with Unprivileged, root first drops to "nobody" so
// that file permissions count as they do for a normal user.
inline std::string RunInChild(const std::function<std::string()>& Body, bool Unprivileged)
{
    TChild Child(Body, Unprivileged);
    return Child.Finish();
}

#endif

// Items joined with " | ", for reports from children.
inline std::string Join(const std::vector<std::string>& Items)
{
    std::string Text;
    for (const std::string& I : Items)
        Text += (Text.empty() ? "" : " | ") + I;
    return Text;
}

} // namespace TestFiles
