#pragma once
#include <nlohmann/json.hpp>

#include "platform/base/Export.h"

namespace KX {

class KX_API CloneExtend {
public:
    CloneExtend() = delete;

    // A copy made by writing `obj` as JSON text (its `to_json`) and reading it back (its `from_json`).
    // Only what the record writes is copied; the JSON library's errors reach the caller.
    template <class T> static T DeepClone(const T& obj) {
        const std::string text = nlohmann::json(obj).dump();
        return nlohmann::json::parse(text).template get<T>();
    }
};

} // namespace KX
