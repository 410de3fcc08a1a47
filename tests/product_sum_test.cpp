// The product's sums against the step-by-step sum from +0 on every mix of
// four special products: signed zeros, the smallest subnormals (whose sums
// cancel to zero), infinities, NaN and ordinary values, in every order.
// Together with the random cases of exact_test.cpp this holds the product,
// whichever way it places its +0, to the bits of 0 + p0 + p1 + p2 + p3.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <limits>

#include "float_bits.h"

namespace {

float stepByStep(const float p[4]) {
    volatile float s = 0.0f;
    for (int k = 0; k < 4; ++k) s = s + p[k];
    return s;
}

TEST(ProductSum, EveryMixOfSpecialProducts) {
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,
                            -0.0f,
                            pow2f(-149),
                            -pow2f(-149),
                            1.0f,
                            -1.0f,
                            3e38f,
                            -3e38f,
                            inf,
                            -inf,
                            std::numeric_limits<float>::quiet_NaN()};
    const int n = int(sizeof values / sizeof values[0]);
    // Every element of b is 1, so the products are the row's values exactly;
    // a -1 in row 3 of b also turns each +0 of a's last column into -0.
    const mat4 ones(vec4(1), vec4(1), vec4(1), vec4(1));
    const mat4 onesMinus(vec4(1), vec4(1), vec4(1), vec4(-1));
    int cases = 0;
    for (int i0 = 0; i0 < n; ++i0)
        for (int i1 = 0; i1 < n; ++i1)
            for (int i2 = 0; i2 < n; ++i2)
                for (int i3 = 0; i3 < n; ++i3) {
                    const vec4 row(values[i0], values[i1], values[i2], values[i3]);
                    const mat4 a(row, row, row, row);
                    for (const mat4* b : {&ones, &onesMinus}) {
                        const float p[4] = {row.x, row.y, row.z, row.w * (*b)[3][0]};
                        const float expected = stepByStep(p);
                        const mat4 c = a * *b;
                        for (int i = 0; i < 4; ++i)
                            for (int j = 0; j < 4; ++j) {
                                if (std::isnan(expected) && std::isnan(c[i][j])) continue;
                                ASSERT_EQ(bits(c[i][j]), bits(expected))
                                    << "products " << p[0] << ", " << p[1] << ", " << p[2] << ", "
                                    << p[3] << " at (" << i << "," << j << ")";
                            }
                        ++cases;
                    }
                }
    EXPECT_EQ(cases, 2 * n * n * n * n);
}

}  // namespace
