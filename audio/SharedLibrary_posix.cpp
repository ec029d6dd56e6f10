#include "SharedLibrary.h"

#include <dlfcn.h>

// RTLD_NODELETE: the code stays to the end of the program, as the tables
// libsoxr keeps in its static data after soxr_delete() must, which
// unloading would lose (a leak, as LeakSanitizer reports).
TSharedLibrary::TSharedLibrary(const char* Library, const std::string& ForFile)
    : FHandle(::dlopen(Library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)), FLibrary(Library), FForFile(ForFile)
{
    if (FHandle == nullptr)
        throw TAudioError("'" + ForFile + "' needs " + FLibrary + ", which is not installed");
}

TSharedLibrary::~TSharedLibrary()
{
    (void)::dlclose(FHandle);
}

TSharedLibrary::TAddress TSharedLibrary::Address(const char* Name) const
{
    void* Found = ::dlsym(FHandle, Name);
    if (Found == nullptr)
        throw TAudioError("'" + FForFile + "' needs " + Name + " of " + FLibrary + ", which it lacks");
    // POSIX guarantees that a function's address survives this cast.
    return reinterpret_cast<TAddress>(Found);
}
