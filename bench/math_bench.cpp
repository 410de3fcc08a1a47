// The viewing transforms and the basic operations of the support package,
// each beside GLM's equivalent, with the ratio of their times printed at the
// end (this library's time / GLM's).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Zentil.h"

namespace {

// A small ring of varied inputs, so that nothing folds into a constant.
const int Ring = 64;

// Each camera is held twice, in this library's types and in GLM's, so that converting between them
// costs nothing inside the timed loops.
struct Camera {
    vec4 eye, at, up;
    glm::vec3 geye, gat, gup;
};

// Sixty-four cameras with the eye at distance 3 from the origin and a target that drifts slightly.
// For i = 0 the eye is (0, 0, 3) and the target (0, 0, 0.03). The eye and the target stay well
// apart for every i, so the viewing direction is never zero.
std::vector<Camera> cameras() {
    std::vector<Camera> c;
    c.reserve(Ring);
    for (int i = 0; i < Ring; ++i) {
        const float a = 0.1f * float(i), b = 0.05f * float(i);
        vec4 eye(3 * std::sin(a) * std::cos(b), 3 * std::sin(a) * std::sin(b), 3 * std::cos(a), 1);
        vec4 at(0.01f * float(i), -0.02f * float(i), 0.03f, 1);
        vec4 up(0, 1, 0, 0);
        c.push_back({eye, at, up, glm::vec3(eye.x, eye.y, eye.z), glm::vec3(at.x, at.y, at.z),
                     glm::vec3(up.x, up.y, up.z)});
    }
    return c;
}

void Zentil_LookAt(benchmark::State& state) {
    const auto c = cameras();
    int i = 0;
    for (auto _ : state) {
        // The mask steps round the ring without a division and works only while Ring is a power of
        // two: 63 & 63 is 63, then 64 & 63 is 0 again.
        const Camera& k = c[std::size_t(i++ & (Ring - 1))];
        mat4 m = LookAt(k.eye, k.at, k.up);
        // Makes the compiler treat the result as used; otherwise it could drop the whole
        // computation and time an empty loop.
        benchmark::DoNotOptimize(m);
    }
}

void GLM_LookAt(benchmark::State& state) {
    const auto c = cameras();
    int i = 0;
    for (auto _ : state) {
        const Camera& k = c[std::size_t(i++ & (Ring - 1))];
        glm::mat4 m = glm::lookAt(k.geye, k.gat, k.gup);
        benchmark::DoNotOptimize(m);
    }
}

// Every argument varies, so that none of the divisions folds away.
struct Projection {
    float fovy, aspect, zNear, zFar;
};

std::vector<Projection> projections() {
    std::vector<Projection> p;
    p.reserve(Ring);
    for (int i = 0; i < Ring; ++i)
        p.push_back(
            {30.0f + float(i), 0.5f + 0.03f * float(i), 0.1f + 0.01f * float(i), 3.0f + float(i)});
    return p;
}

void Zentil_Perspective(benchmark::State& state) {
    const auto c = projections();
    int i = 0;
    for (auto _ : state) {
        const Projection& k = c[std::size_t(i++ & (Ring - 1))];
        mat4 p = Perspective(k.fovy, k.aspect, k.zNear, k.zFar);
        benchmark::DoNotOptimize(p);
    }
}

void GLM_Perspective(benchmark::State& state) {
    const auto c = projections();
    int i = 0;
    for (auto _ : state) {
        const Projection& k = c[std::size_t(i++ & (Ring - 1))];
        // GLM wants radians where Perspective takes degrees, so the conversion belongs inside the
        // timed loop, as part of the same job.
        glm::mat4 p = glm::perspective(glm::radians(k.fovy), k.aspect, k.zNear, k.zFar);
        benchmark::DoNotOptimize(p);
    }
}

// What the viewer computes for every frame: the eye on its sphere, the view
// matrix and the projection.
void Zentil_FrameMatrices(benchmark::State& state) {
    float theta = 0, phi = 0;
    for (auto _ : state) {
        theta += 0.01f;
        phi += 0.02f;
        // The sine and cosine are taken in double here and in the GLM version alike, so the
        // trigonometry adds the same work to both sides. Change one only together with the other.
        const double st = std::sin(double(theta));
        const vec4 eye(GLfloat(st * std::cos(double(phi))), GLfloat(st * std::sin(double(phi))),
                       GLfloat(std::cos(double(theta))), 1.0);
        mat4 mv = LookAt(eye, vec4(0, 0, 0, 1), vec4(0, 1, 0, 0));
        // The lens is constant here, so its arithmetic may be folded, unlike in the Perspective
        // pair, where it varies.
        mat4 p = Perspective(45, 1, 0.5, 3);
        benchmark::DoNotOptimize(mv);
        benchmark::DoNotOptimize(p);
    }
}

void GLM_FrameMatrices(benchmark::State& state) {
    float theta = 0, phi = 0;
    for (auto _ : state) {
        theta += 0.01f;
        phi += 0.02f;
        const double st = std::sin(double(theta));
        const glm::vec3 eye(float(st * std::cos(double(phi))), float(st * std::sin(double(phi))),
                            float(std::cos(double(theta))));
        glm::mat4 mv = glm::lookAt(eye, glm::vec3(0), glm::vec3(0, 1, 0));
        glm::mat4 p = glm::perspective(glm::radians(45.0f), 1.0f, 0.5f, 3.0f);
        benchmark::DoNotOptimize(mv);
        benchmark::DoNotOptimize(p);
    }
}

// The matrices are built before the loop, so only the multiplication is timed. No product depends
// on an earlier one, so the processor may overlap them; the ProductChain pair prevents that.
void Zentil_Product(benchmark::State& state) {
    std::vector<mat4> m;
    m.reserve(Ring);
    for (int i = 0; i < Ring; ++i)
        m.push_back(Translate(float(i), 1, 2) * Perspective(40.0f + float(i), 1, 1, 9));
    int i = 0;
    for (auto _ : state) {
        // Neighbours in the ring are multiplied, and at i = 63 the second index wraps to 0. The
        // index is used twice, so it is advanced in a statement of its own; an i++ within this
        // expression would be unsequenced with the other use.
        mat4 r = m[std::size_t(i & (Ring - 1))] * m[std::size_t((i + 1) & (Ring - 1))];
        ++i;
        benchmark::DoNotOptimize(r);
    }
}

void GLM_Product(benchmark::State& state) {
    std::vector<glm::mat4> m;
    m.reserve(Ring);
    for (int i = 0; i < Ring; ++i)
        m.push_back(glm::translate(glm::mat4(1), glm::vec3(float(i), 1, 2)) *
                    glm::perspective(glm::radians(40.0f + float(i)), 1.0f, 1.0f, 9.0f));
    int i = 0;
    for (auto _ : state) {
        glm::mat4 r = m[std::size_t(i & (Ring - 1))] * m[std::size_t((i + 1) & (Ring - 1))];
        ++i;
        benchmark::DoNotOptimize(r);
    }
}

// x is i + 1, at least 1, so no vector has zero length; for i = 2 it is (3, 0, 1, 0). With w at 0,
// the length is that of x, y and z alone.
void Zentil_Normalize(benchmark::State& state) {
    std::vector<vec4> v;
    v.reserve(Ring);
    for (int i = 0; i < Ring; ++i)
        v.push_back(vec4(float(i) + 1, 2 - float(i), 0.5f * float(i), 0));
    int i = 0;
    for (auto _ : state) {
        vec4 r = normalize(v[std::size_t(i++ & (Ring - 1))]);
        benchmark::DoNotOptimize(r);
    }
}

void GLM_Normalize(benchmark::State& state) {
    std::vector<glm::vec4> v;
    v.reserve(Ring);
    for (int i = 0; i < Ring; ++i)
        v.push_back(glm::vec4(float(i) + 1, 2 - float(i), 0.5f * float(i), 0));
    int i = 0;
    for (auto _ : state) {
        glm::vec4 r = glm::normalize(v[std::size_t(i++ & (Ring - 1))]);
        benchmark::DoNotOptimize(r);
    }
}

// Each product waits for the one before: the latency of the product.
void Zentil_ProductChain(benchmark::State& state) {
    // Rotations and a small shift, with no scale, so apart from rounding the repeated product's
    // upper 3 x 3 part neither grows nor shrinks.
    const mat4 step = RotateY(10) * Translate(0.01f, 0, 0) * RotateX(5);
    mat4 m;
    for (auto _ : state) {
        m = m * step;
        benchmark::DoNotOptimize(m);
    }
}

void GLM_ProductChain(benchmark::State& state) {
    // Each GLM call multiplies its new transform on the right, so the nesting gives rotation about
    // y, then translation, then rotation about x, the factor order of the Zentil step.
    const glm::mat4 step = glm::rotate(
        glm::translate(glm::rotate(glm::mat4(1), glm::radians(10.0f), {0, 1, 0}), {0.01f, 0, 0}),
        glm::radians(5.0f), {1, 0, 0});
    glm::mat4 m(1);
    for (auto _ : state) {
        m = step * m;  // GLM's columns: the same product as Zentil's rows
        benchmark::DoNotOptimize(m);
    }
}

// A ring of model-view matrices, as inverse and NormalMatrix get them.
std::vector<mat4> modelViews() {
    // View, turn and uneven scale together. The view and the turn have determinant 1, so the scale
    // sets it: 1 x 2 x 0.5 = 1 for i = 0, up to 1.315 for i = 63. It is never zero, so every
    // matrix can be inverted, and the uneven scale makes the normal matrix differ from the plain
    // upper 3 x 3 part.
    std::vector<mat4> m;
    m.reserve(Ring);
    for (int i = 0; i < Ring; ++i)
        m.push_back(LookAt(vec4(3, 1, 2 + 0.1f * float(i), 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0)) *
                    RotateY(float(7 * i)) * Scale(1, 2 + 0.01f * float(i), 0.5f));
    return m;
}

// The sixteen floats as OpenGL reads them, copied from the matrix's bytes.
std::array<float, 16> packed(const mat4& m) {
    // The copy below takes the object's bytes as they lie, so padding or an extra member in mat4
    // must stop the build.
    static_assert(sizeof m == sizeof(std::array<float, 16>), "the rows are packed");
    std::array<float, 16> f;
    std::memcpy(f.data(), &m, sizeof f);
    return f;
}

// The same matrices for GLM. make_mat4 fills columns from consecutive floats, while packed
// delivers rows, so the transpose puts each element back in its place; without it the translation
// would end up in the bottom row.
std::vector<glm::mat4> glmModelViews() {
    std::vector<glm::mat4> g;
    for (const mat4& m : modelViews())
        g.push_back(glm::transpose(glm::make_mat4(packed(m).data())));
    return g;
}

void Zentil_Inverse(benchmark::State& state) {
    const auto m = modelViews();
    int i = 0;
    for (auto _ : state) {
        mat4 r = inverse(m[std::size_t(i++ & (Ring - 1))]);
        benchmark::DoNotOptimize(r);
    }
}

void GLM_Inverse(benchmark::State& state) {
    const auto m = glmModelViews();
    int i = 0;
    for (auto _ : state) {
        glm::mat4 r = glm::inverse(m[std::size_t(i++ & (Ring - 1))]);
        benchmark::DoNotOptimize(r);
    }
}

void Zentil_NormalMatrix(benchmark::State& state) {
    const auto m = modelViews();
    int i = 0;
    for (auto _ : state) {
        mat3 r = NormalMatrix(m[std::size_t(i++ & (Ring - 1))]);
        benchmark::DoNotOptimize(r);
    }
}

void GLM_NormalMatrix(benchmark::State& state) {
    const auto m = glmModelViews();
    int i = 0;
    for (auto _ : state) {
        // Cutting down to 3 x 3 first drops the translation, which normals ignore, and leaves GLM
        // the smaller inverse.
        glm::mat3 r = glm::inverseTranspose(glm::mat3(m[std::size_t(i++ & (Ring - 1))]));
        benchmark::DoNotOptimize(r);
    }
}

// printRatios pairs results by function name, so a new operation needs both a Zentil_ and a GLM_
// function with the same ending, both registered here.
BENCHMARK(Zentil_LookAt);
BENCHMARK(GLM_LookAt);
BENCHMARK(Zentil_Perspective);
BENCHMARK(GLM_Perspective);
BENCHMARK(Zentil_FrameMatrices);
BENCHMARK(GLM_FrameMatrices);
BENCHMARK(Zentil_Product);
BENCHMARK(GLM_Product);
BENCHMARK(Zentil_ProductChain);
BENCHMARK(GLM_ProductChain);
BENCHMARK(Zentil_Inverse);
BENCHMARK(GLM_Inverse);
BENCHMARK(Zentil_NormalMatrix);
BENCHMARK(GLM_NormalMatrix);
BENCHMARK(Zentil_Normalize);
BENCHMARK(GLM_Normalize);

// Prints as usual and keeps each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    // Keeps one CPU time per function, a later one replacing an earlier. With repetitions the
    // median is reported after the single runs and so is the value that stays; the other
    // aggregates, such as mean and deviation, are passed over.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") {
                times_[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
        }
        // The base class does the usual printing, so without this call only the ratios would
        // appear.
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\n%-16s %12s %12s %8s\n", "operation", "Zentil ns", "GLM ns", "ratio");
        for (const auto& [name, time] : times_) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. The prefix has seven characters: "Zentil_Product" leaves "Product",
            // which is looked up as "GLM_Product". An operation whose partner did not run, perhaps
            // because of a filter, is left out.
            if (name.rfind("Zentil_", 0) != 0) continue;
            const std::string op = name.substr(7);
            const auto glm = times_.find("GLM_" + op);
            if (glm == times_.end()) continue;
            std::printf("%-16s %12.2f %12.2f %8.2f\n", op.c_str(), time, glm->second,
                        time / glm->second);
        }
    }

private:
    // Ordered by name, so the ratios come out alphabetically and not in the order of registration.
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever is left after it counts as
    // unrecognised and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which fills the reporter's times.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
