#pragma once

#include "Process.h"

#include <string>

// --format 3.0: each output of a run written in the synthesizer's own
// format (patch/Patch30.h) in place of 2.10.

// The run's output form for 3.0. Its check refuses, as the run reads the
// templates and before it writes anything, the first template, from 1 up
// to a missing one, that the 3.0 writer refuses, with its module and what
// is missing named, or one with a line a run may fill that is no parameter
// of 0 to 127: it raises std::runtime_error with the words.
TOutputForm Format30Form();

// The 3.0 text of a template as a run filled it, for the form's Make;
// raises std::runtime_error should the writer refuse it all the same.
std::string FilledAs30(const std::string& Filled);
