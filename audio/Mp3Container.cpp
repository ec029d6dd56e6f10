// MP3, after an ID3 tag or not: the MPEG frames' lengths, the Xing or
// Info frame's count and the LAME tag's delay and padding, and the walk
// of the frames, for the first stretch of bytes between them.

#include "AudioContainer.h"

#include <algorithm>

namespace {

// An MPEG audio frame header (layer I to III, a valid rate and bit rate).
bool IsMpegFrame(std::string_view B, std::size_t At)
{
    const unsigned B1 = Byte(B, At + 1);
    const unsigned B2 = Byte(B, At + 2);
    return At + 4 <= B.size() && Byte(B, At) == 0xFF && (B1 & 0xE0) == 0xE0 && (B1 >> 3 & 3) != 1 &&
           (B1 >> 1 & 3) != 0 && (B2 >> 4) != 15 && (B2 >> 2 & 3) != 3;
}

// The length in bytes of the MPEG audio frame whose header is at At, or 0
// for a free-format one, which states none.
std::size_t MpegFrameLength(std::string_view B, std::size_t At)
{
    static constexpr unsigned short Kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 layers II, III
    };
    static constexpr unsigned Rates[3] = {44100, 48000, 32000};
    const unsigned B1 = Byte(B, At + 1);
    const unsigned B2 = Byte(B, At + 2);
    const unsigned Version = B1 >> 3 & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const unsigned Layer = 4 - (B1 >> 1 & 3); // 1 to 3
    const bool One = Version == 3;
    const unsigned Table = One ? Layer - 1 : (Layer == 1 ? 3 : 4);
    const std::size_t Bitrate = std::size_t{Kbps[Table][B2 >> 4]} * 1000;
    const unsigned Rate = Rates[B2 >> 2 & 3] >> (One ? 0 : Version == 2 ? 1 : 2);
    const std::size_t Padding = B2 >> 1 & 1;
    if (Layer == 1)
        return (12 * Bitrate / Rate + Padding) * 4;
    return (Layer == 3 && !One ? 72 : 144) * Bitrate / Rate + Padding;
}

// The length of the frame at At, or 0 for no frame or a free-format one.
std::size_t FrameLengthAt(std::string_view B, std::size_t At)
{
    return IsMpegFrame(B, At) ? MpegFrameLength(B, At) : 0;
}

// Whether two frames that follow one another start at At: where the
// frames start again after damage.
bool TwoFramesAt(std::string_view B, std::size_t At)
{
    const std::size_t Length = FrameLengthAt(B, At);
    return Length > 0 && IsMpegFrame(B, At + Length);
}

// The tags that may end a file.
bool IsEndTag(std::string_view B, std::size_t At)
{
    return HasAt(B, At, "TAG") || HasAt(B, At, "APETAGEX") || HasAt(B, At, "LYRICS");
}

// The chain of MPEG frames from the first, at At, as far as the bytes
// read go: a file of fewer than two whole frames of audio (the first
// one may be a Xing header, Tagged) is refused.
void CheckFirstFrames(const THeaderBytes& B, std::size_t At, bool Tagged)
{
    const std::string_view Head = B.Head();
    const std::size_t End = static_cast<std::size_t>(std::min<std::uint64_t>(B.FileSize(), Head.size()));
    const bool Whole = Head.size() >= B.FileSize();
    std::size_t Frames = 0;
    bool Chained = true; // every frame so far follows the one before
    bool Broken = false; // bytes between frames
    while (At < End) {
        const std::size_t Length = FrameLengthAt(Head, At);
        if (Length == 0 && IsMpegFrame(Head, At))
            return; // free format: its frames state no length
        if (Length > 0) {
            if (At + Length > End)
                break;
            ++Frames;
            At += Length;
            continue;
        }
        if (IsEndTag(Head, At))
            break;
        // Damage: the next two frames that follow one another.
        std::size_t Next = At + 1;
        while (Next < End && !TwoFramesAt(Head, Next))
            ++Next;
        Broken = Broken || Frames > 0;
        Chained = Chained && Frames > (Tagged ? 1U : 0U) + 1;
        if (Next >= End)
            break;
        At = Next;
    }
    const std::size_t Audio = Frames - std::min<std::size_t>(Frames, Tagged ? 1 : 0);
    if (!Whole || Audio >= 2)
        return;
    if (!Chained || Broken)
        throw TAudioError(B.Quoted() + " is a damaged MP3 file: its frames do not follow one another");
    throw TAudioError(B.Quoted() + " is cut short within its first frames: it holds no audio");
}

// The frames of an MP3 stream from its first frame on: the first stretch
// of bytes between frames, where the chain of frames breaks and starts
// again further on.
class TMp3Frames : public TFrameWalk {
public:
    using TFrameWalk::TFrameWalk;

    void Finish(const std::string& /*Path*/, TAudioHeader& Header) const override
    {
        // An Info or Xing frame that counts no frames: all that follow it.
        if (Header.Mp3Gap && Header.Mp3Gap->Whole == 0) {
            const std::uint64_t Whole =
                (FFramesBefore - std::min<std::uint64_t>(FFramesBefore, 1)) * Header.Mp3FrameSamples;
            if (Whole > Header.Mp3Gap->Delay + Header.Mp3Gap->Padding && !FDamage) {
                Header.Mp3Gap->Whole = Whole;
                Header.StatedFrames = Whole - Header.Mp3Gap->Delay - Header.Mp3Gap->Padding;
            } else {
                Header.Mp3Gap.reset();
            }
        }
        if (FDamage) {
            Header.Damage = FDamage;
            // Decoders go over a hole each in its own way, or stop some frames
            // before it (libmpg123 drops up to six it holds): the audio before
            // it, less eight frames, and less what is trimmed of the start.
            constexpr std::uint64_t Margin = 8;
            const std::uint64_t Audio = FFramesBefore - (Header.Mp3FirstIsTag ? 1 : 0);
            const std::uint64_t Trimmed = Header.Mp3Gap ? Header.Mp3Gap->Delay + 529 : 0;
            const std::uint64_t Kept = Audio > Margin ? (Audio - Margin) * Header.Mp3FrameSamples : 0;
            // Damage before any audio that is kept (a spoilt Xing or Info
            // frame, a first frame): decoders go on from the next frame, as
            // they go over damage at any other point.
            if (Kept > Trimmed)
                Header.FramesBeforeDamage = Kept - Trimmed;
        }
    }

private:
    void Walk(bool AtEnd) override
    {
        std::size_t At = 0;
        while (!FStopped) {
            if (At + 4 > FBuffer.size())
                break;
            if (IsMpegFrame(FBuffer, At)) {
                const std::size_t Length = FrameLengthAt(FBuffer, At);
                if (Length == 0) { // free format: its frames state no length
                    FStopped = true;
                    break;
                }
                if (At + Length > FBuffer.size())
                    break;
                At += Length;
                if (!FDamage)
                    ++FFramesBefore;
                continue;
            }
            if (IsEndTag(FBuffer, At)) {
                FStopped = true;
                break;
            }
            // Damage, up to the next two frames that follow one another.
            std::size_t Next = At + 1;
            while (Next + 4 <= FBuffer.size()) {
                const std::size_t Length = FrameLengthAt(FBuffer, Next);
                if (Length > 0 && Next + Length + 4 > FBuffer.size() && !AtEnd)
                    break; // more is needed to tell
                if (TwoFramesAt(FBuffer, Next))
                    break;
                ++Next;
            }
            const bool Found = Next + 4 <= FBuffer.size() && TwoFramesAt(FBuffer, Next);
            if (!Found && !AtEnd && FBuffer.size() - At < MostGap)
                break;
            // The damage runs to the next two frames, or to the end: bytes
            // after the last frame (a cut, or a tag of another kind) are no
            // damage inside.
            if (Found && !FDamage)
                FDamage = TAudioHeader::TDamage{FAt + At, Next - At};
            if (!Found) {
                FStopped = true;
                break;
            }
            At = Next;
        }
        FBuffer.erase(0, std::min(At, FBuffer.size()));
        FAt += At;
    }

    // The most bytes looked through for the frames after damage.
    static constexpr std::size_t MostGap = std::size_t{1} << 20;
    // The frames before the damage.
    std::uint64_t FFramesBefore = 0;
};

bool Signature(std::string_view Head, std::size_t Tag)
{
    return IsMpegFrame(Head, Tag);
}

void ReadHeader(const THeaderBytes& B, TAudioHeader& Header)
{
    const std::string_view Head = B.Head();
    const std::size_t At = Id3Length(Head);
    Header.Coding = "MP3";
    const unsigned B1 = Byte(Head, At + 1);
    const unsigned Version = B1 >> 3 & 3; // 3: MPEG-1
    const unsigned Layer = B1 >> 1 & 3;   // 1: layer III
    const bool Mono = (Byte(Head, At + 3) >> 6) == 3;
    const std::size_t Side = Version == 3 ? (Mono ? 17 : 32) : (Mono ? 9 : 17);
    const std::size_t Tag = At + 4 + Side;
    const std::uint64_t PerFrame = Layer == 3 ? 384 : Layer == 2 || Version == 3 ? 1152 : 576;
    Header.Mp3FrameSamples = PerFrame;
    Header.Mp3FirstIsTag = HasAt(Head, Tag, "Xing") || HasAt(Head, Tag, "Info");
    if (!Header.Mp3FirstIsTag)
        return CheckFirstFrames(B, At, false);
    const std::uint32_t Flags = Be32(Head, Tag + 4);
    if ((Flags & 1) == 0)
        return CheckFirstFrames(B, At, true);
    std::uint64_t Frames = static_cast<std::uint64_t>(Be32(Head, Tag + 8)) * PerFrame;
    // The LAME tag after the Xing fields: the encoder's delay and padding.
    const std::size_t Lame = Tag + 8 + 4 + ((Flags & 2) != 0 ? 4 : 0) + ((Flags & 4) != 0 ? 100 : 0) +
                             ((Flags & 8) != 0 ? 4 : 0);
    if (Lame + 24 <= Head.size()) {
        const unsigned Delay = Byte(Head, Lame + 21) << 4 | Byte(Head, Lame + 22) >> 4;
        const unsigned Padding = (Byte(Head, Lame + 22) & 0x0F) << 8 | Byte(Head, Lame + 23);
        if (Delay + Padding < Frames && Delay + Padding > 0) {
            Header.Mp3Gap = TAudioHeader::TMp3Gap{Delay, Padding, Frames};
            Frames -= Delay + Padding;
        } else if (Frames == 0 && Delay + Padding > 0 && Delay + Padding < 1U << 16) {
            // A count of 0: the frames are counted as the file is
            // walked (ReadAudioHeader), and then trimmed alike.
            Header.Mp3Gap = TAudioHeader::TMp3Gap{Delay, Padding, 0};
        }
    }
    if (Frames > 0)
        Header.StatedFrames = Frames;
    CheckFirstFrames(B, At, true);
}

std::unique_ptr<TFrameWalk> WalkFrom(std::string_view Head, std::uint64_t Base)
{
    const std::size_t FirstFrame = Id3Length(Head);
    if (FirstFrame >= Head.size())
        return nullptr;
    auto Walk = std::make_unique<TMp3Frames>(Base + FirstFrame);
    Walk->Take(Head.substr(FirstFrame));
    return Walk;
}

} // namespace

const TAudioContainer Mp3Container = {TAudioKind::Mp3, Signature, true, ReadHeader, WalkFrom};
