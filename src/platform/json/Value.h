#pragma once
// A JSON document: nlohmann's ordered form, members kept in document order, its storage from
// `Json::Allocator`.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/Allocator.h"

namespace Json {

using Value = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                   std::uint64_t, double, Allocator>;

} // namespace Json
