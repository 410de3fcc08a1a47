#include "diagnosis.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Four significant digits, so 0.123456 reads 0.1235; large or tiny values switch to an exponent
// and still fit the buffer.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

namespace {

// An angle in degrees with its sign, as the keys step it (5 degrees each).
std::string degrees(float radians) {
    const double d = double(radians) * 180.0 / M_PI;
    char text[32];
    // Rounding noise around zero is printed as +0° rather than as something like -0.0001°.
    std::snprintf(text, sizeof text, "%+.4g°", std::abs(d) < 5e-4 ? 0.0 : d);
    return text;
}

}  // namespace

// An image without pixels counts as flat, as the loop never reaches front().
bool flat(const Image& image) {
    for (const Rgb& p : image.pixels)
        if (p != image.pixels.front()) return false;
    return true;
}

std::optional<std::string> recognise(const Image& frame, const ViewState& s,
                                     const ViewState& before, int width, int height) {
    struct Guess {
        ViewState state;
        double aspect;
    };
    const double aspect = double(width) / double(height);
    const float dr = [] {
        ViewState one;
        applyKey(one, 'o');
        return one.theta;
    }();
    std::vector<Guess> guesses;
    auto add = [&](ViewState g, double a) { guesses.push_back({g, a}); };
    for (const float t :
         {-s.theta, s.theta + dr, s.theta - dr, s.theta + 2 * dr, s.theta - 2 * dr, 0.0f}) {
        ViewState g = s;
        g.theta = t;
        add(g, aspect);
    }
    // One clipping distance left as it was: named before the view before
    // the keys, which the frame also matches where the other change does
    // not show.
    for (const bool nearOnly : {true, false}) {
        ViewState g = s;
        (nearOnly ? g.zFar : g.zNear) = nearOnly ? before.zFar : before.zNear;
        add(g, aspect);
    }
    // The keys of the step did nothing.
    add(before, aspect);
    for (const float p : {-s.phi, s.phi + dr, s.phi - dr, s.phi + 2 * dr, s.phi - 2 * dr, 0.0f}) {
        ViewState g = s;
        g.phi = p;
        add(g, aspect);
    }
    for (const float r : {s.radius * 2, s.radius / 2, s.radius * 1.5f, s.radius / 1.5f, 1.0f}) {
        ViewState g = s;
        g.radius = r;
        add(g, aspect);
    }
    // The keys of the step turned or moved the other way, as many steps.
    {
        ViewState g = s;
        g.theta = 2 * before.theta - s.theta;
        add(g, aspect);
        g = s;
        g.phi = 2 * before.phi - s.phi;
        add(g, aspect);
        g = s;
        g.radius = before.radius * before.radius / s.radius;
        add(g, aspect);
    }
    for (const double f : {1.1, 0.9, 1 / 1.1, 1 / 0.9}) {
        ViewState g = s;
        g.zNear = float(s.zNear * f);
        g.zFar = float(s.zFar * f);
        add(g, aspect);
    }
    {
        ViewState g = s;
        g.zNear = ViewState().zNear;
        g.zFar = ViewState().zFar;
        add(g, aspect);
    }
    add(ViewState(), aspect);
    if (width != height) {
        add(s, 1.0);
        add(s, double(height) / double(width));
    }
    // A guess's parameters: theta, phi, radius, the near and far distances
    // and the aspect, read and set by number.
    struct Param {
        const char* name;
        float ViewState::*field;  // null for the aspect
    };
    const Param params[] = {
        {"theta", &ViewState::theta},       {"phi", &ViewState::phi},
        {"radius", &ViewState::radius},     {"near distance", &ViewState::zNear},
        {"far distance", &ViewState::zFar}, {"aspect", nullptr}};
    const auto get = [](const Guess& g, const Param& p) {
        return p.field ? double(g.state.*p.field) : g.aspect;
    };
    const auto with = [](Guess g, const Param& p, double value) {
        if (p.field)
            g.state.*p.field = float(value);
        else
            g.aspect = value;
        return g;
    };
    const auto shows = [&](const Guess& g) {
        return matches(frame, renderReference(g.state, width, height, g.aspect));
    };
    const Guess expected{s, aspect};
    const auto value = [&](const Param& p, double v) {
        return p.field == &ViewState::theta || p.field == &ViewState::phi ? degrees(float(v))
                                                                          : number(v);
    };
    for (const Guess& g : guesses) {
        std::vector<const Param*> differ;
        for (const Param& p : params) {
            const double a = get(g, p), b = get(expected, p);
            if (std::abs(a - b) > (p.field ? 1e-6 : 1e-9) * (1 + std::abs(b))) differ.push_back(&p);
        }
        if (differ.empty() || !shows(g)) continue;
        // A difference is named only where the frame shows it: one that the
        // frame matches as well without is left out (a far plane that cuts
        // nothing), unless none is left.
        std::vector<const Param*> named;
        for (const Param* p : differ)
            if (!shows(with(g, *p, get(expected, *p)))) named.push_back(p);
        if (named.empty()) named = differ;
        // And its value only where the frame tells it from its neighbours,
        // half the way to the expected value and as far beyond: a near plane
        // that cuts a whole face away matches many distances alike.
        std::vector<std::string> differences;
        bool vague = false;
        for (std::size_t i = 0; i < named.size(); ++i) {
            const Param& p = *named[i];
            const double a = get(g, p), b = get(expected, p);
            const bool told =
                !shows(with(g, p, (a + b) / 2)) && !shows(with(g, p, a + (a - b) / 2));
            const bool clipping = p.field == &ViewState::zNear && i + 1 < named.size() &&
                                  named[i + 1]->field == &ViewState::zFar;
            if (clipping && told) {
                const Param& far = *named[i + 1];
                const double fa = get(g, far), fb = get(expected, far);
                if (!shows(with(g, far, (fa + fb) / 2)) &&
                    !shows(with(g, far, fa + (fa - fb) / 2))) {
                    differences.push_back("clipping distances " + number(a) + " to " + number(fa) +
                                          " instead of " + number(b) + " to " + number(fb));
                    ++i;
                    continue;
                }
            }
            if (told) {
                differences.push_back(std::string(p.name) + " " + value(p, a) + " instead of " +
                                      value(p, b));
            } else {
                vague = true;
                differences.push_back(std::string(a > b ? "a larger " : "a smaller ") + p.name +
                                      " than " + value(p, b));
            }
        }
        std::string text = "the frame matches the reference for ";
        for (std::size_t i = 0; i < differences.size(); ++i)
            text += (i ? ", " : "") + differences[i];
        if (vague) text += " (the frame does not tell how much)";
        return text;
    }
    return {};
}

std::string diagnose(const Image& frame, const Reference& ref, const ViewState& s,
                     const ViewState& before, int width, int height) {
    if (frame.width != width || frame.height != height)
        return "the frame is " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
               " instead of " + std::to_string(width) + "x" + std::to_string(height);
    if (flat(frame) && !flat(ref.drawn)) {
        const Rgb c = frame.pixels.front();
        return std::string("the window is blank (all ") +
               (c == Rgb{255, 255, 255} ? "white"
                : c == Rgb{0, 0, 0}     ? "black"
                                        : "one colour") +
               ")";
    }
    if (const std::optional<std::string> seen = recognise(frame, s, before, width, height)) {
        // Before any key, a wrong distance and a wrong cube look alike.
        if (s == ViewState() && before == s && seen->find(", ") == std::string::npos &&
            seen->find("radius") != std::string::npos)
            return *seen + ", or a cube of the wrong size";
        return *seen;
    }
    return std::to_string(countMismatches(frame, ref)) +
           " pixels differ from the reference (at most " +
           std::to_string(allowedMismatches(frame)) +
           " allowed), as no one mistake in a key, the camera or the aspect explains: the "
           "report (--report DIR) shows the frame beside the reference";
}

const Image& nearer(const Reference& ref, const Image& frame) {
    return countMismatches(frame, {&ref.clipped()}, ColourTolerance) <
                   countMismatches(frame, {&ref.drawn}, ColourTolerance)
               ? ref.clipped()
               : ref.drawn;
}
