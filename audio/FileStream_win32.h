#pragma once

// A file read as a COM stream that ends at a length of its own, short of
// the file's end, and in which a few bytes read as others: Media
// Foundation's source reader is given a file so.

#include "ComPtr.h"

#include "platform/FileSystem.h"

#include <windows.h>

#include <objidl.h>

#include <cstdint>
#include <string>
#include <vector>

// Bytes that read in place of the file's from At on.
struct TStreamPatch {
    std::uint64_t At = 0;
    std::string Bytes;
};

// The first Length bytes of File, which the stream holds open, with
// Patches; read only.
TComPtr<IStream> FileStreamOf(TFileHandle File, std::uint64_t Length, std::vector<TStreamPatch> Patches);
