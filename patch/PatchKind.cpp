#include "PatchKind.h"

#include "PatchText.h"

#include <cstddef>

namespace {

// A version text as it goes into a message: a stray long line is cut short.
std::string Quoted(std::string_view Text)
{
    constexpr std::size_t Longest = 40;
    std::string Result(1, '"');
    Result.append(Text.substr(0, Longest));
    Result.append(Text.size() > Longest ? "...\"" : "\"");
    return Result;
}

} // namespace

void TPatchKindReader::TakeLine(std::string_view Line)
{
    Line = TrimEnd(Line);
    if (FState == TState::Start) {
        if (SameText(Line, "[Header]")) {
            FState = TState::InHeader;
        } else {
            FResult = {TPatchKind::NotAPatch, "it does not start with a [Header] line"};
            FState = TState::Done;
        }
        return;
    }
    if (FState != TState::InHeader)
        return;
    if (!Line.empty() && Line.front() == '[') {
        FResult = {TPatchKind::NotAPatch, "its [Header] has no Version line"};
        FState = TState::Done;
        return;
    }
    const std::size_t Equals = Line.find('=');
    if (Equals == std::string_view::npos || !SameText(Line.substr(0, Equals), "Version"))
        return;
    const std::string_view Version = Line.substr(Equals + 1);
    if (SameText(Version, "Nord Modular patch 2.10"))
        FResult = {TPatchKind::Version210, ""};
    else if (SameText(Version, "Nord Modular patch 3.0"))
        FResult = {TPatchKind::Version30, ""};
    else
        FResult = {TPatchKind::NotAPatch, "its version is " + Quoted(Version)};
    FState = TState::Done;
}

TPatchKindResult TPatchKindReader::Result() const
{
    switch (FState) {
    case TState::Start:
        return {TPatchKind::NotAPatch, "it is empty"};
    case TState::InHeader:
        return {TPatchKind::NotAPatch, "its [Header] has no Version line"};
    case TState::Done:
        break;
    }
    return FResult;
}

std::string PatchKindName(TPatchKind Kind)
{
    switch (Kind) {
    case TPatchKind::Version210:
        return "Nord Modular patch 2.10";
    case TPatchKind::Version30:
        return "Nord Modular patch 3.0";
    case TPatchKind::NotAPatch:
        break;
    }
    return "not a Nord Modular patch";
}
