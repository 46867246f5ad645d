#pragma once
// The errors the system raises to its callers. Each carries the message text the system defines and
// the name under which the engine logs it ("TypeName: message").
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/base/Export.h"
#include "platform/base/StackTrace.h"

namespace Base {

// Captures the stack where it is made, so a logged error shows where it was thrown.
class KX_API Exception : public std::runtime_error {
public:
    // Out of line, so the one frame the capture leaves out is this constructor's, however much an
    // optimising build inlines into the throwing function.
    explicit Exception(const std::string& message);
    virtual const char* TypeName() const noexcept { return "Exception"; }
    const StackTrace& trace() const noexcept { return trace_; }

private:
    StackTrace trace_;
};

#define KX_DECLARE_EXCEPTION(Name, Parent)                                                                   \
    class KX_API Name : public Parent {                                                                      \
    public:                                                                                                  \
        explicit Name(const std::string& message) : Parent(message) {}                                       \
        const char* TypeName() const noexcept override { return #Name; }                                     \
    };

KX_DECLARE_EXCEPTION(FormatException, Exception)
KX_DECLARE_EXCEPTION(OverflowException, Exception)
KX_DECLARE_EXCEPTION(IndexOutOfRangeException, Exception)
KX_DECLARE_EXCEPTION(ArgumentException, Exception)
KX_DECLARE_EXCEPTION(ArgumentNullException, ArgumentException)
KX_DECLARE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException)
KX_DECLARE_EXCEPTION(InvalidOperationException, Exception)
KX_DECLARE_EXCEPTION(NotImplementedException, Exception)
KX_DECLARE_EXCEPTION(OperationCanceledException, Exception)
KX_DECLARE_EXCEPTION(IOException, Exception)

#undef KX_DECLARE_EXCEPTION

// "TypeName: message" for any exception, as the engine writes an escaping one to the log.
KX_API std::string DescribeException(const std::exception& e);
KX_API std::string DescribeException(std::exception_ptr e);

} // namespace Base
