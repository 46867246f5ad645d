// kx-paint: draws the demo's pictures, so the demo ships no picture taken from anywhere:
// the launcher background (a dusk sky with hills, JPEG), the logo splash (the letters "KX", PNG) and the
// launcher's spinner (a ring of dots fading round, PNG).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// Paints each picture asked for on the command line into a pixel buffer in memory, then encodes it
// to the file given for it. main makes a fresh canvas of fixed size per option, hands it to one
// paint function and writes the result, so the pictures share no state. The paint functions work
// out coverage pixel by pixel and leave clipping and mixing to Blend. Order is depth: what is
// painted later goes over what is already there.
struct Canvas {
    int width, height, channels;
    std::vector<std::uint8_t> pixels;

    Canvas(int w, int h, int c) : width(w), height(h), channels(c), pixels(std::size_t(w) * h * c, 0) {}

    // Blends `colour` (RGBA, 0-1) over the pixel with `coverage`.
    void Blend(int x, int y, const float colour[4], float coverage) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * channels];
        const float a = std::clamp(colour[3] * coverage, 0.0f, 1.0f);
        for (int i = 0; i < 3; ++i)
            p[i] = static_cast<std::uint8_t>(p[i] * (1 - a) + colour[i] * 255 * a);
        // Alpha grows by a share of what is still see-through: 0 with a = 0.25 gives 63, and 255
        // stays 255.
        if (channels == 4)
            p[3] = static_cast<std::uint8_t>(std::min(255.0f, p[3] + a * 255 * (1 - p[3] / 255.0f)));
    }
};

float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}

void PaintBackground(Canvas& c) {
    for (int y = 0; y < c.height; ++y) {
        // Runs from 0 on the top row to 1 on the bottom one, so the height must be at least 2.
        const float t = float(y) / float(c.height - 1);
        // Squaring t keeps the upper sky dark for longer: halfway down red is 0.30, where a
        // straight mix would give 0.51.
        const float sky[4] = {Mix(0.09f, 0.93f, t * t), Mix(0.12f, 0.55f, t * t), Mix(0.3f, 0.42f, t), 1};
        for (int x = 0; x < c.width; ++x)
            c.Blend(x, y, sky, 1);
    }
    // A low sun and three rows of hills, darker towards the front.
    const float sun[4] = {1.0f, 0.86f, 0.55f, 1};
    const float cx = c.width * 0.68f, cy = c.height * 0.62f, r = c.height * 0.09f;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const float d = std::hypot(x - cx, y - cy);
            // Solid within r, then a glow falling from 0.35 at the rim to 0 at 2.2 r; at 1.6 r it
            // is 0.175.
            if (d < r * 2.2f) c.Blend(x, y, sun, d < r ? 1.0f : 0.35f * (1 - (d - r) / (r * 1.2f)));
        }
    for (int row = 0; row < 3; ++row) {
        const float shade = 0.22f - row * 0.07f;
        const float hill[4] = {shade * 0.6f, shade * 0.9f, shade * 1.1f, 1};
        for (int x = 0; x < c.width; ++x) {
            const float u = float(x) / c.width;
            // Frequency and phase differ by row so the crests don't line up. Tops stay between
            // 0.61 and 0.89 of the height, so the loop below starts inside the canvas.
            const float top = c.height * (0.66f + row * 0.09f) +
                              c.height * 0.05f * std::sin(u * (5.0f + row * 2.3f) + row * 1.7f);
            for (int y = int(top); y < c.height; ++y)
                c.Blend(x, y, hill, 1);
        }
    }
}

void PaintSplash(Canvas& c) {
    // Block letters K and X on a transparent ground, with a soft shadow.
    const float ink[4] = {0.13f, 0.2f, 0.42f, 1}, shadow[4] = {0, 0, 0, 0.25f};
    const float unit = c.height / 10.0f;
    // Draws a line with round ends by measuring each pixel's distance to the nearest point of the
    // segment. The two ends must differ, since the squared length is a divisor.
    auto stroke = [&](float x0, float y0, float x1, float y1, const float colour[4], float dx, float dy) {
        const float half = unit * 0.75f;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const float px = x - dx, py = y - dy;
                const float vx = x1 - x0, vy = y1 - y0;
                const float t =
                    std::clamp(((px - x0) * vx + (py - y0) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
                const float d = std::hypot(px - (x0 + t * vx), py - (y0 + t * vy));
                // The rim fades over one pixel: with half = 30, a distance of 30.5 gives a
                // coverage of 0.5.
                if (d < half + 1) c.Blend(x, y, colour, std::clamp(half + 1 - d, 0.0f, 1.0f));
            }
    };
    const float top = unit * 2, bottom = unit * 8, k = c.width * 0.2f, xl = c.width * 0.55f,
                xr = c.width * 0.85f;
    // The shadows of both letters go down before any ink, so none falls on a letter.
    for (const auto* colour : {shadow, ink}) {
        const float o = colour == shadow ? unit * 0.3f : 0;
        stroke(k, top, k, bottom, colour, o, o);
        // The K's arms meet 0.4 unit right of the stem's centre line, inside its half width of
        // 0.75 unit, so no gap shows.
        stroke(k + unit * 3.2f, top, k + unit * 0.4f, (top + bottom) / 2, colour, o, o);
        stroke(k + unit * 0.4f, (top + bottom) / 2, k + unit * 3.4f, bottom, colour, o, o);
        stroke(xl, top, xr, bottom, colour, o, o);
        stroke(xr, top, xl, bottom, colour, o, o);
    }
}

void PaintSpinner(Canvas& c) {
    // Twelve dots on a ring, each a little fainter than the one before it, so the turning reads.
    constexpr int Dots = 12;
    // At 64x64 the ring's radius is 23.04 and a dot's 5.76, so even the soft edge ends 29.8 from
    // the centre, within the 32 there are.
    const float cx = c.width / 2.0f, cy = c.height / 2.0f, ring = c.width * 0.36f, dot = c.width * 0.09f;
    for (int i = 0; i < Dots; ++i) {
        // y grows downwards, so subtracting the sine runs the dots anticlockwise from the right:
        // dot 3 is at the top.
        const float angle = 6.2831853f * float(i) / Dots;
        const float colour[4] = {1, 1, 1, 1.0f - 0.8f * float(i) / Dots};
        const float dx = cx + ring * std::cos(angle), dy = cy - ring * std::sin(angle);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Measures from the pixel's middle, which keeps the ring symmetrical about the
                // centre.
                const float d = std::hypot(x + 0.5f - dx, y + 0.5f - dy);
                if (d < dot + 1) c.Blend(x, y, colour, std::clamp(dot + 1 - d, 0.0f, 1.0f));
            }
    }
}

bool WritePng(const std::string& file, const Canvas& c) {
    if (stbi_write_png(file.c_str(), c.width, c.height, c.channels, c.pixels.data(), c.width * c.channels))
        return true;
    std::cerr << "kx-paint: cannot write " << file << "\n";
    return false;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"kx-paint: draws the demo's launcher background (JPEG), logo splash and spinner (PNG)"};
    app.set_version_flag("--version", "kx-paint " KX_VERSION);
    std::string background, splash, spinner;
    app.add_option("--background", background, "write the 1920x1080 background here (JPEG)");
    app.add_option("--splash", splash, "write the 800x400 splash here (PNG)");
    app.add_option("--spinner", spinner, "write the 64x64 spinner here (PNG)");
    // Returns from main here on --help, --version or bad arguments.
    CLI11_PARSE(app, argc, argv);
    // Nothing asked for is a mistake, not a success.
    if (background.empty() && splash.empty() && spinner.empty()) {
        std::cerr << "kx-paint: nothing to draw: give --background, --splash or --spinner\n" << app.help();
        return 1;
    }
    // The pictures are made one after another: the first that can't be written ends the run with
    // 1, and those before it stay on disk.
    if (!background.empty()) {
        Canvas c(1920, 1080, 3);
        PaintBackground(c);
        // Rows are painted from the top.
        if (!stbi_write_jpg(background.c_str(), c.width, c.height, 3, c.pixels.data(), 88)) {
            std::cerr << "kx-paint: cannot write " << background << "\n";
            return 1;
        }
    }
    if (!splash.empty()) {
        Canvas c(800, 400, 4);
        PaintSplash(c);
        if (!WritePng(splash, c)) return 1;
    }
    if (!spinner.empty()) {
        Canvas c(64, 64, 4);
        PaintSpinner(c);
        if (!WritePng(spinner, c)) return 1;
    }
    return 0;
}
