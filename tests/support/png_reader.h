// A PNG read back through Cairo, for tests of the pictures.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::test_support {

// Size and pixels as 0xAARRGGBB.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
    }
    // Brightness for finding the strongest column: viridis grows brighter (green + red) with
    // the level.
    int brightness(int x, int y) const {
        const std::uint32_t p = at(x, y);
        return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF));
    }
};

inline Png readPng(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS) << path;
    Png png;
    png.width = cairo_image_surface_get_width(surface);
    png.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < png.height && data != nullptr; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        png.pixels.insert(png.pixels.end(), line, line + png.width);
    }
    cairo_surface_destroy(surface);
    return png;
}

} // namespace quarnel::test_support
