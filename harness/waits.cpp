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
