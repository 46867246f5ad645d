#pragma once
// Compound values kept as short texts: lists "1|2|3", vectors "1.5:2", maps "1=10|2=20", colours
// "1|0.5|0|1"; and 2D vectors back to text. Pieces are split at single characters, keep empty pieces and
// are not trimmed. Strict readers raise Base::FormatException, Base::OverflowException or
// Base::IndexOutOfRangeException (too few pieces) and log nothing; the lenient ToFloat, ToInt and
// ToLong log an error line and yield 0.
//
// Results are values. The shared empty arrays are what an empty input yields (an empty container,
// nothing allocated); they are constant, so sharing them is safe. Operations on scene objects join this
// namespace from their own header.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/core/GVector2.h"
#include "framework/core/GVector3.h"
#include "platform/base/Export.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector2Int.h"
#include "platform/engine/math/Vector3.h"

namespace KX::EngineExtention {

inline const std::vector<int32_t> zeroIntArray{};
inline const std::vector<std::string> zeroStringArray{};
inline const std::vector<float> zeroFloatArray{};
inline const std::vector<int64_t> zeroLongArray{};
inline const std::vector<Engine::Vector2> zeroVector2Array{};
inline const std::vector<Engine::Vector3> zeroVector3Array{};
inline const std::vector<GVector3> zeroGVector3Array{};
inline const std::vector<Engine::Vector2Int> zeroVectorInt2Array{};

// Lists split at '|'; an empty text is an empty list.
KX_API std::vector<int32_t> ToIntArray(std::string_view str);
KX_API std::vector<int32_t> ToIntList(std::string_view str);
KX_API std::vector<std::string> ToStringArray(std::string_view str);
KX_API std::vector<float> ToFloatArray(std::string_view str);
KX_API std::vector<int64_t> ToLongArray(std::string_view str);

// Vector lists split at '|', each piece read as one vector; the text "0" is an empty list, and a
// piece "0" a zero vector.
KX_API std::vector<Engine::Vector2> ToVector2Array(std::string_view str);
KX_API std::vector<Engine::Vector3> ToVector3Array(std::string_view str);
KX_API std::vector<Engine::Vector2Int> ToVector2IntArray(std::string_view str);
KX_API std::vector<GVector2> ToGVector2Array(std::string_view str);
KX_API std::vector<GVector3> ToGVector3Array(std::string_view str);

// Components split at ':'; the text "0" is the zero vector; pieces beyond the components are ignored.
KX_API Engine::Vector2 ToVector2(std::string_view str);
KX_API Engine::Vector3 ToVector3(std::string_view str);
KX_API Engine::Vector2Int ToVector2Int(std::string_view str);
KX_API GVector2 ToGVector2(std::string_view str);
KX_API GVector3 ToGVector3(std::string_view str);

// Entries split at '|', key and value at '='; the text "0" is an empty map, an empty text is one
// malformed entry. A later entry replaces an earlier one with the same key.
KX_API std::unordered_map<int32_t, int32_t> ToIntDictionary(std::string_view str);
KX_API std::unordered_map<int32_t, std::string> ToStringDictionary(std::string_view str);
KX_API std::unordered_map<std::string, int32_t> ToString2IntDictionary(std::string_view str);
KX_API std::unordered_map<std::string, std::string> ToString2StringDictionary(std::string_view str);
KX_API std::unordered_map<int32_t, float> ToFloatDictionary(std::string_view str);
KX_API std::unordered_map<int32_t, int64_t> ToLongDictionary(std::string_view str);
// The value is a list split at ','.
KX_API std::unordered_map<int32_t, std::vector<int32_t>> ToListIntDictionary(std::string_view str);

// r|g|b|a through ToFloat, neither scaled nor clamped. Fewer than four pieces log an error line and
// then raise the range error.
KX_API Engine::Color ToColor(std::string_view str);

KX_API float ToFloat(std::string_view str);
KX_API int32_t ToInt(std::string_view str);
KX_API int64_t ToLong(std::string_view str);

// "x:y" that ToVector2 reads back to the same values.
KX_API std::string GetVector2String(Engine::Vector2 v);
KX_API std::string GetGVector2String(const GVector2& g);

KX_API Engine::Vector2 ToVector2(Engine::Vector3 v);
KX_API Engine::Vector2 Add(Engine::Vector2 a, Engine::Vector3 b);
KX_API Engine::Vector3 Add(Engine::Vector3 a, Engine::Vector2 b);
KX_API Engine::Vector3 Add(Engine::Vector3 a, const GVector2& b);

} // namespace KX::EngineExtention
