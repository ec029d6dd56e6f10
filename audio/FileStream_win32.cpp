/*
 * Read() turns the stream's position into an offset in the file by stepping over the gap, reads
 * there, lays the patches over the bytes and moves the position on. Seek() moves the same
 * position, under the same lock. The object lives by its COM reference count, and calls that would
 * change, copy or clone the stream are refused.
 */
#include "FileStream_win32.h"

#include "platform/PointerFromInteger.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace {

class TFileStream final : public IStream {
public:
    // The gap is cut to what lies within Length, so the subtraction can't wrap: with Length 1000,
    // a gap of 300 bytes at 900 becomes 100 bytes at 900, and the stream is 900 long. A gap that
    // starts beyond Length becomes empty.
    TFileStream(TFileHandle File, std::uint64_t Length, std::vector<TStreamPatch> Patches, TStreamGap Gap)
        : FFile(std::move(File)), FPatches(std::move(Patches)),
          FGap{std::min(Gap.At, Length), std::min(Gap.Bytes, Length - std::min(Gap.At, Length))},
          FLength(Length - FGap.Bytes)
    {
    }
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Object) override
    {
        if (Object == nullptr)
            return E_POINTER;
        if (Id == IID_IUnknown || Id == IID_ISequentialStream || Id == IID_IStream) {
            *Object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++FReferences; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local, since no member may be touched after the delete.
        const ULONG Left = --FReferences;
        if (Left == 0)
            delete this;
        return Left;
    }

    HRESULT STDMETHODCALLTYPE Read(void* Buffer, ULONG Size, ULONG* Read) override
    {
        // Held for the whole read, so that no other thread moves FAt between its use and its
        // advance.
        const std::lock_guard Guard(FLock);
        ULONG Got = 0;
        HRESULT Result = S_OK;
        // Up to the gap, then on from its end: at most two reads.
        while (Got < Size && FAt < FLength) {
            const bool Before = FAt < FGap.At;
            // With a gap of 50 bytes at 100, a read of 80 from position 60 takes 40 bytes at
            // offset 60; FAt is then 100, and the other 40 come from offset 150.
            const std::uint64_t Real = Before ? FAt : FAt + FGap.Bytes;
            const std::uint64_t Room = (Before ? FGap.At : FLength) - FAt;
            const auto Wanted = static_cast<DWORD>(std::min<std::uint64_t>(Size - Got, Room));
            // At this stream's own position, whatever the handle's.
            OVERLAPPED At{};
            At.Offset = static_cast<DWORD>(Real);
            At.OffsetHigh = static_cast<DWORD>(Real >> 32);
            DWORD Done = 0;
            char* Into = static_cast<char*>(Buffer) + Got;
            // A read that starts at the file's end fails with ERROR_HANDLE_EOF when given an
            // OVERLAPPED. That counts as a short read, not a fault, as when the file is shorter
            // than Length.
            if (ReadFile(PointerFromInteger<HANDLE>(FFile.Native()), Into, Wanted, &Done, &At) == FALSE &&
                GetLastError() != ERROR_HANDLE_EOF)
                Result = STG_E_READFAULT;
            Patch(Into, Real, Done);
            Got += Done;
            FAt += Done;
            if (FAILED(Result) || Done < Wanted)
                break;
        }
        if (Read != nullptr)
            *Read = Got;
        return FAILED(Result) ? Result : Got < Size ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER Move, DWORD Origin, ULARGE_INTEGER* Now) override
    {
        const std::lock_guard Guard(FLock);
        std::int64_t From = 0;
        if (Origin == STREAM_SEEK_CUR)
            From = static_cast<std::int64_t>(FAt);
        else if (Origin == STREAM_SEEK_END)
            From = static_cast<std::int64_t>(FLength);
        else if (Origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        const std::int64_t To = From + Move.QuadPart;
        if (To < 0)
            return STG_E_INVALIDFUNCTION;
        // A position past the end is accepted; Read() there gives no bytes and S_FALSE.
        FAt = static_cast<std::uint64_t>(To);
        if (Now != nullptr)
            Now->QuadPart = FAt;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* Stats, DWORD) override
    {
        if (Stats == nullptr)
            return STG_E_INVALIDPOINTER;
        *Stats = STATSTG{};
        Stats->type = STGTY_STREAM;
        Stats->cbSize.QuadPart = FLength;
        Stats->grfMode = STGM_READ | STGM_SHARE_DENY_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    ~TFileStream() = default;

    // The patches over the Size bytes read from the file's offset Real on
    // into Buffer.
    void Patch(char* Buffer, std::uint64_t Real, std::uint64_t Size) const
    {
        // Only the overlap is copied: a patch of 2 bytes at 34, over 16 bytes read from 32,
        // changes Buffer[2] and Buffer[3]. Without an overlap From is not below To, and nothing
        // changes. Where patches overlap, the later one wins.
        for (const TStreamPatch& P : FPatches) {
            const std::uint64_t From = std::max(P.At, Real);
            const std::uint64_t To = std::min(P.At + P.Bytes.size(), Real + Size);
            for (std::uint64_t I = From; I < To; ++I)
                Buffer[I - Real] = P.Bytes[static_cast<std::size_t>(I - P.At)];
        }
    }

    std::atomic<ULONG> FReferences = 1;
    std::mutex FLock;
    TFileHandle FFile;
    std::vector<TStreamPatch> FPatches;
    // Must stay declared before FLength, whose initializer reads the gap already cut to size.
    TStreamGap FGap;
    // The stream's length, the gap left out.
    std::uint64_t FLength;
    std::uint64_t FAt = 0;
};

} // namespace

TComPtr<IStream> FileStreamOf(TFileHandle File, std::uint64_t Length, std::vector<TStreamPatch> Patches,
                              TStreamGap Gap)
{
    // The count starts at 1, and that reference is the one Stream takes over, so there is no
    // AddRef() here.
    TComPtr<IStream> Stream;
    // COM's own count owns it from here on.
    *Stream.Out() = new TFileStream(std::move(File), Length, std::move(Patches), Gap);
    return Stream;
}
