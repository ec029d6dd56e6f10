#pragma once
// --check: what it prints of the templates, or of the patches named, and
// its exit status.

#include "Options.h"

#include <optional>
#include <string>

// Prints what each template of AppDir takes, what it is, and the total;
// TemplatesDir is the folder given with --templates, if any.
int CheckTemplatesCommand(const std::string& AppDir, const std::optional<std::string>& TemplatesDir);

// --check PATCH...: all read before anything is printed.
int CheckPatchFiles(const TOptions& Options);
