#pragma once
// A downcast for hot loops over many components: whether a component's dynamic type is a `T` is
// worked out once per dynamic type (with dynamic_cast) and remembered, so the loop costs a type
// lookup instead of a full dynamic cast per component. Main thread only.
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/Component.h"

namespace Engine {

template <class T> T* ComponentCast(Component* component) {
    static_assert(std::is_base_of_v<Component, T>);
    KX_ASSERT_MAIN_THREAD();
    if (!component) return nullptr;
    static std::vector<std::pair<const std::type_info*, bool>> known;
    const std::type_info* type = &typeid(*component);
    for (const auto& [seen, is] : known)
        if (seen == type) return is ? static_cast<T*>(component) : nullptr;
    T* cast = dynamic_cast<T*>(component);
    known.emplace_back(type, cast != nullptr);
    return cast;
}

template <class T> const T* ComponentCast(const Component* component) {
    return ComponentCast<T>(const_cast<Component*>(component));
}

} // namespace Engine
