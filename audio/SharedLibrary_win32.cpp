#include "SharedLibrary.h"

#include "platform/WideText.h"

#include <windows.h>

TSharedLibrary::TSharedLibrary(const char* Library, const std::string& ForFile)
    : FLibrary(Library), FForFile(ForFile)
{
    // Only from the system's folder, never from beside the sample or the
    // program.
    const std::optional<std::wstring> Wide = WideFromUtf8(FLibrary);
    if (Wide)
        FHandle = LoadLibraryExW(Wide->c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (FHandle == nullptr)
        throw TAudioError("'" + ForFile + "' needs " + FLibrary + ", which this Windows lacks");
}

TSharedLibrary::~TSharedLibrary()
{
    (void)FreeLibrary(static_cast<HMODULE>(FHandle));
}

TSharedLibrary::TAddress TSharedLibrary::Address(const char* Name) const
{
    const FARPROC Found = GetProcAddress(static_cast<HMODULE>(FHandle), Name);
    if (Found == nullptr)
        throw TAudioError("'" + FForFile + "' needs " + Name + " of " + FLibrary + ", which it lacks");
    return reinterpret_cast<TAddress>(Found);
}
