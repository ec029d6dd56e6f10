#pragma once
// How the converter speaks: its exit statuses, and the lines it writes on
// standard error, each opening with its name.

#include "Errors.h"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

constexpr int ExitFinished = 0;
constexpr int ExitUnfinished = 1;
constexpr int ExitError = 2;
constexpr int ExitUsage = 64;

inline const char* const Program = "tindrel2-convert";

// The parts of one message as one text, numbers in decimal; all output
// goes through the console layer, which shows any name right on every
// platform. Built without a string stream, whose locale machinery is most
// of the Windows program's code and its start-up's page faults.
template <typename... TParts>
std::string Cat(const TParts&... Parts)
{
    std::string Text;
    const auto Append = [&Text](const auto& Part) {
        using TPart = std::decay_t<decltype(Part)>;
        if constexpr (std::is_integral_v<TPart> && !std::is_same_v<TPart, char>)
            Text += std::to_string(Part);
        else // text, or one character
            Text += Part;
    };
    (Append(Parts), ...);
    return Text;
}

// One line of Warnings.h on standard error.
void Warn(const std::string& Text);

// Wrong arguments: why, then the forms of the command; ExitUsage.
int UsageError(const std::string& Why);

// "cannot create 'out/1dd.pch': File access denied", with the copy of a
// sample (standard input, an audio file's bytes) going by the sample's name.
std::string DescribeError(const TInOutError& E, const std::string& CopyPath, const std::string& Sample);

// What Command returns, or ExitError with its failure told on standard
// error: a file's failure as DescribeError words it, with the copy and the
// sample Names gives at that moment, then a lack of memory, then any other.
// ExitError too when writing to standard output failed.
using TCopyNames = std::function<std::pair<std::string, std::string>()>;
int StatusTelling(const std::function<int()>& Command, const TCopyNames& Names);
