// The checker's clock, preloaded (LD_PRELOAD) into a program on the
// system's freeglut: GLUT's elapsed time, its timers and its idle callback
// follow the time the checker gives, not the machine's. Time starts at 0 and
// moves only when the checker says "advance MS": every timer due by then
// fires in order of its moment (one armed meanwhile too, if due within it),
// then the idle callback is called once. The program's own glutTimerFunc
// and glutIdleFunc never reach freeglut; a timer of the library's own polls
// the checker's socket (named by ZENTIL_CLOCK) from freeglut's main loop.
//
// The checker's lines and the answers, one line each way:
//   "advance MS"  the time moved on, the callbacks called, what they asked drawn
//   "sync"        the events sent so far handled, what they asked drawn
//   answered "ok NOW" (the time now, in ms) or "error WHY"; "hello" on connecting.
// A home-made line protocol: two words each way between a preloaded C ABI
// library and the checker, which no library of messages would make simpler.
//
// A program that reads the time elsewhere (time(), clock_gettime,
// std::chrono) is not on this clock; nor is one linked with freeglut
// statically, whose calls never reach this library.
#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// How often the checker's socket is looked at, in real milliseconds.
constexpr unsigned PollMs = 2;
// The most timers one advance fires at one moment: a timer that arms itself
// for the same moment again and again would otherwise hold the program
// there for ever.
constexpr long MostFirings = 100000;

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Timer {
    long due;
    unsigned long order;  // ties fire in the order they were armed
    void (*plain)(int);
    void (*withData)(int, void*);
    int value;
    void* data;
};

struct Clock {
    bool on = std::getenv("ZENTIL_CLOCK") != nullptr;
    int fd = -1;
    long now = 0;
    unsigned long armed = 0;
    std::vector<Timer> timers;
    void (*idle)() = nullptr;
    void (*idleWithData)(void*) = nullptr;
    void* idleData = nullptr;
    bool polling = false;
    std::string input;
    // After a command: 1 while freeglut handles the events it pulled in,
    // 2 while it draws what they and the callbacks asked; then the answer.
    int stage = 0;
    std::string answer;
};

Clock& clock() {
    static Clock c;
    return c;
}

void say(const std::string& line) {
    Clock& c = clock();
    const std::string text = line + "\n";
    std::size_t sent = 0;
    while (c.fd >= 0 && sent < text.size()) {
        const ssize_t n = send(c.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(c.fd);
            c.fd = -1;
            return;
        }
        sent += std::size_t(n);
    }
}

void connectToChecker() {
    Clock& c = clock();
    const char* path = std::getenv("ZENTIL_CLOCK");
    if (!c.on || c.fd >= 0 || path == nullptr) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path, length + 1);
    c.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c.fd >= 0 &&
        connect(c.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "the checker's clock cannot be reached at %s: %s\n", path,
                     std::strerror(errno));
        close(c.fd);
        c.fd = -1;
    }
    say("hello");
}

// What the program's GL connection has sent the X server, done there: its
// drawing shows, and every event sent to it so far is in its queue.
void syncDisplay() {
    using CurrentDisplay = Display* (*)();
    using Sync = int (*)(Display*, Bool);
    static const auto current =
        reinterpret_cast<CurrentDisplay>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    static const auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "XSync"));
    Display* display = current ? current() : nullptr;
    if (display && sync) sync(display, False);
}

// The time moved on by `ms`, firing what falls due; empty, or why not.
std::string advance(long ms) {
    Clock& c = clock();
    const long target = c.now + ms;
    for (long atOnce = 0;;) {
        std::size_t first = c.timers.size();
        for (std::size_t i = 0; i < c.timers.size(); ++i) {
            const Timer& t = c.timers[i];
            if (t.due <= target &&
                (first == c.timers.size() || t.due < c.timers[first].due ||
                 (t.due == c.timers[first].due && t.order < c.timers[first].order)))
                first = i;
        }
        if (first == c.timers.size()) break;
        atOnce = c.timers[first].due > c.now ? 0 : atOnce + 1;
        if (atOnce == MostFirings)
            return "its timers fired " + std::to_string(MostFirings) + " times at " +
                   std::to_string(c.now) + " ms, arming themselves again at once";
        const Timer t = c.timers[first];
        c.timers.erase(c.timers.begin() + long(first));
        c.now = t.due;
        if (t.plain) t.plain(t.value);
        if (t.withData) t.withData(t.value, t.data);
    }
    c.now = target;
    if (c.idle) c.idle();
    if (c.idleWithData) c.idleWithData(c.idleData);
    return "";
}

// One command of the checker's, done as far as this library can: the
// answer waits for freeglut to handle and draw.
void command(const std::string& line) {
    Clock& c = clock();
    std::string why;
    if (line.rfind("advance ", 0) == 0) {
        char* end = nullptr;
        errno = 0;
        const long ms = std::strtol(line.c_str() + 8, &end, 10);
        if (errno != 0 || end == line.c_str() + 8 || *end != '\0' || ms < 0)
            why = "not a time in milliseconds: " + line.substr(8);
        else
            why = advance(ms);
    } else if (line != "sync") {
        why = "no such command: " + line;
    }
    c.answer = why.empty() ? "ok " + std::to_string(c.now) : "error " + why;
    syncDisplay();
    c.stage = 1;
}

void poll(int, void*);

void pollPlain(int value) { poll(value, nullptr); }

// Armed in freeglut itself: through the call with data where freeglut has
// it, since its plain call may be made of that one, which this library
// takes for the program's.
void armPoll() {
    using WithData = void (*)(unsigned, void (*)(int, void*), int, void*);
    using Plain = void (*)(unsigned, void (*)(int), int);
    static const auto withData = next<WithData>("glutTimerFuncUcall");
    static const auto plain = next<Plain>("glutTimerFunc");
    if (withData)
        withData(PollMs, poll, 0, nullptr);
    else if (plain)
        plain(PollMs, pollPlain, 0);
}

void poll(int, void*) {
    Clock& c = clock();
    if (c.stage == 1) {
        c.stage = 2;
    } else if (c.stage == 2) {
        syncDisplay();
        c.stage = 0;
        say(c.answer);
    }
    while (c.stage == 0 && c.fd >= 0) {
        const std::size_t end = c.input.find('\n');
        if (end != std::string::npos) {
            const std::string line = c.input.substr(0, end);
            c.input.erase(0, end + 1);
            command(line);
            break;
        }
        char buffer[256];
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            c.input.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        // The checker has gone: the time stays where it is.
        close(c.fd);
        c.fd = -1;
    }
    armPoll();
}

void startPolling() {
    Clock& c = clock();
    if (!c.on || c.polling) return;
    c.polling = true;
    armPoll();
}

void arm(unsigned ms, void (*plain)(int), void (*withData)(int, void*), int value, void* data) {
    Clock& c = clock();
    c.timers.push_back({c.now + long(ms), c.armed++, plain, withData, value, data});
}

}  // namespace

extern "C" void glutInit(int* argc, char** argv) {
    static const auto real = next<void (*)(int*, char**)>("glutInit");
    if (real) real(argc, argv);
    connectToChecker();
}

extern "C" int glutGet(GLenum what) {
    if (what == GLUT_ELAPSED_TIME && clock().on) return int(clock().now);
    static const auto real = next<int (*)(GLenum)>("glutGet");
    return real ? real(what) : -1;
}

extern "C" void glutTimerFunc(unsigned ms, void (*callback)(int), int value) {
    if (clock().on) return arm(ms, callback, nullptr, value, nullptr);
    static const auto real = next<void (*)(unsigned, void (*)(int), int)>("glutTimerFunc");
    if (real) real(ms, callback, value);
}

extern "C" void glutTimerFuncUcall(unsigned ms, void (*callback)(int, void*), int value,
                                   void* data) {
    if (clock().on) return arm(ms, nullptr, callback, value, data);
    static const auto real =
        next<void (*)(unsigned, void (*)(int, void*), int, void*)>("glutTimerFuncUcall");
    if (real) real(ms, callback, value, data);
}

extern "C" void glutIdleFunc(void (*callback)()) {
    Clock& c = clock();
    if (!c.on) {
        static const auto real = next<void (*)(void (*)())>("glutIdleFunc");
        if (real) real(callback);
        return;
    }
    c.idle = callback;
    c.idleWithData = nullptr;
}

extern "C" void glutIdleFuncUcall(void (*callback)(void*), void* data) {
    Clock& c = clock();
    if (!c.on) {
        static const auto real = next<void (*)(void (*)(void*), void*)>("glutIdleFuncUcall");
        if (real) real(callback, data);
        return;
    }
    c.idle = nullptr;
    c.idleWithData = callback;
    c.idleData = data;
}

extern "C" void glutMainLoop() {
    startPolling();
    static const auto real = next<void (*)()>("glutMainLoop");
    if (real) real();
}

extern "C" void glutMainLoopEvent() {
    startPolling();
    static const auto real = next<void (*)()>("glutMainLoopEvent");
    if (real) real();
}
