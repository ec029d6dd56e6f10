#include "Preview.h"

#include "ModuleModels.h"
#include "NoteName.h"
#include "OutputFile.h"
#include "Player.h"
#include "WaveFile.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"

#include <cstdio>

namespace {

std::string ReadWhole(const std::string& Path)
{
    TFileHandle File = OpenForReading(Path);
    std::string Text;
    char Buffer[1 << 16];
    while (const std::size_t Got = ReadSome(File, Buffer, sizeof Buffer))
        Text.append(Buffer, Got);
    File.Close();
    return Text;
}

// The readings other than the defaults, as the line after a preview names
// them: "; link beyond step 16, reset on the same clock".
std::string ReadingsText(const TReadings& Readings)
{
    std::string Text;
    if (Readings.Link == TLinkReading::BeyondStep16)
        Text += "link beyond step 16";
    if (Readings.Reset == TResetReading::SameClock)
        Text += std::string(Text.empty() ? "" : ", ") + "reset on the same clock";
    return Text.empty() ? Text : "; " + Text;
}

} // namespace

std::optional<std::string> PreviewNameProblem(const std::string& Wav, const std::vector<std::string>& Patches)
{
    const TFileIdentity Target = IdentifyFile(Wav);
    for (const std::string& Patch : Patches)
        if (IdentifyFile(Patch) == Target)
            return "the WAV '" + Wav + "' would replace the patch '" + Patch + "'";
    return std::nullopt;
}

void WritePreview(const std::string& Wav, int Key, const std::vector<std::string>& Patches, const TReadings& Readings)
{
    std::vector<TSlotPatch> Slots;
    Slots.reserve(Patches.size());
    for (const std::string& Path : Patches)
        Slots.push_back({Path, ReadPatch(ReadWhole(Path))});
    const TPreview Preview = PlayLayered(Slots, Key, LongestTicks, TPlayReadings{Readings, TModuleOrder::SourcesFirst});
    const std::string Bytes = WaveFileBytes(Preview.Heard, ModelRate);
    // Aside and then in place, as every output: a failure leaves the
    // earlier file whole.
    TReplacedFile Out(Wav, {});
    Out.Write(Bytes.data(), Bytes.size());
    Out.Finish();

    char Seconds[32];
    std::snprintf(Seconds, sizeof Seconds, "%.3f", static_cast<double>(Preview.Heard.size()) / ModelRate);
    const std::string Slotted = Patches.size() == 1 ? "slot A" : std::string("slots A to ") + static_cast<char>('A' + Patches.size() - 1);
    (void)WriteOut(Wav + ": " + Seconds + " s at " + std::to_string(ModelRate) + " Hz, key " + NoteName(Key) + " held, " +
                   Slotted + ReadingsText(Readings) + (Preview.FellSilent ? "" : "; still playing when cut") + "\n");
}
