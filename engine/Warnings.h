#pragma once

#include "Errors.h"
#include "Process.h"

#include <optional>
#include <string>
#include <vector>

// The warnings a run's caller adds where the run's own messages, which it
// passes on as they are, would leave its user misled: the converter on
// standard error, the window in its pane after the messages. Each is the
// text of one line, without the program's name.

// The warnings after such a run, in order, from what End says the run
// read: an empty sample (which the messages call ShownName), as it fills
// no value in; a sample of more values than the templates hold, unless
// TakenTold (an audio sample's line has said what the templates take), as
// the run's messages say nothing of its values left out ("the templates
// hold 1860 of the 2000 values of the sample 'a.raw'; its last 140 are left
// out"); each template the run read that a 0x1A byte ends early, or that
// is empty ("the template 'app/1Template.pch' is empty: it takes no value
// and gives an empty output"); outputs of OutputFile's name beyond those
// the run wrote that are there from an earlier run, with those it wrote
// ("out/2x.pch to out/4x.pch are from an earlier run; this run wrote
// out/1x.pch"); and the folder given with --templates when a template was
// missing there. Only the outputs' names are looked up; no file is read.
std::vector<std::string> WarningsAfterRun(const TRunEnd& End, const std::string& ShownName,
                                          const std::string& OutputFile, bool TakenTold,
                                          const std::optional<std::string>& TemplatesDir);

// For a template in which a 0x1A byte ends the text before its last byte,
// so that nothing after it reaches an output, from what a read of it found
// (End): the template and the line the byte stands on ("the template
// 'app/1Template.pch' ends at a 0x1A byte on line 3; nothing after it is
// copied"). Nothing otherwise, a 0x1A as the very last byte (an old
// editor's end mark, which loses nothing) included.
std::optional<std::string> EarlyEndWarning(const std::string& TemplateFile, const TTextEnd& End);

// After a missing template of the folder given with --templates, which the
// run's messages call the application directory.
std::string TemplatesFolderWarning(const std::string& TemplatesDir);

// What to add to a failure to open or create a file whose folder is
// missing or no folder: " (there is no folder 'out/nope')"; empty for any
// other failure.
std::string MissingFolderReason(const TInOutError& E);

// What to add to an I/O error that the file layer gives as a bare number,
// or whose cause it names: its cause in words, " (the disk is full)",
// " (the name is too long)"; empty for a cause not known and for every
// other error.
std::string FailureReason(const TInOutError& E);

// Before an output is written in place, as it can't be written aside.
std::string InPlaceWarning(const std::string& Output);
