#pragma once

// How the report reads a template's lines as a patch editor shows them:
// letter case of ASCII letters and blanks at a line's end do not count,
// and a lone LF breaks a line too.

#include <cstddef>
#include <string_view>

// Equal but for the letter case of ASCII letters.
bool SameText(std::string_view A, std::string_view B);

// Line starts with Start, but for the letter case of ASCII letters.
bool StartsWithText(std::string_view Line, std::string_view Start);

// Without the spaces and tabs at its end, which no editor shows.
std::string_view TrimEnd(std::string_view Line);

// Calls Take with each of the lines that a run's Line holds as an editor
// shows them, split at lone LFs; stops early when Take returns false.
template <class TTake>
void ForEachShownLine(std::string_view Line, TTake Take)
{
    for (;;) {
        const std::size_t LineFeed = Line.find('\n');
        if (!Take(Line.substr(0, LineFeed)) || LineFeed == std::string_view::npos)
            return;
        Line.remove_prefix(LineFeed + 1);
    }
}
