/*
 * Starts a private X server and then acts on a program's window from outside, as a second client
 * of that server. A caller constructs Xvfb, checks ok(), and passes its name() to XClient.
 * waitForWindow() then gives the window id that the other operations take. Keys and fills go out
 * as X requests, and pictures come back through XGetImage and rgbAt() into Rgb values, whatever
 * the channel layout. Nothing here is told when the viewer has drawn, so the waiting methods poll
 * against a steady clock until a condition holds or time runs out.
 */
#include "xdriver.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void pause10ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Pixel (x, y) of an image in any TrueColor layout, through its channel masks.
Rgb rgbAt(XImage* img, int x, int y) {
    // Shifts the mask down to its lowest set bit, then scales the channel to 0..255. With a 5-bit
    // mask 0xF800, shift becomes 11 and mask 0x1F, so a channel value of 16 gives 16 * 255 / 31 =
    // 131. A zero mask gives 0, and the divisor 1 avoids a division by zero.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return std::uint8_t(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    const unsigned long p = XGetPixel(img, x, y);
    return {channel(p, img->red_mask), channel(p, img->green_mask), channel(p, img->blue_mask)};
}

}  // namespace

bool writePpm(const Image& image, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // P6 with a maximum of 255 takes one byte per channel, rows from the top, so the Rgb array can
    // follow the header as it lies in memory.
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    std::fwrite(image.pixels.data(), sizeof(Rgb), image.pixels.size(), f);
    return std::fclose(f) == 0;
}

bool writePng(const Image& image, const std::string& path) {
    static_assert(sizeof(Rgb) == 3, "packed RGB rows");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back here with a non-zero value. The block is then
    // skipped, ok stays false, and the clean-up below still runs.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y) {
            const Rgb* row = &image.pixels[std::size_t(y) * std::size_t(image.width)];
            png_write_row(png, reinterpret_cast<png_const_bytep>(row));
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    // Reached on success and failure alike. libpng accepts a null png here, and info is passed
    // only if it was created.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // fclose comes first in the condition so that the file is closed even when ok is false.
    return std::fclose(f) == 0 && ok;
}

Xvfb::Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ < 0) {
        error_ = "fork failed";
        return;
    }
    // The child keeps only the pipe's write end, whose number survives exec and is handed to Xvfb
    // as -displayfd.
    if (pid_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from
        // the test process, which exit would run and flush a second time.
        _exit(127);
    }
    // With the parent's copy closed, a child that dies early makes read return 0 at once;
    // otherwise the loop would wait out its 20 seconds.
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        // Polls in slices of 100 ms so that the deadline is checked even when nothing arrives. The
        // bytes "3\n" give the name ":3"; digits without the newline are dropped and name_ stays
        // empty.
        if (poll(&p, 1, 100) > 0) {
            char c;
            ssize_t n = read(fds[0], &c, 1);
            if (n <= 0) break;
            if (c == '\n') {
                name_ = ":" + number;
                break;
            }
            number += c;
        }
    }
    close(fds[0]);
    if (name_.empty()) error_ = "Xvfb did not start (is the xvfb package installed?)";
}

Xvfb::~Xvfb() {
    // pid_ is -1 if the pipe or the fork failed, and kill(-1) would signal every process this user
    // may signal. waitpid then reaps the server, so it is gone when the destructor returns.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

XClient::XClient(const std::string& displayName) {
    // Null if the display cannot be opened. The other methods use display_ without a check, so
    // ok() must hold before they are called.
    display_ = XOpenDisplay(displayName.c_str());
    // A window that goes away (the viewer ended) must fail the test, not end
    // the test process through Xlib's default handler.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XClient::~XClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

Window XClient::waitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        Window root = DefaultRootWindow(display_), parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        // Looks only at direct children of the root, where a top-level window stays unless a
        // window manager reparents it.
        if (XQueryTree(display_, root, &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                char* name = nullptr;
                XWindowAttributes attrs;
                if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
                    // A window can carry its title before it is mapped; IsViewable keeps such a
                    // window from being returned too early.
                    if (title == name && XGetWindowAttributes(display_, children[i], &attrs) != 0 &&
                        attrs.map_state == IsViewable) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) return found;
        pause10ms();
    } while (Clock::now() < deadline);
    return 0;
}

bool XClient::place(Window w, int x, int y, int width, int height) {
    XMoveResizeWindow(display_, w, x, y, unsigned(width), unsigned(height));
    // Sends the request and waits until the server has processed it; the loop then checks that the
    // geometry really took effect.
    XSync(display_, False);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display_, w, &attrs) != 0 && attrs.x == x && attrs.y == y &&
            attrs.width == width && attrs.height == height) {
            return true;
        }
        pause10ms();
    } while (Clock::now() < deadline);
    return false;
}

bool XClient::sendKey(Window w, unsigned char c) {
    KeySym sym;
    unsigned state = 0;
    if (c == 27) {
        sym = XK_Escape;
    } else if (c >= 1 && c <= 26) {
        // Code 3, for example, becomes the keysym for "c" with Control held. Escape, 27, lies just
        // past this range and has its own case.
        sym = XK_a + (c - 1);
        state = ControlMask;
    } else if (c >= 0x20 && c <= 0x7E) {
        sym = c;  // Latin-1 keysyms are the character codes
    } else {
        return false;
    }
    KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0) return false;
    // Finds which shift level of the key carries the character. "O" shares its key with "o": level
    // 0 gives "o", level 1 gives "O", so Shift is added. A character on neither level is refused,
    // since the key would type something else.
    if (XkbKeycodeToKeysym(display_, code, 0, 0) != sym) {
        if (XkbKeycodeToKeysym(display_, code, 0, 1) != sym) return false;
        state |= ShiftMask;
    }
    XKeyEvent ev{};
    ev.display = display_;
    ev.window = w;
    ev.root = DefaultRootWindow(display_);
    ev.subwindow = None;
    ev.time = CurrentTime;
    ev.x = ev.y = ev.x_root = ev.y_root = 1;
    ev.same_screen = True;
    ev.keycode = code;
    ev.state = state;
    ev.type = KeyPress;
    XSendEvent(display_, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev));
    ev.type = KeyRelease;
    XSendEvent(display_, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
    // True means the events were sent, not that the viewer has handled them; callers must wait for
    // the effect.
    XFlush(display_);
    return true;
}

void XClient::fill(Window w, Rgb colour) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display_, w, &attrs) == 0) return;
    GC gc = XCreateGC(display_, w, 0, nullptr);
    // The private Xvfb's 24-bit TrueColor visual: 0xRRGGBB.
    XSetForeground(display_, gc,
                   static_cast<unsigned long>(colour.r) << 16 |
                       static_cast<unsigned long>(colour.g) << 8 | colour.b);
    XFillRectangle(display_, w, gc, 0, 0, unsigned(attrs.width), unsigned(attrs.height));
    XFreeGC(display_, gc);
    // The fill has been carried out by the server on return, so a later read cannot overtake it.
    XSync(display_, False);
}

Rgb XClient::pixel(Window w, int x, int y) {
    XImage* img = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (img == nullptr) return Rgb{0, 0, 0};
    const Rgb rgb = rgbAt(img, 0, 0);
    XDestroyImage(img);
    return rgb;
}

bool XClient::waitForPixel(Window w, int x, int y, const std::function<bool(Rgb)>& accept,
                           std::chrono::milliseconds timeout) {
    // No pause between reads: a redraw takes about a millisecond, and the
    // soak and the frame benchmark wait for thousands of them.
    const auto deadline = Clock::now() + timeout;
    // Reads before looking at the clock, so even a zero timeout gets one try. An unreadable pixel
    // arrives as black, so a condition that accepts black accepts that too.
    while (!accept(pixel(w, x, y))) {
        if (Clock::now() > deadline) return false;
    }
    return true;
}

Image XClient::grab(Window w) {
    Image out;
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display_, w, &attrs) == 0) return out;
    // A window partly off the screen cannot be read: XGetImage fails (the
    // error handler set with the connection ignores the BadMatch) and gives
    // no image.
    XImage* img = XGetImage(display_, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height),
                            AllPlanes, ZPixmap);
    if (img == nullptr) return out;
    out.width = attrs.width;
    out.height = attrs.height;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Row by row from the top, the same index that Image::at() uses.
            out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = rgbAt(img, x, y);
        }
    }
    XDestroyImage(img);
    return out;
}

Image XClient::waitFor(Window w, const std::function<bool(const Image&)>& accept,
                       std::chrono::milliseconds timeout, bool* accepted) {
    const auto deadline = Clock::now() + timeout;
    Image last;
    do {
        last = grab(w);
        // An unreadable window gives an empty image, which accept never sees, so accept may index
        // the pixels freely. After a timeout the returned image can be empty. The accepted pointer
        // must not be null, as it is written on both ways out.
        if (!last.pixels.empty() && accept(last)) {
            *accepted = true;
            return last;
        }
        pause10ms();
    } while (Clock::now() < deadline);
    *accepted = false;
    return last;
}
