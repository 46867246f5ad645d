/*
 * Converts the vector to and from a JSON object; reading throws when the JSON is not an object.
 */
#include "framework/core/GVector2.h"

#include <nlohmann/json.hpp>

namespace KX {

void to_json(nlohmann::json& json, const GVector2& value) {
    json = {{"x", value.x}, {"y", value.y}};
}

void from_json(const nlohmann::json& json, GVector2& value) {
    value.x = json.value("x", 0.0f);
    value.y = json.value("y", 0.0f);
}

} // namespace KX
