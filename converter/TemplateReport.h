#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What --check says of one template.
struct TTemplateReport {
    std::string File;                 // its path, as a run's messages name it
    std::size_t Values = 0;           // how many values a run takes from it
    std::string Summary;              // ", Nord Modular patch 2.10, 32 blocks of 15 values, DSP load ..."
    std::vector<std::string> Details; // lines that name the blocks to look at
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
