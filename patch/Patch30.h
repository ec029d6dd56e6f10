#pragma once

// The synthesizer's own format, "Nord Modular patch 3.0": a 2.10 patch
// written in it, module for module as the maker's editor loads the 2.10
// text (PatchLoad.h), and a 3.0 text read into the same modules as a 2.10
// one, so that the preview and --check take either. Written from Jan
// Punter's "Nord modular patch file format for v3.03" (jMod/docs/
// patch303.htm in nmedit's tree), with g2ools' reader (nord/nm1/file.py)
// and Animatek NME's (source/model/PchFileIO.cpp, after 0.21) for how
// the editors take it; each rule in Patch30Writer.cpp and
// Patch30Reader.cpp names its source.

#include "PatchReader.h"

#include <optional>
#include <string>
#include <string_view>

// The areas of a 3.0 patch; P303: "the poly section starts with a 1 - the
// common section starts with a 0". 2.10 has one, the poly area.
constexpr int Patch30PolyArea = 1;
constexpr int Patch30CommonArea = 0;

// "module 3 (OscC)", or "module 3 (type 200)" for a type the resource
// table lacks, as the writer's refusals and the reader's problems name it.
std::string Patch30ModuleName(int Index, int Type);

// The 3.0 text of a patch, or why it cannot be written.
struct TPatch30Text {
    std::string Text;                   // lines ending in CR LF
    std::optional<std::string> Refused; // "module 3 (OscA): its type's parameters are not known here"
};

// The 3.0 form of Patch, read from a 2.10 text by ReadPatch for the maker's
// editor. A patch that is not 2.10, has problems of reading, holds a
// module type the module table (PatchLoad.h) lacks, a value outside its
// parameter's range, a name of more than 16 characters, morphs or MIDI
// controllers, or lacks a line the 3.0 form needs, is refused, with what
// is missing named.
TPatch30Text WritePatch30(const TPatchFile& Patch);

// The 3.0 text in Patch.Lines read, by ReadPatch, as it reads 2.10: the modules of the poly area,
// with their names, places (Row the 3.0 y halved, as 2.10 counts it),
// cables at the inputs they end in, and Loaded their [ParameterDump]
// values, which every editor reads alike. Modules of the common area, and
// whatever does not fit the layout, are problems.
void ReadPatch30(TPatchFile& Patch);
