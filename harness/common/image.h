// Pictures as the tests see them: 8-bit RGB, rows from the top; PNG files;
// comparison with a tolerance and a picture of the difference.
#ifndef ZENTIL_HARNESS_IMAGE_H
#define ZENTIL_HARNESS_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // rows from the top, as the screen shows them

    Image() = default;
    Image(int w, int h, Rgb fill = Rgb{0, 0, 0})
        : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}

    Rgb at(int x, int y) const { return pixels[index(x, y)]; }
    bool empty() const { return pixels.empty(); }
    bool operator==(const Image& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
    bool operator!=(const Image& o) const { return !(*this == o); }

private:
    std::size_t index(int x, int y) const {
        return std::size_t(y) * std::size_t(width) + std::size_t(x);
    }
};

bool writePng(const Image& image, const std::string& path);
// The bytes of that file; empty if the picture cannot be encoded.
std::string encodePng(const Image& image);
// The picture in a PNG file's bytes, in any colour type (a browser's
// screenshot is RGBA); nothing if the bytes are not a PNG.
std::optional<Image> decodePng(const std::string& bytes);

// Whether two colours differ by at most `tolerance` in every channel.
bool near(Rgb a, Rgb b, int tolerance);

// The pixels of `actual` that are not near the same pixel of any picture in
// `allowed`; `diff`, if given, becomes `actual` with those pixels in red. A
// picture of another size differs everywhere.
int countMismatches(const Image& actual, const std::vector<const Image*>& allowed, int tolerance,
                    Image* diff = nullptr);

#endif
