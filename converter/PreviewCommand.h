#pragma once
// --preview WAV [PREVIEW OPTIONS] PATCH...: the preview's options read
// into its readings, the WAV written, and what is printed of it.

#include "Options.h"

// Called once the table's rules have passed Options.
int PreviewCommand(const TOptions& Options);
