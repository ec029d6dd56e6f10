#pragma once

// A file read as a COM stream that ends at a length of its own, short of
// the file's end: Media Foundation's source reader is given a file so.

#include "ComPtr.h"

#include "platform/FileSystem.h"

#include <windows.h>

#include <objidl.h>

#include <cstdint>

// The first Length bytes of File, which the stream holds open; read only.
TComPtr<IStream> FileStreamOf(TFileHandle File, std::uint64_t Length);
