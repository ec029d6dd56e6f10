/*
 * Holds the table of options and the code that reads it. ParseArguments looks each argument up in
 * the table and stores it through the row's member pointer into TOptions, with the text of values
 * left unjudged; CommandLineProblem then walks the same rows and reports the first rule broken. An
 * option or a rule is therefore added by editing the table, plus a member of TOptions for a new
 * option, and the parser needs no change. ParseWaitSeconds stands apart and reads the text of one
 * value.
 */
#include "Options.h"

#include <cstddef>

namespace {

// The four readings of the preview told apart by one message.
constexpr TOptionRule OpenReadingsGoWithPreview = {
    TRuleStep::PreviewOnly, TRuleKind::OnlyWith, {"--preview"},
    "'--divider-reset', '--first-step', '--link-rise' and '--cable-delay' go with '--preview'"};

// An option with a value counts as given once its optional holds a string, even an empty one, so
// "--templates=" is given. The row of "--" has neither pointer and is never given.
bool IsGiven(const TOptions& Options, const TOptionRow& Row)
{
    if (Row.Value)
        return (Options.*Row.Value).has_value();
    return Row.Flag && Options.*Row.Flag;
}

// A name the table does not hold counts as not given, so a name misspelt in a rule raises no
// error: the rule just never sees that option. An empty list gives false.
bool AnyGiven(const TOptions& Options, std::span<const std::string_view> Names)
{
    for (const std::string_view Name : Names)
        if (const TOptionRow* Row = OptionNamed(Name); Row && IsGiven(Options, *Row))
            return true;
    return false;
}

// Row must be the given option that carries Rule: NotEmpty reads through the row's optional
// without testing that it holds a value. OnlyWith is broken when none of its names is given, so if
// a rule listed several, one of them would be enough.
bool Broken(const TOptionRule& Rule, const TOptionRow& Row, const TOptions& Options)
{
    switch (Rule.Kind) {
    case TRuleKind::NotWith:
        return AnyGiven(Options, OthersOf(Rule));
    case TRuleKind::NotWithOperands:
        return !Options.Operands.empty() && AnyGiven(Options, OthersOf(Rule));
    case TRuleKind::OnlyWith:
        return !AnyGiven(Options, OthersOf(Rule));
    case TRuleKind::NotEmpty:
        return Row.Value && (Options.*Row.Value)->empty();
    }
    // Each kind returns from the switch; this line serves only a value outside the enumeration.
    return false;
}

// Constant data: nothing to build as the program starts.
constexpr TOptionRow OptionRows[] = {
    {"--templates", "DIR", "a folder", TOptionSection::Main,
     "take the templates from DIR, and keep the scratch file\n"
     "there, in place of this program's folder",
     &TOptions::Templates, nullptr,
     {}},
    {"--format", "F", "3.0 or 2.10", TOptionSection::Main,
     "write the outputs as F: 2.10 (the default), the format\n"
     "the templates are in, which an editor converts as it\n"
     "loads them, or 3.0, the synthesizer's own, which every\n"
     "editor reads as it stands; templates 3.0 cannot hold\n"
     "(a module type, morphs or MIDI controllers it is not\n"
     "written with here) are refused with status 2 before\n"
     "anything is written",
     &TOptions::Format, nullptr,
     {{
      {TRuleStep::RunOnly, TRuleKind::NotWith, {"--preview", "--check", "--prepare"},
       "'--format' goes with a run, not with '--preview', '--check' or '--prepare'"}}}},
    {"--wait", "SECONDS", "a time in seconds", TOptionSection::Main,
     "give up waiting for the turn after SECONDS (0 to 86400),\n"
     "with status 2",
     &TOptions::Wait, nullptr,
     {{
      {TRuleStep::RunOnly, TRuleKind::NotWith, {"--preview"}, "'--wait' goes with a run, not '--preview'"},
      {TRuleStep::CheckTakes, TRuleKind::NotWith, {"--check", "--prepare"},
       "'--wait' goes with a run, not '--check' or '--prepare'"}}}},
    {"--check", "", "", TOptionSection::Main,
     "print how many values each template takes, what kind of\n"
     "patch it is, how its blocks look and, for a 2.10 patch,\n"
     "the DSP load of its modules, then the total, and exit;\n"
     "writes nothing. With PATCH files (a run's outputs, 2.10\n"
     "or 3.0), print for each its format, modules, DSP load,\n"
     "its sequencers' values as an editor loads them, and the\n"
     "modules an editor reads otherwise than its lines say;\n"
     "status 1 when one is no patch or does not read",
     nullptr, &TOptions::Check,
     {{
      {TRuleStep::CheckTakes, TRuleKind::NotWithOperands, {"--templates", "--raw", "--prepare", "--rate", "--gain", "--start"},
       "'--check PATCH...' takes no '--templates', '--raw', '--prepare' or audio options"}}}},
    {"--raw", "", "", TOptionSection::Main,
     "read SAMPLE as raw bytes whatever its name",
     nullptr, &TOptions::Raw,
     {}},
    {"--prepare", "RAW", "a raw file", TOptionSection::Main,
     "write the bytes made of the audio file AUDIO to the raw\n"
     "file RAW, in place of a run",
     &TOptions::Prepare, nullptr,
     {{
      {TRuleStep::CheckTakes, TRuleKind::NotWith, {"--check"}, "'--prepare' and '--check' do not go together"}}}},
    {"--preview", "WAV", "a WAV file name", TOptionSection::Main,
     "play the PATCH files (1 to 4, the slots A to D in that\n"
     "order) layered, from one key press held until they fall\n"
     "silent, and write what outputs 1 and 2 give as WAV,\n"
     "16-bit PCM mono at 24000 Hz; a model of the modules\n"
     "the example templates use, written from the manual's\n"
     "text, not the synthesizer",
     &TOptions::Preview, nullptr,
     {{
      {TRuleStep::PreviewTakes, TRuleKind::NotEmpty, {}, "the WAV file name of '--preview' is empty"},
      {TRuleStep::PreviewTakes, TRuleKind::NotWith, {"--check", "--templates"}, "'--preview' takes no '--check' or '--templates'"},
      {TRuleStep::PreviewTakes, TRuleKind::NotWith, {"--raw", "--prepare", "--rate", "--gain", "--start"},
       "'--preview' takes no '--raw', '--prepare' or audio options"}}}},
    {"--help", "", "", TOptionSection::Main,
     "show this help and exit",
     nullptr, &TOptions::Help,
     {}},
    {"--version", "", "", TOptionSection::Main,
     "show the version and exit",
     nullptr, &TOptions::Version,
     {}},
    {"--", "", "", TOptionSection::Main,
     "end the options: SAMPLE and OUTPUT may then start with -",
     nullptr, nullptr,
     {}},
    {"--key", "NOTE", "a note", TOptionSection::Preview,
     "the key --preview presses, C4 unless given: a note name\n"
     "(C4 is middle C, MIDI note 60), a letter A to G in\n"
     "either case, # or b if wanted, an octave -1 to 9, as\n"
     "C3, g4, F#4 or Bb2, from C-1 up to G9; or a MIDI note\n"
     "number 0 to 127. A key past the range of a patch's\n"
     "oscillator is refused with status 2: the example\n"
     "templates take keys up to G#4 and play them right up\n"
     "to G4, above which their sequencers miss clocks",
     &TOptions::Key, nullptr,
     {{
      {TRuleStep::PreviewOnly, TRuleKind::OnlyWith, {"--preview"}, "'--key' goes with '--preview'"}}}},
    {"--link", "WHEN", "step16 or beyond16", TOptionSection::Preview,
     "when the link output of a sequencer of 16 steps is high,\n"
     "which no public text settles: step16, while it stands\n"
     "on step 16 (the default), or beyond16, only beyond step\n"
     "16, so never",
     &TOptions::Link, nullptr,
     {{
      {TRuleStep::PreviewOnly, TRuleKind::OnlyWith, {"--preview"}, "'--link' goes with '--preview'"}}}},
    {"--reset", "WHEN", "next or same", TOptionSection::Preview,
     "when a sequencer performs a reset that comes in the same\n"
     "moment as a clock: next, on the following clock (the\n"
     "default), or same, on that clock",
     &TOptions::Reset, nullptr,
     {{
      {TRuleStep::PreviewOnly, TRuleKind::OnlyWith, {"--preview"}, "'--reset' goes with '--preview'"}}}},
    {"--counter", "HOW", "end, end-half, start, start-half or both", TOptionSection::Preview,
     "how a clock divider counts, which no public text\n"
     "settles: end, a pulse as it ends, its output high until\n"
     "the next (the default); end-half, high for half the\n"
     "divided period; start, a pulse as it starts, high while\n"
     "it lasts; start-half; or both, every edge, its output\n"
     "toggling, first high after half the pulses",
     &TOptions::Counter, nullptr,
     {{
      {TRuleStep::PreviewOnly, TRuleKind::OnlyWith, {"--preview"}, "'--counter' goes with '--preview'"}}}},
    {"--delay", "TICKS", "ticks for each slot", TOptionSection::Preview,
     "the ticks (1/24000 s) each slot gets the key late, A\n"
     "first, comma-separated, 0 to 240 each (0 for a slot\n"
     "not named): layered slots may get it some ticks apart",
     &TOptions::Delay, nullptr,
     {{
      {TRuleStep::PreviewOnly, TRuleKind::OnlyWith, {"--preview"}, "'--delay' goes with '--preview'"}}}},
    {"--phase", "DEGREES", "degrees for each slot", TOptionSection::Preview,
     "where each slot's clock oscillators stand in their\n"
     "cycle at the first tick, A first, comma-separated, 0 to\n"
     "359 each (0, the cycle starting at the key, for a slot\n"
     "not named): each slot's run since its patch was loaded",
     &TOptions::Phase, nullptr,
     {{
      {TRuleStep::PreviewOnly, TRuleKind::OnlyWith, {"--preview"}, "'--phase' goes with '--preview'"}}}},
    {"--divider-reset", "HOW", "edge or level", TOptionSection::Preview,
     "how a clock divider takes its reset, which no public\n"
     "text settles: edge, cleared as the reset rises (the\n"
     "default), or level, held at 0 while it is high",
     &TOptions::DividerReset, nullptr,
     {
      OpenReadingsGoWithPreview}},
    {"--first-step", "HOW", "pulse or none", TOptionSection::Preview,
     "whether an event sequencer's step 1, reached by a\n"
     "reset, sends its pulse: pulse (the default) or none",
     &TOptions::FirstStep, nullptr,
     {
      OpenReadingsGoWithPreview}},
    {"--link-rise", "WHEN", "step or late", TOptionSection::Preview,
     "when a link output high on step 16 rises: step, on the\n"
     "clock that brings the sequencer there (the default), or\n"
     "late, on the first clock that finds it standing there",
     &TOptions::LinkRise, nullptr,
     {
      OpenReadingsGoWithPreview}},
    {"--cable-delay", "TICKS", "ticks", TOptionSection::Preview,
     "the ticks (1/24000 s) every cable takes, 0 (the\n"
     "default) to 24: each module reads what its sources gave\n"
     "that long before",
     &TOptions::CableDelay, nullptr,
     {
      OpenReadingsGoWithPreview}},
    {"--rate", "HZ", "a rate in Hz", TOptionSection::Audio,
     "the rate of the bytes, 1000 to 48000 (default 8000, the\n"
     "rate at which the example templates play at C4)",
     &TOptions::Rate, nullptr,
     {}},
    {"--gain", "DB", "a gain in dB", TOptionSection::Audio,
     "amplify by DB (-60 to 60) in place of scaling the peak\n"
     "to full; a line says how many samples clip",
     &TOptions::Gain, nullptr,
     {}},
    {"--start", "SECONDS", "a time in seconds", TOptionSection::Audio,
     "begin this far into the audio, 0 to 3600 (default 0)",
     &TOptions::Start, nullptr,
     {}},
};

} // namespace

// The rows are constant data that lasts as long as the program, so the span, and pointers to its
// rows, may be kept.
std::span<const TOptionRow> OptionTable()
{
    return OptionRows;
}

// Only the exact full name matches; abbreviations such as "--temp" find nothing.
const TOptionRow* OptionNamed(std::string_view Name)
{
    for (const TOptionRow& Row : OptionRows)
        if (Row.Name == Name)
            return &Row;
    return nullptr;
}

// The span points into Rule's own array, so Rule must outlive it. Counting stops at the first
// empty name, and a name placed after a gap would be ignored.
std::span<const std::string_view> OthersOf(const TOptionRule& Rule)
{
    std::size_t Count = 0;
    // The bound is tested before the element because a rule may fill its array: the one of
    // "--check" names six options, so Count reaches 6 and no empty name ends the loop.
    while (Count < Rule.Others.size() && !Rule.Others[Count].empty())
        ++Count;
    return {Rule.Others.data(), Count};
}

// A rule without a Message marks the end, so each rule in the table needs one, and the used places
// must come first. "--wait" gives 2 rules, while "--preview" fills all 3 places and is ended by
// the bound. The span points into Row.
std::span<const TOptionRule> RulesOf(const TOptionRow& Row)
{
    std::size_t Count = 0;
    while (Count < Row.Rules.size() && Row.Rules[Count].Message)
        ++Count;
    return {Row.Rules.data(), Count};
}

// An option given twice keeps its last value. When a problem is returned, Options still holds what
// was stored from the arguments before it, so it should not be used then.
std::optional<std::string> ParseArguments(const std::vector<std::string>& Args, TOptions& Options)
{
    bool OptionsEnded = false;
    for (std::size_t I = 1; I < Args.size(); ++I) {
        const std::string_view Arg = Args[I];
        // A lone "-" and an empty argument are too short to be options and become operands, as
        // does whatever follows "--", dashes or not.
        if (OptionsEnded || Arg.size() < 2 || Arg.front() != '-') {
            Options.Operands.emplace_back(Arg);
            continue;
        }
        // This must come before the search of the table, where the row of "--" has neither flag
        // nor value and would end as an unknown option. A second "--" does not get here:
        // OptionsEnded has already made it an operand.
        if (Arg == "--") {
            OptionsEnded = true;
            continue;
        }
        // "--name", "--name VALUE" or "--name=VALUE".
        bool Known = false;
        for (const TOptionRow& Row : OptionTable()) {
            // A flag matches by its whole name only, so "--check=1" fits none of the branches and
            // is reported as unknown.
            if (Row.Flag && Arg == Row.Name) {
                Options.*Row.Flag = true;
                Known = true;
            } else if (Row.Value && Arg == Row.Name) {
                // The next argument is taken as the value whatever it looks like: "--key --raw"
                // sets Key to "--raw" and leaves Raw false. Only the end of the arguments counts
                // as a missing value.
                if (I + 1 == Args.size())
                    return "option '" + std::string(Row.Name) + "' needs " + std::string(Row.Needs);
                Options.*Row.Value = Args[++I];
                Known = true;
            } else if (Row.Value && Arg.size() > Row.Name.size() && Arg.starts_with(Row.Name) &&
                       Arg[Row.Name.size()] == '=') {
                // The '=' right after the name is what tells apart options that begin alike:
                // "--link-rise=late" starts with "--link", but its character 6 is '-', so that row
                // is passed over. The value is all that follows this first '=', so "--key=" stores
                // an empty string, not a missing value.
                Options.*Row.Value = std::string(Arg.substr(Row.Name.size() + 1));
                Known = true;
            }
            if (Known)
                break;
        }
        // Single-dash forms such as "-h" end here too, as the table holds only names with two
        // dashes.
        if (!Known)
            return "unknown option '" + std::string(Arg) + "'";
    }
    return std::nullopt;
}

// The steps are the outer loop, so their order outranks that of the table. With "--check --prepare
// r --preview w", the rule of "--prepare" against "--check" stands earlier in the table, but it
// belongs to CheckTakes; PreviewTakes comes first, and the message told is that "--preview" takes
// no "--check" or "--templates".
std::optional<std::string> CommandLineProblem(const TOptions& Options)
{
    // The text is compared as written, so "3" or "2.1" is refused. A wrong value is told before
    // any conflict between options.
    if (Options.Format && *Options.Format != "3.0" && *Options.Format != "2.10")
        return "--format: '" + *Options.Format + "' is neither 3.0 nor 2.10";
    // The steps are listed by hand: one added to TRuleStep must be added here as well, or its
    // rules are never checked.
    for (const TRuleStep Step :
         {TRuleStep::RunOnly, TRuleStep::PreviewTakes, TRuleStep::PreviewOnly, TRuleStep::CheckTakes})
        for (const TOptionRow& Row : OptionTable())
            if (IsGiven(Options, Row))
                for (const TOptionRule& Rule : RulesOf(Row))
                    if (Rule.Step == Step && Broken(Rule, Row, Options))
                        return Rule.Message;
    return std::nullopt;
}

// Reads the digits itself, so signs, spaces, exponents and a comma are refused. "1.25" goes 1,
// then 1 + 2 * 0.1, then + 5 * 0.01; "5." and ".5" are taken, "1.2.3" is not.
std::optional<double> ParseWaitSeconds(const std::string& Text)
{
    double Seconds = 0;
    double Scale = 0; // the place of the next digit after the point, 0 before it
    bool Digits = false;
    for (const char C : Text) {
        if (C >= '0' && C <= '9') {
            Digits = true;
            if (Scale == 0)
                Seconds = Seconds * 10 + (C - '0');
            else
                Seconds += (C - '0') * (Scale /= 10);
            // Testing at each digit ends a long run of digits before the number can grow out of
            // range. 86400 itself passes; "86400.5" is refused at its last digit.
            if (Seconds > 86400)
                return std::nullopt;
        } else if (C == '.' && Scale == 0) {
            // Being other than 0, this marks the point as seen; the first digit after it divides
            // it to 0.1 before use.
            Scale = 1;
        } else {
            return std::nullopt;
        }
    }
    // Without a digit, as in "" or ".", Seconds is still 0 but must not pass for a wait of 0.
    return Digits ? std::optional<double>(Seconds) : std::nullopt;
}
