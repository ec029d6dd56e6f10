#pragma once

#include <cstdint>

// What a text reader found of a text's end, once it has read to it: what
// the warnings about a template tell, gathered on the read that uses it.
struct TTextEnd {
    std::uint64_t TextBytes = 0; // the bytes before the end of the text: 0 for an empty one
    bool EndsEarly = false;      // a 0x1A byte ended it, and bytes follow that byte
    std::uint64_t MarkLine = 0;  // the line, from 1, that 0x1A stands on when EndsEarly
};
