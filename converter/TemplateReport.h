#pragma once

#include "TextEnd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What --check says of one template.
struct TTemplateReport {
    std::string File;                 // its path, as a run's messages name it
    std::size_t Values = 0;           // how many values a run takes from it
    std::string Summary;              // ", Nord Modular patch 2.10, 32 blocks of 15 values, DSP load ..."
    std::vector<std::string> Details; // lines that name the blocks to look at
    TTextEnd End;                     // its size and end mark, for the warnings
};

// What --check says of the templates of a folder.
struct TTemplatesReport {
    std::vector<TTemplateReport> Templates; // from template 1 up to a missing one
    std::vector<std::string> Missing;       // a run's messages for that missing one
};

// Reads each template of AppDir (ending with a delimiter) once, line by line
// as a run does, the in-block flag carried from one template to the next,
// and tells of each the values a run takes from it, its kind, its blocks
// and, for a 2.10 patch, the DSP load of its modules. Stops at the first
// missing template, as a run does. Only reads; raises TInOutError on a file
// failure.
TTemplatesReport ReportTemplates(const std::string& AppDir);

// ", DSP load cycles 64%, ..., dynmem 43%" of modules of the types Types
// added to Summary, and a line in Details for each resource past 100 and
// for the module types the table lacks.
void ReportLoad(const std::vector<int>& Types, std::string& Summary, std::vector<std::string>& Details);

// "OscC", or "type 200" for a type the table lacks.
std::string KindText(int Type);

// A line in Details for each run of modules of the 2.10 text Text whose
// keys an editor loads otherwise than its P lines say, or the editors each
// other, named after Template; one for the modules g2ools cannot read.
void ReportLoading(std::string_view Text, const std::string& Template, std::vector<std::string>& Details);
