/*
 * Builds the base exception with its stack trace and turns exceptions into log text. The system's
 * own types give their name through TypeName, other standard ones through their demangled dynamic
 * type.
 */
#include "platform/base/Errors.h"

#include <cxxabi.h>

#include <memory>
#include <typeinfo>

namespace Base {

namespace {
std::string Demangle(const char* name) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so free must release it.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}
} // namespace

// Skipping one frame drops this constructor's; inlined, it would cost the trace its caller
// instead.
[[gnu::noinline]] Exception::Exception(const std::string& message)
    : std::runtime_error(message), trace_(StackTrace::Capture(1)) {}

std::string DescribeException(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e)) return std::string(own->TypeName()) + ": " + e.what();
    return Demangle(typeid(e).name()) + ": " + e.what();
}

// `e` must hold an exception, since rethrowing a null pointer is undefined.
std::string DescribeException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return DescribeException(ex);
    } catch (...) {
        return "UnknownException: an exception of an unknown type";
    }
}

} // namespace Base
