/*
 * Splits a run of indexed pictures into stretches, each encoded on its own thread, and writes
 * their packets oldest stretch first. A picture goes from add() through addHeld() into the last
 * stretch's waiting queue, where encodeStretch() takes it, and collect() puts the resulting
 * packets into that stretch's encoded queue. writeEncoded() drains the front stretch and moves to
 * the next once that one is done. One mutex guards the queues, flags and byte counts, and changed_
 * is notified after they change. Encoding, writing and the callbacks run with the mutex released.
 */
#include "video/side_by_side.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace codedemo::video {

namespace {

// The run waits while this much of its pictures waits for the encoders: a
// few seconds of pictures for one encoder, and for encoders side by side
// enough for the stretches after the oldest.
std::size_t mostWaitingBytes(int sideBySide) {
    constexpr std::size_t kMiB = 1u << 20;
    // One encoder gets 4 MiB; three side by side get 64 * 3 = 192 MiB.
    return sideBySide == 1 ? 4 * kMiB : 64 * kMiB * static_cast<std::size_t>(sideBySide);
}

}  // namespace

// A picture as the rows that differ from the one above.
struct SideBySide::Rows {
    int width = 0, height = 0;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> rows;
    // Lines A, A, B give rows A, B and rowOf 0, 0, 1.
    std::vector<std::uint32_t> rowOf;  // each line's row

    explicit Rows(const IndexedImage& image)
        : width(image.width),
          height(image.height),
          palette(image.palette, image.palette + image.paletteSize),
          rowOf(static_cast<std::size_t>(image.height)) {
        const auto w = static_cast<std::size_t>(width);
        std::uint32_t count = 0;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* line = image.pixels + y * w;
            // The test of y comes first, since line - w would point before the pixels on the first
            // line.
            if (y == 0 || std::memcmp(line, line - w, w) != 0) {
                rows.insert(rows.end(), line, line + w);
                ++count;
            }
            rowOf[static_cast<std::size_t>(y)] = count - 1;
        }
    }

    // Added when a picture is queued and subtracted when it leaves the queue, so it must not
    // change between; Rows is held as const for that. The palette's entries are not counted.
    std::size_t bytes() const { return rows.size() + 4 * rowOf.size() + sizeof *this; }

    // The returned image points into `pixels` and this object's palette, so it holds until either
    // is changed or destroyed.
    IndexedImage expand(std::vector<std::uint8_t>& pixels) const {
        const auto w = static_cast<std::size_t>(width);
        pixels.resize(w * static_cast<std::size_t>(height));
        for (std::size_t y = 0; y < rowOf.size(); ++y)
            std::memcpy(pixels.data() + y * w, rows.data() + rowOf[y] * w, w);
        return {width, height, pixels.data(), palette.data(), static_cast<int>(palette.size())};
    }
};

SideBySide::SideBySide(const Settings& settings, const VideoShape& shape, bool globalHeader,
                       std::unique_ptr<FrameEncoder> first, Write write, Made made)
    : settings_(settings),
      shape_(shape),
      globalHeader_(globalHeader),
      write_(std::move(write)),
      made_(std::move(made)) {
    // Comes last because the new thread uses the members set above.
    start(std::move(first));
}

SideBySide::~SideBySide() {
    {
        std::lock_guard lock(mutex_);
        // Set without a failure, which is enough to end the workers. They must be joined here, as
        // they use this object's members.
        abandoned_ = true;
    }
    changed_.notify_all();
    for (auto& stretch : stretches_)
        if (stretch->thread.joinable()) stretch->thread.join();
}

void SideBySide::abandon() {
    stop(OutputFailure{shape_.path, "abandoned"});
}

void SideBySide::start(std::unique_ptr<FrameEncoder> encoder) {
    auto stretch = std::make_unique<Stretch>();
    stretch->encoder = std::move(encoder);
    // The reference outlives the move into the deque, which moves the pointer and not the Stretch.
    Stretch& started = *stretch;
    {
        std::lock_guard lock(mutex_);
        stretches_.push_back(std::move(stretch));
    }
    started.thread = std::thread([this, &started] { encodeStretch(started); });
}

// Call with the mutex held. A stretch that is done but not yet written no longer counts.
int SideBySide::running() const {
    return static_cast<int>(std::count_if(stretches_.begin(), stretches_.end(),
                                          [](const auto& stretch) { return !stretch->done; }));
}

void SideBySide::add(const IndexedImage& image, std::int64_t tick, std::int64_t ticks, bool key) {
    lastImage_ = std::make_shared<const Rows>(image);
    addHeld({lastImage_, tick, ticks, key});
}

void SideBySide::addAgain(std::int64_t tick, std::int64_t ticks, bool key) {
    // Sharing the pointer lets encodeHeld() skip the conversion. It needs an earlier add(), since
    // addHeld() reads the image's size.
    addHeld({lastImage_, tick, ticks, key});
}

void SideBySide::addHeld(Held held) {
    std::unique_lock lock(mutex_);
    Stretch* last = stretches_.back().get();
    // lastHasFrames_ keeps the very first key frame in the stretch the constructor started,
    // instead of leaving that one empty.
    if (held.key && settings_.sideBySide > 1 && lastHasFrames_) {
        last->closed = true;
        changed_.notify_all();
        // The stretch just closed counts until its encoder has flushed, so with sideBySide 2 this
        // waits until at most one is still running.
        waitWriting(lock, [this] { return running() < settings_.sideBySide; });
        // start() locks the mutex itself, and making an encoder need not hold up the workers.
        lock.unlock();
        start(std::make_unique<FrameEncoder>(settings_, shape_, globalHeader_));
        lock.lock();
        last = stretches_.back().get();
    }
    // The bound is tested before the picture is added, so the total may pass it by one picture,
    // and a picture larger than the bound still gets in once little enough waits.
    waitWriting(lock, [&] { return waitingBytes_ < mostWaitingBytes(settings_.sideBySide); });
    lastHasFrames_ = true;
    waitingBytes_ += held.image->bytes();
    last->waiting.push_back(std::move(held));
    changed_.notify_all();
}

template <typename Ready>
void SideBySide::waitWriting(std::unique_lock<std::mutex>& lock, Ready ready) {
    for (;;) {
        // Checked before `ready`, so that a failure is thrown even when the wait would be over.
        throwIfFailed();
        if (ready()) return;
        if (!stretches_.front()->encoded.empty()) {
            // writeEncoded() takes the mutex itself; afterwards everything is tested again, as the
            // stretches may have changed meanwhile.
            lock.unlock();
            writeEncoded();
            lock.lock();
            continue;
        }
        changed_.wait(lock);
    }
}

void SideBySide::stop(const OutputFailure& failure) {
    {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = failure;
        abandoned_ = true;
    }
    changed_.notify_all();
}

void SideBySide::encodeStretch(Stretch& stretch) {
    std::vector<std::uint8_t> pixels;
    try {
        bool stopped = false;
        for (;;) {
            Held held;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(
                    lock, [&] { return abandoned_ || !stretch.waiting.empty() || stretch.closed; });
                // Copied under the mutex because it is read after the lock is gone. An empty queue
                // without a stop means the stretch was closed and drained, so the encoder is
                // flushed below.
                stopped = abandoned_;
                if (stopped || stretch.waiting.empty()) break;
                held = std::move(stretch.waiting.front());
                stretch.waiting.pop_front();
            }
            encodeHeld(stretch, held, pixels);
        }
        if (!stopped) {
            stretch.encoder->flush();
            collect(stretch);
        }
        // Freed before done is set, so a finished stretch gives up its encoder before another is
        // started in its place.
        stretch.encoder.reset();
    } catch (...) {
        // An exception leaving a thread's function would end the process, so it becomes the shared
        // failure.
        stop(failureOfCaught(shape_.path));
    }
    {
        std::lock_guard lock(mutex_);
        // Set on every path, after the last packet is queued: writeEncoded() relies on no packet
        // following it. Pictures left by a stop give their bytes back.
        stretch.done = true;
        for (const Held& held : stretch.waiting) waitingBytes_ -= held.image->bytes();
        stretch.waiting.clear();
    }
    changed_.notify_all();
}

void SideBySide::encodeHeld(Stretch& stretch, const Held& held, std::vector<std::uint8_t>& pixels) {
    {
        std::lock_guard lock(mutex_);
        waitingBytes_ -= held.image->bytes();
    }
    changed_.notify_all();
    // Comparing addresses suffices: add() builds a new Rows while lastImage_ still holds the
    // previous one, so successive pictures never share an address.
    if (held.image.get() != stretch.converted) {
        stretch.encoder->convert(held.image->expand(pixels));
        stretch.converted = held.image.get();
    }
    stretch.encoder->send(held.tick, held.ticks, held.key);
    collect(stretch);
}

// Moves what the encoder has made to where writeEncoded() takes it.
void SideBySide::collect(Stretch& stretch) {
    for (;;) {
        Packet packet(av_packet_alloc());
        if (packet == nullptr) check(AVERROR(ENOMEM));
        if (!stretch.encoder->receive(*packet)) return;
        std::int64_t made = 0;
        {
            std::lock_guard lock(mutex_);
            // The total spans all stretches and is copied under the mutex. made_ is called from
            // the worker threads, and what it throws reaches encodeStretch(), which stops them
            // all.
            made = madeBytes_ += packet->size;
            stretch.encoded.push_back(std::move(packet));
        }
        changed_.notify_all();
        made_(made);
    }
}

void SideBySide::writeEncoded() {
    for (;;) {
        std::deque<Packet> ready;
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            throwIfFailed();
            if (stretches_.empty()) return;
            Stretch& oldest = *stretches_.front();
            ready.swap(oldest.encoded);
            // Read under the same lock as the swap, so when it is true `ready` holds the stretch's
            // last packets.
            done = oldest.done;
        }
        try {
            for (Packet& packet : ready) write_(*packet);
        } catch (...) {
            stop(failureOfCaught(shape_.path));
            throw;
        }
        // Later stretches may have packets already, but they must wait until the oldest is
        // complete to keep the stream in order.
        if (!done) return;
        std::unique_ptr<Stretch> written;
        {
            std::lock_guard lock(mutex_);
            if (!stretches_.front()->encoded.empty()) continue;
            written = std::move(stretches_.front());
            stretches_.pop_front();
        }
        // Must precede the Stretch's destruction, as destroying a joinable std::thread terminates
        // the process.
        written->thread.join();
    }
}

void SideBySide::finish() {
    {
        std::lock_guard lock(mutex_);
        // Without this the last worker would wait for more pictures and never flush.
        stretches_.back()->closed = true;
    }
    changed_.notify_all();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stretches_.empty()) return;
            // Wakes for each packet, the oldest's end, or a failure.
            changed_.wait(lock, [this] {
                return failure_ || stretches_.front()->done || !stretches_.front()->encoded.empty();
            });
        }
        // Also turns a failure that ended the wait into an exception.
        writeEncoded();
    }
}

}  // namespace codedemo::video
