#pragma once

// Temporary files that a run killed outright may have left: told from a
// live run's by the claim the live run holds on its own (WrittenAside.h).

#include <string>

// What was at the name of a temporary file that a run may have left.
enum class TLeftover {
    None,    // nothing is there
    Removed, // a temporary file that no live run held, now gone
    Kept,    // a live run's file, or something that is no plain file
};
// Removes the file at Path (never through a link) when it is a plain file
// that no live run claims.
TLeftover RemoveLeftover(const std::string& Path);
