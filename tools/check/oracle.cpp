#include "oracle.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cube_reference.h"
#include "diagnosis.h"
#include "key_text.h"
#include "limits.h"
#include "program.h"
#include "waits.h"

ShaderTexts brokenFiles(const Exercise& e, const FailureCase& c, const CheckedProgram& program) {
    ShaderTexts out;
    for (const bool vertex : {true, false}) {
        const std::string& name = vertex ? e.vertexShader : e.fragmentShader;
        const ShaderBreak how = vertex ? c.vertex : c.fragment;
        const std::string& other = vertex ? e.fragmentShader : e.vertexShader;
        if (how == ShaderBreak::Missing) out[name] = std::nullopt;
        if (how != ShaderBreak::Missing && how != ShaderBreak::Own)
            out[name] = brokenShaderText(how, vertex, program.ownShader(other).value_or(""));
    }
    return out;
}

namespace {

// The characters of keys as an exercise writes them ({{ for a {): the
// viewer's keys are characters only.
std::string characters(const std::string& written) {
    std::string why, out;
    for (const Key& k : parseKeys(written, why).value_or(std::vector<Key>()))
        if (k.name.empty()) out += k.character;
    return out;
}

// "vertex does not compile" from "VertexDoesNotCompile": the words of a
// case's name.
std::string words(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (std::isupper(static_cast<unsigned char>(c)) && !out.empty()) out += ' ';
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The view of `s` at width x height, which the frame must show.
class View : public Expected {
public:
    View(std::shared_ptr<const Reference> ref, const ViewState& s, std::optional<ViewState> before,
         int width, int height, bool floor)
        : ref_(std::move(ref)),
          s_(s),
          before_(before),
          width_(width),
          height_(height),
          floor_(floor) {}

    // The floor takes the first frame drawn after the keys, and one that
    // the keys leave as it was only where that is the view.
    bool met(const Image& frame, const Image& framed) const override {
        return (floor_ && (framed.empty() || frame != framed)) || matches(frame, *ref_);
    }
    const Image& picture(const Image& frame) const override { return nearer(*ref_, frame); }
    int differing(const Image& frame, Image& diff) const override {
        return countMismatches(frame, *ref_, &diff);
    }
    // A frame that stayed as it was before the keys: why, where unmoved can
    // tell; else what the frame shows.
    std::string wrong(ViewerDriver& d, const Image& frame, const Image& framed, const ExerciseStep&,
                      std::chrono::milliseconds patience) const override {
        std::string detail;
        if (before_ && !framed.empty() && frame == framed && *before_ != s_)
            detail = unmoved(d, patience);
        if (detail.empty())
            detail = diagnose(frame, *ref_, s_, before_.value_or(s_), width_, height_);
        return detail;
    }

private:
    // Why the frame stayed as it was before the keys, found by covering the
    // window and telling the program it was uncovered: it draws the view of
    // the keys then (it asked for no redraw after them), or the view before
    // them (it did not take them, or they changed nothing that shows), or
    // nothing at all (it stopped drawing). Empty where the window cannot be
    // covered, or the keys' wrong effect may be named.
    std::string unmoved(ViewerDriver& d, std::chrono::milliseconds patience) const {
        WindowAccess* window = d.windowAccess();
        if (window == nullptr || !window->paint(Covered) || !window->expose()) return "";
        Image covered;
        const Image drawn =
            waitForImage(
                d, [&](const Image& frame) { return !flat(frame) || frame.pixels[0] != Covered; },
                std::min<std::chrono::milliseconds>(patience, Limits.redrawn), &covered)
                .value_or(covered);
        if (!drawn.empty() && matches(drawn, *ref_))
            return "the frame showed these keys only once the window was uncovered: no "
                   "redraw was asked for after them";
        if (drawn.empty() || (flat(drawn) && drawn.pixels[0] == Covered))
            return "the program stopped drawing: its window stayed covered when it was uncovered";
        if (recognise(drawn, s_, *before_, width_, height_)) return "";
        return "the frame stayed as it was before these keys: they changed nothing that shows";
    }

    std::shared_ptr<const Reference> ref_;
    ViewState s_;
    std::optional<ViewState> before_;
    int width_, height_;
    bool floor_;
};

class CpuOracle : public Oracle {
public:
    explicit CpuOracle(bool floor) : floor_(floor) {}

    std::chrono::seconds time() const override { return std::chrono::seconds(0); }
    std::string timeUp(std::chrono::seconds learnerTime) const override {
        return "the check's " + std::to_string(learnerTime.count()) + " s for the program were up";
    }
    std::string noWindow(const Exercise&) const override { return "the program showed no window"; }
    bool startUpCase() const override { return true; }

    std::string caseName(const std::vector<ExerciseStep>& steps) const override {
        if (resizedAndBack(steps))
            return "resize to " + sizeName(steps[0].width, steps[0].height) + " and back";
        std::string name = "keys";
        for (const ExerciseStep& s : steps) {
            if (s.width > 0)
                name = "resize " + sizeName(s.width, s.height) + ", keys";
            else
                name += " " + inQuotes(characters(s.keys));
        }
        return name;
    }
    std::string where(const Exercise&, const std::vector<ExerciseStep>& steps,
                      std::size_t i) const override {
        const bool back = resizedAndBack(steps);
        if (i == 0) return back ? "before the resize" : "before any key";
        const ExerciseStep& s = steps[i - 1];
        if (s.width == 0) return "at " + inQuotes(characters(s.keys));
        if (!back) return "after the resize";
        return "at " + sizeName(s.width, s.height) + (i == steps.size() ? " again" : "");
    }
    const char* changes() const override { return "view"; }
    std::string failureName(const FailureCase& c) const override {
        const ShaderCase* own = shaderCase(c);
        return own ? words(own->name) : ::failureName(c);
    }

    bool record(const std::string&, const std::vector<Move>& moves, Frames& frames,
                std::chrono::steady_clock::time_point, std::string&) override {
        ViewState s;
        int width = ViewerSize, height = ViewerSize;
        for (const Move& m : moves) {
            std::optional<ViewState> before;
            if (m.step.width > 0) {
                width = m.step.width;
                height = m.step.height;
            } else {
                if (m.own) before = s;
                applyKeys(s, characters(m.step.keys));
            }
            frames.push_back(std::make_shared<View>(reference(s, width, height), s, before, width,
                                                    height, floor_));
        }
        return true;
    }

    bool failing(const std::string&, const FailureCase& c, FailureExpected& out,
                 std::chrono::steady_clock::time_point, std::string& why) override {
        const ShaderCase* own = shaderCase(c);
        if (own == nullptr) return why = "no shader case of the colour cube's", false;
        out.status = 1;
        out.message = *own;
        out.whose = "";
        return true;
    }

private:
    // A case of resizes alone that ends at the window's own size.
    static bool resizedAndBack(const std::vector<ExerciseStep>& steps) {
        return steps.size() == 2 && steps[0].width > 0 &&
               steps[1] == ExerciseStep{"", ViewerSize, ViewerSize};
    }
    static const ShaderCase* shaderCase(const FailureCase& c) {
        for (const ShaderCase& own : shaderCases())
            if (failureCaseOf(own) == c) return &own;
        return nullptr;
    }

    // The reference of a view, rendered once: the cases come back to the
    // same views again and again.
    std::shared_ptr<const Reference> reference(const ViewState& s, int width, int height) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (const Rendered& r : rendered_)
                if (r.view == s && r.width == width && r.height == height) return r.ref;
        }
        auto ref = std::make_shared<const Reference>(renderReference(s, width, height));
        std::lock_guard<std::mutex> hold(lock_);
        rendered_.push_back({s, width, height, ref});
        return ref;
    }

    struct Rendered {
        ViewState view;
        int width, height;
        std::shared_ptr<const Reference> ref;
    };
    const bool floor_;
    std::mutex lock_;
    std::vector<Rendered> rendered_;
};

}  // namespace

std::unique_ptr<Oracle> cpuOracle(bool floor) { return std::make_unique<CpuOracle>(floor); }
