// What the CPU references share: vectors in double precision, the ray of a
// look-at camera through a pixel centre, and a colour rounded to 8 bits.
#ifndef ZENTIL_HARNESS_RAYCAST_H
#define ZENTIL_HARNESS_RAYCAST_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image.h"

// The harness's own, apart from the package's: M_PI is not standard C++.
const double Pi = 3.14159265358979323846;

struct D3 {
    double x, y, z;
};
inline D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 cross(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline D3 unit(D3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }

// A camera at `eye` looking at `at` with `up` upwards, and a symmetric
// perspective of vertical field of view `fovyDegrees` onto width x height
// pixels: the same view as LookAt and Perspective, built here without them.
struct Camera {
    D3 eye, n, u, v;  // n points back from the view, u right, v up
    double tanHalf, aspect;

    Camera(D3 eye_, D3 at, D3 up, double fovyDegrees, int width, int height)
        : eye(eye_),
          n(unit(eye_ - at)),
          u(unit(cross(up, n))),
          v(cross(n, u)),
          tanHalf(std::tan(fovyDegrees * Pi / 360.0)),
          aspect(double(width) / double(height)) {}

    // The direction through the centre of pixel (px, py) of a width x height
    // picture, rows from the top, scaled so that the ray's parameter is the
    // depth along the view axis.
    D3 ray(int px, int py, int width, int height) const {
        const double sx = (2.0 * (px + 0.5)) / width - 1.0;
        const double sy = 1.0 - (2.0 * (py + 0.5)) / height;
        return n * -1.0 + u * (sx * tanHalf * aspect) + v * (sy * tanHalf);
    }

    // The same direction in eye coordinates (x right, y up, z back).
    D3 toEye(D3 direction) const {
        return {dot(u, direction), dot(v, direction), dot(n, direction)};
    }
};

// Each channel clamped to [0, 1] and rounded to the nearest of 256 levels.
inline Rgb toRgb(D3 c) {
    auto q = [](double value) {
        return std::uint8_t(std::lround(std::min(1.0, std::max(0.0, value)) * 255.0));
    };
    return {q(c.x), q(c.y), q(c.z)};
}

#endif
