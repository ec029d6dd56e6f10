#pragma once

#include <optional>
#include <string>

// --format 3.0: each output of a run written in the synthesizer's own
// format (patch/Patch30.h) in place of 2.10.

// Why the templates of AppDir (ending with a delimiter) cannot give 3.0
// outputs, read before a run writes anything: the first template, from 1
// up to a missing one, that the 3.0 writer refuses, with its module and
// what is missing named, or one with a line a run may fill that is no
// parameter of 0 to 127. Nothing when all can. Only reads; raises
// TInOutError on a file failure.
std::optional<std::string> Format30Refusal(const std::string& AppDir);

// The 3.0 text of a template as a run filled it, for the engine's output
// form; raises std::runtime_error with the refusal, should the text have
// changed since Format30Refusal read it.
std::string FilledAs30(const std::string& Filled);
