#pragma once

// Finding bytes in the text reader's buffer many at a time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextFileDetail {

// The reader's buffer has this much slack behind its data, so that the
// searches below may read whole words and blocks past the end.
constexpr std::size_t SearchSlack = 64;

// Eight bytes as a number, the first one lowest, whatever the byte order.
inline std::uint64_t LoadWord(const char* P)
{
    std::uint64_t Word;
    std::memcpy(&Word, P, sizeof Word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t Swapped = 0;
        for (int I = 0; I < 8; ++I)
            Swapped |= (Word >> (8 * I) & 0xFF) << (56 - 8 * I);
        Word = Swapped;
    }
    return Word;
}

// 0x80 in every byte of Word that equals C, 0 in the others.
inline std::uint64_t EqualBytes(std::uint64_t Word, char C)
{
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t X = Word ^ (0x0101010101010101ull * static_cast<unsigned char>(C)); // C becomes 0
    return ~(((X & Low7) + Low7) | X | Low7);
}

// Bit i set when Block[i] equals C, for the 64 bytes from Block on.
inline std::uint64_t ByteMask(const char* Block, char C)
{
#if defined(__SSE2__)
    const __m128i Wanted = _mm_set1_epi8(C);
    std::uint64_t Mask = 0;
    for (std::size_t Part = 0; Part < 4; ++Part) {
        const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 16 * Part));
        const auto Bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Wanted)));
        Mask |= std::uint64_t{Bits} << (16 * Part);
    }
    return Mask;
#else
    // The multiplication gathers the eight byte flags of a word into one byte.
    std::uint64_t Mask = 0;
    for (std::size_t W = 0; W < 8; ++W) {
        const std::uint64_t Flags = EqualBytes(LoadWord(Block + 8 * W), C) >> 7;
        Mask |= (Flags * 0x0102040810204080ull >> 56) << (8 * W);
    }
    return Mask;
#endif
}

// Bit i set when Block[i] is a CR and Block[i + 1] is not an LF, for the
// 64 bytes from Block on (65 are read).
inline std::uint64_t LoneBreakMask(const char* Block)
{
#if defined(__SSE2__)
    const __m128i Cr = _mm_set1_epi8('\r');
    const __m128i Lf = _mm_set1_epi8('\n');
    __m128i Lone[4];
    for (std::size_t Part = 0; Part < 4; ++Part) {
        const char* At = Block + 16 * Part;
        const __m128i Here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
        const __m128i Behind = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At + 1));
        Lone[Part] = _mm_andnot_si128(_mm_cmpeq_epi8(Behind, Lf), _mm_cmpeq_epi8(Here, Cr));
    }
    // Most blocks have none: one test for all four parts.
    const __m128i Any = _mm_or_si128(_mm_or_si128(Lone[0], Lone[1]), _mm_or_si128(Lone[2], Lone[3]));
    if (_mm_movemask_epi8(Any) == 0)
        return 0;
    std::uint64_t Mask = 0;
    for (std::size_t Part = 0; Part < 4; ++Part)
        Mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(Lone[Part]))} << (16 * Part);
    return Mask;
#else
    const std::uint64_t LineFeedsBehind = ByteMask(Block, '\n') >> 1 | std::uint64_t{Block[64] == '\n'} << 63;
    return ByteMask(Block, '\r') & ~LineFeedsBehind;
#endif
}

// The first CR in [Begin, End), or nullptr: eight bytes at a time first,
// for the many short lines, then the library's search.
inline const char* FindBreak(const char* Begin, const char* End)
{
    const char* P = Begin;
    for (int Words = 0; Words < 4 && P < End; ++Words, P += 8)
        if (const std::uint64_t Flags = EqualBytes(LoadWord(P), '\r')) {
            const char* Hit = P + std::countr_zero(Flags) / 8;
            return Hit < End ? Hit : nullptr;
        }
    if (P >= End)
        return nullptr;
    return static_cast<const char*>(std::memchr(P, '\r', static_cast<std::size_t>(End - P)));
}

// How many bytes of [Begin, End) equal C; up to SearchSlack bytes past End
// are read.
inline std::size_t CountBytes(const char* Begin, const char* End, char C)
{
    std::size_t Count = 0;
    const char* Block = Begin;
#if defined(__SSE2__)
    // Sixteen counters of a byte each, summed before they can overflow.
    const __m128i Wanted = _mm_set1_epi8(C);
    while (End - Block >= 16) {
        __m128i Counters = _mm_setzero_si128();
        for (int Round = 0; Round < 255 && End - Block >= 16; ++Round, Block += 16) {
            const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block));
            Counters = _mm_sub_epi8(Counters, _mm_cmpeq_epi8(Bytes, Wanted));
        }
        const __m128i Sums = _mm_sad_epu8(Counters, _mm_setzero_si128());
        Count += static_cast<std::size_t>(_mm_cvtsi128_si32(Sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(Sums, 8)));
    }
#endif
    for (; Block < End; Block += 64) {
        std::uint64_t Mask = ByteMask(Block, C);
        const auto Left = static_cast<std::size_t>(End - Block);
        if (Left < 64)
            Mask &= (std::uint64_t{1} << Left) - 1;
        Count += static_cast<std::size_t>(std::popcount(Mask));
    }
    return Count;
}

} // namespace TextFileDetail
