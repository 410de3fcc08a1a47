/*
 * Turns images into PNG bytes and back in memory, and compares a picture with several allowed
 * ones. Writing a file goes through the in-memory encoder, and failures come back as an empty
 * string, false or an empty optional. The comparison tests pixels one by one with a per-channel
 * tolerance and can paint the misses red in a second image.
 */
#include "image.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

std::string encodePng(const Image& image) {
    static_assert(sizeof(Rgb) == 3, "packed RGB rows");
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng's errors come back here, with nothing written that is kept.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        // Reached when either structure could not be made, or by a jump from a later libpng call;
        // the partly filled string is dropped.
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return std::string();
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t size) {
            static_cast<std::string*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char*>(data), size);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // Rows lie one after another without gaps, so row y starts at y * width; libpng reads
        // width * 3 bytes from there.
        const Rgb* row = &image.pixels[std::size_t(y) * std::size_t(image.width)];
        png_write_row(png, reinterpret_cast<png_const_bytep>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

bool writePng(const Image& image, const std::string& path) {
    const std::string bytes = encodePng(image);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so that it happens even after a failed write, and its result counts
    // because buffered bytes may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

std::optional<Image> decodePng(const std::string& bytes) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) return {};
    png.format = PNG_FORMAT_RGB;  // any colour type, converted; alpha composited on black
    Image out(int(png.width), int(png.height));
    // A row stride of 0 tells libpng that the rows are packed.
    if (png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return {};
    }
    return out;
}

// Each channel is judged alone: with tolerance 2, 10 against 12 passes and 10 against 13 fails,
// however close the others are.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

int countMismatches(const Image& actual, const std::vector<const Image*>& allowed, int tolerance,
                    Image* diff) {
    for (const Image* a : allowed) {
        if (a->width != actual.width || a->height != actual.height) {
            if (diff) *diff = Image(actual.width, actual.height, Rgb{255, 0, 0});
            // The largest int keeps a wrong size from passing as a small count; past this loop,
            // one index fits all the images.
            return std::numeric_limits<int>::max();
        }
    }
    if (diff) *diff = actual;
    int count = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        bool matched = false;
        // Neighbouring pixels may match different allowed images; with none allowed, every pixel
        // counts as a mismatch.
        for (const Image* a : allowed)
            matched = matched || near(actual.pixels[i], a->pixels[i], tolerance);
        if (!matched) {
            ++count;
            if (diff) diff->pixels[i] = Rgb{255, 0, 0};
        }
    }
    return count;
}
