#include "PatchText.h"

namespace {

char Upper(char C)
{
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

} // namespace

bool SameText(std::string_view A, std::string_view B)
{
    return A.size() == B.size() && StartsWithText(A, B);
}

bool StartsWithText(std::string_view Line, std::string_view Start)
{
    if (Line.size() < Start.size())
        return false;
    for (std::size_t I = 0; I < Start.size(); ++I)
        if (Upper(Line[I]) != Upper(Start[I]))
            return false;
    return true;
}

std::string_view TrimEnd(std::string_view Line)
{
    while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t'))
        Line.remove_suffix(1);
    return Line;
}
