#include "xhost.h"

#include <X11/extensions/XTest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How the host lost hold of a run, and what it then says.
enum class Loss { NotLost, ClosedConnection, HeldServer, Ended };

std::string lossText(Loss loss) {
    switch (loss) {
        case Loss::ClosedConnection:
            return "the program closed the checker's connection to the X server";
        case Loss::HeldServer:
            return "the program held the X server (a grab) until its run was ended at its "
                   "deadline";
        case Loss::Ended: return "the run was ended at its deadline";
        case Loss::NotLost: break;
    }
    return "";
}

// A call of the host's that has waited on the server this long when the
// run's time ends is held by the program: no call of a run that goes as it
// should waits more than milliseconds.
const milliseconds Held(1000);
// The moves of a drag after its press, each as the pointer's motion: a
// user's mouse reports a drag in many.
const int DragMoves = 8;
// The most a menu's opening, lighting an entry and closing may take.
const std::chrono::seconds MenuPatience(10);

void pause10ms() { std::this_thread::sleep_for(milliseconds(10)); }
// What an end is given: the viewer's after SIGKILL, to be reaped; the
// server's after SIGTERM, before it is killed.
const milliseconds Ending(2000);

class SendEventKeys : public KeyInjector {
public:
    bool usable(Display*) override { return true; }
    bool send(Display* display, Window w, const TypedKey& key) override {
        XKeyEvent ev{};
        ev.display = display;
        ev.window = w;
        ev.root = DefaultRootWindow(display);
        ev.subwindow = None;
        ev.time = CurrentTime;
        ev.x = ev.y = ev.x_root = ev.y_root = 1;
        ev.same_screen = True;
        ev.keycode = key.code;
        ev.state = key.modifiers;
        ev.type = KeyPress;
        bool ok = XSendEvent(display, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev)) != 0;
        ev.type = KeyRelease;
        ok =
            XSendEvent(display, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&ev)) != 0 && ok;
        XFlush(display);
        return ok;
    }
};

class XHost : public ViewerDriver,
              public ProcessFigures,
              public WindowAccess,
              public NamedKeys,
              public MouseButtons,
              public ProgramClock {
public:
    XHost(std::unique_ptr<Launcher> launcher, std::unique_ptr<KeyInjector> keys,
          std::unique_ptr<ClockLink> clock)
        : launcher_(std::move(launcher)), keys_(std::move(keys)), clock_(std::move(clock)) {}
    // The viewer ends first, then what the launcher made for it (wine's
    // server), while the display is still there.
    ~XHost() override {
        if (watchdog_.joinable()) {
            {
                std::lock_guard<std::mutex> hold(watchLock_);
                finished_ = true;
            }
            watched_.notify_all();
            watchdog_.join();
        }
        viewer_.reset();
        launcher_.reset();
    }
    XHost(const XHost&) = delete;
    XHost& operator=(const XHost&) = delete;

    // Everything a started driver has: an error leaves none of it half made.
    bool start(const ViewerStart& how) {
        if (!xvfb_.ok()) return fail(xvfb_.error());
        x_ = std::make_unique<XClient>(xvfb_.name());
        if (!x_->ok()) return fail("cannot connect to the display " + xvfb_.name());
        if (!keys_->usable(x_->display())) return fail(keys_->error());
        ChildOptions options{{}, how.workdir, how.env};
        options.closed = how.closedStream;
        options.env.push_back("DISPLAY=" + xvfb_.name());
        // Keep Mesa's shader cache out of the tests: it would write under
        // $HOME, and it takes one text compiled for two stages for a cache
        // hit, which defers the second compile to the link and changes the
        // message.
        options.env.push_back("MESA_SHADER_CACHE_DISABLE=true");
        viewer_ = launcher_->launch(std::move(options));
        if (!viewer_) return fail(launcher_->error());
        if (how.endBy != Clock::time_point::max())
            watchdog_ = std::thread([this, endBy = how.endBy] { watch(endBy); });
        return true;
    }

    bool openWindow(int width, int height, std::chrono::milliseconds patience) override {
        if (lostHold()) return fail("");
        const std::string title = launcher_->title();
        // A program that ends first (a shader error, say) is not waited for.
        window_ = x_->waitForWindow(title, patience, [this] { return viewer_->running(); });
        if (window_ == 0 && !viewer_->running())
            return fail("the program ended before a \"" + title + "\" window appeared");
        if (window_ == 0) return fail("no \"" + title + "\" window appeared" + otherWindows());
        // Keys and pictures would go to one of them, by chance.
        const std::size_t windows = x_->windowsTitled(title).size();
        if (windows > 1)
            return fail("the program shows " + std::to_string(windows) + " \"" + title +
                        "\" windows instead of one");
        // Placed all the same: a new window opens partly off the screen.
        if ((width == 0 || height == 0) && !x_->size(window_, width, height))
            return fail("the window's size could not be read");
        return resize(width, height);
    }

    bool resize(int width, int height) override {
        if (lostHold()) return fail("");
        if (!x_->place(window_, WindowOrigin, WindowOrigin, width, height))
            return fail("the window could not be placed with size " + std::to_string(width) + "x" +
                        std::to_string(height));
        x_->focus(window_);
        return true;
    }

    bool sendKey(unsigned char key) override {
        return type(keyFor(x_->display(), key), "types code " + std::to_string(int(key)));
    }
    bool sendNamedKey(const std::string& name) override {
        return type(keyNamed(x_->display(), name), "is named " + name);
    }

    Image grab() override {
        if (lostHold()) return Image();
        return x_->grab(window_);
    }
    bool running() override { return !lostHold(true) && viewer_->running(); }
    // In short waits, so that a connection lost meanwhile ends it.
    std::optional<int> waitExit(std::chrono::milliseconds timeout) override {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (lostHold(true)) return viewer_->waitExit(Ending);
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            const std::optional<int> status =
                viewer_->waitExit(std::clamp(left, milliseconds(0), milliseconds(50)));
            if (status || left <= milliseconds(50)) return status;
        }
    }
    std::string stderrText() override { return launcher_->stderrText(*viewer_); }
    std::string error() const override { return error_; }
    std::string limitReached() override { return viewer_->limitReached(); }
    std::string lost() override {
        lostHold(true);
        return lossText(loss_);
    }

    ProcessFigures* processFigures() override { return launcher_->ownProcess() ? this : nullptr; }
    WindowAccess* windowAccess() override { return this; }
    NamedKeys* namedKeys() override { return this; }
    MouseButtons* mouseButtons() override { return this; }
    ProgramClock* programClock() override { return clock_ ? this : nullptr; }

    bool advance(std::chrono::milliseconds by) override {
        return tell("advance " + std::to_string(by.count()));
    }
    bool sync() override { return tell("sync"); }

    long residentKiB() override { return viewer_->residentKiB(); }
    double cpuMs() override { return viewer_->cpuMs(); }
    std::vector<std::string> commandLine() override { return viewer_->commandLine(); }
    std::chrono::steady_clock::time_point startedAt() override { return viewer_->startedAt(); }

    bool paint(Rgb colour) override {
        if (lostHold()) return fail("");
        x_->fill(window_, colour);
        return true;
    }
    // The window and its subwindows: wine draws GL in a child and hears of
    // it through either, and a GLUT subwindow draws on its own expose.
    bool expose() override {
        if (lostHold()) return fail("");
        x_->expose(window_);
        return true;
    }
    Rgb pixel(int x, int y) override {
        if (lostHold()) return Rgb{0, 0, 0};
        return x_->pixel(window_, x, y);
    }

    bool click(int button, int x, int y) override {
        return pointTo(x, y) && press(button, true) && press(button, false);
    }
    bool drag(int button, int x0, int y0, int x1, int y1) override {
        int endX = 0, endY = 0;
        if (!inside(x1, y1, endX, endY) || !pointTo(x0, y0) || !press(button, true)) return false;
        bool moved = true;
        for (int i = 1; moved && i <= DragMoves; ++i)
            moved = pointTo(x0 + (x1 - x0) * i / DragMoves, y0 + (y1 - y0) * i / DragMoves);
        return press(button, false) && moved;
    }
    bool pickMenu(int button, int x, int y, int entry) override;

private:
    // A command of the clock's, once the server has done what this client
    // asked (keys, a resize), so that the program's round trip finds it.
    bool tell(const std::string& command) {
        if (lostHold()) return fail("");
        {
            const XClient::Call call(*x_);
            XSync(x_->display(), False);
        }
        if (!clock_->command(command, Patience)) return fail(clock_->error());
        return true;
    }

    // The pointer moved to the window's pixel (x, y) through XTEST, as a
    // mouse moves it; a point outside the window is refused.
    bool pointTo(int x, int y) {
        int screenX = 0, screenY = 0;
        return inside(x, y, screenX, screenY) && movePointer(screenX, screenY);
    }
    // Where the window's pixel (x, y) is on the screen, if it is the
    // window's.
    bool inside(int x, int y, int& screenX, int& screenY) {
        if (lostHold()) return fail("");
        int width = 0, height = 0;
        if (!x_->size(window_, width, height) || !x_->onScreen(window_, x, y, screenX, screenY))
            return fail("the window's place could not be read");
        if (x < 0 || y < 0 || x >= width || y >= height)
            return fail("the point " + std::to_string(x) + "," + std::to_string(y) +
                        " is outside the " + std::to_string(width) + "x" + std::to_string(height) +
                        " window");
        return true;
    }
    bool movePointer(int screenX, int screenY) {
        const XClient::Call call(*x_);
        if (!xtest() || XTestFakeMotionEvent(x_->display(), -1, screenX, screenY, CurrentTime) == 0)
            return fail("the display did not take the pointer's move");
        XSync(x_->display(), False);
        return true;
    }
    bool press(int button, bool down) {
        if (lostHold()) return fail("");
        const XClient::Call call(*x_);
        if (!xtest() || XTestFakeButtonEvent(x_->display(), unsigned(button), down ? True : False,
                                             CurrentTime) == 0)
            return fail("the display did not take the mouse button " + std::to_string(button));
        XSync(x_->display(), False);
        return true;
    }
    bool xtest() {
        int event = 0, errorBase = 0, major = 0, minor = 0;
        if (XTestQueryExtension(x_->display(), &event, &errorBase, &major, &minor)) return true;
        error_ = "the display has no XTEST, which moves the pointer";
        return false;
    }

    bool type(const std::optional<TypedKey>& typed, const std::string& what) {
        if (lostHold()) return fail("");
        if (!typed) return fail("no key " + what);
        const XClient::Call call(*x_);
        if (!keys_->send(x_->display(), window_, *typed))
            return fail("the display did not take the key that " + what);
        return true;
    }

    // Whether the run is lost; a connection found closed loses it here.
    // Before a call on the display, what is known is enough (the call
    // finds a closed one); `look` reads the connection, for a wait that
    // makes none.
    bool lostHold(bool look = false) {
        if (loss_ == Loss::NotLost && x_ && x_->ok() && (look ? !x_->alive() : x_->dead()))
            end(Loss::ClosedConnection);
        return loss_ != Loss::NotLost;
    }
    // The first loss is the run's; the viewer ends with it, since nothing
    // more can be asked of it.
    void end(Loss loss) {
        Loss notLost = Loss::NotLost;
        if (loss_.compare_exchange_strong(notLost, loss) && viewer_) viewer_->signal(SIGKILL);
    }

    // The run's hard end: at `endBy` the viewer is ended, and with it any
    // hold it has on the server; then the server, so that no call of the
    // host's can wait on it any longer.
    void watch(Clock::time_point endBy) {
        std::unique_lock<std::mutex> lock(watchLock_);
        if (watched_.wait_until(lock, endBy, [this] { return finished_; })) return;
        end(x_->blockedFor() >= Held ? Loss::HeldServer : Loss::Ended);
        xvfb_.signal(SIGTERM);
        if (!watched_.wait_for(lock, Ending, [this] { return finished_; })) xvfb_.signal(SIGKILL);
    }
    // The windows that did appear, for a title given wrong.
    std::string otherWindows() {
        std::string list;
        for (const std::string& title : x_->windowTitles())
            list += (list.empty() ? "" : ", ") + ("\"" + title + "\"");
        return list.empty() ? "; no window did" : "; the windows that did: " + list;
    }
    // A lost run's failures are its loss's.
    bool fail(std::string why) {
        error_ = lostHold() ? lossText(loss_) : std::move(why);
        return false;
    }

    Xvfb xvfb_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<Launcher> launcher_;
    std::unique_ptr<KeyInjector> keys_;
    std::unique_ptr<ChildProcess> viewer_;
    std::unique_ptr<ClockLink> clock_;
    Window window_ = 0;
    std::string error_;
    std::atomic<Loss> loss_{Loss::NotLost};
    std::thread watchdog_;
    std::mutex watchLock_;
    std::condition_variable watched_;
    bool finished_ = false;
};

// The colour most of a row of the picture has: a menu entry's background,
// whatever its label's letters are.
Rgb rowColour(const Image& picture, int y) {
    std::vector<std::pair<Rgb, int>> counts;
    for (int x = 0; x < picture.width; ++x) {
        const Rgb c = picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const std::pair<Rgb, int>& e) { return e.first == c; });
        if (it == counts.end())
            counts.emplace_back(c, 1);
        else
            ++it->second;
    }
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// freeglut's menu is a window of its own, mapped at the press, its entries
// rows of one height, the one under the pointer lit in a colour of its
// own. The entry under the menu's middle row is lit first, and its rows
// give the height of every entry; the pointer then goes to the entry asked
// for, and the button is released once that entry shows lit.
bool XHost::pickMenu(int button, int x, int y, int entry) {
    const std::vector<Window> before = x_->mappedWindows();
    // A menu's window has no background of its own: until freeglut draws
    // it, it shows what the screen showed there before the press.
    const Image beneath = x_->grab(DefaultRootWindow(x_->display()));
    if (!pointTo(x, y) || !press(button, true)) return false;
    const auto deadline = Clock::now() + MenuPatience;
    const auto released = [&](const std::string& why) {
        press(button, false);
        return fail(why);
    };
    // Polls the menu's picture until `shows` accepts it.
    const auto until = [&](Window w, const std::function<bool(const Image&)>& shows) {
        for (Image last;;) {
            Image now = x_->grab(w);
            if (!now.empty() && shows(now) && now == last) return std::optional<Image>(now);
            if (lostHold() || Clock::now() >= deadline) return std::optional<Image>();
            last = std::move(now);
            pause10ms();
        }
    };
    Window menu = 0;
    for (;;) {
        for (const Window w : x_->mappedWindows())
            if (std::find(before.begin(), before.end(), w) == before.end()) menu = w;
        if (menu != 0 || lostHold() || Clock::now() >= deadline) break;
        pause10ms();
    }
    const std::string where = " at " + std::to_string(x) + "," + std::to_string(y);
    if (menu == 0) return released("no menu opened at the press of the button" + where);
    int left = 0, top = 0;
    if (!x_->onScreen(menu, 0, 0, left, top))
        return released("the menu opened" + where + " showed no entries");
    // Drawn once it shows more than one colour, and not the screen beneath.
    const auto drawn = [&](const Image& p) {
        if (std::all_of(p.pixels.begin(), p.pixels.end(),
                        [&](const Rgb& c) { return c == p.pixels.front(); }))
            return false;
        for (int row = 0; row < p.height; ++row)
            for (int col = 0; col < p.width; ++col) {
                const int sx = left + col, sy = top + row;
                if (sx < 0 || sy < 0 || sx >= beneath.width || sy >= beneath.height ||
                    !(p.at(col, row) == beneath.at(sx, sy)))
                    return true;
            }
        return false;
    };
    // Under load the menu can settle undrawn, all black or the screen
    // beneath, with freeglut waiting for an event: each picture that
    // settles so is exposed again, as the server would, until it is drawn.
    std::optional<Image> opened;
    while (!opened) {
        x_->expose(menu);
        Image last, now;
        do {
            last = std::move(now);
            if (lostHold() || Clock::now() >= deadline)
                return released("the menu opened" + where + " showed no entries");
            pause10ms();
            now = x_->grab(menu);
        } while (now.empty() || now != last);
        if (drawn(now)) opened = std::move(now);
    }
    const int width = opened->width, height = opened->height, middle = height / 2;
    const Rgb unlit = rowColour(*opened, middle);
    if (!movePointer(left + width / 2, top + middle)) return released(error_);
    const std::optional<Image> lit =
        until(menu, [&](const Image& p) { return rowColour(p, middle) != unlit; });
    if (!lit) return released("the menu opened" + where + " lit no entry under the pointer");
    const Rgb litColour = rowColour(*lit, middle);
    int first = middle, last = middle;
    while (first > 0 && rowColour(*lit, first - 1) == litColour) --first;
    while (last + 1 < height && rowColour(*lit, last + 1) == litColour) ++last;
    const int rows = last - first + 1;
    // The middle entry's number, the borders being thinner than an entry.
    const int shown = 1 + first / rows;
    const int entries = shown + (height - 1 - last) / rows;
    if (entry > entries)
        return released("the menu opened" + where + " has " + std::to_string(entries) +
                        " entries, not " + std::to_string(entry));
    const int row = first + (entry - shown) * rows + rows / 2;
    if (!movePointer(left + width / 2, top + row)) return released(error_);
    if (!until(menu, [&](const Image& p) {
            return rowColour(p, row) == litColour &&
                   (entry == shown || rowColour(p, middle) != litColour);
        }))
        return released("the menu opened" + where + " did not light entry " +
                        std::to_string(entry) + " under the pointer");
    if (!press(button, false)) return false;
    for (;;) {
        const std::vector<Window> now = x_->mappedWindows();
        if (std::find(now.begin(), now.end(), menu) == now.end()) return true;
        if (lostHold() || Clock::now() >= deadline)
            return fail("the menu opened" + where + " stayed open after entry " +
                        std::to_string(entry) + " was picked");
        pause10ms();
    }
}

}  // namespace

std::unique_ptr<KeyInjector> sendEventKeys() { return std::make_unique<SendEventKeys>(); }

StartedViewer startOnXHost(std::unique_ptr<Launcher> launcher, std::unique_ptr<KeyInjector> keys,
                           const ViewerStart& how, std::unique_ptr<ClockLink> clock) {
    auto host = std::make_unique<XHost>(std::move(launcher), std::move(keys), std::move(clock));
    if (!host->start(how)) return {nullptr, host->error()};
    return {std::move(host), ""};
}
