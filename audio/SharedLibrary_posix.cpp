#include "SharedLibrary.h"

#include <dlfcn.h>

TSharedLibrary::TSharedLibrary(const char* Library, const std::string& ForFile)
    : FHandle(::dlopen(Library, RTLD_NOW | RTLD_LOCAL)), FLibrary(Library), FForFile(ForFile)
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
