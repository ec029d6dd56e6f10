/*
 * Checks the preview's options, gathers them into one set of readings and hands that to
 * WritePreview, turning each outcome into an exit code. The parsers return a message when
 * something is wrong and nothing when all is well, and the first message ends the command as a
 * usage error before any patch is read. Failures while reading, playing or writing arrive as
 * exceptions and are printed to the error output.
 */
#include "PreviewCommand.h"

#include "Messages.h"
#include "NoteName.h"
#include "Preview.h"
#include "platform/Console.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The readings --link, --reset and --counter name, or what is wrong with
// them.
std::optional<std::string> ParseReadings(const TOptions& Options, TReadings& Readings)
{
    const std::string Link = Options.Link.value_or("step16");
    if (Link != "step16" && Link != "beyond16")
        return "--link: '" + Link + "' is neither step16 nor beyond16";
    const std::string Reset = Options.Reset.value_or("next");
    if (Reset != "next" && Reset != "same")
        return "--reset: '" + Reset + "' is neither next nor same";
    // Both words have been checked above, so whatever is not the first word can only be the
    // second.
    Readings.Link = Link == "step16" ? TLinkReading::OnStep16 : TLinkReading::BeyondStep16;
    Readings.Reset = Reset == "next" ? TResetReading::NextClock : TResetReading::SameClock;
    const std::optional<TCounterReading> Counter = ParseCounterReading(Options.Counter.value_or("end"));
    // The default "end" is in the table, so a failed parse means the option was given and
    // Options.Counter can be dereferenced.
    if (!Counter)
        return "--counter: '" + *Options.Counter + "' is none of end, end-half, start, start-half and both";
    Readings.Counter = *Counter;
    return std::nullopt;
}

// The slots' starts --delay and --phase give, one a patch, or what is
// wrong with them.
std::optional<std::string> ParseStarts(const TOptions& Options, std::vector<TSlotStart>& Starts)
{
    // Gives every patch a default start first, so a list may be shorter than the patches: "--delay
    // 0,3" with four of them sets slots A and B and leaves C and D as they were.
    Starts.assign(Options.Operands.size(), TSlotStart{});
    const struct {
        const char* Name;
        const std::optional<std::string>& List;
        int Highest;
        // Phase stops at 359 because 360 degrees would be a full turn, the same as 0.
        const char* Unit;
    } Lists[] = {{"--delay", Options.Delay, MaxSlotDelay, "ticks"}, {"--phase", Options.Phase, 359, "degrees"}};
    for (const auto& Each : Lists) {
        if (!Each.List)
            continue;
        const std::optional<std::vector<int>> Values = ParseSlotList(*Each.List, Each.Highest);
        if (!Values)
            return std::string(Each.Name) + ": '" + *Each.List + "' is no list of " + Each.Unit + ", 0 to " +
                   std::to_string(Each.Highest) + " each, comma-separated";
        // Keeps the index below within Starts, which has one entry for each patch.
        if (Values->size() > Starts.size())
            return std::string(Each.Name) + ": " + std::to_string(Values->size()) + " slots named, " +
                   std::to_string(Starts.size()) + " patches given";
        for (std::size_t S = 0; S < Values->size(); ++S) {
            // The string_view makes this a comparison of the text; two plain char pointers would
            // be compared by address.
            if (Each.Name == std::string_view("--delay"))
                Starts[S].Delay = static_cast<std::size_t>((*Values)[S]);
            else
                Starts[S].Phase = (*Values)[S] / 360.0;
        }
    }
    return std::nullopt;
}

} // namespace

// Options.Preview must be set, as it is dereferenced without a check.
int PreviewCommand(const TOptions& Options)
{
    // Comes before ParseStarts, which sizes the starts by the operands and measures the lists
    // against them.
    if (Options.Operands.empty() || Options.Operands.size() > 4)
        return UsageError("'--preview' plays 1 to 4 patches, the slots A to D");
    const std::optional<int> Key = ParseNote(Options.Key.value_or("C4"));
    if (!Key)
        return UsageError("--key: '" + *Options.Key + "' is no note (C4, F#4, or a MIDI note number 0 to 127)");
    TPlayReadings Readings;
    if (const auto Wrong = ParseReadings(Options, Readings.Sequencers))
        return UsageError(*Wrong);
    if (const auto Wrong = ParseStarts(Options, Readings.Starts))
        return UsageError(*Wrong);
    if (const auto Wrong = ParseOpenReadings(Options.Open(), Readings))
        return UsageError(*Wrong);
    try {
        // A refused name is a message, as a run's are, not an error.
        if (const auto Refused = PreviewNameProblem(*Options.Preview, Options.Operands)) {
            (void)WriteOut(Cat(*Refused, '\n'));
            return ExitUnfinished;
        }
        WritePreview(*Options.Preview, *Key, Options.Operands, Readings);
    } catch (const TInOutError& E) {
        (void)WriteErr(Cat(Program, ": ", DescribeError(E, {}, {}), '\n'));
        return ExitError;
    } catch (const std::exception& E) {
        (void)WriteErr(Cat(Program, ": ", E.what(), '\n'));
        return ExitError;
    }
    // The results of WriteOut are dropped along the way, so a failed print is asked for here; the
    // command then ends in an error although the WAV is already in place.
    return OutputFailed() ? ExitError : ExitFinished;
}
