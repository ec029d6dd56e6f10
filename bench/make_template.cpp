// tindrel2-make-template: writes one generated template, for measuring
// whole converter runs on large templates.

#include "TemplateMaker.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::cerr << "Usage: tindrel2-make-template short-lines|100KiB-lines|parameter-blocks BYTES FILE\n";
        return 64;
    }
    const auto Shape = ShapeNamed(argv[1]);
    char* End = nullptr;
    const unsigned long long Size = std::strtoull(argv[2], &End, 10);
    if (!Shape || End == argv[2] || *End != '\0') {
        std::cerr << "tindrel2-make-template: unknown shape or size\n";
        return 64;
    }
    const TGeneratedTemplate Template = MakeTemplate(*Shape, static_cast<std::size_t>(Size));
    std::ofstream Out(argv[3], std::ios::binary | std::ios::trunc);
    Out.write(Template.Text.data(), static_cast<std::streamsize>(Template.Text.size()));
    if (!Out.flush()) {
        std::cerr << "tindrel2-make-template: cannot write " << argv[3] << "\n";
        return 1;
    }
    std::cout << Template.BlockParameters << "\n";
    return 0;
}
