/*
 * Turns one payload into built records in two passes: the decoder checks and parses it into a
 * temporary Payload, then a Builder makes records from that in the graph.
 */
#include "platform/nrbf/Deserializer.h"

#include "platform/base/Errors.h"
#include "platform/nrbf/Builder.h"
#include "platform/nrbf/ClassMemo.h"
#include "platform/nrbf/Decoder.h"

namespace Nrbf {

Deserializer::Deserializer(const Registry& registry, Settings settings)
    : registry_(&registry), settings_(settings), classes_(std::make_shared<ClassMemo>()) {}

std::shared_ptr<Record> Deserializer::Deserialize(std::span<const std::uint8_t> payload) const {
    return Deserialize(payload, std::make_shared<Graph>());
}

std::shared_ptr<Record> Deserializer::Deserialize(std::span<const std::uint8_t> payload,
                                                  std::shared_ptr<Graph> graph) const {
    const auto decoded = Decoder::Decode(payload, settings_, registry_, classes_);
    // A message payload has a null root, so without this test it would pass for a null object.
    if (decoded->Message())
        throw Base::FormatException("NRBF: the payload is a remoting message, not an object");
    return Builder(*registry_, decoded, std::move(graph), settings_).BuildObject(decoded->Root());
}

} // namespace Nrbf
