#pragma once
// What one frame draws: triangles in screen pixels (origin top-left, y down), grouped into batches
// that each take one texture and one clip rectangle. Each batch is one draw call.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/math/Rect.h"

namespace Engine {

class Texture2D;

// Laid out as SDL's vertex (position, RGBA bytes, texture coordinate), so batches go to SDL as they are.
struct DrawVertex {
    float x = 0.0f;
    float y = 0.0f;
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    float u = 0.0f;
    float v = 0.0f;
};

struct DrawBatch {
    std::shared_ptr<const Texture2D> texture;
    // Screen pixels, origin top-left; absent: the whole screen.
    std::optional<Rect> clip;
    std::vector<DrawVertex> vertices;
    std::vector<int> indices;
    // What the batch covers on screen, one rectangle per graphic, for reordering batches that do not overlap.
    std::vector<Rect> areas;
};

struct DrawList {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<DrawBatch> batches;

    std::size_t drawCalls() const noexcept { return batches.size(); }
    void Clear() { batches.clear(); }
};

} // namespace Engine
