#include "platform/engine/math/Random.h"

#include <cmath>
#include <random>

#include "platform/engine/math/Mathf.h"

namespace Engine {

namespace {

std::mt19937& Generator() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

} // namespace

void Random::InitState(std::uint32_t seed) {
    Generator().seed(seed);
}

float Random::value() {
    return std::uniform_real_distribution<float>(0.0f, std::nextafter(1.0f, 2.0f))(Generator());
}

Vector2 Random::insideUnitCircle() {
    // The square root of a uniform radius fraction spreads the points evenly over the area.
    const float radius = std::sqrt(value());
    const float angle = value() * 2.0f * Mathf::PI;
    return {radius * std::cos(angle), radius * std::sin(angle)};
}

} // namespace Engine
