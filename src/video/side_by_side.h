// A video's frames encoded behind the run, and its stretches from one key
// frame to the next side by side where the format allows: each stretch of
// VP9 is a stream of its own from its key frame, so several encoders can
// work at once, each on its stretch, and their packets are written in
// order. libvpx keeps two or three cores busy at most, and a stretch's
// encoder starts from nothing at its key frame, as the single encoder did.
//
// The pictures wait for their encoder as the rows that differ from the one
// above (a scaled picture repeats each row several times), within a bound
// of memory, past which the run waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "video/frame_encoder.h"

namespace codedemo::video {

class SideBySide {
  public:
    // Hands over the encoder of the first stretch (whose parameters the
    // stream took); later stretches get encoders of the same settings.
    SideBySide(const Settings& settings, const VideoShape& shape, bool globalHeader,
               std::unique_ptr<FrameEncoder> first);
    // Abandons what is still encoding.
    ~SideBySide();
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // The image as the frame of ticks `tick` to `tick + ticks - 1`; a key
    // frame starts a new stretch where stretches go side by side.
    void add(const IndexedImage& image, std::int64_t tick, std::int64_t ticks, bool key);
    // The image added last, again.
    void addAgain(std::int64_t tick, std::int64_t ticks, bool key);

    using Write = std::function<void(AVPacket&)>;
    // The packets encoded so far, in order, each handed to `write`, which
    // takes its data. Throws the OutputFailure of an encoder.
    void writeEncoded(const Write& write);
    // Ends the last stretch, waits for every encoder and writes the rest.
    void finish(const Write& write);

  private:
    struct Rows;
    struct Held {
        std::shared_ptr<const Rows> image;
        std::int64_t tick = 0, ticks = 0;
        bool key = false;
    };
    struct FreePacket {
        void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    };
    using Packet = std::unique_ptr<AVPacket, FreePacket>;
    struct Stretch {
        std::unique_ptr<FrameEncoder> encoder;
        std::deque<Held> waiting;
        std::deque<Packet> encoded;
        const Rows* converted = nullptr;  // the image of its encoder's frame
        bool closed = false, done = false;
        std::optional<OutputFailure> failure;
        std::thread thread;
    };

    void start(std::unique_ptr<FrameEncoder> encoder);
    void addHeld(Held held);
    void encodeStretch(Stretch& stretch);
    void encodeHeld(Stretch& stretch, const Held& held, std::vector<std::uint8_t>& pixels);
    void collect(Stretch& stretch);
    int running() const;

    Settings settings_;
    VideoShape shape_;
    bool globalHeader_;
    std::shared_ptr<const Rows> lastImage_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Stretch>> stretches_;  // oldest first, until written
    std::size_t waitingBytes_ = 0;
    bool lastHasFrames_ = false;
    bool abandoned_ = false;
};

}  // namespace codedemo::video
