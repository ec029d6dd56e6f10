#pragma once

#include <string>
#include <vector>

// What --check says of one template beside its value count.
struct TTemplateReport {
    std::string Summary;              // ", Nord Modular patch 2.10, 32 blocks of 15 values, DSP load ..."
    std::vector<std::string> Details; // lines that name the blocks to look at
};

// Reads templates 1 to Count of AppDir (ending with a delimiter) line by
// line as a run does, the in-block flag carried from one template to the
// next, and tells of each its kind, its blocks and, for a 2.10 patch, the
// DSP load of its modules. Only reads; raises
// TInOutError on a file failure.
std::vector<TTemplateReport> ReportTemplates(const std::string& AppDir, int Count);
