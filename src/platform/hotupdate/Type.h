#pragma once
// What a code image declares of itself: its types by namespace and name, their class-wide properties and
// their methods by name with their parameter types. Values pass as std::any; an object of a declared
// type passes as a pointer to it (T*).
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/base/Export.h"

namespace HotUpdate {

using Value = std::any;

// The C++ name of a type, for messages.
KX_API std::string TypeDisplayName(const std::type_info& type);

class KX_API PropertyInfo {
public:
    PropertyInfo(std::string name, std::function<Value()> getter)
        : name_(std::move(name)), getter_(std::move(getter)) {}

    const std::string& Name() const noexcept { return name_; }
    // Reads the class-wide property.
    Value GetValue() const { return getter_(); }

private:
    std::string name_;
    std::function<Value()> getter_;
};

class Type;
class MethodInfo;

namespace detail {
// Base::ArgumentException naming the parameters and what was given.
[[noreturn]] KX_API void ThrowArgumentMismatch(const MethodInfo& method, const std::vector<Value>& arguments);
} // namespace detail

class KX_API MethodInfo {
public:
    using Invoker =
        std::function<Value(const MethodInfo& method, const Value& target, std::vector<Value>& arguments)>;

    MethodInfo(const Type& declaringType, std::string name, std::vector<std::type_index> parameters,
               Invoker invoker)
        : declaringType_(declaringType), name_(std::move(name)), parameters_(std::move(parameters)),
          invoker_(std::move(invoker)) {}

    const Type& DeclaringType() const noexcept { return declaringType_; }
    const std::string& Name() const noexcept { return name_; }
    const std::vector<std::type_index>& ParameterTypes() const noexcept { return parameters_; }
    // "Type.Method(parameter types)".
    std::string Signature() const;

    // Calls the method on `target`, an object of the declaring type. Raises TargetException for another
    // target and Base::ArgumentException when the arguments do not fit the parameters; what the method
    // itself throws passes through.
    Value Invoke(const Value& target, std::vector<Value> arguments) const;

private:
    const Type& declaringType_;
    std::string name_;
    std::vector<std::type_index> parameters_;
    Invoker invoker_;
};

class KX_API Type {
public:
    Type(std::string nameSpace, std::string name, std::type_index objectType)
        : namespace_(std::move(nameSpace)), name_(std::move(name)), objectType_(objectType) {}
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

    const std::string& Namespace() const noexcept { return namespace_; }
    const std::string& Name() const noexcept { return name_; }
    // "Namespace.Name", or the name alone at global scope.
    std::string FullName() const;
    // What an object of this type travels as (T*).
    std::type_index ObjectType() const noexcept { return objectType_; }

    // Raise MissingMemberException and MissingMethodException naming the member.
    const PropertyInfo& GetProperty(std::string_view name) const;
    const MethodInfo& GetMethod(std::string_view name) const;

    // The type of an object value among the loaded code images; null for none.
    static const Type* Of(const Value& object);

    // For the registration: a later declaration of a name replaces the earlier one.
    void AddProperty(std::string name, std::function<Value()> getter);
    void AddMethod(std::string name, std::vector<std::type_index> parameters, MethodInfo::Invoker invoker);

private:
    std::string namespace_;
    std::string name_;
    std::type_index objectType_;
    std::map<std::string, std::unique_ptr<PropertyInfo>, std::less<>> properties_;
    std::map<std::string, std::unique_ptr<MethodInfo>, std::less<>> methods_;
};

} // namespace HotUpdate
