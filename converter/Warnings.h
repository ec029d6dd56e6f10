#pragma once

#include "Errors.h"

#include <optional>
#include <string>

// The warnings the converter adds on standard error where a run's own
// messages, which the window shows as they are, would leave its user
// misled. Each is the text of one line, without the program's name.
// Reading the files for a warning never fails a run: a file that can't be
// read gives no warning.

// For a sample without a single byte, ShownName being how the messages
// name it: the run fills in no value.
std::optional<std::string> EmptySampleWarning(const std::string& SampleFile, const std::string& ShownName);

// After a run that finished or stopped at a missing template, which wrote
// the first Written outputs of OutputFile's name: those beyond them that
// are there from an earlier run, with those it wrote ("out/2x.pch to
// out/4x.pch are from an earlier run; this run wrote out/1x.pch").
std::optional<std::string> EarlierOutputsWarning(const std::string& OutputFile, int Written);

// After a missing template of the folder given with --templates, which the
// run's messages call the application directory.
std::string TemplatesFolderWarning(const std::string& TemplatesDir);

// What to add to a failure to create a file whose folder is missing or no
// folder: " (there is no folder 'out/nope')"; empty for any other failure.
std::string MissingFolderReason(const TInOutError& E);
