#pragma once

// MP3 on Linux, decoded with libmpg123 itself: frame by frame to the
// stream's end, whatever its first frame says of its length (libsndfile
// stops where a first frame without a Xing header guesses the end).

#include "AudioFile.h"

struct TAudioHeader;

// As DecodeAudio(), for an MP3 file.
void DecodeMp3(const std::string& Path, const TAudioHeader& Header, TAudioSink& Sink);
