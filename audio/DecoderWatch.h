#pragma once

// A decoder watched while it runs on the caller's thread: some of the
// system's decoders wait for ever on a few bytes of a damaged file, and
// can't be stopped. One that shows no life for a while is reported from
// the watch's own thread, for the program to end there.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class TDecoderWatch {
public:
    // Calls Stuck, with words that name Path, on a thread of its own when
    // Alive() has not been called for Patience; Stuck ends the program.
    TDecoderWatch(const std::string& Path, std::chrono::milliseconds Patience,
                  std::function<void(const std::string&)> Stuck);
    TDecoderWatch(const TDecoderWatch&) = delete;
    TDecoderWatch& operator=(const TDecoderWatch&) = delete;
    // Stops watching; the thread stays, idle, until the program ends.
    ~TDecoderWatch();

    void Alive();

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
