#pragma once
// The converter's --help: its forms, what it does, and each option's lines
// as the table of options gives them. The manual page is made from it.

#include <string>

// The forms of the command, one a line, as wrong arguments show them too.
extern const char* const Usage;

// The whole of --help.
std::string HelpText();
void PrintHelp();
