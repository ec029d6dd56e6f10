#pragma once

#include <string>

// Which characters end the directory part of a file name.
// Windows names split after a backslash, a drive colon or a slash, which
// Windows takes for a backslash; on POSIX systems the backslash and colon
// are ordinary characters and only the slash counts. No byte of a UTF-8
// character other than ASCII is one of these.
inline bool IsPathDelimiter(char C)
{
#ifdef _WIN32
    return C == '\\' || C == ':' || C == '/';
#else
    return C == '/';
#endif
}

// The delimiter the program itself puts between a folder and a name.
#ifdef _WIN32
constexpr char PathDelimiter = '\\';
#else
constexpr char PathDelimiter = '/';
#endif

// Index just past the last delimiter in Name, or 0 when it has none:
// Name.substr(0, i) is the directory part, Name.substr(i) the name part.
inline std::size_t DirectoryPartLength(const std::string& Name)
{
    for (std::size_t I = Name.size(); I > 0; --I)
        if (IsPathDelimiter(Name[I - 1]))
            return I;
    return 0;
}
