#include "Console.h"

#include <iostream>

std::vector<std::string> ProgramArguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv, argv + argc);
}

bool WriteOut(const std::string& Text)
{
    std::cout << Text;
    return static_cast<bool>(std::cout);
}

bool WriteErr(const std::string& Text)
{
    std::cout.flush();
    std::cerr << Text;
    return static_cast<bool>(std::cerr);
}

bool OutputFailed()
{
    std::cout.flush();
    return !std::cout;
}
