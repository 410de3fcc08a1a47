#include "lit_cube_reference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "raycast.h"

namespace {

// The scene: camera, light and colours, as the program sets them.
const D3 Eye{0, 1, 2.5};
const double Fovy = 45.0;
const D3 TowardsLight = unit(D3{1, 2, 3});  // eye coordinates
const D3 Material{1.0, 0.6, 0.2};
const double Ambient = 0.2;
const D3 Background{0.2, 0.2, 0.2};

// The outward normal of the face of the cube [-0.5, 0.5]^3 that the ray
// from o along d enters first; false if it misses.
bool entryNormal(D3 o, D3 d, D3& normal) {
    const double origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
    double enter = -std::numeric_limits<double>::infinity();
    double leave = std::numeric_limits<double>::infinity();
    int axis = -1;
    double sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (direction[i] == 0) {
            if (std::abs(origin[i]) > 0.5) return false;
            continue;
        }
        double t0 = (-0.5 - origin[i]) / direction[i], t1 = (0.5 - origin[i]) / direction[i];
        // Entering through the face at -0.5 means moving towards +, facing -.
        double facing = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            facing = 1;
        }
        if (t0 > enter) {
            enter = t0;
            axis = i;
            sign = facing;
        }
        leave = std::min(leave, t1);
    }
    if (axis < 0 || enter > leave || enter <= 0) return false;
    normal = D3{axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0};
    return true;
}

}  // namespace

Image renderLitCube(double angleDegrees, int width, int height) {
    Image image(width, height, toRgb(Background));
    const Camera camera(Eye, D3{0, 0, 0}, D3{0, 1, 0}, Fovy, width, height);
    const double a = angleDegrees * Pi / 180.0, c = std::cos(a), s = std::sin(a);
    // The turn takes z towards x; the ray is turned back into the cube's own frame.
    auto turn = [&](D3 p) { return D3{c * p.x + s * p.z, p.y, -s * p.x + c * p.z}; };
    auto turnBack = [&](D3 p) { return D3{c * p.x - s * p.z, p.y, s * p.x + c * p.z}; };
    const D3 eyeInCube = turnBack(camera.eye);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            D3 normal;
            if (!entryNormal(eyeInCube, turnBack(camera.ray(px, py, width, height)), normal))
                continue;
            const double diffuse = std::max(0.0, dot(camera.toEye(turn(normal)), TowardsLight));
            const std::size_t at = std::size_t(py) * std::size_t(width) + std::size_t(px);
            image.pixels[at] = toRgb(Material * (Ambient + (1 - Ambient) * diffuse));
        }
    }
    return image;
}
