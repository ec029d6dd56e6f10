#pragma once

#include <cstdint>

// A colour value as window descriptions give it: red in the low byte, then
// green, then blue.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clYellow = 0x00FFFF;

constexpr int RedOf(TColor Color) { return static_cast<int>(Color & 0xFF); }
constexpr int GreenOf(TColor Color) { return static_cast<int>(Color >> 8 & 0xFF); }
constexpr int BlueOf(TColor Color) { return static_cast<int>(Color >> 16 & 0xFF); }
