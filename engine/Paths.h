#pragma once

#include <string>

// Directory of the running program file, ending with its delimiter, so
// that a bare file name can be appended to it; fixed at start-up.
std::string GetAppPath();

// The directory part of FileName: everything up to and including its
// last delimiter, or an empty string when it has none.
std::string ExtractFilePath(const std::string& FileName);
// The rest of FileName after its directory part.
std::string ExtractFileName(const std::string& FileName);
