#include "waits.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// What a wait does between two grabs: sleeps until the viewer draws where
// its driver can tell, and otherwise for a pause that starts at 10 ms and
// doubles, up to 80 ms, while the picture stays the same. A changed picture
// brings the pause back to 10 ms: the program is drawing, and what it draws
// next may be the picture waited for.
class Pacer {
public:
    explicit Pacer(ViewerDriver& viewer) : signal_(viewer.frameSignal()) {}

    void pause(const Image& frame) {
        if (frame == previous_) {
            pause_ = std::min(pause_ * 2, Longest);
        } else {
            pause_ = Shortest;
            previous_ = frame;
        }
        if (signal_ != nullptr) {
            signal_->awaitFrame(pause_ * SignalFactor);
        } else {
            std::this_thread::sleep_for(pause_);
        }
    }

private:
    static constexpr std::chrono::milliseconds Shortest{10}, Longest{80};
    // With a signal the pause is only how long a frame drawn unseen by it
    // (the page cleared, say) may go unread.
    static constexpr int SignalFactor = 4;
    FrameSignal* signal_;
    std::chrono::milliseconds pause_ = Shortest;
    Image previous_;
};

}  // namespace

std::optional<Image> waitForImage(ViewerDriver& viewer,
                                  const std::function<bool(const Image&)>& accept,
                                  std::chrono::milliseconds timeout, Image* last,
                                  const std::function<bool()>& keepWaiting) {
    const auto deadline = Clock::now() + timeout;
    Pacer pacer(viewer);
    do {
        Image frame = viewer.grab();
        if (!frame.empty() && accept(frame)) return frame;
        Image& kept = last != nullptr ? (*last = std::move(frame)) : frame;
        if (keepWaiting && !keepWaiting()) break;
        pacer.pause(kept);
    } while (Clock::now() < deadline);
    return {};
}

std::optional<Image> waitForSteady(ViewerDriver& viewer,
                                   const std::function<bool(const Image&)>& accept,
                                   std::chrono::milliseconds span,
                                   std::chrono::milliseconds timeout, Image* last) {
    const auto deadline = Clock::now() + timeout;
    bool held = false;          // whether the frames since `since` were all accepted
    Clock::time_point since{};  // when that run of accepted frames began
    Image frame;
    Pacer pacer(viewer);
    do {
        frame = viewer.grab();
        const auto now = Clock::now();
        if (frame.empty() || !accept(frame)) {
            held = false;
        } else if (!held) {
            held = true;
            since = now;
        } else if (now - since >= span) {
            return frame;
        }
        pacer.pause(frame);
    } while (Clock::now() < deadline);
    if (last) *last = std::move(frame);
    return {};
}

std::optional<Image> waitForStill(ViewerDriver& viewer, std::chrono::milliseconds span,
                                  std::chrono::milliseconds timeout,
                                  const std::function<bool(const Image&)>& accept,
                                  const std::function<bool()>& keepWaiting) {
    Image held;
    Clock::time_point since;
    return waitForImage(
        viewer,
        [&](const Image& frame) {
            const Clock::time_point now = Clock::now();
            if (frame != held) {
                held = frame;
                since = now;
                return false;
            }
            return now - since >= span && (!accept || accept(frame));
        },
        timeout, nullptr, keepWaiting);
}

std::optional<Image> waitForChange(ViewerDriver& viewer, const Image& from,
                                   std::chrono::milliseconds timeout, Image* last) {
    return waitForImage(
        viewer, [&](const Image& frame) { return frame != from; }, timeout, last);
}

std::optional<Image> firstFailing(ViewerDriver& viewer,
                                  const std::function<bool(const Image&)>& accept,
                                  std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    Pacer pacer(viewer);
    do {
        Image frame = viewer.grab();
        if (!accept(frame)) return frame;
        pacer.pause(frame);
    } while (Clock::now() < end);
    return {};
}

bool waitForPixel(WindowAccess& window, int x, int y, const std::function<bool(Rgb)>& accept,
                  std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!accept(window.pixel(x, y))) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool alternateKeys(ViewerDriver& viewer, WindowAccess& window, int x, int y, KeyPixel a, KeyPixel b,
                   int n, int tolerance, std::chrono::milliseconds patience) {
    for (int i = 0; i < n; ++i) {
        const KeyPixel& k = i % 2 == 0 ? a : b;
        if (!viewer.sendKey(k.key) ||
            !waitForPixel(
                window, x, y, [&](Rgb p) { return near(p, k.colour, tolerance); }, patience))
            return false;
    }
    return true;
}
