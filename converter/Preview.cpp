/*
 * Turns the words of the preview options into play readings, plays the patches with them, and
 * writes the sound as a WAV followed by a printed report. The word tables serve both directions:
 * the parsers look up a word to get its reading, and the report looks up the reading to get its
 * description. Readings left at their defaults have an empty description, so the report names only
 * what was changed. WritePreview reads all patches, plays them, puts the file in place and only
 * then prints, so a failure on the way leaves no report of a file that was not written.
 */
#include "Preview.h"

#include "Fidelity.h"
#include "ModuleModels.h"
#include "NoteName.h"
#include "OutputFile.h"
#include "Player.h"
#include "WaveFile.h"
#include "platform/Console.h"
#include "WholeFile.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct TCounterWord {
    const char* Word;
    TCounterReading Reading;
    const char* Named; // on the line after a preview
};

// ParseCounterReading searches this by word and ReadingsText by reading, so a new reading needs
// just a row here to be parsed and reported. The message for a wrong --counter lists the words by
// hand and must be kept in step.
constexpr TCounterWord CounterWords[] = {
    {"end", TCounterReading::PulseEnd, ""},
    {"end-half", TCounterReading::PulseEndHalf, "counter high for half its period"},
    {"start", TCounterReading::PulseStart, "counter counting a pulse as it starts"},
    {"start-half", TCounterReading::PulseStartHalf, "counter counting a pulse as it starts, high for half its period"},
    {"both", TCounterReading::BothEdges, "counter counting both edges, toggling"},
};

// A reading that --divider-reset, --first-step or --link-rise picks.
template <class TReading>
struct TSwitchWord {
    const char* Word;
    TReading Reading;
    const char* Named; // on the line after a preview; empty for the default
};

// Each of these tables holds exactly two rows, as PickSwitch names Words[0] and Words[1] in its
// message; a third word would be accepted but not mentioned there.
constexpr TSwitchWord<TDividerResetReading> DividerResetWords[] = {
    {"edge", TDividerResetReading::Edge, ""},
    {"level", TDividerResetReading::Level, "divider held by its reset"},
};
constexpr TSwitchWord<TFirstStepReading> FirstStepWords[] = {
    {"pulse", TFirstStepReading::Pulse, ""},
    {"none", TFirstStepReading::None, "no pulse on a step 1 reached by a reset"},
};
constexpr TSwitchWord<TLinkRiseReading> LinkRiseWords[] = {
    {"step", TLinkRiseReading::AtStep, ""},
    {"late", TLinkRiseReading::ClockLate, "link rising a clock late"},
};

// Reading from Given by Words, or a message naming Option and the words.
template <class TReading, std::size_t N>
std::optional<std::string> PickSwitch(const char* Option, const std::optional<std::string>& Given,
                                      const TSwitchWord<TReading> (&Words)[N], TReading& Reading)
{
    // An option not given leaves Reading as the caller set it, so the default comes from TReadings
    // and not from the table.
    if (!Given)
        return std::nullopt;
    for (const TSwitchWord<TReading>& Word : Words)
        if (*Given == Word.Word) {
            Reading = Word.Reading;
            return std::nullopt;
        }
    return std::string(Option) + ": '" + *Given + "' is neither " + Words[0].Word + " nor " + Words[1].Word;
}

template <class TReading, std::size_t N>
void NameSwitch(const TSwitchWord<TReading> (&Words)[N], TReading Reading, std::vector<std::string>& Named)
{
    for (const TSwitchWord<TReading>& Word : Words)
        if (Word.Reading == Reading && *Word.Named != '\0')
            Named.emplace_back(Word.Named);
}

// "0, 3, 0, 3".
template <class TEach>
std::string Listed(const std::vector<TSlotStart>& Starts, TEach Each)
{
    std::string Text;
    for (const TSlotStart& Start : Starts)
        Text += (Text.empty() ? "" : ", ") + std::to_string(Each(Start));
    return Text;
}

// The readings other than the defaults, as the line after a preview names
// them: "; link beyond step 16, reset on the same clock".
std::string ReadingsText(const TPlayReadings& Play)
{
    // Collects the phrases first and joins them at the end, so that the first gets "; " and the
    // others ", " whichever of them are present. With all defaults the text is empty and the
    // printed line simply ends there.
    const TReadings& Readings = Play.Sequencers;
    std::vector<std::string> Named;
    if (Readings.Link == TLinkReading::BeyondStep16)
        Named.emplace_back("link beyond step 16");
    if (Readings.Reset == TResetReading::SameClock)
        Named.emplace_back("reset on the same clock");
    for (const TCounterWord& Word : CounterWords)
        if (Word.Reading == Readings.Counter && *Word.Named != '\0')
            Named.emplace_back(Word.Named);
    NameSwitch(DividerResetWords, Readings.DividerReset, Named);
    NameSwitch(FirstStepWords, Readings.FirstStep, Named);
    NameSwitch(LinkRiseWords, Readings.LinkRise, Named);
    if (Play.CableDelay > 0)
        Named.push_back("cables " + std::to_string(Play.CableDelay) + (Play.CableDelay == 1 ? " tick" : " ticks") +
                        " late");
    // These serve twice: any_of takes a result other than zero as true, and Listed prints the
    // number itself. One slot off zero is enough to list them all, so delays of 0 and 3 give "the
    // key 0, 3 ticks late".
    const auto Late = [](const TSlotStart& S) { return S.Delay; };
    // Undoes the division by 360 that made the phase: 0.25 gives 90. Rounding matters because a
    // product a hair under a whole degree would otherwise be cut to the degree below.
    const auto Degrees = [](const TSlotStart& S) { return static_cast<int>(std::lround(S.Phase * 360.0)); };
    if (std::any_of(Play.Starts.begin(), Play.Starts.end(), Late))
        Named.push_back("the key " + Listed(Play.Starts, Late) + " ticks late");
    if (std::any_of(Play.Starts.begin(), Play.Starts.end(), Degrees))
        Named.push_back("clocks in phase " + Listed(Play.Starts, Degrees) + " degrees");
    std::string Text;
    for (const std::string& Each : Named)
        Text += (Text.empty() ? "; " : ", ") + Each;
    return Text;
}

// "  1860 values of 1860 in order, in 1995 clocks, 135 of them rests; 12.7
// dB of signal to error against the values held a clock each (36.5 dB for
// their 7-bit grain alone)".
std::string FidelityText(const TFidelity& Fidelity)
{
    char Db[64];
    std::snprintf(Db, sizeof Db, "%.1f dB of signal to error", Fidelity.SignalToErrorDb);
    char SevenBit[32];
    std::snprintf(SevenBit, sizeof SevenBit, "%.1f dB", Fidelity.SevenBitDb);
    return "  " + std::to_string(Fidelity.InOrder) + " values of " + std::to_string(Fidelity.Values) +
           " in order, in " + std::to_string(Fidelity.Clocks) + " clocks, " + std::to_string(Fidelity.RestClocks) +
           " of them rests; " + Db + " against the values held a clock each (" + SevenBit +
           " for their 7-bit grain alone)\n";
}

} // namespace

std::optional<std::string> ParseOpenReadings(const TOpenReadingWords& Words, TPlayReadings& Readings)
{
    TReadings& Sequencers = Readings.Sequencers;
    // All three picks run while the list is built, before the first result is looked at. A wrong
    // --divider-reset is therefore the one reported, yet a good --first-step beside it has already
    // been stored; after a message, Readings may be partly changed and should not be used.
    for (const auto& Wrong : {PickSwitch("--divider-reset", Words.DividerReset, DividerResetWords, Sequencers.DividerReset),
                              PickSwitch("--first-step", Words.FirstStep, FirstStepWords, Sequencers.FirstStep),
                              PickSwitch("--link-rise", Words.LinkRise, LinkRiseWords, Sequencers.LinkRise)})
        if (Wrong)
            return Wrong;
    if (Words.CableDelay) {
        // Borrows the list parser for its digit and range checks, then insists on one value: "3"
        // passes, "3,4" parses but is refused by its size, and "25" is above MaxCableDelay.
        const std::optional<std::vector<int>> Ticks = ParseSlotList(*Words.CableDelay, MaxCableDelay);
        if (!Ticks || Ticks->size() != 1)
            return "--cable-delay: '" + *Words.CableDelay + "' is no number of ticks, 0 to " +
                   std::to_string(MaxCableDelay);
        Readings.CableDelay = static_cast<std::size_t>(Ticks->front());
    }
    return std::nullopt;
}

std::optional<TCounterReading> ParseCounterReading(const std::string& Text)
{
    for (const TCounterWord& Word : CounterWords)
        if (Text == Word.Word)
            return Word.Reading;
    return std::nullopt;
}

// Cuts Text at each comma and checks every piece before converting it. For "0,3" the first comma
// is at 1, giving "0" and moving At to 2; no comma follows, so the rest, "3", is the last item and
// the list is returned. One bad item refuses the whole list.
std::optional<std::vector<int>> ParseSlotList(const std::string& Text, int Highest)
{
    std::vector<int> Values;
    std::size_t At = 0;
    for (;;) {
        const std::size_t Comma = Text.find(',', At);
        const std::string Item = Text.substr(At, Comma == std::string::npos ? std::string::npos : Comma - At);
        const auto Digit = [](char C) { return C >= '0' && C <= '9'; };
        // An empty item covers empty text, doubled commas and a trailing one: after "0," At equals
        // the size, which substr still allows and answers with an empty string. The limit of three
        // digits keeps stoi from overflowing, and the digit test keeps out signs and blanks, which
        // stoi would accept.
        if (Item.empty() || Item.size() > 3 || !std::all_of(Item.begin(), Item.end(), Digit))
            return std::nullopt;
        const int Value = std::stoi(Item);
        if (Value > Highest)
            return std::nullopt;
        Values.push_back(Value);
        if (Comma == std::string::npos)
            return Values;
        At = Comma + 1;
    }
}

std::optional<std::string> PreviewNameProblem(const std::string& Wav, const std::vector<std::string>& Patches)
{
    // Compares file identities, not the strings, since two different spellings of a path can lead
    // to the same file.
    const TFileIdentity Target = IdentifyFile(Wav);
    for (const std::string& Patch : Patches)
        if (IdentifyFile(Patch) == Target)
            return "the WAV '" + Wav + "' would replace the patch '" + Patch + "'";
    return std::nullopt;
}

// Patches must hold at least one entry, as the slot letter below is counted from its size;
// PreviewCommand admits 1 to 4. The position in Patches is the slot, so their order matters.
void WritePreview(const std::string& Wav, int Key, const std::vector<std::string>& Patches,
                  const TPlayReadings& Readings)
{
    std::vector<TSlotPatch> Slots;
    Slots.reserve(Patches.size());
    for (const std::string& Path : Patches)
        Slots.push_back({Path, ReadPatch(ReadWholeFile(Path))});
    // Every patch has been read by now, so one that cannot be read stops the run before the output
    // is touched.
    const TPreview Preview = PlayLayered(Slots, Key, LongestTicks, Readings);
    const std::string Bytes = WaveFileBytes(Preview.Heard, ModelRate);
    // Aside and then in place, as every output: a failure leaves the
    // earlier file whole.
    TReplacedFile Out(Wav, {});
    Out.Write(Bytes.data(), Bytes.size());
    Out.Finish();

    char Seconds[32];
    // The cast makes this a floating-point division; whole numbers would lose the fraction that
    // the three decimals show.
    std::snprintf(Seconds, sizeof Seconds, "%.3f", static_cast<double>(Preview.Heard.size()) / ModelRate);
    // The last letter follows from the count: three patches give 'A' + 2, "slots A to C".
    const std::string Slotted = Patches.size() == 1 ? "slot A" : std::string("slots A to ") + static_cast<char>('A' + Patches.size() - 1);
    (void)WriteOut(Wav + ": " + Seconds + " s at " + std::to_string(ModelRate) + " Hz, key " + NoteName(Key) + " held, " +
                   Slotted + ReadingsText(Readings) + (Preview.FellSilent ? "" : "; still playing when cut") + "\n" +
                   FidelityText(MeasureFidelity(Preview)));
}
