/*
 * Covers the edge rules and derived values of rectangles, boxes and colours. The two shapes differ
 * on purpose in these expectations: a rectangle leaves out its maximum edges, while a box includes
 * all its faces.
 */
#include "platform/engine/math/Bounds.h"
#include "platform/engine/math/Color32.h"
#include "platform/engine/math/Rect.h"

#include <gtest/gtest.h>

using namespace Engine;

TEST(Rect, ContainsTheMinimumEdgesButNotTheMaximumOnes) {
    const Rect r(0, 0, 2, 1);
    const struct {
        Vector2 point;
        bool inside;
    } cases[] = {
        {{0, 0}, true}, {{1, 0.5f}, true}, {{2, 0.5f}, false}, {{1, 1}, false}, {{-0.001f, 0.5f}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(r.Contains(c.point), c.inside) << c.point;
    // A negative width leaves no x that is both at least 0 and below -2, so nothing is inside.
    EXPECT_FALSE(Rect(0, 0, -2, 1).Contains(Vector2(-1, 0.5f)));
}

TEST(Rect, TouchingRectanglesDoNotOverlap) {
    const Rect r(0, 0, 2, 2);
    EXPECT_TRUE(r.Overlaps(Rect(1, 1, 2, 2)));
    EXPECT_FALSE(r.Overlaps(Rect(2, 0, 2, 2)));
    EXPECT_FALSE(r.Overlaps(Rect(0, -2, 2, 2)));
    EXPECT_TRUE(r.Overlaps(Rect(0.5f, 0.5f, 0.1f, 0.1f)));
}

TEST(Rect, EdgesAndCentre) {
    Rect r = Rect::MinMaxRect(1, 2, 5, 4);
    EXPECT_EQ(r, Rect(1, 2, 4, 2));
    EXPECT_EQ(r.center(), Vector2(3, 3));
    // Moving one edge keeps the opposite one: the maximum stays 5 and the width grows from 4 to 5.
    r.SetXMin(0);
    EXPECT_EQ(r, Rect(0, 2, 5, 2));
    r.SetCenter({0, 0});
    EXPECT_EQ(r.min(), Vector2(-2.5f, -1));
    EXPECT_EQ(r.max(), Vector2(2.5f, 1));
    EXPECT_EQ(r.ToString(), "(x:-2.50, y:-1.00, width:5.00, height:2.00)");
}

TEST(Bounds, ContainsAndIntersectsIncludeTheFaces) {
    // The arguments are centre and full size, so this box runs from -1 to 1 on each axis.
    const Bounds box({0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(box.Contains({1, 1, 1}));
    EXPECT_TRUE(box.Contains({-1, 0, 0}));
    EXPECT_FALSE(box.Contains({1.001f, 0, 0}));
    EXPECT_TRUE(box.Intersects(Bounds({2, 0, 0}, {2, 2, 2})));
    EXPECT_FALSE(box.Intersects(Bounds({2.01f, 0, 0}, {2, 2, 2})));
}

TEST(Bounds, EncapsulateGrowsToTheNewPoint) {
    Bounds box({0, 0, 0}, {2, 2, 2});
    box.Encapsulate(Vector3(3, 0, 0));
    EXPECT_EQ(box.min(), Vector3(-1, -1, -1));
    EXPECT_EQ(box.max(), Vector3(3, 1, 1));
    EXPECT_EQ(box.center, Vector3(1, 0, 0));
    // This box spans -5.5 to -4.5 in y, so the union reaches from -5.5 to 1, a height of 6.5.
    box.Encapsulate(Bounds({0, -5, 0}, {1, 1, 1}));
    EXPECT_EQ(box.min(), Vector3(-1, -5.5f, -1));
    EXPECT_EQ(box.size(), Vector3(4, 6.5f, 2));
    EXPECT_EQ(box.ClosestPoint({10, 0, 0}), Vector3(3, 0, 0));
}

TEST(Color, ConvertsToBytesWithClampingAndRounding) {
    const Color32 c = Color(1.2f, 0.5f, -1, 0.25f);
    // 1.2 and -1 are clamped; 0.5 * 255 = 127.5 rounds to 128 and 0.25 * 255 = 63.75 to 64.
    EXPECT_EQ(c, Color32(255, 128, 0, 64));
    EXPECT_EQ(Color(Color32(255, 0, 51, 255)), Color(1, 0, 0.2f, 1));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(Color::red().ToString(), "RGBA(1.000, 0.000, 0.000, 1.000)");
    EXPECT_EQ(c.ToString(), "RGBA(255, 128, 0, 64)");
}
