#pragma once
// What a clone copies of each component type (`Object::Instantiate`): the type's field copies, in the
// order they were added, after those of the base type it names. The scene-file field tables add them
// (`SceneFieldTable`), so a clone copies exactly the fields a scene file can set.
// A reference to an object or component inside the cloned tree is pointed at its copy; references
// outside it, and shared assets, stay as they are.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "platform/base/Export.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace Engine {

// The originals of a tree being cloned, each with its copy.
class CloneMap {
public:
    void Add(const Object* original, Object* copy) { copies_[original] = copy; }
    // The copy of `original`, or `original` itself when it lies outside the cloned tree.
    template <class T> T* Remap(T* original) const {
        if (!original) return nullptr;
        const auto it = copies_.find(original);
        return it == copies_.end() ? original : dynamic_cast<T*>(it->second);
    }

private:
    std::unordered_map<const Object*, Object*> copies_;
};

// How a field's value is carried over to a clone: as it is, except references into the cloned tree.
template <class T, class = void> struct CloneValue {
    static const T& Copy(const T& value, const CloneMap&) { return value; }
};
template <class T> struct CloneValue<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static T* Copy(T* value, const CloneMap& map) { return map.Remap(value); }
};
template <class T> struct CloneValue<Ref<T>> {
    static Ref<T> Copy(const Ref<T>& value, const CloneMap& map) { return Ref<T>(map.Remap(value.get())); }
};

class KX_API ComponentFields {
public:
    using Copier = std::function<void(const Component& from, Component& to, const CloneMap& map)>;

    static void AddCopy(std::string typeName, Copier copier);
    static void SetBase(std::string typeName, std::string baseTypeName);
    // Copies every field of the type and of its bases from `from` to `to`, both of that type.
    static void Copy(std::string_view typeName, const Component& from, Component& to, const CloneMap& map);
};

} // namespace Engine
