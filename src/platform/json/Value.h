#pragma once
// A JSON document: nlohmann's ordered form, members kept in document order.
#include <nlohmann/json.hpp>

namespace Json {

using Value = nlohmann::ordered_json;

} // namespace Json
