// A video's frames encoded behind the run, and its stretches from one key
// frame to the next side by side where the format allows: each stretch of
// VP9 is a stream of its own from its key frame, so several encoders can
// work at once, each on its stretch, and their packets are written in
// order. libvpx keeps two or three cores busy at most, and a stretch's
// encoder starts from nothing at its key frame, as the single encoder did.
//
// The pictures wait for their encoder as the rows that differ from the one
// above (a scaled picture repeats each row several times), within a bound
// of memory, past which the run waits. While it waits, it writes what the
// oldest stretch has made, so that the file grows as the encoders go and a
// full disk is known at once; the first failure, of a write or of any
// encoder, stops them all.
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
    // Each packet, in order, handed to `write`, which takes its data.
    using Write = std::function<void(AVPacket&)>;
    // Told how many bytes of packets the encoders have made so far, as they
    // make them, ahead of their writing; throws OutputFailure when the file
    // cannot take them.
    using Made = std::function<void(std::int64_t bytes)>;

    // Hands over the encoder of the first stretch (whose parameters the
    // stream took); later stretches get encoders of the same settings.
    SideBySide(const Settings& settings, const VideoShape& shape, bool globalHeader,
               std::unique_ptr<FrameEncoder> first, Write write, Made made);
    // Abandons what is still encoding.
    ~SideBySide();
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // The image as the frame of ticks `tick` to `tick + ticks - 1`; a key
    // frame starts a new stretch where stretches go side by side. Each call
    // below throws the first OutputFailure, of an encoder or a write.
    void add(const IndexedImage& image, std::int64_t tick, std::int64_t ticks, bool key);
    // The image added last, again.
    void addAgain(std::int64_t tick, std::int64_t ticks, bool key);

    // Writes the packets encoded so far.
    void writeEncoded();
    // Ends the last stretch, waits for every encoder and writes the rest.
    void finish();
    // From another thread: every encoder stops after its frame, and add()
    // and finish() throw instead of waiting for them.
    void abandon();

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
        std::thread thread;
    };

    void start(std::unique_ptr<FrameEncoder> encoder);
    void addHeld(Held held);
    void encodeStretch(Stretch& stretch);
    void encodeHeld(Stretch& stretch, const Held& held, std::vector<std::uint8_t>& pixels);
    void collect(Stretch& stretch);
    int running() const;
    // Waits until `ready` holds, writing what comes meanwhile.
    template <typename Ready>
    void waitWriting(std::unique_lock<std::mutex>& lock, Ready ready);
    // Every encoder stops: the file cannot be completed.
    void stop(const OutputFailure& failure);
    void throwIfFailed() const {
        if (failure_) throw *failure_;
    }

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
    std::optional<OutputFailure> failure_;  // the first
    std::int64_t madeBytes_ = 0;
    Write write_;
    Made made_;
};

}  // namespace codedemo::video
