#pragma once
// Decodes one MS-NRBF payload into its object graph. The input is outside data: every length, count,
// id and reference is checked against the bytes and the settings, and anything wrong is a
// Base::FormatException naming what was wrong and at which offset; never a crash, a loop or an
// allocation the settings do not allow. Bytes after the MessageEnd record are left alone.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/base/Export.h"
#include "platform/nrbf/Payload.h"
#include "platform/nrbf/Settings.h"

namespace Nrbf {

class ClassMemo;
class Registry;

class KX_API Decoder {
public:
    // With a registry, every class record must name a class it knows or a system class
    // (UnknownClassException otherwise), and classes written without member types take them from it.
    // Messages with values in a separate array are rejected with Base::NotImplementedException.
    // With a memo (and a registry), classes an earlier payload wrote the same way are taken from it.
    static std::shared_ptr<const Payload> Decode(std::span<const std::uint8_t> bytes,
                                                 const Settings& settings = {},
                                                 const Registry* registry = nullptr,
                                                 std::shared_ptr<ClassMemo> memo = nullptr);

private:
    struct Impl;
};

} // namespace Nrbf
