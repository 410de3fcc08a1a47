// Waiting on what a running viewer shows: a picture that passes a check (or
// keeps passing it for a span), one that stays the same for a span, one that
// changes, or a pixel that follows every key of a long run. The tests and the
// tools word their failures on top of these.
//
// The picture waits grab the viewer's window again and again: 10 ms apart
// at first, and further apart (up to 80 ms) while it stays the same, since
// a grab costs the machine the waiting test shares with the viewer; where
// the driver has a FrameSignal, they sleep until the viewer draws instead.
#ifndef ZENTIL_HARNESS_WAITS_H
#define ZENTIL_HARNESS_WAITS_H

#include <chrono>
#include <functional>
#include <optional>

#include "driver.h"
#include "image.h"

// Grabs until accept() holds and returns that picture; nothing after the
// timeout, or as soon as `keepWaiting` (if given) says no more, with the last
// picture grabbed in `last` if given.
std::optional<Image> waitForImage(ViewerDriver& viewer,
                                  const std::function<bool(const Image&)>& accept,
                                  std::chrono::milliseconds timeout, Image* last = nullptr,
                                  const std::function<bool()>& keepWaiting = {});

// Grabs until accept() has held for every frame grabbed over `span` and
// returns the last; nothing after the timeout, with the last picture grabbed
// in `last` if given. For a moving program asked to stop, whose frames may
// pass the picture before it has stopped.
std::optional<Image> waitForSteady(ViewerDriver& viewer,
                                   const std::function<bool(const Image&)>& accept,
                                   std::chrono::milliseconds span,
                                   std::chrono::milliseconds timeout, Image* last = nullptr);

// Grabs until the same picture has been shown for `span` and passes accept()
// (if given); nothing after the timeout, or as soon as `keepWaiting` (if
// given) says no more.
std::optional<Image> waitForStill(ViewerDriver& viewer, std::chrono::milliseconds span,
                                  std::chrono::milliseconds timeout,
                                  const std::function<bool(const Image&)>& accept = {},
                                  const std::function<bool()>& keepWaiting = {});

// Grabs until the picture is another than `from`; nothing after the timeout,
// with the last picture grabbed in `last` if given.
std::optional<Image> waitForChange(ViewerDriver& viewer, const Image& from,
                                   std::chrono::milliseconds timeout, Image* last = nullptr);

// Grabs for `span`; the first picture that fails accept(), or nothing if
// every one passed.
std::optional<Image> firstFailing(ViewerDriver& viewer,
                                  const std::function<bool(const Image&)>& accept,
                                  std::chrono::milliseconds span);

// Reads pixel (x, y) until accept() holds; false after the timeout. Reads
// follow each other closely (a redraw takes about a millisecond, and the
// soak and the frame benchmark wait for thousands), yielding the processor
// between them to the viewer and the display server.
bool waitForPixel(WindowAccess& window, int x, int y, const std::function<bool(Rgb)>& accept,
                  std::chrono::milliseconds timeout);

// One key and the colour that the watched pixel shows after it.
struct KeyPixel {
    unsigned char key;
    Rgb colour;
};

// Types a, b, a, b, ... n keys in all, each time waiting until pixel (x, y)
// is within `tolerance` of that key's colour, so that every key is one
// redraw. False at the first key whose frame never shows.
bool alternateKeys(ViewerDriver& viewer, WindowAccess& window, int x, int y, KeyPixel a, KeyPixel b,
                   int n, int tolerance, std::chrono::milliseconds patience);

#endif
