/*
 * Collects geometry in two growing lists: vertices, and indices that pick them out in groups of
 * three. Shapes are appended one after another, so the indices of a later shape start where the
 * earlier vertices end. Clear empties both lists together, as leftover indices would refer to
 * vertices that are gone.
 */
#pragma once
// The vertices and triangles a graphic hands to the renderer.
#include <cstdint>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"

namespace Engine {

struct KX_API UIVertex {
    Vector3 position;
    Color color;
    Vector2 uv0;
};

class KX_API VertexHelper {
public:
    void Clear() {
        vertices_.clear();
        indices_.clear();
    }
    std::int32_t currentVertCount() const noexcept { return static_cast<std::int32_t>(vertices_.size()); }
    std::int32_t currentIndexCount() const noexcept { return static_cast<std::int32_t>(indices_.size()); }
    void AddVert(Vector3 position, Color color, Vector2 uv0) { vertices_.push_back({position, color, uv0}); }
    // Indices count from the start of the whole vertex list, not from the current shape.
    void AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c) {
        indices_.insert(indices_.end(), {a, b, c});
    }
    // Four corners (bottom-left, top-left, top-right, bottom-right) as two triangles.
    void AddQuad(Vector2 min, Vector2 max, Color color, Vector2 uvMin = Vector2::zero(),
                 Vector2 uvMax = Vector2::one());

    const std::vector<UIVertex>& vertices() const noexcept { return vertices_; }
    const std::vector<std::int32_t>& indices() const noexcept { return indices_; }

private:
    std::vector<UIVertex> vertices_;
    std::vector<std::int32_t> indices_;
};

inline void VertexHelper::AddQuad(Vector2 min, Vector2 max, Color color, Vector2 uvMin, Vector2 uvMax) {
    // Read before the corners are added: with 4 vertices present, the triangles become 4, 5, 6 and
    // 6, 7, 4.
    const std::int32_t first = currentVertCount();
    AddVert({min.x, min.y, 0.0f}, color, {uvMin.x, uvMin.y});
    AddVert({min.x, max.y, 0.0f}, color, {uvMin.x, uvMax.y});
    AddVert({max.x, max.y, 0.0f}, color, {uvMax.x, uvMax.y});
    AddVert({max.x, min.y, 0.0f}, color, {uvMax.x, uvMin.y});
    // Both triangles run clockwise with y pointing up and share the diagonal.
    AddTriangle(first, first + 1, first + 2);
    AddTriangle(first + 2, first + 3, first);
}

} // namespace Engine
