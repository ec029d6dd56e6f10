#pragma once

// From decoded audio to the bytes of a raw sample, the same on every
// platform: one channel, scaled, and each sample as the byte whose >> 1 is
// its 7-bit value.

#include "AudioFile.h"

#include <cstddef>
#include <span>
#include <vector>

// The value at silence; full scale gives 0 and 127.
constexpr unsigned char SilenceValue = 64;

// Appends to Mono the mean of the channels of each frame of Frames, which
// holds the Channels samples of each frame side by side.
void AppendMono(std::span<const float> Frames, unsigned Channels, std::vector<float>& Mono);
// The largest magnitude; 0 for silence or no samples.
float PeakOf(std::span<const float> Samples);
// Multiplies every sample by Factor; returns how many then lie beyond full
// scale (they clip to it in the bytes).
std::size_t Amplify(std::span<float> Samples, float Factor);
// The 7-bit value of one sample, rounded to the nearest step of 1/64 from
// silence at 64: -1 gives 0, 1 and more give 127.
unsigned char ValueOf(float Sample);
// Each sample as the byte twice its value.
std::vector<unsigned char> BytesOf(std::span<const float> Samples);
