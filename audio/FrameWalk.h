#pragma once

// The walk through a file's frames or pages, given piece by piece as the
// file is read from its first frame on, once for every container that
// has one (FLAC, MP3, Ogg): the bytes not yet walked, where they start in
// the file, and the first damage found. Each container's walk says how a
// frame ends and what it makes of the header.

#include "AudioHeader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TFrameWalk {
public:
    explicit TFrameWalk(std::uint64_t FirstFrame) : FAt(FirstFrame) {}
    TFrameWalk(const TFrameWalk&) = delete;
    TFrameWalk& operator=(const TFrameWalk&) = delete;
    virtual ~TFrameWalk() = default;

    // The next bytes of the file.
    void Take(std::string_view Piece)
    {
        Keep(Piece);
        if (FStopped)
            return;
        FBuffer.append(Piece);
        Walk(false);
    }
    // The end of the file: a last frame that breaks off there is a cut,
    // not damage.
    void End() { Walk(true); }

    // The first stretch within the file that is no frame, where the walk
    // can tell.
    const std::optional<TAudioHeader::TDamage>& Damage() const noexcept { return FDamage; }
    // The last bytes of the file, where the container's header is read
    // from them too.
    virtual std::string_view Tail() const { return {}; }
    // What the walk found, into the Header read of the file Path; raises
    // TAudioError for damage that leaves no audio.
    virtual void Finish(const std::string& Path, TAudioHeader& Header) const = 0;

protected:
    // Walks the buffer as far as it goes, or to the end.
    virtual void Walk(bool AtEnd) = 0;
    // Sees every piece, walked or not.
    virtual void Keep(std::string_view /*Piece*/) {}
    // Bytes walked, gone from the buffer.
    void Pass(std::size_t Bytes)
    {
        FBuffer.erase(0, Bytes);
        FAt += Bytes;
    }

    std::string FBuffer;
    // Where the buffer starts in the file.
    std::uint64_t FAt;
    bool FStopped = false;
    std::optional<TAudioHeader::TDamage> FDamage;
};
