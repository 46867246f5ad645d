#pragma once
// A scene component mapping text keys to engine objects assigned in the editor. The key/object pairs come
// with the scene; whatever loads them into `data` calls `OnAfterDeserialize` to build the lookup.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/Object.h"

namespace KX {

struct KX_API ReferenceCollectorData {
    std::string key;
    // Any engine object, despite the name.
    Engine::Ref<Engine::Object> gameObject;
};

// Orders entries by key, comparing the texts by UTF-16 code unit.
class KX_API ReferenceCollectorDataComparer {
public:
    int Compare(const ReferenceCollectorData& x, const ReferenceCollectorData& y) const;
    bool operator()(const ReferenceCollectorData& x, const ReferenceCollectorData& y) const {
        return Compare(x, y) < 0;
    }
};

class KX_API ReferenceCollector : public Engine::Behaviour {
public:
    // Rebuilds the lookup from `data`; the first entry of a key wins.
    void OnAfterDeserialize();
    void OnBeforeSerialize() {}

    // The object under `key`, or null when there is none or it has been destroyed.
    Engine::Object* GetObject(std::string_view key) const;
    template <class T> T* Get(std::string_view key) const { return dynamic_cast<T*>(GetObject(key)); }

    std::vector<ReferenceCollectorData> data;

private:
    std::unordered_map<std::string, Engine::Ref<Engine::Object>> dict;
};

} // namespace KX
