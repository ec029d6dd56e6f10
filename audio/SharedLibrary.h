#pragma once

// A system library loaded while this object lives, and its functions by
// name (one file per platform). The audio libraries are loaded this way,
// only by a run that reads an audio file.

#include <string>

#include "AudioFile.h"

class TSharedLibrary {
public:
    // Raises TAudioError, naming the library and the file that needed it,
    // when the library is not there.
    TSharedLibrary(const char* Library, const std::string& ForFile);
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;
    ~TSharedLibrary();

    // The function Name, of the type F is declared with; raises TAudioError
    // when the library has no such function.
    template <typename TFunction>
    TFunction* Function(const char* Name) const
    {
        return reinterpret_cast<TFunction*>(Address(Name));
    }

private:
    using TAddress = void (*)();
    TAddress Address(const char* Name) const;

    void* FHandle = nullptr;
    std::string FLibrary;
    std::string FForFile;
};
