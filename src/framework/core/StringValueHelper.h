#pragma once
// Text labels attached to enumeration members. An enumeration lists its named members once, each with
// an optional `StringValueAttribute`, in place of reading attributes off the type.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API StringValueAttribute {
public:
    explicit StringValueAttribute(std::string value) : value_(std::move(value)) {}
    const std::string& StringValue() const noexcept { return value_; }

private:
    std::string value_;
};

class KX_API StringValueHelper {
public:
    template <class Enum> struct Member {
        Enum value;
        std::string name;
        std::optional<StringValueAttribute> label;
    };

    template <class Enum>
    requires std::is_enum_v<Enum>
    static void Register(std::vector<Member<Enum>> members) { Members<Enum>() = std::move(members); }

    // The label of the member with this value, or none when it carries no label. A value that is not a
    // named member of its enumeration is an ArgumentException.
    template <class Enum>
    requires std::is_enum_v<Enum>
    static std::optional<std::string> GetStringValue(Enum value) {
        for (const auto& member : Members<Enum>()) {
            if (member.value != value) continue;
            if (!member.label) return std::nullopt;
            return member.label->StringValue();
        }
        throw Base::ArgumentException("Requested value '" + std::to_string(static_cast<std::int64_t>(value)) +
                                      "' was not found.");
    }

private:
    template <class Enum> static std::vector<Member<Enum>>& Members() {
        static std::vector<Member<Enum>> members;
        return members;
    }
};

} // namespace KX
