// The decoders' output on Windows: Media Foundation's decoders write
// nothing to standard error, so nothing is held back.

#include "DecoderOutput.h"

struct TQuietDecoders::TState {};

TQuietDecoders::TQuietDecoders() = default;

TQuietDecoders::~TQuietDecoders() = default;

std::function<void()> TQuietDecoders::Speaker() const
{
    return [] {};
}
