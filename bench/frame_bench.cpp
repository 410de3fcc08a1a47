// The viewer beside a bare window of the same size and mode that only clears
// and swaps, on one private virtual display in one run: start-up to first
// frame, resident memory, CPU per redrawn frame and CPU while idle, printed
// as figures and as ratios (viewer / bare window), and the heap allocations
// each makes per frame, counted by a preloaded allocator shim.
//
//   frame_bench [REDRAWS]     default 3000
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cube_reference.h"
#include "files.h"
#include "process.h"
#include "x11_driver.h"
#include "xdisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pixel the benchmark watches: the middle of the window.
const int centre = ViewerSize / 2;

struct Figures {
    double startupMs = 0;
    long residentKiB = 0;
    double cpuPerFrameUs = 0;
    double idleCpuMs = 0;
    double allocsPerFrame = 0;
};

// An allocation counter shared with the measured program (alloc_counter.cpp).
class AllocCounter {
public:
    AllocCounter() {
        path_ = dir_ / "count";
        const int fd = open(path_.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0) return;
        if (ftruncate(fd, sizeof(unsigned long)) == 0) {
            void* p = mmap(nullptr, sizeof(unsigned long), PROT_READ, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) value_ = static_cast<const volatile unsigned long*>(p);
        }
        close(fd);
    }
    ~AllocCounter() {
        if (value_ != nullptr) munmap(const_cast<unsigned long*>(value_), sizeof(unsigned long));
    }
    AllocCounter(const AllocCounter&) = delete;
    AllocCounter& operator=(const AllocCounter&) = delete;

    std::vector<std::string> env() const {
        return {"LD_PRELOAD=" ALLOC_COUNTER_PATH, "ALLOC_COUNTER_FILE=" + path_};
    }
    unsigned long read() const { return value_ ? *value_ : 0; }

private:
    TempDir dir_{"alloc-counter"};
    std::string path_;
    const volatile unsigned long* value_ = nullptr;
};

// One program to measure: where it starts, its window's title, the centre
// pixel of its first frame (either of two), and two keys that alternate its
// picture between two centre pixels.
struct Subject {
    const char* name;
    std::string program, workdir, title;
    Rgb first, firstAlt;
    KeyPixel a, b;
};

// Starts the subject, measures it, and leaves its window at (left, WindowOrigin).
bool measure(const Subject& s, int redraws, int left, XClient& x, const std::string& display,
             Figures& f) {
    const auto patience = Patience;
    AllocCounter allocations;
    const auto start = Clock::now();
    std::vector<std::string> env = allocations.env();
    env.push_back("DISPLAY=" + display);
    ChildProcess p(ChildOptions{{s.program}, s.workdir, env});
    const Window w = x.waitForWindow(s.title, patience);
    auto first = [&](Rgb px) {
        return near(px, s.first, ColourTolerance) || near(px, s.firstAlt, ColourTolerance);
    };
    if (w == 0 || !x.waitForPixel(w, centre, centre, first, patience)) {
        std::fprintf(stderr, "%s: no first frame\n%s", s.name, p.stderrText().c_str());
        return false;
    }
    f.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!x.place(w, left, WindowOrigin, ViewerSize, ViewerSize)) return false;

    auto toggle = [&](int n) {
        return alternateKeys(x, w, centre, centre, s.a, s.b, n, ColourTolerance, patience);
    };
    if (!toggle(200)) return false;  // warm-up
    f.residentKiB = p.residentKiB();
    const double before = p.cpuMs();
    const unsigned long allocsBefore = allocations.read();
    if (!toggle(redraws)) return false;
    f.cpuPerFrameUs = (p.cpuMs() - before) * 1000.0 / redraws;
    f.allocsPerFrame = double(allocations.read() - allocsBefore) / redraws;

    const double idleStart = p.cpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    f.idleCpuMs = p.cpuMs() - idleStart;

    x.sendKey(w, 'q');
    return p.waitExit(std::chrono::seconds(10)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int redraws = argc > 1 ? std::atoi(argv[1]) : 3000;
    Xvfb xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "frame_bench: %s\n", xvfb.error().c_str());
        return 1;
    }
    XClient x(xvfb.name());

    // The viewer's centre pixel at start-up (its front face on the near
    // plane, clipped or drawn) and at radius 2, from the reference picture;
    // the bare window's are its two clear colours.
    ViewState start, far;
    applyKey(far, 'r');
    const Reference r0 = renderReference(start, ViewerSize, ViewerSize);
    const Rgb v0 = r0.clipped.at(centre, centre), v0drawn = r0.drawn.at(centre, centre);
    const Rgb v1 = renderReference(far, ViewerSize, ViewerSize).drawn.at(centre, centre);
    const Rgb white{255, 255, 255}, black{0, 0, 0};

    Figures viewer, bare;
    const Subject viewerApp{"viewer", nativeViewerPath(), nativeViewerDir(), ViewerTitle, v0,
                            v0drawn,  {'r', v1},          {'R', v0}};
    const Subject bareApp{"bare window", BARE_WINDOW_PATH, "",          "Bare Window", white,
                          white,         {'x', black},     {'x', white}};
    if (!measure(viewerApp, redraws, WindowOrigin, x, xvfb.name(), viewer) ||
        !measure(bareApp, redraws, 600, x, xvfb.name(), bare)) {
        return 1;
    }

    std::printf("%d redraws each, 512 x 512, on one private Xvfb display\n\n", redraws);
    std::printf("%-28s %12s %12s %8s\n", "", "viewer", "bare window", "ratio");
    std::printf("%-28s %12.1f %12.1f %8.2f\n", "start-up to first frame, ms", viewer.startupMs,
                bare.startupMs, viewer.startupMs / bare.startupMs);
    std::printf("%-28s %12ld %12ld %8.2f\n", "resident memory, KiB", viewer.residentKiB,
                bare.residentKiB, double(viewer.residentKiB) / double(bare.residentKiB));
    std::printf("%-28s %12.1f %12.1f %8.2f\n", "CPU per redrawn frame, us", viewer.cpuPerFrameUs,
                bare.cpuPerFrameUs, viewer.cpuPerFrameUs / bare.cpuPerFrameUs);
    std::printf("%-28s %12.1f %12.1f\n", "CPU while idle 3 s, ms", viewer.idleCpuMs,
                bare.idleCpuMs);
    std::printf("%-28s %12.2f %12.2f\n", "heap allocations per frame", viewer.allocsPerFrame,
                bare.allocsPerFrame);
    return 0;
}
