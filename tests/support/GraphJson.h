/*
 * Loads fixtures by name and renders decoded values as JSON in the form of the expected files.
 * GraphJson works in two passes: its constructor walks the roots and counts how often each object
 * or array is reached, then Of builds the JSON and uses the counts to decide which nodes need an
 * id. Ids are numbered in the order Of meets the shared nodes, so Of has to be given the roots in
 * the constructor's order. WithoutFloatTexts strips the expected side of decimal texts that
 * GraphJson does not produce.
 */
#pragma once
// The value form of the config-table fixtures' expected files (tests/fixtures/config-tables/README.md),
// made from a decoded graph, so that a test compares a whole decode with the expected file at once.
// Header-only: the decoder's tests and the table's tests both use it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/Utf16.h"
#include "platform/nrbf/Objects.h"
#include "platform/nrbf/Registry.h"
#include "platform/nrbf/Value.h"

namespace NrbfTest {

using Json = nlohmann::json;

inline std::filesystem::path FixtureDir() {
    return std::filesystem::path(KX_SOURCE_DIR) / "tests/fixtures/config-tables";
}

inline std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    // A file that cannot be opened gives an empty vector, not an error, so a mistyped name shows
    // up only in the decoding.
    std::ifstream in(FixtureDir() / (name + ".bin"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Json ExpectedFor(const std::string& name) {
    std::ifstream in(FixtureDir() / (name + ".json"));
    // Throws on a missing file as well as on malformed JSON, since an empty stream is not a valid
    // document.
    return Json::parse(in);
}

inline std::vector<std::string> FixtureNames(const std::string& layout) {
    std::vector<std::string> names;
    // Every .json file in the folder is parsed to learn its layout, so one malformed file fails
    // the listing for all layouts. A file without a "layout" member yields null, matches no name
    // and is left out.
    for (const auto& entry : std::filesystem::directory_iterator(FixtureDir()))
        if (entry.path().extension() == ".json" &&
            ExpectedFor(entry.path().stem().string())["layout"] == layout)
            names.push_back(entry.path().stem().string());
    // Directory iteration has no defined order; sorting gives the same order on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Floating-point values are compared by their bits: the expected files' decimal texts follow another
// runtime's formatting.
inline Json WithoutFloatTexts(Json j) {
    if (j.is_object()) {
        // A single value keeps "bits" and loses "value": for a Single of 1.5, "0x3FC00000" stays
        // and the decimal text goes. Arrays of floats lose "$values" in the same way. Both
        // erasures come before the loop over the members, because erasing inside it would
        // invalidate its iterator.
        if (j.contains("$prim") && (j["$prim"] == "Single" || j["$prim"] == "Double")) j.erase("value");
        if (j.contains("$bits")) j.erase("$values");
        for (auto& [key, value] : j.items())
            value = WithoutFloatTexts(value);
    } else if (j.is_array()) {
        for (auto& value : j)
            value = WithoutFloatTexts(value);
    }
    return j;
}

// The registry of the fixtures' game: the classes of GameData, with the primitive members of those the
// untyped fixture writes without member types.
inline void RegisterGameDataClasses(Nrbf::Registry& registry) {
    using P = Nrbf::PrimitiveType;
    registry.RegisterClass("GameData.ItemRecord", {{"id", P::Int32},
                                                   {"weight", P::Single},
                                                   {"price", P::Double},
                                                   {"serial", P::Int64},
                                                   {"tradable", P::Boolean},
                                                   {"stackLimit", P::Byte},
                                                   {"sortOrder", P::Int16},
                                                   {"grade", P::Char},
                                                   {"flags", P::UInt32},
                                                   {"uid", P::UInt64}});
    registry.RegisterClass("GameData.LevelRecord",
                           {{"level", P::Int32}, {"opensAt", P::DateTime}, {"duration", P::TimeSpan}});
    registry.RegisterClass("GameData.Stat", {{"value", P::Int32}});
    registry.RegisterClass("GameData.Reward", {{"itemId", P::Int32}, {"count", P::Int32}});
    registry.RegisterClass("GameData.Vec2", {{"x", P::Single}, {"y", P::Single}});
    // .NET keeps an enum's number in a field called value__, so enums are described as classes
    // with that one member, in the width of the underlying type.
    registry.RegisterClass("GameData.ItemKind", {{"value__", P::Int32}});
    registry.RegisterClass("GameData.Element", {{"value__", P::Byte}});
    registry.RegisterClass("GameData.Npc");
    registry.RegisterClass("GameData.ProbeRecord");
}

// Renders one decoded graph. The instance remembers which ids it has given out, so asking Of twice
// for a shared object yields the full form first and only a "$ref" the second time.
class GraphJson {
public:
    // Objects and arrays reached more than once from these roots, in this order, carry "$id" where they
    // are first met and "$ref" afterwards.
    explicit GraphJson(std::span<const Nrbf::Value> roots) {
        for (const auto& root : roots)
            Count(root);
    }

    // Null, booleans, Int32 and strings become plain JSON. Other primitives are wrapped with their
    // kind, because a bare number could not show whether it was, say, a Byte or an Int16.
    Json Of(const Nrbf::Value& v) {
        using K = Nrbf::Value::Kind;
        switch (v.GetKind()) {
        case K::Null:
            return nullptr;
        case K::Boolean:
            return v.AsBoolean();
        case K::Int32:
            return v.AsInt32();
        case K::String:
            return std::string(v.AsString());
        case K::Object:
            return Object(v.AsObject());
        case K::Array:
            return Array(v.AsArray());
        default:
            return Primitive(v);
        }
    }

    static Json Primitive(const Nrbf::Value& v) {
        using K = Nrbf::Value::Kind;
        Json j{{"$prim", std::string(v.KindName())}};
        // Floating-point values carry their bits and no decimal text, which is the form
        // WithoutFloatTexts leaves on the expected side.
        if (v.GetKind() == K::Single || v.GetKind() == K::Double) {
            j["bits"] = Bits(v);
            return j;
        }
        j["value"] = Bare(v);
        // The value above is the raw 64-bit field, in which ticks and kind are packed together;
        // the two extra members make a mismatch readable.
        if (v.GetKind() == K::DateTime) {
            j["ticks"] = std::to_string(v.AsDateTime().Ticks());
            j["kind"] = v.AsDateTime().Kind();
        }
        return j;
    }

    // A primitive as an element of a primitive array.
    static Json Bare(const Nrbf::Value& v) {
        using K = Nrbf::Value::Kind;
        switch (v.GetKind()) {
        case K::Boolean:
            return v.AsBoolean();
        case K::Byte:
            return v.AsByte();
        case K::SByte:
            return v.AsSByte();
        case K::Int16:
            return v.AsInt16();
        case K::UInt16:
            return v.AsUInt16();
        case K::Int32:
            return v.AsInt32();
        case K::UInt32:
            return v.AsUInt32();
        // 64-bit numbers are written as text, because many JSON tools hold numbers as doubles,
        // which are exact only up to 2^53.
        case K::Int64:
            return std::to_string(v.AsInt64());
        case K::UInt64:
            return std::to_string(v.AsUInt64());
        case K::TimeSpan:
            return std::to_string(v.AsTimeSpan().ticks);
        case K::DateTime:
            // Printed as signed, so a value with the top bit set comes out negative.
            return std::to_string(static_cast<std::int64_t>(v.AsDateTime().bits));
        case K::Decimal:
            return std::string(v.AsDecimal());
        case K::Char:
            return Base::ToUtf8(std::u16string(1, v.AsChar()));
        default:
            return Bits(v);
        }
    }

    // Gives the exact bit pattern in hex: 1.0 is 0x3F800000 as a Single and 0x3FF0000000000000 as
    // a Double. Compared this way, 0.0 and -0.0 differ, and a NaN equals another with the same
    // bits. Kinds other than Single are read as Double, so callers pass only these two.
    static std::string Bits(const Nrbf::Value& v) {
        char text[24];
        if (v.GetKind() == Nrbf::Value::Kind::Single) {
            std::uint32_t bits;
            const float f = v.AsSingle();
            std::memcpy(&bits, &f, 4);
            std::snprintf(text, sizeof text, "0x%08X", bits);
        } else {
            std::uint64_t bits;
            const double d = v.AsDouble();
            std::memcpy(&bits, &d, 8);
            std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(bits));
        }
        return text;
    }

    // Names the element type, not the array's: an array of Int32 arrays gives the primitive's name
    // followed by []. Values outside the listed cases end in "?".
    static std::string ElementName(const Nrbf::TypeInfo& type) {
        using B = Nrbf::BinaryType;
        switch (type.binaryType) {
        case B::Primitive:
            return std::string(Nrbf::Name(type.primitive));
        case B::String:
            return "String";
        case B::Object:
            return "Object";
        case B::SystemClass:
        case B::Class:
            return std::string(type.className);
        case B::ObjectArray:
            return "Object[]";
        case B::StringArray:
            return "String[]";
        case B::PrimitiveArray:
            return std::string(Nrbf::Name(type.primitive)) + "[]";
        }
        return "?";
    }

private:
    // The address serves as identity. Other kinds have none, so a string reached twice is simply
    // written twice.
    static const void* Node(const Nrbf::Value& v) {
        if (v.GetKind() == Nrbf::Value::Kind::Object) return &v.AsObject();
        if (v.GetKind() == Nrbf::Value::Kind::Array) return &v.AsArray();
        return nullptr;
    }

    void Count(const Nrbf::Value& v) {
        const void* node = Node(v);
        // The count is raised before descending, and a second arrival stops here. This keeps
        // cycles finite: with A holding B and B holding A, A is counted to 2, B to 1, and the walk
        // ends.
        if (!node || ++reached_[node] > 1) return;
        const auto children =
            v.GetKind() == Nrbf::Value::Kind::Object ? v.AsObject().Values() : v.AsArray().Values();
        for (const auto& child : children)
            Count(child);
    }

    // True when the node is shared and was met before; otherwise j gets its "$id" if it is shared.
    bool Shared(const void* node, Json& j) {
        // A node the constructor never reached counts as 0 and is treated as unshared. Of must
        // therefore be given only values reachable from the roots; a cycle outside them would
        // recurse without end.
        if (reached_[node] < 2) return false;
        if (auto it = ids_.find(node); it != ids_.end()) {
            j = Json{{"$ref", it->second}};
            return true;
        }
        // The id is stored before the caller visits the node's contents, so a reference back from
        // inside finds it and becomes a "$ref".
        j["$id"] = ids_[node] = next_++;
        return false;
    }

    Json Object(const Nrbf::ClassObject& o) {
        Json j{{"$type", std::string(o.ClassName())}, {"$assembly", std::string(o.LibraryName())}};
        // For a repeat, Shared has replaced all of j, so the result is the "$ref" alone, without
        // type or assembly.
        if (Shared(&o, j)) return j;
        // Member order matters although JSON objects are compared without order: it decides which
        // shared node receives the lower id.
        for (std::size_t i = 0; i < o.MemberCount(); ++i)
            j[std::string(o.MemberName(i))] = Of(o.MemberValue(i));
        return j;
    }

    Json Array(const Nrbf::ArrayObject& a) {
        Json j{{"$array", ElementName(a.ElementType())}};
        if (Shared(&a, j)) return j;
        // Written only for several dimensions; for a single one the number of values already tells
        // the length.
        if (a.Rank() > 1) j["$lengths"] = std::vector<std::int32_t>(a.Lengths().begin(), a.Lengths().end());
        if (!a.LowerBounds().empty())
            j["$lowerBounds"] = std::vector<std::int32_t>(a.LowerBounds().begin(), a.LowerBounds().end());
        Json values = Json::array();
        if (a.ElementType().binaryType == Nrbf::BinaryType::Primitive) {
            const auto p = a.ElementType().primitive;
            // Elements of a primitive array stay bare, since "$array" names their type once for
            // all. Floats go under "$bits", even when the array is empty, and the rest under
            // "$values".
            const bool floating = p == Nrbf::PrimitiveType::Single || p == Nrbf::PrimitiveType::Double;
            for (const auto& v : a.Values())
                values.push_back(Bare(v));
            j[floating ? "$bits" : "$values"] = values;
        } else {
            for (const auto& v : a.Values())
                values.push_back(Of(v));
            j["$values"] = values;
        }
        return j;
    }

    // Keyed by address, so the decoded graph must stay alive and unmoved while this object is in
    // use.
    std::unordered_map<const void*, int> reached_;
    std::unordered_map<const void*, int> ids_;
    int next_ = 1;
};

} // namespace NrbfTest
