/*
 * Builds the application title from a program path, and turns messages and caught exceptions into
 * text for the error box; letter case is left to the caller's function.
 */
#include "ApplicationText.h"

#include "Paths.h"

#include <algorithm>
#include <utility>

namespace {

// Bytes of the UTF-8 character that Text starts with; a stray byte counts
// as a character of its own.
std::size_t FirstCharacterLength(const std::string& Text)
{
    const auto Lead = static_cast<unsigned char>(Text.front());
    std::size_t Length = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    Length = std::min(Length, Text.size());
    for (std::size_t I = 1; I < Length; ++I)
        if ((static_cast<unsigned char>(Text[I]) & 0xC0) != 0x80)
            return 1;
    return Length;
}

} // namespace

// The first character keeps its case: "TINDREL2.EXE" is cut to "TINDREL2" and gives "T" plus the
// lower-cased "INDREL2", so "Tindrel2".
std::string ApplicationTitleOf(const std::string& ProgramFile, const TLowerCase& LowerCase)
{
    std::string Name = ExtractFileName(ProgramFile);
    Name.resize(std::min(Name.size(), Name.find('.')));
    // A name that starts with "." is empty after the cut, and FirstCharacterLength reads the first
    // byte unchecked.
    if (Name.empty())
        return Name;
    const std::size_t First = FirstCharacterLength(Name);
    return Name.substr(0, First) + LowerCase(Name.substr(First));
}

std::string WithFullStop(const std::string& Text)
{
    // Compared unsigned, so a UTF-8 byte from 0x80 up counts as after ".": "Failed" gains a stop,
    // while "Failed." and "Failed!" stay as they are.
    if (!Text.empty() && static_cast<unsigned char>(Text.back()) > static_cast<unsigned char>('.'))
        return Text + ".";
    return Text;
}

std::string ErrorText(std::exception_ptr Error)
{
    try {
        std::rethrow_exception(std::move(Error));
    } catch (const std::exception& E) {
        return E.what();
    } catch (...) {
        return "An error of an unknown kind";
    }
}
