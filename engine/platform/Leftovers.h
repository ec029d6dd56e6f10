#pragma once

// Temporary files that a run killed outright may have left: told from a
// live run's by the claim the live run holds on its own (WrittenAside.h).

#include <optional>
#include <string>
#include <vector>

// What was at the name of a temporary file that a run may have left.
enum class TLeftover {
    None,    // nothing is there
    Removed, // a temporary file that no live run held, now gone
    Kept,    // a live run's file, or something that is no plain file
};
// Removes the file at Path (never through a link) when it is a plain file
// that no live run claims.
TLeftover RemoveLeftover(const std::string& Path);

// The names of the files in a folder that begin with Start, a folder's
// name with its delimiter (or none, for the current folder) and the first
// characters of a name, each as Start's folder followed by the name; in
// no order. Nothing when the folder can't be listed (one that may be
// written but not read, say).
std::optional<std::vector<std::string>> FilesStartingWith(const std::string& Start);
