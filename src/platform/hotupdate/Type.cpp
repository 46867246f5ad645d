/*
 * Looks up and calls the members that a code image has declared. Registration fills the two maps
 * of a Type through AddProperty and AddMethod; later GetMethod hands out a MethodInfo, whose
 * Invoke checks the target and passes control to the stored invoker. The invoker, built in the
 * registration templates, checks the arguments and comes back to ThrowArgumentMismatch when they
 * do not fit. Failed lookups and calls raise exceptions that carry the full type and member name.
 */
#include "platform/hotupdate/Type.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/base/Errors.h"
#include "platform/hotupdate/Errors.h"

namespace HotUpdate {

namespace {

std::string TypeList(const std::vector<std::string>& names) {
    std::string text = "(";
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? ", " : "") + names[i];
    return text + ")";
}

std::string Demangled(const char* name) {
    int status = 0;
    // The demangler returns a malloc'd buffer, hence the free deleter. The type name "i" becomes
    // "int"; a name it rejects is returned unchanged.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

} // namespace

std::string TypeDisplayName(const std::type_info& type) {
    return Demangled(type.name());
}

namespace detail {

void ThrowArgumentMismatch(const MethodInfo& method, const std::vector<Value>& arguments) {
    std::vector<std::string> given;
    // An empty value has no useful type to print, so an int followed by an empty value reads
    // "(int, null)".
    for (const auto& argument : arguments)
        given.push_back(argument.has_value() ? TypeDisplayName(argument.type()) : "null");
    throw Base::ArgumentException(method.Signature() + " cannot be called with " + TypeList(given));
}

} // namespace detail

std::string MethodInfo::Signature() const {
    std::vector<std::string> names;
    for (const auto& parameter : parameters_)
        names.push_back(Demangled(parameter.name()));
    return declaringType_.FullName() + "." + name_ + TypeList(names);
}

Value MethodInfo::Invoke(const Value& target, std::vector<Value> arguments) const {
    // The match is exact: a pointer to a derived class or to const is refused too. The invoker's
    // unchecked any_cast to T* relies on this.
    if (!target.has_value() || std::type_index(target.type()) != declaringType_.ObjectType())
        throw TargetException(declaringType_.FullName() + "." + name_ + " called on " +
                              (target.has_value() ? TypeDisplayName(target.type()) : std::string("null")) +
                              ", not on a " + declaringType_.FullName());
    // The invoker moves values out of the arguments, which is harmless to the caller because the
    // vector was taken by value.
    return invoker_(*this, target, arguments);
}

std::string Type::FullName() const {
    return namespace_.empty() ? name_ : namespace_ + "." + name_;
}

const PropertyInfo& Type::GetProperty(std::string_view name) const {
    // The map's transparent comparator lets a string_view be searched without building a string.
    const auto it = properties_.find(name);
    if (it == properties_.end())
        throw MissingMemberException("Member '" + FullName() + "." + std::string(name) + "' not found.");
    return *it->second;
}

const MethodInfo& Type::GetMethod(std::string_view name) const {
    const auto it = methods_.find(name);
    if (it == methods_.end())
        throw MissingMethodException("Method '" + FullName() + "." + std::string(name) + "' not found.");
    return *it->second;
}

void Type::AddProperty(std::string name, std::function<Value()> getter) {
    // The name is copied here and moved only in the next statement, as the map key. Replacing an
    // entry destroys the old PropertyInfo, so references from GetProperty end with it.
    auto property = std::make_unique<PropertyInfo>(name, std::move(getter));
    properties_.insert_or_assign(std::move(name), std::move(property));
}

void Type::AddMethod(std::string name, std::vector<std::type_index> parameters, MethodInfo::Invoker invoker) {
    // The method keeps a reference to this Type, which therefore has to outlive it and stay at its
    // address.
    auto method = std::make_unique<MethodInfo>(*this, name, std::move(parameters), std::move(invoker));
    methods_.insert_or_assign(std::move(name), std::move(method));
}

} // namespace HotUpdate
