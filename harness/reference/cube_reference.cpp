#include "cube_reference.h"

#include <cmath>

#include "raycast.h"

namespace {

// The scene: corners, their colours, and each face as two triangles
// (a, b, c) and (a, c, d).
const D3 corner[8] = {{-0.5, -0.5, 0.5},  {-0.5, 0.5, 0.5},  {0.5, 0.5, 0.5},  {0.5, -0.5, 0.5},
                      {-0.5, -0.5, -0.5}, {-0.5, 0.5, -0.5}, {0.5, 0.5, -0.5}, {0.5, -0.5, -0.5}};
const D3 colour[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const int face[6][4] = {{1, 0, 3, 2}, {2, 3, 7, 6}, {3, 0, 4, 7},
                        {6, 5, 1, 2}, {4, 5, 6, 7}, {5, 4, 0, 1}};

struct Hit {
    double t;
    D3 colour;
};

const Rgb White{255, 255, 255};

}  // namespace

Reference renderReference(const ViewState& s, int width, int height) {
    return renderReference(s, width, height, double(width) / double(height));
}

Reference renderReference(const ViewState& s, int width, int height, double aspect) {
    Reference ref;
    ref.drawn = Image(width, height, White);
    Image clipped = ref.drawn;

    // The eye as the viewer places it: trigonometry in double, each
    // component rounded to float.
    const double st = std::sin(double(s.theta));
    const float ex = float(s.radius * st * std::cos(double(s.phi)));
    const float ey = float(s.radius * st * std::sin(double(s.phi)));
    const float ez = float(s.radius * std::cos(double(s.theta)));
    // The view matrix normalises the eye's direction in float; when its
    // squared length leaves the float range there is no view and nothing
    // can be drawn.
    const float squared = ex * ex + ey * ey + ez * ez;
    if (squared == 0.0f || std::isinf(squared)) return ref;  // both white

    const D3 eye{ex, ey, ez};
    Camera camera(eye, D3{0, 0, 0}, D3{0, 1, 0}, 45.0, width, height);
    camera.aspect = aspect;
    const double relax = 1e-5;

    Hit hits[12];
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            // Depth along the view axis equals the ray parameter t.
            const D3 d = camera.ray(px, py, width, height);
            int count = 0;
            for (const auto& f : face) {
                const int tri[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
                for (const auto& t : tri) {
                    const D3 a = corner[t[0]], e1 = corner[t[1]] - a, e2 = corner[t[2]] - a;
                    const D3 p = cross(d, e2);
                    const double det = dot(e1, p);
                    if (std::abs(det) < 1e-14) continue;
                    const D3 o = eye - a;
                    const double b1 = dot(o, p) / det;
                    const D3 q = cross(o, e1);
                    const double b2 = dot(d, q) / det;
                    const double edge = -1e-12;  // shared edges belong to both triangles
                    if (b1 < edge || b2 < edge || b1 + b2 > 1 - edge) continue;
                    const double tt = dot(e2, q) / det;
                    const D3 c =
                        colour[t[0]] * (1 - b1 - b2) + colour[t[1]] * b1 + colour[t[2]] * b2;
                    hits[count++] = {tt, c};
                }
            }
            auto nearest = [&](double lo, double hi) {
                const Hit* best = nullptr;
                for (int i = 0; i < count; ++i)
                    if (hits[i].t >= lo && hits[i].t <= hi && (!best || hits[i].t < best->t))
                        best = &hits[i];
                return best ? toRgb(best->colour) : White;
            };
            const std::size_t at = std::size_t(py) * std::size_t(width) + std::size_t(px);
            ref.drawn.pixels[at] = nearest(s.zNear * (1 - relax), s.zFar * (1 + relax));
            clipped.pixels[at] = nearest(s.zNear * (1 + relax), s.zFar * (1 - relax));
        }
    }
    if (clipped != ref.drawn) ref.clippedApart = std::move(clipped);
    return ref;
}

int countMismatches(const Image& actual, const Reference& ref, Image* diff) {
    return countMismatches(actual, {&ref.drawn, &ref.clipped()}, ColourTolerance, diff);
}

bool matches(const Image& frame, const std::vector<const Image*>& allowed) {
    return countMismatches(frame, allowed, ColourTolerance) <= allowedMismatches(frame);
}

bool matches(const Image& frame, const Reference& ref) {
    return countMismatches(frame, ref) <= allowedMismatches(frame);
}
