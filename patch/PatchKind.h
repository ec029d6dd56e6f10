#pragma once

#include <string>
#include <string_view>

// Which format of Nord Modular patch a text is, told from the [Header]
// section it starts with.
enum class TPatchKind {
    Version210, // the legacy text format, "Nord Modular patch 2.10"
    Version30,  // the 3.x editors' format, "Nord Modular patch 3.0"
    NotAPatch,
};

struct TPatchKindResult {
    TPatchKind Kind = TPatchKind::NotAPatch;
    std::string Why; // for NotAPatch: what is missing or different
};

// Takes a text's lines in order, with their breaks (CR LF, CR or LF)
// removed, until Done(); the kind is known from the header alone.
// Tolerant where users' files vary: letter case and blanks at the end of a
// line. Strict where the format is fixed: [Header] is the first line, its
// Version line comes before the next section, and the version is one of
// the two exact texts.
class TPatchKindReader {
public:
    void TakeLine(std::string_view Line);
    bool Done() const { return FState == TState::Done; }
    // The kind, once the lines have been given (all of them or up to Done()).
    TPatchKindResult Result() const;

private:
    enum class TState { Start, InHeader, Done };
    TState FState = TState::Start;
    TPatchKindResult FResult;
};

// The kind as --check names it.
std::string PatchKindName(TPatchKind Kind);
