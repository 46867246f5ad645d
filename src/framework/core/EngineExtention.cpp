/*
 * Converts delimited text into lists, maps, vectors and colours, with a few vector helpers at the
 * end. PieceReader walks over one level of separators, and SplitList and ToMap drive it with a
 * converter per piece; nested formats open another reader or list on the piece. The separators are
 * '|' between elements, ':' between vector components, '=' between key and value, and ',' inside a
 * map's list value. Most conversions use the Parse functions, while ToFloat, ToInt and ToLong log
 * an error and return 0 when the text does not convert.
 */
#include "framework/core/EngineExtention.h"

#include "framework/core/EngineExtentionNumbers.h"
#include "platform/base/Errors.h"
#include "platform/engine/log/Debug.h"

#include <algorithm>

namespace KX::EngineExtention {

namespace {

// Raised when a reader is asked for more pieces than its text holds, such as the second component
// of "3" or the value of a map entry without '='.
[[noreturn]] void ThrowTooFewPieces() {
    throw Base::IndexOutOfRangeException("Index was outside the bounds of the array.");
}

// Hands out the pieces of a text one at a time, so each is converted before the next is looked for.
class PieceReader {
public:
    // The reader keeps a view, not a copy, so the text must outlive it and the pieces it returns.
    PieceReader(std::string_view text, char separator) : rest_(text), separator_(separator) {}

    // The last piece is the remainder after the final separator, even if empty: "1|" gives "1" and
    // then "", and an empty text gives one empty piece. Asking again after that throws.
    std::string_view Next() {
        if (done_) ThrowTooFewPieces();
        // A plain scan: pieces are short, where memchr's setup costs more than it saves.
        const auto at = std::find(rest_.begin(), rest_.end(), separator_);
        if (at == rest_.end()) {
            done_ = true;
            return rest_;
        }
        const std::string_view piece(rest_.begin(), at);
        rest_ = std::string_view(at + 1, rest_.end());
        return piece;
    }
    bool done() const { return done_; }

private:
    std::string_view rest_;
    char separator_;
    // Kept apart from rest_ because an empty remainder may still be a piece that has not been
    // handed out, as after the first piece of "1|".
    bool done_ = false;
};

// The number of separators plus one is the exact number of pieces, so the vector is allocated
// once. If convert throws, the partial result is discarded.
template <class T, class Convert>
std::vector<T> SplitList(std::string_view text, char separator, Convert convert) {
    std::vector<T> result;
    result.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), separator)) + 1);
    for (PieceReader pieces(text, separator); !pieces.done();)
        result.push_back(convert(pieces.Next()));
    return result;
}

// Empty text means no elements. Here "0" is ordinary content, so an integer list read from "0"
// holds one zero.
template <class T, class Convert> std::vector<T> ToList(std::string_view text, Convert convert) {
    if (text.empty()) return {};
    return SplitList<T>(text, '|', convert);
}

// In vector lists the text "0" stands for no elements. Inside a longer text it is an element
// instead: "0|1:2" gives (0,0) and (1,2). Empty text has no shortcut and reaches convert as one
// empty piece.
template <class T, class Convert> std::vector<T> ToVectorList(std::string_view text, Convert convert) {
    if (text == "0") return {};
    return SplitList<T>(text, '|', convert);
}

// "1=5|2=7|1=9" gives 1 to 9 and 2 to 7, since a later duplicate replaces the earlier value.
// Whatever follows a second '=' in an entry is not read, so "1=a=b" stores "a".
template <class Map, class ConvertKey, class ConvertValue>
Map ToMap(std::string_view text, ConvertKey convertKey, ConvertValue convertValue) {
    Map result;
    if (text == "0") return result;
    result.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')) + 1);
    for (PieceReader entries(text, '|'); !entries.done();) {
        PieceReader parts(entries.Next(), '=');
        // Converted in its own statement so that the key is taken from the reader before the
        // value. The move below is just a cast until the map takes the key, after the value has
        // been converted.
        auto key = convertKey(parts.Next());
        result.insert_or_assign(std::move(key), convertValue(parts.Next()));
    }
    return result;
}

// Lambdas rather than function pointers, so each reader inlines into its loop.
constexpr auto Int = [](std::string_view piece) { return ParseInt(piece); };
constexpr auto Long = [](std::string_view piece) { return ParseLong(piece); };
constexpr auto Float = [](std::string_view piece) { return ParseFloat(piece); };
// Makes an owned string, so the results do not refer to the input text.
constexpr auto Text = [](std::string_view piece) { return std::string(piece); };

} // namespace

std::vector<int32_t> ToIntArray(std::string_view str) {
    return ToList<int32_t>(str, Int);
}
std::vector<int32_t> ToIntList(std::string_view str) {
    return ToList<int32_t>(str, Int);
}
std::vector<std::string> ToStringArray(std::string_view str) {
    return ToList<std::string>(str, Text);
}
std::vector<float> ToFloatArray(std::string_view str) {
    return ToList<float>(str, Float);
}
std::vector<int64_t> ToLongArray(std::string_view str) {
    return ToList<int64_t>(str, Long);
}

std::vector<Engine::Vector2> ToVector2Array(std::string_view str) {
    // ToVector2 is overloaded for text and for a Vector3, so its bare name could not be deduced as
    // the converter; the lambda selects the text version.
    return ToVectorList<Engine::Vector2>(str, [](std::string_view piece) { return ToVector2(piece); });
}
std::vector<Engine::Vector3> ToVector3Array(std::string_view str) {
    return ToVectorList<Engine::Vector3>(str, [](std::string_view piece) { return ToVector3(piece); });
}
std::vector<Engine::Vector2Int> ToVector2IntArray(std::string_view str) {
    return ToVectorList<Engine::Vector2Int>(str, ToVector2Int);
}
std::vector<GVector2> ToGVector2Array(std::string_view str) {
    return ToVectorList<GVector2>(str, ToGVector2);
}
std::vector<GVector3> ToGVector3Array(std::string_view str) {
    return ToVectorList<GVector3>(str, ToGVector3);
}

// "0" is shorthand for the zero vector. Otherwise two pieces are required and extra ones are
// ignored: "1.5:2:9" gives (1.5, 2), while "3" throws once its first piece has been converted.
Engine::Vector2 ToVector2(std::string_view str) {
    if (str == "0") return Engine::Vector2::zero();
    PieceReader pieces(str, ':');
    const float x = ParseFloat(pieces.Next());
    const float y = ParseFloat(pieces.Next());
    return {x, y};
}

Engine::Vector3 ToVector3(std::string_view str) {
    if (str == "0") return Engine::Vector3::zero();
    PieceReader pieces(str, ':');
    const float x = ParseFloat(pieces.Next());
    const float y = ParseFloat(pieces.Next());
    const float z = ParseFloat(pieces.Next());
    return {x, y, z};
}

// Same shape as ToVector2, but the components go through ParseInt.
Engine::Vector2Int ToVector2Int(std::string_view str) {
    if (str == "0") return Engine::Vector2Int::zero();
    PieceReader pieces(str, ':');
    const int32_t x = ParseInt(pieces.Next());
    const int32_t y = ParseInt(pieces.Next());
    return {x, y};
}

// Goes through ToVector2, and so shares its "0" shorthand and its failures.
GVector2 ToGVector2(std::string_view str) {
    const Engine::Vector2 v = ToVector2(str);
    return {v.x, v.y};
}

GVector3 ToGVector3(std::string_view str) {
    return GVector3(ToVector3(str));
}

std::unordered_map<int32_t, int32_t> ToIntDictionary(std::string_view str) {
    return ToMap<std::unordered_map<int32_t, int32_t>>(str, Int, Int);
}
std::unordered_map<int32_t, std::string> ToStringDictionary(std::string_view str) {
    return ToMap<std::unordered_map<int32_t, std::string>>(str, Int, Text);
}
std::unordered_map<std::string, int32_t> ToString2IntDictionary(std::string_view str) {
    return ToMap<std::unordered_map<std::string, int32_t>>(str, Text, Int);
}
std::unordered_map<std::string, std::string> ToString2StringDictionary(std::string_view str) {
    return ToMap<std::unordered_map<std::string, std::string>>(str, Text, Text);
}
std::unordered_map<int32_t, float> ToFloatDictionary(std::string_view str) {
    return ToMap<std::unordered_map<int32_t, float>>(str, Int, Float);
}
std::unordered_map<int32_t, int64_t> ToLongDictionary(std::string_view str) {
    return ToMap<std::unordered_map<int32_t, int64_t>>(str, Int, Long);
}
std::unordered_map<int32_t, std::vector<int32_t>> ToListIntDictionary(std::string_view str) {
    // "1=2,3|4=5" gives 1 to [2, 3] and 4 to [5]. SplitList is called directly, so an empty value
    // is passed to ParseInt as one empty piece and does not become an empty list.
    return ToMap<std::unordered_map<int32_t, std::vector<int32_t>>>(
        str, Int, [](std::string_view value) { return SplitList<int32_t>(value, ',', Int); });
}

Engine::Color ToColor(std::string_view str) {
    // The log line does not end the conversion. "1|0|0" is logged and then throws when the fourth
    // piece is requested; pieces beyond the fourth are ignored.
    if (std::count(str.begin(), str.end(), '|') < 3)
        Engine::Debug::LogError("颜色长度错误  " + std::string(str));
    PieceReader pieces(str, '|');
    // A component that does not convert is logged and becomes 0, so "1|x|0|1" gives (1, 0, 0, 1)
    // where a vector's ParseFloat path would be used without this fallback.
    const float r = ToFloat(pieces.Next());
    const float g = ToFloat(pieces.Next());
    const float b = ToFloat(pieces.Next());
    const float a = ToFloat(pieces.Next());
    return {r, g, b, a};
}

// The caller cannot tell a failed conversion from a real 0 by the result; the log line is the one
// sign of it.
float ToFloat(std::string_view str) {
    float value = 0.0f;
    if (TryParseFloat(str, value) == NumberStatus::Ok) return value;
    Engine::Debug::LogError("转成Float出错  " + std::string(str));
    return 0.0f;
}

int32_t ToInt(std::string_view str) {
    int32_t value = 0;
    if (TryParseInt(str, value) == NumberStatus::Ok) return value;
    Engine::Debug::LogError("转成Int出错  " + std::string(str));
    return 0;
}

int64_t ToLong(std::string_view str) {
    int64_t value = 0;
    if (TryParseLong(str, value) == NumberStatus::Ok) return value;
    Engine::Debug::LogError("转成Long出错  " + std::string(str));
    return 0;
}

// Uses the ':' that ToVector2 splits on. A zero vector is still written as two components, not as
// the short form "0".
std::string GetVector2String(Engine::Vector2 v) {
    return FloatToString(v.x) + ":" + FloatToString(v.y);
}
std::string GetGVector2String(const GVector2& g) {
    return GetVector2String(g.ToVector2());
}

Engine::Vector2 ToVector2(Engine::Vector3 v) {
    return {v.x, v.y};
}
// The z of b is dropped, as the result has two components.
Engine::Vector2 Add(Engine::Vector2 a, Engine::Vector3 b) {
    return {a.x + b.x, a.y + b.y};
}
// The z of a passes through unchanged: (1, 2, 3) plus (10, 20) gives (11, 22, 3).
Engine::Vector3 Add(Engine::Vector3 a, Engine::Vector2 b) {
    return {a.x + b.x, a.y + b.y, a.z};
}
Engine::Vector3 Add(Engine::Vector3 a, const GVector2& b) {
    return {a.x + b.x, a.y + b.y, a.z};
}

} // namespace KX::EngineExtention
