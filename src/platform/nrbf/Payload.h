#pragma once
// One decoded payload: its root value (or its remoting message) and the arena that holds every object,
// string and array of it. Everything reached from the root lives exactly as long as the Payload.
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <optional>

#include "platform/base/Export.h"
#include "platform/nrbf/Objects.h"
#include "platform/nrbf/Value.h"

namespace Nrbf {

class ClassMemo;
class Registry;

class KX_API Payload {
    struct Key {
        explicit Key() = default;
    };

public:
    // Made by the decoder only.
    Payload(Key, std::size_t inputSize);
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;

    // The root object named by the header; null for a message payload.
    const Value& Root() const { return root_; }
    // The MethodCall or MethodReturn message, when the payload carries one.
    const MethodMessage* Message() const { return message_ ? &*message_ : nullptr; }
    // Bytes from the header to the end of the MessageEnd record.
    std::size_t Length() const { return length_; }
    // The registry given to the decoder, if any.
    const Registry* DecodedWith() const { return registry_; }

private:
    friend class Decoder;

    std::pmr::monotonic_buffer_resource arena_;
    Value root_;
    std::optional<MethodMessage> message_;
    std::size_t length_ = 0;
    const Registry* registry_ = nullptr;
    std::shared_ptr<const ClassMemo> memo_; // holds class metadata the objects point at
};

} // namespace Nrbf
