#pragma once
// How a scene file spells each kind of field value:
//   numbers and bools as JSON numbers and bools; texts as strings;
//   Vector2/Vector3 as [x, y(, z)], Color as [r, g, b(, a)], Rect as [x, y, width, height];
//   enumerations by name (or by number); lists as arrays of their items;
//   an animation curve as an array of keys {"time", "value", "inTangent", "outTangent", "inWeight",
//   "outWeight", "weightedMode"} (time and value required);
//   a component or an object as {"object": path}, with path "." (the object being read), "./a/b"
//   (below it) or "Root/a/b" (from a root object of the file); null for none;
//   assets (sprites, textures, materials, fonts, sprite assets) by their resource path, null for none;
//   a sprite the app lacks reads as one without a texture, named after the path, which the screen shows as
//   a placeholder with a warning naming it (a missing picture should not stop a scene).
// A type of its own (a record stored in a component) specialises `SceneValue`.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/Errors.h"
#include "platform/base/Export.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/math/AnimationCurve.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/render/Resources.h"
#include "platform/engine/render/Sprite.h"

namespace Engine {

// Resolves object paths while a file is read.
class KX_API SceneReader {
public:
    virtual ~SceneReader() = default;
    // The object at `path` seen from `from`; throws a format error naming the path when there is none.
    virtual GameObject* ResolveObject(std::string_view path) const = 0;
    // Where the value being read sits, for error messages.
    virtual std::string Where() const = 0;
};

// Names of an enumeration's values, specialised next to the enumeration's registration.
template <class E> struct SceneEnumNames;

template <class T, class = void> struct SceneValue;

[[noreturn]] inline void SceneValueError(const SceneReader& reader, const std::string& what) {
    throw Base::FormatException(reader.Where() + ": " + what);
}

namespace detail {
// Past the type's range the conversion is undefined (from a fraction) or wraps (from a wider integer).
template <class T> bool FitsIn(const nlohmann::json& value) {
    using Limits = std::numeric_limits<T>;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^digits is exact as a double, and NaN fails both comparisons.
        return number > static_cast<double>(Limits::min()) - 1.0 && number < std::ldexp(1.0, Limits::digits);
    }
    if (value.is_number_unsigned()) return std::in_range<T>(value.get<std::uint64_t>());
    return std::in_range<T>(value.get<std::int64_t>());
}
} // namespace detail

template <class T> struct SceneValue<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
    static T Read(const nlohmann::json& value, const SceneReader& reader) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!value.is_boolean()) SceneValueError(reader, "expected true or false");
        } else if (!value.is_number()) {
            SceneValueError(reader, "expected a number");
        } else if constexpr (std::is_integral_v<T>) {
            if (!detail::FitsIn<T>(value)) SceneValueError(reader, "the number is out of range");
        }
        return value.get<T>();
    }
};

template <> struct SceneValue<std::string> {
    static std::string Read(const nlohmann::json& value, const SceneReader& reader) {
        if (!value.is_string()) SceneValueError(reader, "expected a text");
        return value.get<std::string>();
    }
};

namespace detail {
inline std::vector<float> Floats(const nlohmann::json& value, const SceneReader& reader, std::size_t min,
                                 std::size_t max) {
    if (!value.is_array() || value.size() < min || value.size() > max)
        SceneValueError(reader, "expected an array of " + std::to_string(min) +
                                    (min == max ? "" : " to " + std::to_string(max)) + " numbers");
    std::vector<float> out;
    for (const auto& item : value) {
        if (!item.is_number()) SceneValueError(reader, "expected numbers in the array");
        out.push_back(item.get<float>());
    }
    return out;
}
} // namespace detail

template <> struct SceneValue<Vector2> {
    static Vector2 Read(const nlohmann::json& value, const SceneReader& reader) {
        const auto f = detail::Floats(value, reader, 2, 2);
        return {f[0], f[1]};
    }
};
template <> struct SceneValue<Vector3> {
    static Vector3 Read(const nlohmann::json& value, const SceneReader& reader) {
        const auto f = detail::Floats(value, reader, 2, 3);
        return {f[0], f[1], f.size() > 2 ? f[2] : 0.0f};
    }
};
template <> struct SceneValue<Color> {
    static Color Read(const nlohmann::json& value, const SceneReader& reader) {
        const auto f = detail::Floats(value, reader, 3, 4);
        return {f[0], f[1], f[2], f.size() > 3 ? f[3] : 1.0f};
    }
};
template <> struct SceneValue<Rect> {
    static Rect Read(const nlohmann::json& value, const SceneReader& reader) {
        const auto f = detail::Floats(value, reader, 4, 4);
        return {f[0], f[1], f[2], f[3]};
    }
};

template <class E> struct SceneValue<E, std::enable_if_t<std::is_enum_v<E>>> {
    static E Read(const nlohmann::json& value, const SceneReader& reader) {
        if (value.is_number_integer()) return static_cast<E>(value.get<std::int64_t>());
        if (value.is_string()) {
            const auto name = value.get<std::string>();
            for (const auto& [known, e] : SceneEnumNames<E>::Get())
                if (known == name) return e;
            SceneValueError(reader, "'" + name + "' is not a known value");
        }
        SceneValueError(reader, "expected a value name");
    }
};

template <> struct SceneEnumNames<WeightedMode> {
    static const std::vector<std::pair<std::string, WeightedMode>>& Get() {
        static const std::vector<std::pair<std::string, WeightedMode>> names{{"None", WeightedMode::None},
                                                                             {"In", WeightedMode::In},
                                                                             {"Out", WeightedMode::Out},
                                                                             {"Both", WeightedMode::Both}};
        return names;
    }
};

template <class T> struct SceneValue<std::vector<T>> {
    static std::vector<T> Read(const nlohmann::json& value, const SceneReader& reader) {
        if (!value.is_array()) SceneValueError(reader, "expected an array");
        std::vector<T> out;
        out.reserve(value.size());
        for (const auto& item : value)
            out.push_back(SceneValue<T>::Read(item, reader));
        return out;
    }
};

template <> struct SceneValue<AnimationCurve> {
    static AnimationCurve Read(const nlohmann::json& value, const SceneReader& reader) {
        if (!value.is_array()) SceneValueError(reader, "expected an array of curve keys");
        std::vector<Keyframe> keys;
        for (const auto& item : value) {
            if (!item.is_object() || !item.contains("time") || !item.contains("value"))
                SceneValueError(reader, "a curve key needs \"time\" and \"value\"");
            Keyframe key;
            for (const auto& [name, field] : item.items()) {
                if (name == "weightedMode") {
                    key.weightedMode = SceneValue<WeightedMode>::Read(field, reader);
                    continue;
                }
                float* target = name == "time"         ? &key.time
                                : name == "value"      ? &key.value
                                : name == "inTangent"  ? &key.inTangent
                                : name == "outTangent" ? &key.outTangent
                                : name == "inWeight"   ? &key.inWeight
                                : name == "outWeight"  ? &key.outWeight
                                                       : nullptr;
                if (!target) SceneValueError(reader, "unknown curve key member '" + name + "'");
                *target = SceneValue<float>::Read(field, reader);
            }
            keys.push_back(key);
        }
        return AnimationCurve(std::move(keys));
    }
};

template <class T> struct SceneValue<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static T* Read(const nlohmann::json& value, const SceneReader& reader) {
        if (value.is_null()) return nullptr;
        if (!value.is_object() || !value.contains("object") || !value["object"].is_string())
            SceneValueError(reader, "expected {\"object\": path} or null");
        GameObject* go = reader.ResolveObject(value["object"].get<std::string>());
        if constexpr (std::is_same_v<T, GameObject>) {
            return go;
        } else {
            T* found = go->GetComponent<T>();
            if (!found)
                SceneValueError(reader,
                                "the object '" + go->name() + "' has no component of the needed type");
            return found;
        }
    }
};

template <class T> struct SceneValue<Ref<T>> {
    static Ref<T> Read(const nlohmann::json& value, const SceneReader& reader) {
        return Ref<T>(SceneValue<T*>::Read(value, reader));
    }
};

template <class T> struct SceneValue<std::shared_ptr<T>> {
    static std::shared_ptr<T> Read(const nlohmann::json& value, const SceneReader& reader) {
        if (value.is_null()) return nullptr;
        if (!value.is_string()) SceneValueError(reader, "expected a resource path or null");
        auto asset = Resources::Load<T>(value.get<std::string>());
        if constexpr (std::is_same_v<T, Sprite>) {
            if (!asset) {
                asset = Sprite::Create(nullptr, Rect());
                asset->SetName(value.get<std::string>());
            }
        }
        if (!asset)
            SceneValueError(reader, "no resource of the needed type at '" + value.get<std::string>() + "'");
        return asset;
    }
};

} // namespace Engine
