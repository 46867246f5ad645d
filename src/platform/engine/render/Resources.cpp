/*
 * Keeps assets in one map from path to type-erased pointer, with a single mutex held during each
 * operation.
 */
#include "platform/engine/render/Resources.h"

#include <map>
#include <mutex>
#include <utility>

namespace Engine {

namespace {
struct Entry {
    std::type_index type;
    std::shared_ptr<void> asset;
};
std::mutex gMutex;
// Callers hold gMutex. The transparent less lets a string_view be looked up without building a
// string.
std::map<std::string, Entry, std::less<>>& Assets() {
    static std::map<std::string, Entry, std::less<>> assets;
    return assets;
}
} // namespace

void Resources::Store(std::string path, std::type_index type, std::shared_ptr<void> asset) {
    std::lock_guard lock(gMutex);
    Assets().insert_or_assign(std::move(path), Entry{type, std::move(asset)});
}

std::shared_ptr<void> Resources::Find(std::string_view path, std::type_index type) {
    std::lock_guard lock(gMutex);
    const auto it = Assets().find(path);
    // The types must match exactly, which keeps the cast in Load valid; an asset added as a
    // derived class is not found through its base.
    if (it == Assets().end() || it->second.type != type) return nullptr;
    return it->second.asset;
}

void Resources::Remove(std::string_view path) {
    std::lock_guard lock(gMutex);
    if (const auto it = Assets().find(path); it != Assets().end()) Assets().erase(it);
}

void Resources::Clear() {
    std::lock_guard lock(gMutex);
    Assets().clear();
}

} // namespace Engine
