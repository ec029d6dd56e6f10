#pragma once

#include <string>
#include <vector>

// The program's arguments as UTF-8, whatever the system hands over: on
// Windows they are read as UTF-16 and converted, so any file name works.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

// Writes UTF-8 text to standard output or standard error. A Windows
// console gets the characters themselves; a file or pipe gets the bytes.
// False when the text could not be written.
// Text to standard error comes after all that went to standard output.
bool WriteOut(const std::string& Text);
bool WriteErr(const std::string& Text);
// True once anything for standard output was lost; flushes it first.
bool OutputFailed();
