#pragma once

// A decoder run on a thread of its own and watched: one that gives nothing
// for a while (some of the system's decoders wait for ever on a few bytes
// of a damaged file) is left behind, and the file refused.

#include "AudioFile.h"

#include <chrono>
#include <functional>

// Runs Decode, which hands its audio to the sink it is given, on a thread
// of its own; the audio reaches Sink on this thread, in order. Raises what
// Decode raises, and TDecoderStuck naming Path when Decode has given
// nothing for Patience: that thread is then left to itself, holding
// nothing of the caller's.
void WatchDecoder(const std::string& Path, const std::function<void(TAudioSink&)>& Decode, TAudioSink& Sink,
                  std::chrono::milliseconds Patience);
