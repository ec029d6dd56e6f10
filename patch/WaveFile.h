#pragma once

#include <string>
#include <vector>

// A WAV file's bytes: 16-bit PCM, one channel, at Rate, from values in the
// synthesizer's units, +/-64 being full scale; what lies beyond is clipped.
std::string WaveFileBytes(const std::vector<double>& Units, int Rate);
