// The new builders, inverses and the normal matrix against GLM computed in
// double from the same float inputs: the same formulas without float
// rounding. GLM stores columns, so its element (i, j) is glm[j][i].
// gtest first: the Print macro of Zentil.h would clash with its names.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <random>

namespace {

const int Trials = 5000;
const double FloatEps = 1.0 / (1 << 23);

// Largest |m(i, j) - oracle(i, j)| over the elements, in float epsilons of
// scale(i, j).
template <int N, typename M, typename G, typename S>
double worstError(const M& m, const G& oracle, S scale) {
    double worst = 0;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            worst = std::max(worst, std::abs(m[i][j] - oracle[j][i]) / scale(i, j) / FloatEps);
    return worst;
}

// Every element against 1: rotation entries are cosines and sines.
double unit(int, int) { return 1; }

// Rotations: each entry is computed in double (the angle reduced exactly in
// degrees) and rounded once, so it lies within half a float epsilon of the
// double formula; 1 is held. RotateX, Y and Z are checked through Rotate's
// axes here and against GLM's about the unit axes below.
TEST(Oracle, RotateAgreesWithGlm) {
    std::mt19937 rng(101);
    std::uniform_real_distribution<float> angle(-720.0f, 720.0f), coord(-10.0f, 10.0f);
    double worst = 0;
    for (int n = 0; n < Trials; ++n) {
        const float a = angle(rng);
        const vec3 axis(coord(rng), coord(rng), coord(rng));
        if (length(axis) < 0.01f) continue;
        const glm::dmat4 g =
            glm::rotate(glm::dmat4(1), glm::radians(double(a)), glm::dvec3(axis.x, axis.y, axis.z));
        const double e = worstError<4>(Rotate(a, axis), g, unit);
        worst = std::max(worst, e);
        ASSERT_LE(e, 1.0) << "angle " << a << " axis " << axis;
        const glm::dvec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        mat4 (*const rotations[])(GLfloat) = {RotateX, RotateY, RotateZ};
        for (int k = 0; k < 3; ++k) {
            const double ek =
                worstError<4>(rotations[k](a),
                              glm::rotate(glm::dmat4(1), glm::radians(double(a)), axes[k]), unit);
            worst = std::max(worst, ek);
            ASSERT_LE(ek, 1.0) << "angle " << a << " about axis " << k;
        }
    }
    std::printf("Rotate: worst error %.3g float epsilons over %d rotations\n", worst, Trials);
}

// Ortho and Frustum: each element is at most three float operations on the
// inputs (the negation and the doubling are exact), each rounded once, so
// its relative error is at most about 1.5 float epsilons; 2 is held. Zeros
// of the formula are zeros here.
TEST(Oracle, OrthoAndFrustumAgreeWithGlm) {
    std::mt19937 rng(202);
    std::uniform_real_distribution<float> edge(-50.0f, 50.0f), lognear(-2.0f, 1.0f),
        logdepth(-1.0f, 3.0f);
    double worstOrtho = 0, worstFrustum = 0;
    for (int n = 0; n < Trials; ++n) {
        const float l = edge(rng), r = edge(rng), b = edge(rng), t = edge(rng);
        const float zn = std::pow(10.0f, lognear(rng)), zf = zn + std::pow(10.0f, logdepth(rng));
        if (std::abs(r - l) < 0.01f || std::abs(t - b) < 0.01f) continue;
        const glm::dmat4 go =
            glm::ortho(double(l), double(r), double(b), double(t), double(zn), double(zf));
        const glm::dmat4 gf =
            glm::frustum(double(l), double(r), double(b), double(t), double(zn), double(zf));
        const mat4 o = Ortho(l, r, b, t, zn, zf), f = Frustum(l, r, b, t, zn, zf);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                if (go[j][i] == 0) {
                    ASSERT_EQ(o[i][j], 0.0f) << i << "," << j;
                }
                if (gf[j][i] == 0) {
                    ASSERT_EQ(f[i][j], 0.0f) << i << "," << j;
                }
            }
        const double eo =
            worstError<4>(o, go, [&](int i, int j) { return std::max(1e-30, std::abs(go[j][i])); });
        const double ef =
            worstError<4>(f, gf, [&](int i, int j) { return std::max(1e-30, std::abs(gf[j][i])); });
        worstOrtho = std::max(worstOrtho, eo);
        worstFrustum = std::max(worstFrustum, ef);
        ASSERT_LE(eo, 2.0) << l << " " << r << " " << b << " " << t << " " << zn << " " << zf;
        ASSERT_LE(ef, 2.0) << l << " " << r << " " << b << " " << t << " " << zn << " " << zf;
    }
    std::printf("Ortho: worst relative error %.3g, Frustum: %.3g float epsilons\n", worstOrtho,
                worstFrustum);
}

glm::dmat4 toGlm(const mat4& m) {
    glm::dmat4 g;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) g[j][i] = m[i][j];
    return g;
}

// Random well-conditioned matrices: dense entries in [-1, 1] plus 3 on the
// diagonal (diagonally dominant, so far from singular), and an affine
// transform of rotations, scalings by 1/2 to 2 and a translation.
mat4 randomMatrix(std::mt19937& rng, bool affine) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), angle(-180.0f, 180.0f), s(0.5f, 2.0f);
    if (affine)
        return Translate(5 * u(rng), 5 * u(rng), 5 * u(rng)) *
               Rotate(angle(rng), vec3(u(rng), u(rng), u(rng) + 2)) *
               Scale(s(rng), s(rng), s(rng)) * RotateY(angle(rng));
    mat4 m(3.0f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] += u(rng);
    return m;
}

// Inverses: every element is a sum of products of three entries (cancelling
// in the 2 x 2 minors) times the rounded reciprocal of the determinant. For
// these matrices (condition numbers below about 16) each element lies within
// 16 float epsilons of the largest element of the exact inverse; the
// determinant within 8 epsilons of the product of the rows' lengths
// (Hadamard's bound on it). Under a quarter of each is seen.
TEST(Oracle, InverseAndDeterminantAgreeWithGlm) {
    std::mt19937 rng(303);
    double worstInverse = 0, worstInverse3 = 0, worstDeterminant = 0;
    for (int n = 0; n < Trials; ++n) {
        const mat4 m = randomMatrix(rng, n % 2 == 0);
        const glm::dmat4 g = toGlm(m);
        const glm::dmat4 gi = glm::inverse(g);
        double largest = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) largest = std::max(largest, std::abs(gi[i][j]));
        const double e = worstError<4>(inverse(m), gi, [&](int, int) { return largest; });
        worstInverse = std::max(worstInverse, e);
        ASSERT_LE(e, 16.0) << m;

        double hadamard = 1;
        for (int i = 0; i < 4; ++i) hadamard *= length(m[i]);
        const double ed = std::abs(determinant(m) - glm::determinant(g)) / hadamard / FloatEps;
        worstDeterminant = std::max(worstDeterminant, ed);
        ASSERT_LE(ed, 8.0) << m;

        const glm::dmat3 g3(g);
        const glm::dmat3 gi3 = glm::inverse(g3);
        const mat3 m3 = mat3(vec3(m[0]), vec3(m[1]), vec3(m[2]));
        double largest3 = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) largest3 = std::max(largest3, std::abs(gi3[i][j]));
        const double e3 = worstError<3>(inverse(m3), gi3, [&](int, int) { return largest3; });
        worstInverse3 = std::max(worstInverse3, e3);
        ASSERT_LE(e3, 16.0) << m3;
    }
    std::printf(
        "inverse: worst error %.3g (mat4), %.3g (mat3) float epsilons of the largest element; "
        "determinant %.3g of Hadamard's bound\n",
        worstInverse, worstInverse3, worstDeterminant);
}

// The normal matrix is a mat3 inverse transpose: the same bound.
TEST(Oracle, NormalMatrixAgreesWithGlm) {
    std::mt19937 rng(404);
    double worst = 0;
    for (int n = 0; n < Trials; ++n) {
        const mat4 m = randomMatrix(rng, n % 2 == 1);
        const glm::dmat3 g = glm::inverseTranspose(glm::dmat3(toGlm(m)));
        double largest = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) largest = std::max(largest, std::abs(g[i][j]));
        const double e = worstError<3>(NormalMatrix(m), g, [&](int, int) { return largest; });
        worst = std::max(worst, e);
        ASSERT_LE(e, 16.0) << m;
    }
    std::printf("NormalMatrix: worst error %.3g float epsilons of the largest element\n", worst);
}

}  // namespace
