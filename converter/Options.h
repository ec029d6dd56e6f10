#pragma once
// The converter's options, declared once in one table: each option's name,
// its value, its lines of the help and the options it goes with or not.
// The parser, the help (and the manual page made from it) and the checks
// of which options go together read that table.

#include "AudioSample.h"
#include "Preview.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command line as given, each option's value as written.
struct TOptions {
    bool Help = false;
    bool Version = false;
    bool Check = false;
    bool Raw = false;
    std::optional<std::string> Templates;
    std::optional<std::string> Format;
    std::optional<std::string> Wait;
    std::optional<std::string> Prepare;
    std::optional<std::string> Preview;
    std::optional<std::string> Key;
    std::optional<std::string> Link;
    std::optional<std::string> Reset;
    std::optional<std::string> Counter;
    std::optional<std::string> Delay;
    std::optional<std::string> Phase;
    std::optional<std::string> DividerReset;
    std::optional<std::string> FirstStep;
    std::optional<std::string> LinkRise;
    std::optional<std::string> CableDelay;
    std::optional<std::string> Rate;
    std::optional<std::string> Gain;
    std::optional<std::string> Start;
    std::vector<std::string> Operands;

    TAudioOptions Audio() const { return {Rate, Gain, Start}; }
    TOpenReadingWords Open() const { return {DividerReset, FirstStep, LinkRise, CableDelay}; }
};

// The part of the help an option stands in.
enum class TOptionSection { Main, Preview, Audio };

// When a rule is checked. The first rule broken is the one told, so the
// steps go from the options that fit one kind of command only to what
// each kind takes: what goes with a run only, what --preview takes, what
// goes with --preview only, what --check and --prepare take.
enum class TRuleStep { RunOnly, PreviewTakes, PreviewOnly, CheckTakes };

enum class TRuleKind {
    NotWith,            // refused with any of Others
    NotWithOperands,    // refused with any of Others when operands are given too
    OnlyWith,           // refused without the first of Others
    NotEmpty,           // refused when its value is empty
};

// A rule of which options go together, and what is said when it is broken.
struct TOptionRule {
    TRuleStep Step = TRuleStep::RunOnly;
    TRuleKind Kind = TRuleKind::NotWith;
    std::array<std::string_view, 6> Others{}; // as many as it names, then empty
    const char* Message = nullptr;            // nothing for a place left unused
};

struct TOptionRow {
    std::string_view Name;
    // What the help names its value, and what a missing value is said to
    // need; both empty for an option that takes none.
    std::string_view Arg;
    std::string_view Needs;
    TOptionSection Section;
    // Its lines in the help, the first beside the name.
    const char* Help;
    // Where it goes: a value, a flag, or neither (only "--").
    std::optional<std::string> TOptions::* Value;
    bool TOptions::* Flag;
    std::array<TOptionRule, 3> Rules{}; // as many as it has, then unused
};

// The table, in the order of the help.
std::span<const TOptionRow> OptionTable();

// The row of the option named, nothing for a name not in the table.
const TOptionRow* OptionNamed(std::string_view Name);

// The names a rule gives, and the rules a row has.
std::span<const std::string_view> OthersOf(const TOptionRule& Rule);
std::span<const TOptionRule> RulesOf(const TOptionRow& Row);

// Fills Options from the arguments (Args[0] the program), or says what is
// wrong with them: an unknown option, one without its value.
std::optional<std::string> ParseArguments(const std::vector<std::string>& Args, TOptions& Options);

// What is wrong with the options given together, by the table's rules, or
// with the value of --format, which every command checks first; nothing
// when all is well. Each kind of command checks its operands and the
// other values itself.
std::optional<std::string> CommandLineProblem(const TOptions& Options);

// The seconds of --wait: a decimal number from 0 to 86400, or nothing.
std::optional<double> ParseWaitSeconds(const std::string& Text);
