// The checker's end of the clock (clock_preload.cpp): a socket in a private
// folder that the program's preloaded library connects to, and one command
// at a time over it, each answered once the program has done it and drawn.
#ifndef ZENTIL_HARNESS_CLOCK_LINK_H
#define ZENTIL_HARNESS_CLOCK_LINK_H

#include <chrono>
#include <memory>
#include <string>

#include "files.h"

// The library preloaded into a program on the clock, as this build made it.
const std::string& clockLibrary();

class ClockLink {
public:
    ClockLink();
    ~ClockLink();
    ClockLink(const ClockLink&) = delete;
    ClockLink& operator=(const ClockLink&) = delete;

    // Whether the socket is there; why not in error().
    bool ok() const { return listener_ >= 0; }
    // The folder the program must reach (its sandbox binds it), and the
    // settings that put it on the clock.
    std::string folder() const { return dir_.path(); }
    std::string socketPath() const { return dir_ / "clock"; }
    // "advance MS" or "sync", answered within `patience`; false, and why in
    // error(), if it was not done.
    bool command(const std::string& line, std::chrono::milliseconds patience);
    // The program's time after the last command, in ms.
    long now() const { return now_; }
    const std::string& error() const { return error_; }

private:
    bool connected(std::chrono::steady_clock::time_point deadline);
    bool readLine(std::string& line, std::chrono::steady_clock::time_point deadline);
    TempDir dir_;
    int listener_ = -1, connection_ = -1;
    std::string pending_, error_;
    long now_ = 0;
};

#endif
