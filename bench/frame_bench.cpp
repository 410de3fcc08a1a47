// The viewer beside a bare window of the same size and mode that only clears
// and swaps, each on its own private virtual display in one run: start-up to first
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
#include "native_backend.h"
#include "waits.h"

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

// One program to measure: what it is, the centre pixel of its first frame
// (either of two), and two keys that alternate its picture between two
// centre pixels.
struct Subject {
    const char* name;
    NativeProgram program;
    Rgb first, firstAlt;
    KeyPixel a, b;
};

// Starts the subject on its own private display and measures it.
bool measure(const Subject& s, int redraws, Figures& f) {
    const auto patience = Patience;
    AllocCounter allocations;
    StartedViewer started = NativeBackend(s.program).start(ViewerStart{"", allocations.env()});
    if (!started) {
        std::fprintf(stderr, "%s: %s\n", s.name, started.error.c_str());
        return false;
    }
    ViewerDriver& viewer = *started.driver;
    ProcessFigures* process = viewer.processFigures();
    WindowAccess* window = viewer.windowAccess();
    if (process == nullptr || window == nullptr) {
        std::fprintf(stderr, "%s: the backend cannot measure it\n", s.name);
        return false;
    }
    auto first = [&](Rgb px) {
        return near(px, s.first, ColourTolerance) || near(px, s.firstAlt, ColourTolerance);
    };
    if (!viewer.openWindow(ViewerSize, ViewerSize, patience) ||
        !waitForPixel(*window, centre, centre, first, patience)) {
        std::fprintf(stderr, "%s: no first frame: %s\n%s", s.name, viewer.error().c_str(),
                     viewer.stderrText().c_str());
        return false;
    }
    f.startupMs =
        std::chrono::duration<double, std::milli>(Clock::now() - process->startedAt()).count();

    auto toggle = [&](int n) {
        return alternateKeys(viewer, *window, centre, centre, s.a, s.b, n, ColourTolerance,
                             patience);
    };
    if (!toggle(200)) return false;  // warm-up
    f.residentKiB = process->residentKiB();
    const double before = process->cpuMs();
    const unsigned long allocsBefore = allocations.read();
    if (!toggle(redraws)) return false;
    f.cpuPerFrameUs = (process->cpuMs() - before) * 1000.0 / redraws;
    f.allocsPerFrame = double(allocations.read() - allocsBefore) / redraws;

    const double idleStart = process->cpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    f.idleCpuMs = process->cpuMs() - idleStart;

    return viewer.sendKey('q') && viewer.waitExit(std::chrono::seconds(10)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int redraws = argc > 1 ? std::atoi(argv[1]) : 3000;

    // The viewer's centre pixel at start-up (its front face on the near
    // plane, clipped or drawn) and at radius 2, from the reference picture;
    // the bare window's are its two clear colours.
    ViewState start, far;
    applyKey(far, 'r');
    const Reference r0 = renderReference(start, ViewerSize, ViewerSize);
    const Rgb v0 = r0.clipped().at(centre, centre), v0drawn = r0.drawn.at(centre, centre);
    const Rgb v1 = renderReference(far, ViewerSize, ViewerSize).drawn.at(centre, centre);
    const Rgb white{255, 255, 255}, black{0, 0, 0};

    Figures viewer, bare;
    const Subject viewerApp{"viewer", builtViewer(), v0, v0drawn, {'r', v1}, {'R', v0}};
    const Subject bareApp{"bare window", NativeProgram{BARE_WINDOW_PATH, "", "Bare Window"},
                          white,         white,
                          {'x', black},  {'x', white}};
    if (!measure(viewerApp, redraws, viewer) || !measure(bareApp, redraws, bare)) return 1;

    std::printf("%d redraws each, %d x %d, each on its own private Xvfb display\n\n", redraws,
                ViewerSize, ViewerSize);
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
