// tindrel2-module-table FILE writes the module table's rows for the
// scripts (scripts/make-examples.py, scripts/draw-patch.py) to FILE, one
// row a line, tab-separated, under a line of column names; --check FILE
// says whether FILE holds them already.

#include "ModuleTable.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string TableText()
{
    std::ostringstream Text;
    Text << "type\tname\ttitle\theight\tinputs\toutputs\n";
    for (const TModuleType& Row : ModuleTypes())
        Text << Row.Type << '\t' << Row.Name << '\t' << Row.Title << '\t' << Row.Height << '\t'
             << Row.Connectors.Inputs << '\t' << Row.Connectors.Outputs << '\n';
    return Text.str();
}

} // namespace

int main(int Argc, char** Argv)
{
    const std::string Usage = "usage: tindrel2-module-table [--check] FILE";
    const bool Check = Argc == 3 && std::string(Argv[1]) == "--check";
    if (Argc != 2 && !Check) {
        std::cerr << Usage << '\n';
        return 64;
    }
    const std::string Path = Argv[Argc - 1];
    if (Check) {
        std::ifstream In(Path, std::ios::binary);
        const std::string Held((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (Held == TableText())
            return 0;
        std::cerr << Path << " is not what the module table (patch/ModuleTable.cpp) gives: "
                  << "write it again with tindrel2-module-table " << Path << '\n';
        return 1;
    }
    std::ofstream Out(Path, std::ios::binary);
    Out << TableText();
    Out.close();
    if (!Out) {
        std::cerr << "cannot write " << Path << '\n';
        return 1;
    }
    return 0;
}
