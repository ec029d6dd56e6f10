#include "NoteName.h"

#include "PatchReader.h"

#include <array>
#include <cstddef>

namespace {

// Semitones above C of the letters A to G.
constexpr std::array<int, 7> LetterSemitones{9, 11, 0, 2, 4, 5, 7};

} // namespace

std::optional<int> ParseNote(std::string_view Text)
{
    std::optional<int> Note;
    if (!Text.empty() && Text.front() >= '0' && Text.front() <= '9') {
        Note = PatchNumber(Text);
    } else if (!Text.empty()) {
        const char Letter = static_cast<char>(Text.front() >= 'a' ? Text.front() - 'a' + 'A' : Text.front());
        if (Letter < 'A' || Letter > 'G')
            return std::nullopt;
        int Semitone = LetterSemitones[static_cast<std::size_t>(Letter - 'A')];
        Text.remove_prefix(1);
        if (!Text.empty() && (Text.front() == '#' || Text.front() == 'b')) {
            Semitone += Text.front() == '#' ? 1 : -1;
            Text.remove_prefix(1);
        }
        const std::optional<int> Octave = PatchNumber(Text);
        if (!Octave || *Octave < -1 || *Octave > 9)
            return std::nullopt;
        Note = (*Octave + 1) * 12 + Semitone;
    }
    if (!Note || *Note < 0 || *Note > 127)
        return std::nullopt;
    return Note;
}

std::string NoteName(int Note)
{
    static const char* const Names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(Names[Note % 12]) + std::to_string(Note / 12 - 1);
}
