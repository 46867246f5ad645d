/*
 * Holds a rectangle as one corner plus a size and derives the other edges, the corners and the
 * center on demand. Since just those four floats are stored, each setter has to choose what stays
 * fixed: the position and center setters move the rectangle, while the size and edge setters
 * resize it. Sizes are not checked or reordered, so they can become negative.
 */
#pragma once
#include "platform/base/Export.h"
#include "platform/engine/math/ValueText.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"

#include <string>

namespace Engine {

// A 2D rectangle by its minimum corner and size. Contains takes the minimum edges and leaves out the
// maximum ones; Overlaps needs a shared area, so rectangles that only touch do not overlap. A negative
// size contains and overlaps nothing.
struct KX_API Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float width_, float height_)
        : x(x_), y(y_), width(width_), height(height_) {}
    constexpr Rect(Vector2 position, Vector2 size)
        : x(position.x), y(position.y), width(size.x), height(size.y) {}

    static constexpr Rect zero() { return {}; }
    // (1, 2, 4, 6) gives width 3 and height 4. Swapped bounds are kept as a negative size.
    static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }

    constexpr Vector2 position() const { return {x, y}; }
    constexpr void SetPosition(Vector2 value) {
        x = value.x;
        y = value.y;
    }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr void SetSize(Vector2 value) {
        width = value.x;
        height = value.y;
    }
    constexpr Vector2 center() const { return {x + width / 2.0f, y + height / 2.0f}; }
    // Uses the current size, so when both change, set the size first; SetSize keeps the minimum
    // corner and would shift the center.
    constexpr void SetCenter(Vector2 value) {
        x = value.x - width / 2.0f;
        y = value.y - height / 2.0f;
    }
    constexpr Vector2 min() const { return {xMin(), yMin()}; }
    // Resizes, unlike SetPosition, because the maximum corner stays where it is.
    constexpr void SetMin(Vector2 value) {
        SetXMin(value.x);
        SetYMin(value.y);
    }
    constexpr Vector2 max() const { return {xMax(), yMax()}; }
    constexpr void SetMax(Vector2 value) {
        SetXMax(value.x);
        SetYMax(value.y);
    }
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    // Moving one edge keeps the opposite edge in place.
    constexpr void SetXMin(float value) {
        // The right edge must be read before x changes. With x = 2 and width = 4, moving the edge
        // to 3 keeps the right side at 6 and gives width 3; moving it to 8 gives width -2.
        const float oldMax = x + width;
        x = value;
        width = oldMax - x;
    }
    constexpr void SetYMin(float value) {
        const float oldMax = y + height;
        y = value;
        height = oldMax - y;
    }
    constexpr void SetXMax(float value) { width = value - x; }
    constexpr void SetYMax(float value) { height = value - y; }

    constexpr bool Contains(Vector2 point) const {
        // Half-open ranges let adjacent rectangles tile: a point on a shared edge belongs only to
        // the one that starts there.
        return point.x >= xMin() && point.x < xMax() && point.y >= yMin() && point.y < yMax();
    }
    constexpr bool Contains(Vector3 point) const { return Contains(Vector2(point.x, point.y)); }
    constexpr bool Overlaps(Rect other) const {
        return other.xMax() > xMin() && other.xMin() < xMax() && other.yMax() > yMin() &&
               other.yMin() < yMax();
    }

    // Compares the floats exactly, without the tolerance that Vector2's == has.
    friend constexpr bool operator==(Rect a, Rect b) = default;

    std::string ToString() const {
        return fmt::format("(x:{:.2f}, y:{:.2f}, width:{:.2f}, height:{:.2f})", x, y, width, height);
    }
};

} // namespace Engine

KX_ENGINE_VALUE_TEXT(Rect)
