/*
 * Runs the checker's end of a line-based conversation with a program over a Unix socket, through
 * which the program's clock is commanded. The constructor starts listening on a socket, so its
 * path has to reach the program after that. The first command accepts the connection and expects a
 * greeting; each command then sends one line and reads one line back. Failures return false and
 * leave their reason in error_, while bytes received past a line's end wait in pending_ for the
 * next read.
 */
#include "clock_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A program with its window has called glutInit, where the library
// connects: it is in the listener's queue by then, or never comes.
const milliseconds ConnectWait(1000);
// The most of an answer's words that a failure quotes.
const std::size_t MostSaid = 200;

// Gives a positive value when there is something to read or the peer has hung up, 0 on timeout and
// -1 on error. A deadline already past is clamped to 0, because poll takes a negative timeout as
// no limit.
int waitFor(int fd, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, int(std::max<long>(0, left.count())));
    return n > 0 ? p.revents : n;
}

}  // namespace

const std::string& clockLibrary() {
    static const std::string path = ZENTIL_CLOCK_LIBRARY;
    return path;
}

ClockLink::ClockLink() : dir_("zentil-clock") {
    if (!dir_.ok()) {
        error_ = "cannot make a temporary folder for the clock";
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath();
    // The path must be shorter than sun_path, as the copy below includes its terminating NUL.
    if (path.size() >= sizeof address.sun_path) {
        error_ = "the clock's socket path is too long: " + path;
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0) {
        // The message is built before close, which may change errno.
        error_ = "cannot make the clock's socket " + path + ": " + std::strerror(errno);
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
    }
}

ClockLink::~ClockLink() {
    if (connection_ >= 0) close(connection_);
    if (listener_ >= 0) close(listener_);
}

bool ClockLink::connected(Clock::time_point deadline) {
    if (connection_ >= 0) return true;
    // The constructor's reason stays in error_.
    if (listener_ < 0) return false;
    const int ready = waitFor(listener_, std::min(deadline, Clock::now() + ConnectWait));
    if (ready > 0) connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::string hello;
    if (connection_ < 0 || !readLine(hello, deadline) || hello != "hello") {
        // A connection that gave no proper greeting is dropped, so connection_ is only kept open
        // once "hello" has arrived.
        if (connection_ >= 0) close(connection_);
        connection_ = -1;
        error_ =
            "the program is not on the checker's clock: it never called glutInit through the "
            "system's freeglut (a program must be linked with the shared libglut, and read the "
            "time only with glutGet(GLUT_ELAPSED_TIME))";
        return false;
    }
    return true;
}

bool ClockLink::readLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
        // Looked for before waiting, since one recv may have brought several lines.
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        const int ready = waitFor(connection_, deadline);
        if (ready == 0) {
            error_ = "the program did not answer the clock in time";
            return false;
        }
        char buffer[512];
        const ssize_t n = ready < 0 ? -1 : recv(connection_, buffer, sizeof buffer, 0);
        // An interrupted poll or recv is tried again against the same deadline, so signals do not
        // extend the wait.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = "the program ended, or closed the clock's connection, before it answered";
            return false;
        }
        pending_.append(buffer, std::size_t(n));
        // A line longer than any answer is not one.
        if (pending_.size() > 4096) {
            error_ = "the clock's answer was not a line";
            return false;
        }
    }
}

// One deadline covers the connection, the greeting and the answer together.
bool ClockLink::command(const std::string& line, milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    if (!connected(deadline)) return false;
    const std::string text = line + "\n";
    // MSG_NOSIGNAL turns a closed connection into a failed send instead of a SIGPIPE that would
    // end the checker.
    if (send(connection_, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size())) {
        error_ = "the program closed the clock's connection";
        return false;
    }
    std::string answer;
    if (!readLine(answer, deadline)) return false;
    if (answer.rfind("ok ", 0) == 0) {
        // Skips the three characters of "ok ": "ok 1500" sets now_ to 1500. Any other answer
        // leaves now_ as it was.
        now_ = std::strtol(answer.c_str() + 3, nullptr, 10);
        return true;
    }
    // The program's own words, as much of them as a line of the checker's holds.
    const std::string said =
        answer.rfind("error ", 0) == 0 ? answer.substr(6) : "the clock's answer was " + answer;
    error_ = said.size() > MostSaid ? said.substr(0, MostSaid) + "..." : said;
    return false;
}
