#pragma once

// Plain restatements of the template rules, written straight from the rules
// rather than from the engine, so that the fuzz targets can tell the engine's
// answer from the right one.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A broken invariant is a finding: abort() so that libFuzzer keeps the input.
inline void Require(bool Holds, const char* What)
{
    if (!Holds) {
        std::fprintf(stderr, "Invariant broken: %s\n", What);
        std::abort();
    }
}

// The lines of a template: the text stops at the first 0x1A; a CR ends a line
// and takes one LF right after it along; every other byte belongs to the
// line; a last line without a break still counts.
inline std::vector<std::string> ReferenceLines(const std::string& Text)
{
    const std::string Body = Text.substr(0, Text.find('\x1A'));
    std::vector<std::string> Lines;
    std::size_t From = 0;
    while (From < Body.size()) {
        const std::size_t Cr = Body.find('\r', From);
        if (Cr == std::string::npos) {
            Lines.push_back(Body.substr(From));
            break;
        }
        Lines.push_back(Body.substr(From, Cr - From));
        From = Cr + 1;
        if (From < Body.size() && Body[From] == '\n')
            ++From;
    }
    return Lines;
}

// Every line followed by CR LF, nothing else.
inline std::string ReferenceOutput(const std::vector<std::string>& Lines)
{
    std::string Out;
    for (const std::string& Line : Lines)
        Out += Line + "\r\n";
    return Out;
}

// Splits an output that must be lines each followed by CR LF; a CR anywhere
// else, or bytes after the last CR LF, break the invariant.
inline std::vector<std::string> SplitOutput(const std::string& Out)
{
    std::vector<std::string> Lines;
    std::size_t From = 0;
    while (From < Out.size()) {
        const std::size_t Cr = Out.find('\r', From);
        Require(Cr != std::string::npos, "the output ends with CR LF");
        Require(Cr + 1 < Out.size() && Out[Cr + 1] == '\n', "every CR of the output is followed by LF");
        Lines.push_back(Out.substr(From, Cr - From));
        From = Cr + 2;
    }
    return Lines;
}
