/*
 * Builds the decode error for an unknown class: the base formats its message first, before the
 * members move the strings away.
 */
#include "platform/nrbf/UnknownClassException.h"

#include "platform/base/Format.h"

namespace Nrbf {

UnknownClassException::UnknownClassException(std::string className, std::string library, std::size_t offset)
    : Base::FormatException(
          Base::Format("NRBF: unknown class {} of library {} at offset {}", className, library, offset)),
      className_(std::move(className)), library_(std::move(library)), offset_(offset) {}

} // namespace Nrbf
