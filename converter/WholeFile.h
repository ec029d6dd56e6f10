#pragma once

#include <string>

// The bytes of the file Path, read to its end: a patch as --check and
// --preview read it. Raises the file layer's errors.
std::string ReadWholeFile(const std::string& Path);
