#include "DecoderWatch.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace {

struct TBreak {};
// Raised in the decoder's thread once the caller has gone, to end it.
struct TStopped {};
struct TEnd {
    std::exception_ptr Failure;
};
using TEvent = std::variant<TAudioFormat, std::vector<float>, TBreak, TEnd>;

// What passes between the threads; shared, so that a decoder left behind
// still has it when the caller has gone.
struct TChannel {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TEvent> Events;
    bool Abandoned = false;
    bool Ended = false;

    // The chunks held at most: the decoder waits when the caller lags.
    static constexpr std::size_t Most = 16;

    void Put(TEvent Event)
    {
        std::unique_lock Guard(Lock);
        Changed.wait(Guard, [this] { return Abandoned || Events.size() < Most; });
        if (Abandoned)
            throw TStopped{};
        Events.push_back(std::move(Event));
        Changed.notify_all();
    }
};

// The decoder's sink: each call an event for the caller.
class TChannelSink : public TAudioSink {
public:
    explicit TChannelSink(std::shared_ptr<TChannel> Channel) : FChannel(std::move(Channel)) {}

    void Begin(const TAudioFormat& Format) override { FChannel->Put(Format); }
    void Take(std::span<const float> Mono) override { FChannel->Put(std::vector<float>(Mono.begin(), Mono.end())); }
    void BreaksOff() override { FChannel->Put(TBreak{}); }

private:
    std::shared_ptr<TChannel> FChannel;
};

} // namespace

void WatchDecoder(const std::string& Path, const std::function<void(TAudioSink&)>& Decode, TAudioSink& Sink,
                  std::chrono::milliseconds Patience)
{
    const auto Channel = std::make_shared<TChannel>();
    // The thread holds its own copy of Decode, which holds copies of what
    // it reads.
    std::thread Decoder([Channel, Decode] {
        TChannelSink Into(Channel);
        TEnd End;
        try {
            Decode(Into);
        } catch (const TStopped&) {
        } catch (...) {
            End.Failure = std::current_exception();
        }
        const std::lock_guard Guard(Channel->Lock);
        if (!Channel->Abandoned)
            Channel->Events.push_back(std::move(End));
        Channel->Ended = true;
        Channel->Changed.notify_all();
    });
    for (;;) {
        TEvent Event;
        {
            std::unique_lock Guard(Channel->Lock);
            if (!Channel->Changed.wait_for(Guard, Patience, [&] { return !Channel->Events.empty(); })) {
                Channel->Abandoned = true;
                Channel->Changed.notify_all();
                Guard.unlock();
                Decoder.detach();
                char Seconds[32];
                (void)std::snprintf(Seconds, sizeof Seconds, "%g", static_cast<double>(Patience.count()) / 1000);
                throw TDecoderStuck("'" + Path + "': its decoder gave nothing for " + Seconds +
                                    " s and was stopped; the file cannot be read here");
            }
            Event = std::move(Channel->Events.front());
            Channel->Events.pop_front();
            Channel->Changed.notify_all();
        }
        try {
            if (auto* Format = std::get_if<TAudioFormat>(&Event))
                Sink.Begin(*Format);
            else if (auto* Mono = std::get_if<std::vector<float>>(&Event))
                Sink.Take(*Mono);
            else if (std::holds_alternative<TBreak>(Event))
                Sink.BreaksOff();
            else {
                Decoder.join();
                if (const std::exception_ptr Failure = std::get<TEnd>(Event).Failure)
                    std::rethrow_exception(Failure);
                return;
            }
        } catch (...) {
            // The sink refuses: the decoder stops at its next chunk, and is
            // waited for as long as it may take for one.
            if (Decoder.joinable()) {
                std::unique_lock Guard(Channel->Lock);
                Channel->Abandoned = true;
                Channel->Changed.notify_all();
                const bool Ended = Channel->Changed.wait_for(Guard, Patience, [&] { return Channel->Ended; });
                Guard.unlock();
                if (Ended)
                    Decoder.join();
                else
                    Decoder.detach();
            }
            throw;
        }
    }
}
