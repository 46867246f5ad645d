#pragma once
// A JSON value to build and write (records' to_json, reports): nlohmann's ordered form, members kept in
// the order they are added. Parsed text is a Document of Nodes (Document.h).
#include <nlohmann/json.hpp>

namespace Json {

using Value = nlohmann::ordered_json;

} // namespace Json
