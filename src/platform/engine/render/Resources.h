#pragma once
// The app's built-in assets by path (shaders, materials, sprites, textures, fonts). Loading asks for a
// type: an asset stored under the path with another type reads as absent.
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/base/Export.h"

namespace Engine {

class KX_API Resources {
public:
    template <class T> static void Add(std::string path, std::shared_ptr<T> asset) {
        Store(std::move(path), typeid(T), std::move(asset));
    }
    template <class T> static std::shared_ptr<T> Load(std::string_view path) {
        return std::static_pointer_cast<T>(Find(path, typeid(T)));
    }
    static void Remove(std::string_view path);
    static void Clear();

private:
    static void Store(std::string path, std::type_index type, std::shared_ptr<void> asset);
    static std::shared_ptr<void> Find(std::string_view path, std::type_index type);
};

} // namespace Engine
