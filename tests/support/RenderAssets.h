#pragma once
// Pictures made in code for the drawing tests, added to Resources under render/...: a gradient
// background, a two-colour logo, a sheet holding the spinner (a ring with a red mark at its top) and a
// progress-bar sprite side by side, a red tint material and a sprite asset with one "gem". Plus
// pixel helpers over drawn pictures (8-bit RGBA, rows from the top).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/math/Rect.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Resources.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/text/SpriteAsset.h"

namespace RenderTest {

struct Rgba {
    std::uint8_t r, g, b, a;
};

inline std::shared_ptr<Engine::Texture2D> Paint(int width, int height, const std::function<Rgba(int x, int y)>& at) {
    auto texture = std::make_shared<Engine::Texture2D>(width, height);
    const auto pixels = texture->pixels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = at(x, y);
            std::uint8_t* p = &pixels[static_cast<std::size_t>(y * width + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    return texture;
}

// The spinner's ring (rows from the top): red mark at the top, white elsewhere on the ring.
inline Rgba SpinnerPixel(int x, int y) {
    const float dx = static_cast<float>(x) - 31.5f;
    const float dy = static_cast<float>(y) - 31.5f;
    const float r2 = dx * dx + dy * dy;
    if (r2 > 31.0f * 31.0f || r2 < 20.0f * 20.0f) return {0, 0, 0, 0};
    if (dy < -20.0f && dx > -6.0f && dx < 6.0f) return {255, 0, 0, 255};
    return {255, 255, 255, 255};
}

inline void AddAssets() {
    using namespace Engine;
    Resources::Add<Texture2D>("render/gradient", Paint(256, 256, [](int x, int y) {
        const bool check = ((x / 32) + (y / 32)) % 2 == 0;
        return Rgba{static_cast<std::uint8_t>(20 + x / 4), static_cast<std::uint8_t>(check ? 40 : 60),
                    static_cast<std::uint8_t>(90 + y / 3), 255};
    }));
    // Top half yellow, bottom half red, a white stripe on the left: shows orientation.
    auto logo = Paint(256, 128, [](int x, int y) {
        if (x < 32) return Rgba{255, 255, 255, 255};
        return y < 64 ? Rgba{250, 210, 40, 255} : Rgba{220, 50, 40, 255};
    });
    Resources::Add<Sprite>("render/logo", Sprite::Create(logo, Rect(0, 0, 256, 128)));
    // Spinner on the left, a green bar on the right (sprite rectangles count from the bottom-left).
    auto sheet = Paint(128, 64, [](int x, int y) {
        if (x < 64) return SpinnerPixel(x, y);
        return Rgba{40, static_cast<std::uint8_t>(120 + (x - 64) * 2), 60, 255};
    });
    Resources::Add<Sprite>("render/spinner", Sprite::Create(sheet, Rect(0, 0, 64, 64)));
    Resources::Add<Sprite>("render/bar", Sprite::Create(sheet, Rect(64, 0, 64, 64)));
    auto tint = std::make_shared<Material>(std::make_shared<Shader>("UI/Default"));
    tint->SetColor("_Color", Color(1.0f, 0.3f, 0.3f, 1.0f));
    Resources::Add<Material>("render/tint", tint);
    auto gem = Sprite::Create(Paint(32, 32, [](int x, int y) {
                                  const bool inside = std::abs(x - 16) + std::abs(y - 16) < 15;
                                  return inside ? Rgba{0, 230, 230, 255} : Rgba{0, 0, 0, 0};
                              }),
                              Rect(0, 0, 32, 32));
    gem->SetName("gem");
    auto icons = std::make_shared<SpriteAsset>();
    icons->sprites.push_back(gem);
    Resources::Add<SpriteAsset>("render/icons", icons);
}

struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> rgba;

    // At screen pixel (x, y) from the bottom-left, as the engine counts.
    Rgba At(int x, int y) const {
        const std::uint8_t* p = &rgba[static_cast<std::size_t>((height - 1 - y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The smallest rectangle (engine pixels) holding every pixel that passes `keep`, inside `within`.
    std::optional<Engine::Rect> Bounds(Engine::Rect within, const std::function<bool(Rgba)>& keep) const {
        int minX = width, minY = height, maxX = -1, maxY = -1;
        for (int y = static_cast<int>(within.yMin()); y < static_cast<int>(within.yMax()); ++y)
            for (int x = static_cast<int>(within.xMin()); x < static_cast<int>(within.xMax()); ++x)
                if (x >= 0 && y >= 0 && x < width && y < height && keep(At(x, y))) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
        if (maxX < 0) return std::nullopt;
        return Engine::Rect::MinMaxRect(static_cast<float>(minX), static_cast<float>(minY),
                                        static_cast<float>(maxX + 1), static_cast<float>(maxY + 1));
    }
};

} // namespace RenderTest
