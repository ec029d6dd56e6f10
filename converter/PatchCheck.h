#pragma once

#include <string>
#include <vector>

// What --check PATCH... says of patches, a run's outputs say, 2.10 or 3.0.
struct TPatchCheck {
    std::vector<std::string> Lines; // for each patch a line, and its details indented
    bool AllRead = true;            // every file is a patch read without a problem
};

// For each patch, in order: its format, its modules, their DSP load, the
// sequencers' values as an editor loads them (2.10 as the maker's editor
// and NME do, with a line for each module another editor reads otherwise
// than its lines say), and what does not read. Reads every file before it
// returns; raises TInOutError on a file failure.
TPatchCheck CheckPatches(const std::vector<std::string>& Paths);
