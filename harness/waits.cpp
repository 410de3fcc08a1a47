#include "waits.h"

#include <thread>
#include <utility>

std::optional<Image> waitForImage(const std::function<Image()>& grab,
                                  const std::function<bool(const Image&)>& accept,
                                  std::chrono::milliseconds timeout, Image* last,
                                  const std::function<bool()>& keepWaiting) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        Image frame = grab();
        if (!frame.empty() && accept(frame)) return frame;
        if (last) *last = std::move(frame);
        if (keepWaiting && !keepWaiting()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

std::optional<Image> waitForSteady(const std::function<Image()>& grab,
                                   const std::function<bool(const Image&)>& accept,
                                   std::chrono::milliseconds span,
                                   std::chrono::milliseconds timeout, Image* last) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    bool held = false;          // whether the frames since `since` were all accepted
    Clock::time_point since{};  // when that run of accepted frames began
    Image frame;
    do {
        frame = grab();
        const auto now = Clock::now();
        if (frame.empty() || !accept(frame)) {
            held = false;
        } else if (!held) {
            held = true;
            since = now;
        } else if (now - since >= span) {
            return frame;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    if (last) *last = std::move(frame);
    return {};
}

std::optional<Image> waitForStill(const std::function<Image()>& grab,
                                  std::chrono::milliseconds span, std::chrono::milliseconds timeout,
                                  const std::function<bool(const Image&)>& accept,
                                  const std::function<bool()>& keepWaiting) {
    using Clock = std::chrono::steady_clock;
    Image held;
    Clock::time_point since;
    return waitForImage(
        grab,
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

std::optional<Image> waitForChange(const std::function<Image()>& grab, const Image& from,
                                   std::chrono::milliseconds timeout, Image* last) {
    return waitForImage(
        grab, [&](const Image& frame) { return frame != from; }, timeout, last);
}

bool waitForPixel(WindowAccess& window, int x, int y, const std::function<bool(Rgb)>& accept,
                  std::chrono::milliseconds timeout) {
    // No pause between reads: a redraw takes about a millisecond, and the
    // soak and the frame benchmark wait for thousands of them.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!accept(window.pixel(x, y))) {
        if (std::chrono::steady_clock::now() > deadline) return false;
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
