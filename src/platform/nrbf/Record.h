#pragma once
// The C++ objects a Registry builds from payloads.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/Export.h"
#include "platform/nrbf/Value.h"

namespace Nrbf {

class Payload;

// The base of every built object, so that a table can hold objects of any type and test "is a T" by a
// cast. The game's record types derive from it.
class KX_API Record {
public:
    virtual ~Record() = default;
};

// A value the registry has no C++ type for (a string, a boxed primitive, an array, a system object, an
// object of a class registered without a type), kept as decoded together with the payload it lives in.
class KX_API DecodedValue final : public Record {
public:
    DecodedValue() = default;
    DecodedValue(std::shared_ptr<const Payload> payload, Value value)
        : payload_(std::move(payload)), value_(value) {}

    const Value& Get() const { return value_; }
    const std::shared_ptr<const Payload>& Owner() const { return payload_; }

private:
    std::shared_ptr<const Payload> payload_;
    Value value_;
};

// A Dictionary<int, object>, the root of an eager config table: its entries in stored order.
class KX_API IntObjectDictionary final : public Record {
public:
    std::vector<std::pair<std::int32_t, std::shared_ptr<Record>>> entries;
};

} // namespace Nrbf
