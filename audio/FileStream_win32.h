#pragma once

// A file read as a COM stream that ends at a length of its own, short of
// the file's end, in which a few bytes read as others, and from which one
// stretch of bytes may be left out: Media Foundation's source reader is
// given a file so.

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

// Bytes of the file that the stream leaves out: those after them follow
// those before them at once.
struct TStreamGap {
    std::uint64_t At = 0;
    std::uint64_t Bytes = 0;
};

// The first Length bytes of File, which the stream holds open, with
// Patches (at the file's own offsets) and without Gap; read only.
TComPtr<IStream> FileStreamOf(TFileHandle File, std::uint64_t Length, std::vector<TStreamPatch> Patches,
                              TStreamGap Gap = {});
