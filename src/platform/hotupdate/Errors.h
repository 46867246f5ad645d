#pragma once
// What the hot-update runtime raises: each names the image, type or member that was not there.
#include <string>

#include "platform/base/Errors.h"
#include "platform/base/Export.h"

namespace HotUpdate {

// The bytes are not a code or metadata image for this machine.
class KX_API BadImageFormatException : public Base::Exception {
public:
    using Exception::Exception;
    const char* TypeName() const noexcept override { return "BadImageFormatException"; }
};

class KX_API TypeLoadException : public Base::Exception {
public:
    using Exception::Exception;
    const char* TypeName() const noexcept override { return "TypeLoadException"; }
};

class KX_API MissingMemberException : public Base::Exception {
public:
    using Exception::Exception;
    const char* TypeName() const noexcept override { return "MissingMemberException"; }
};

class KX_API MissingMethodException : public MissingMemberException {
public:
    using MissingMemberException::MissingMemberException;
    const char* TypeName() const noexcept override { return "MissingMethodException"; }
};

// A method was called on an object of another type.
class KX_API TargetException : public Base::Exception {
public:
    using Exception::Exception;
    const char* TypeName() const noexcept override { return "TargetException"; }
};

} // namespace HotUpdate
