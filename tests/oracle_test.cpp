// LookAt and Perspective against GLM, computed in double from the same float
// inputs. GLM stores columns, so its element (i, j) is glm[j][i].
// gtest first: the Print macro of Zentil.h would clash with its names.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <random>

namespace {

const int Trials = 5000;
const double FloatEps = 1.0 / (1 << 23);

glm::dvec3 d3(const vec4& v) { return glm::dvec3(v.x, v.y, v.z); }

// Worst error of m against the oracle, each element measured against scale.
double worstError(const mat4& m, const glm::dmat4& oracle, double scale[4][4]) {
    double worst = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            worst = std::max(worst, std::abs(m[i][j] - oracle[j][i]) / scale[i][j]);
    return worst;
}

// Random cameras, eye and target within 10 units of the origin, up at least
// about 11 degrees away from the viewing direction.
//
// Tolerance: each rotation element comes out of a few float roundings (the
// difference, two normalisations, two cross products), each of relative size
// 2^-24; a cross product of directions at angle a loses a factor 1/sin(a) <= 5,
// so about ten float epsilons at worst (two are seen). 16 covers that, while an
// error in a formula (a wrong sign, a swapped row, a missing normalisation) is
// of order one. The translation column sums three products of size up to |eye|, so it
// is measured against 1 + |eye|.
TEST(Oracle, LookAtAgreesWithGlm) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    double worst = 0;
    int trials = 0;
    while (trials < Trials) {
        vec4 eye(coord(rng), coord(rng), coord(rng), 1);
        vec4 at(coord(rng), coord(rng), coord(rng), 1);
        vec4 up(coord(rng), coord(rng), coord(rng), 0);
        glm::dvec3 f = d3(at) - d3(eye), u = d3(up);
        if (glm::length(f) < 0.1 || glm::length(u) < 0.1) continue;
        if (glm::length(glm::cross(f, u)) < 0.2 * glm::length(f) * glm::length(u)) continue;
        ++trials;

        mat4 m = LookAt(eye, at, up);
        glm::dmat4 g = glm::lookAt(d3(eye), d3(at), u);
        const double t = 1 + glm::length(d3(eye));
        double scale[4][4] = {{1, 1, 1, t}, {1, 1, 1, t}, {1, 1, 1, t}, {1, 1, 1, 1}};
        double e = worstError(m, g, scale);
        worst = std::max(worst, e);
        ASSERT_LE(e, 16 * FloatEps) << "eye " << eye << " at " << at << " up " << up;
    }
    std::printf("LookAt: worst error %.3g float epsilons over %d cameras\n", worst / FloatEps,
                Trials);
}

// Random projections: fovy 5 to 170 degrees, aspect 0.2 to 5, zNear 0.01 to
// 10, zFar 1.1 to 10000 times zNear.
//
// Tolerance: every element is at most four float operations on the inputs
// (one rounding each) plus the tangent, rounded once from double: relative
// error at most about 3 float epsilons. zFar - zNear is exact while zFar is
// under twice zNear, and otherwise carries one rounding, so (2,2) and (2,3)
// stay within that too (under two are seen). 8 float epsilons bounds all.
TEST(Oracle, PerspectiveAgreesWithGlm) {
    std::mt19937 rng(6789);
    std::uniform_real_distribution<float> fov(5.0f, 170.0f), asp(0.2f, 5.0f), lognear(-2.0f, 1.0f),
        logratio(0.0414f, 4.0f);
    double worst = 0;
    for (int n = 0; n < Trials; ++n) {
        const float fovy = fov(rng), aspect = asp(rng);
        const float zNear = std::pow(10.0f, lognear(rng));
        const float zFar = zNear * std::pow(10.0f, logratio(rng));
        mat4 p = Perspective(fovy, aspect, zNear, zFar);
        glm::dmat4 g = glm::perspective(glm::radians(double(fovy)), double(aspect), double(zNear),
                                        double(zFar));
        double scale[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) scale[i][j] = std::max(1e-30, std::abs(g[j][i]));
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (g[j][i] == 0) {
                    ASSERT_EQ(p[i][j], 0.0f) << i << "," << j;
                }
        double e = worstError(p, g, scale);
        worst = std::max(worst, e);
        ASSERT_LE(e, 8 * FloatEps)
            << "fovy " << fovy << " aspect " << aspect << " near " << zNear << " far " << zFar;
    }
    std::printf("Perspective: worst relative error %.3g float epsilons over %d projections\n",
                worst / FloatEps, Trials);
}

}  // namespace
