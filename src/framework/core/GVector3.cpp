/*
 * Maps the vector to a JSON object and back, where a member holding text makes reading throw.
 */
#include "framework/core/GVector3.h"

#include <nlohmann/json.hpp>

namespace KX {

void to_json(nlohmann::json& json, const GVector3& value) {
    json = {{"x", value.x}, {"y", value.y}, {"z", value.z}};
}

void from_json(const nlohmann::json& json, GVector3& value) {
    value.x = json.value("x", 0.0f);
    value.y = json.value("y", 0.0f);
    value.z = json.value("z", 0.0f);
}

} // namespace KX
