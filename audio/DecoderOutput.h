#pragma once

// The decoders' own output on standard error held back while they run:
// the libraries under libsndfile print warnings there, which are not the
// converter's one-line messages. The decoder watch's words are the
// converter's, and are written from the watch's thread while the decoder
// still runs: Speaker() puts standard error back first, from any thread.

#include <functional>
#include <memory>

class TQuietDecoders {
public:
    TQuietDecoders();
    TQuietDecoders(const TQuietDecoders&) = delete;
    TQuietDecoders& operator=(const TQuietDecoders&) = delete;
    ~TQuietDecoders();

    // Puts standard error back where it was, once; safe on any thread and
    // after this object is gone.
    std::function<void()> Speaker() const;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};
