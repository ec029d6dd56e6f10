#pragma once

#include "TextEnd.h"
#include "platform/Locks.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How many values of a sample a run uses at most.
constexpr std::size_t MaxSampleValues = 2048;
// How many templates a run fills at most: 1Template.pch to 4Template.pch.
constexpr int MaxTemplates = 4;

// The conversion's only channel to its caller: one message per call.
using TInfoCallback = std::function<void(const std::string& Msg)>;

// What a run read of one template, told on the read that filled it.
struct TTemplateRead {
    std::string File;            // its path, as the run's messages name it
    std::size_t Values = 0; // the values it took: one for each parameter line in a block, unless they ran out in it
    TTextEnd End{};         // its size and end mark
};

// What a run that returned did, as a value, so that its caller need not
// read it from the messages nor read the files again: exactly one of
// Finished, TemplateMissing and Refused is set.
struct TRunEnd {
    int Written = 0;              // the outputs it wrote, from output 1 on
    bool Finished = false;        // it sent "Finished!"
    bool TemplateMissing = false; // it stopped at a missing template
    bool Refused = false;         // it refused the names and read nothing
    std::size_t SampleValues = 0; // the values of the sample it took in, at most MaxSampleValues
    bool SampleCut = false;       // the sample held more than MaxSampleValues bytes
    std::size_t ValuesTaken = 0;  // the values that went into the outputs
    std::vector<TTemplateRead> Templates{}; // each template it read, from 1
};

// Reduces the raw 8-bit sample InputFile to 7-bit values and writes them,
// in order, into the parameter lines of the templates 1Template.pch to
// 4Template.pch of the program's directory, giving the outputs 1<name> to
// 4<name> beside OutputFile. Reports through InfoCallback; raises
// TAssertionError on a broken precondition and TInOutError on a file failure.
// InPlaceWarning as below.
TRunEnd ProcessSample(std::string InputFile, std::string OutputFile, TInfoCallback InfoCallback,
                      TInfoCallback InPlaceWarning = {});

// The same with the templates and the scratch file taken from AppDir,
// which ends with a delimiter, in place of the program's directory.
// Written is 0 for a refused name or a missing first template.
// InPlaceWarning, when set, is told the name of each output that can't be
// written aside (a file the run may write in a folder it may not) before
// the run writes it in place, so that a stop then would leave it cut.
//
// Form, when set, makes each output's text from its template as filled
// (lines ending in CR LF): that text is then what the output holds,
// written aside and put in place as every output is. Its run reads every
// template first, as under TOutputForm; what Make raises leaves the output
// as it was.
//
// Wait tells how the run waits for its turn in its folders. The outputs
// are put in place together once all are written; a TInOutError raised
// after some were written aside but before any was put in place or
// written in place says so (SetKept).
struct TOutputForm {
    // Given each template, from 1 up to a missing one, as the run read it,
    // before the run sends a message or makes a file: its lines as the run
    // reads them, each ending in CR LF, and the numbers, from 0, of those a
    // run may fill. What it raises stops the run before anything is written.
    std::function<void(const std::string& TemplateFile, const std::string& Text,
                       const std::vector<std::size_t>& Fillable)>
        Check{};
    // The text of an output from its template as filled.
    std::function<std::string(const std::string& Filled)> Make{};

    explicit operator bool() const { return static_cast<bool>(Make); }
};

// A template read whole ahead of a run: its lines, each ending in CR LF,
// the values a run takes from it (its parameter lines inside blocks, the
// in-block flag carried from the template before), and its size and end mark.
struct TTemplateText {
    std::string File; // its path, as the run's messages name it
    std::string Text;
    std::size_t Values = 0;
    TTextEnd End{};
};

// The templates of a folder, from 1 up to a missing one, each read once:
// what a run fills from when it is given them, so that what its caller
// was told of them (how many values they take) is what the run uses.
struct TTemplateSet {
    std::vector<TTemplateText> Templates;

    // The values the templates take in all.
    std::size_t Values() const;
};

// Reads the templates of AppDir (ending with a delimiter) into a set, by
// the run's own line rules; a missing one ends the set, unreported.
// Raises TInOutError on a file failure (one for memory too).
TTemplateSet ReadTemplateSetIn(const std::string& AppDir);

// Templates, when set, is the set the run fills from in place of opening
// the templates: read by ReadTemplateSetIn of the same AppDir, before the
// run. With it, a template missing from the set is missing for the run.
TRunEnd ProcessSampleIn(const std::string& AppDir, std::string InputFile, std::string OutputFile,
                        TInfoCallback InfoCallback, TInfoCallback InPlaceWarning = {}, TOutputForm Form = {},
                        TTurnWait Wait = {}, std::optional<TTemplateSet> Templates = std::nullopt);

// How many values each template of AppDir (ending with a delimiter) takes,
// from template 1 on: its parameter lines inside blocks, with the in-block
// flag carried from one template to the next, by the same line rules as a
// run. Only reads the templates. Stops at the first missing template, which
// it reports through InfoCallback with the run's two messages; the result
// then holds fewer than four counts. Raises TInOutError on a file failure.
std::vector<std::size_t> CountTemplateValuesIn(const std::string& AppDir, const TInfoCallback& InfoCallback);

// The file name of template J, from 1: "1Template.pch". A run, the count
// and a report all name the templates by it.
std::string TemplateName(int J);

// The path of output J, from 1, that a run given the output name OutputFile
// writes: ".pch" appended when the name, folders included, does not
// contain it in this letter case, then J before its name part.
std::string OutputFileName(const std::string& OutputFile, int J);

// Gives InfoCallback the run's two messages for a template it cannot find
// at TemplateFile, for reports that stop where a run would.
void ReportMissingTemplate(const std::string& TemplateFile, const TInfoCallback& InfoCallback);

// Follows the block markers on Line and tells whether Line takes a value:
// the run's own rule, for reports that go through a template line by line.
// InBlock carries the in-block flag from one line, and template, to the next.
bool LineTakesValue(std::string_view Line, bool& InBlock);
