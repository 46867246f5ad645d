#pragma once
// The object deserializer of config tables: one payload in, its root object out, built through a
// registry that knows the game's classes. A payload naming any other class fails with
// UnknownClassException; any other fault is a Base::FormatException.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/base/Export.h"
#include "platform/nrbf/Record.h"
#include "platform/nrbf/Registry.h"
#include "platform/nrbf/Settings.h"

namespace Nrbf {

class ClassMemo;

class KX_API Deserializer {
public:
    explicit Deserializer(const Registry& registry = Registry::Shared(), Settings settings = Settings::Default());

    // The root as Builder::BuildObject makes it: a registered record, an IntObjectDictionary, a
    // DecodedValue, or none for a null root.
    std::shared_ptr<Record> Deserialize(std::span<const std::uint8_t> payload) const;
    // The same, the records built into graph, beside those it holds already.
    std::shared_ptr<Record> Deserialize(std::span<const std::uint8_t> payload, std::shared_ptr<Graph> graph) const;

private:
    const Registry* registry_;
    Settings settings_;
    // Every record payload of a table carries its classes again: they are read once.
    std::shared_ptr<ClassMemo> classes_;
};

} // namespace Nrbf
