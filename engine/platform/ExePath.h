#pragma once

#include <string>

// Full path of the running program file, symbolic links resolved, or an
// empty string when the system won't say.
std::string ExecutablePath();
