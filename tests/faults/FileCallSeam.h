#pragma once

// A link-time seam for the fault tests: the test program is linked with
// --wrap for open(), read(), write(), fdatasync(), close() and rename(), so
// every such call the engine makes passes through these hooks first. That
// times a fault to one exact file operation, without any hook inside the
// engine itself.

#include <cstddef>
#include <functional>
#include <string>

struct TFileCallHooks {
    // Called before each open(), with the path and the flags.
    std::function<void(const char* Path, int Flags)> BeforeOpen;
    // Called before each read(); returns how many bytes to ask for.
    std::function<std::size_t(int Fd, std::size_t Count)> BeforeRead;
    // Called before each call of the kind named ("open", "read", "write",
    // "fdatasync", "close", "rename") with the file's path; an errno
    // fails the call with it (a failed close still closes), 0 lets it go.
    std::function<int(const char* Call, const std::string& Path)> FailCall;
};

// Installs hooks for its lifetime; calls made from inside a hook go
// straight through.
class TFileCallHookGuard {
public:
    explicit TFileCallHookGuard(TFileCallHooks Hooks);
    TFileCallHookGuard(const TFileCallHookGuard&) = delete;
    TFileCallHookGuard& operator=(const TFileCallHookGuard&) = delete;
    ~TFileCallHookGuard();
};

// The path an open descriptor stands for, or "" if it has none.
std::string PathOfDescriptor(int Fd);
