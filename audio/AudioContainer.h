#pragma once

// The containers whose headers are read (AudioHeader.h), one file each
// with its header reader and frame walk: WavContainer.cpp,
// AiffContainer.cpp, FlacContainer.cpp, OggContainer.cpp, Mp3Container.cpp.
// AudioHeader.cpp holds the list of them.

#include "AudioHeader.h"
#include "FrameWalk.h"
#include "HeaderBytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

struct TAudioContainer {
    TAudioKind Kind;
    // Whether the first bytes of a file are of this container, Tag of them
    // an ID3 tag (0 for none).
    bool (*Signature)(std::string_view Head, std::size_t Tag);
    // Whether it may come after an ID3 tag.
    bool AfterId3;
    // Reads the header into Header, its Kind set; raises TAudioError
    // naming the file.
    void (*ReadHeader)(const THeaderBytes& Bytes, TAudioHeader& Header);
    // The walk of its frames, the bytes of Head from the first frame on
    // already taken, Head being at Base in the file; nullptr where it has
    // none, or Head holds no frame.
    std::unique_ptr<TFrameWalk> (*WalkFrom)(std::string_view Head, std::uint64_t Base);
};

extern const TAudioContainer WavContainer;
extern const TAudioContainer AiffContainer;
extern const TAudioContainer FlacContainer;
extern const TAudioContainer OggContainer;
extern const TAudioContainer Mp3Container;
