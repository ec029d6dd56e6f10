// FLAC, after an ID3 tag or not: STREAMINFO's rate and length, and the
// walk of its frames by their checksums, for the first frame that fails
// one.

#include "AudioContainer.h"

namespace {

// The frames of a FLAC stream from its first frame on: the first frame
// inside the file that fails its checksum, and the samples before it.
// Decoders stop at such a frame, each at its own point, or decode it as
// other sound.
class TFlacFrames : public TFrameWalk {
public:
    explicit TFlacFrames(std::uint64_t FirstFrame) : TFrameWalk(FirstFrame), FFirst(FirstFrame) {}

    void Finish(const std::string& Path, TAudioHeader& Header) const override
    {
        if (FSkipped) {
            Header.Damage = FSkipped;
            Header.Skipped = FSkipped;
        }
        if (FDamage) {
            Header.Damage = Header.Damage ? Header.Damage : FDamage;
            if (FGood == 0)
                throw TAudioError("'" + Path + "' is damaged: its first frame, at byte " +
                                  std::to_string(Header.Damage->At) +
                                  ", cannot be read, and none of its audio comes before it");
            Header.FramesBeforeDamage = FGood;
        }
    }

private:
    static std::uint8_t Crc8(std::string_view B)
    {
        unsigned Crc = 0;
        for (const char C : B) {
            Crc ^= static_cast<unsigned char>(C);
            for (int I = 0; I < 8; ++I)
                Crc = (Crc & 0x80) != 0 ? (Crc << 1 ^ 0x07) & 0xFF : Crc << 1 & 0xFF;
        }
        return static_cast<std::uint8_t>(Crc);
    }
    // The CRC-16 of B, going on from Crc, that of the bytes before.
    static unsigned Crc16(std::string_view B, unsigned Crc = 0)
    {
        for (const char C : B) {
            Crc ^= static_cast<unsigned>(static_cast<unsigned char>(C)) << 8;
            for (int I = 0; I < 8; ++I)
                Crc = (Crc & 0x8000) != 0 ? (Crc << 1 ^ 0x8005) & 0xFFFF : Crc << 1 & 0xFFFF;
        }
        return Crc;
    }

    // The block size of a frame header at At in the buffer whose CRC-8
    // holds, or 0.
    std::size_t BlockAt(std::size_t At) const
    {
        const std::string_view B = FBuffer;
        if (At + 16 > B.size() || Byte(B, At) != 0xFF || (Byte(B, At + 1) & 0xFE) != 0xF8)
            return 0;
        const unsigned SizeCode = Byte(B, At + 2) >> 4;
        const unsigned RateCode = Byte(B, At + 2) & 0x0F;
        if (SizeCode == 0 || RateCode == 15 || (Byte(B, At + 3) >> 4) > 10 || (Byte(B, At + 3) & 1) != 0)
            return 0;
        // The frame or sample number, UTF-8 coded.
        std::size_t Pos = At + 4;
        const unsigned Lead = Byte(B, Pos);
        std::size_t Extra = 0;
        while (Extra < 7 && (Lead & (0x80U >> Extra)) != 0)
            ++Extra;
        if (Extra == 1 || Extra == 7)
            return 0;
        Pos += Extra == 0 ? 1 : Extra;
        std::size_t Block = 0;
        if (SizeCode == 1)
            Block = 192;
        else if (SizeCode <= 5)
            Block = std::size_t{576} << (SizeCode - 2);
        else if (SizeCode == 6)
            Block = Byte(B, Pos++) + 1U;
        else if (SizeCode == 7) {
            Block = (Byte(B, Pos) << 8 | Byte(B, Pos + 1)) + 1U;
            Pos += 2;
        } else
            Block = std::size_t{256} << (SizeCode - 8);
        Pos += RateCode == 12 ? 1 : RateCode == 13 || RateCode == 14 ? 2 : 0;
        if (Crc8(B.substr(At, Pos - At)) != Byte(B, Pos))
            return 0;
        return Block;
    }

    void Walk(bool AtEnd) override
    {
        while (!FStopped) {
            const std::size_t Block = BlockAt(0);
            if (Block == 0 && FAt == FFirst && !FSkipped) {
                // The first frame spoilt: on to the next that reads as one,
                // as decoders go.
                std::size_t Next = 1;
                while (Next + 16 <= FBuffer.size() && !(BlockAt(Next) > 0 && Closes(Next, AtEnd)))
                    ++Next;
                if (Next + 16 > FBuffer.size() && !AtEnd && FBuffer.size() <= MostFrame)
                    return;
                if (Next + 16 <= FBuffer.size()) {
                    FSkipped = TAudioHeader::TDamage{FAt, Next};
                    Pass(Next);
                    continue;
                }
            }
            if (Block == 0) {
                if (FBuffer.size() < 16 && !AtEnd)
                    return;
                // No frame where one should start: damage, unless the file
                // ends in what can't be a whole frame.
                if (!(AtEnd && FBuffer.size() < 16))
                    Stop();
                FStopped = true;
                return;
            }
            // The frame ends where a frame that its checksum closes begins;
            // the checksum runs on over the bytes looked at, once each.
            std::size_t Next = 1;
            bool Closed = false;
            std::size_t Summed = 0;
            unsigned Crc = 0;
            const auto SumTo = [&](std::size_t End) {
                Crc = Crc16(std::string_view(FBuffer).substr(Summed, End - Summed), Crc);
                Summed = End;
            };
            for (;;) {
                Next = FBuffer.find('\xFF', Next);
                if (Next == std::string::npos || Next + 16 > FBuffer.size())
                    break;
                if (Next >= 4 && BlockAt(Next) > 0) {
                    SumTo(Next - 2);
                    if (Crc == (Byte(FBuffer, Next - 2) << 8 | Byte(FBuffer, Next - 1))) {
                        Closed = true;
                        break;
                    }
                }
                ++Next;
            }
            if (!Closed && AtEnd && FBuffer.size() >= 4 && FBuffer.size() - 2 >= Summed) {
                SumTo(FBuffer.size() - 2);
            }
            if (!Closed && AtEnd && FBuffer.size() >= 4 && Summed == FBuffer.size() - 2 &&
                Crc == (Byte(FBuffer, FBuffer.size() - 2) << 8 | Byte(FBuffer, FBuffer.size() - 1))) {
                FGood += Block; // the last frame
                FStopped = true;
                return;
            }
            if (!Closed) {
                // A frame is at most a few hundred kB: beyond that it is
                // damage; at the end, so are frames after this one (the
                // last one, cut, is a cut).
                if (FBuffer.size() > MostFrame || (AtEnd && AnyFrameAfterFirst()))
                    Stop();
                FStopped = FStopped || AtEnd || FBuffer.size() > MostFrame;
                return;
            }
            FGood += Block;
            Pass(Next);
        }
    }

    // Whether the frame header at Start begins a whole frame: one that the
    // next frame's header, or the end of the file, closes with its
    // checksum.
    bool Closes(std::size_t Start, bool AtEnd) const
    {
        const std::string_view B = FBuffer;
        for (std::size_t Next = B.find('\xFF', Start + 4); Next != std::string_view::npos && Next + 16 <= B.size();
             Next = B.find('\xFF', Next + 1))
            if (BlockAt(Next) > 0 && Crc16(B.substr(Start, Next - 2 - Start)) == (Byte(B, Next - 2) << 8 | Byte(B, Next - 1)))
                return true;
        return AtEnd && B.size() >= Start + 6 &&
               Crc16(B.substr(Start, B.size() - 2 - Start)) == (Byte(B, B.size() - 2) << 8 | Byte(B, B.size() - 1));
    }

    bool AnyFrameAfterFirst() const
    {
        for (std::size_t At = FBuffer.find('\xFF', 1); At != std::string::npos; At = FBuffer.find('\xFF', At + 1))
            if (BlockAt(At) > 0)
                return true;
        return false;
    }

    void Stop()
    {
        FDamage = TAudioHeader::TDamage{FAt, 0};
        FBuffer.clear();
    }

    static constexpr std::size_t MostFrame = std::size_t{1} << 20;
    std::uint64_t FFirst;
    // The bytes from the first frame on that hold no frame, up to the next
    // one, where the first frame is spoilt.
    std::optional<TAudioHeader::TDamage> FSkipped;
    std::uint64_t FGood = 0;
};

// Where a FLAC file's first frame starts, after its metadata blocks; 0
// where they run beyond Head.
std::size_t FirstFlacFrame(std::string_view Head, std::size_t At)
{
    At += 4; // "fLaC"
    for (;;) {
        if (At + 4 > Head.size())
            return 0;
        const bool Last = (Byte(Head, At) & 0x80) != 0;
        At += 4 + (Byte(Head, At + 1) << 16 | Byte(Head, At + 2) << 8 | Byte(Head, At + 3));
        if (Last)
            return At <= Head.size() ? At : 0;
    }
}

bool Signature(std::string_view Head, std::size_t Tag)
{
    return HasAt(Head, Tag, "fLaC");
}

void ReadHeader(const THeaderBytes& B, TAudioHeader& Header)
{
    const std::string_view Head = B.Head();
    const std::size_t At = Id3Length(Head);
    Header.Coding = "FLAC";
    // STREAMINFO, the first block: 20 bits of rate, and 36 bits of
    // total samples, 0 when unknown.
    const std::size_t Info = At + 8;
    if ((Byte(Head, At + 4) & 0x7F) == 0 && Info + 18 <= Head.size())
        B.CheckRate(TAudioKind::Flac,
                    Byte(Head, Info + 10) << 12 | Byte(Head, Info + 11) << 4 | Byte(Head, Info + 12) >> 4);
    const std::uint64_t Total = static_cast<std::uint64_t>(Byte(Head, Info + 13) & 0x0F) << 32 | Be32(Head, Info + 14);
    if ((Byte(Head, At + 4) & 0x7F) == 0 && Total > 0)
        Header.StatedFrames = Total;
}

std::unique_ptr<TFrameWalk> WalkFrom(std::string_view Head, std::uint64_t Base)
{
    const std::size_t FirstFrame = FirstFlacFrame(Head, Id3Length(Head));
    if (FirstFrame == 0)
        return nullptr;
    auto Walk = std::make_unique<TFlacFrames>(Base + FirstFrame);
    Walk->Take(Head.substr(FirstFrame));
    return Walk;
}

} // namespace

const TAudioContainer FlacContainer = {TAudioKind::Flac, Signature, true, ReadHeader, WalkFrom};
