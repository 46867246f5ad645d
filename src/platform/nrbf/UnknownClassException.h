#pragma once
// A payload names a class the reader does not know: the decode fails, as a payload of any class the game
// has not registered must.
#include <cstddef>
#include <string>

#include "platform/base/Errors.h"
#include "platform/base/Export.h"

namespace Nrbf {

class KX_API UnknownClassException : public Base::FormatException {
public:
    UnknownClassException(std::string className, std::string library, std::size_t offset);
    const char* TypeName() const noexcept override { return "UnknownClassException"; }

    const std::string& ClassName() const { return className_; }
    const std::string& Library() const { return library_; }
    std::size_t Offset() const { return offset_; }

private:
    std::string className_;
    std::string library_;
    std::size_t offset_;
};

} // namespace Nrbf
