#pragma once

#include <functional>
#include <string>

// The conversion's only channel to its caller: one message per call.
using TInfoCallback = std::function<void(const std::string& Msg)>;

// Reduces the raw 8-bit sample InputFile to 7-bit values and writes them,
// in order, into the parameter lines of the templates 1Template.pch to
// 4Template.pch of the program's directory, giving the outputs 1<name> to
// 4<name> beside OutputFile. Reports through InfoCallback; raises
// TAssertionError on a broken precondition and TInOutError on a file failure.
void ProcessSample(std::string InputFile, std::string OutputFile, TInfoCallback InfoCallback);

// The same with the templates and the scratch file taken from AppDir,
// which ends with a delimiter, in place of the program's directory.
void ProcessSampleIn(const std::string& AppDir, std::string InputFile, std::string OutputFile,
                     TInfoCallback InfoCallback);
