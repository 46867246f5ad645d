#pragma once
// A map that also keeps its values in a list, in insertion order, for iteration without the map.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "platform/engine/log/Debug.h"

namespace KX {

template <class K, class V> class GameDictionary {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(values.size()); }

    // A key already present is reported and changes nothing.
    void Add(const K& k, const V& v) {
        if (!keyValuePairs.try_emplace(k, v).second) {
            Engine::Debug::LogError(fmt::format("值已经存在  {}", k));
            return;
        }
        values.push_back(v);
    }

    bool TryGetValue(const K& k, V& v) const {
        const auto it = keyValuePairs.find(k);
        v = it == keyValuePairs.end() ? V{} : it->second;
        return it != keyValuePairs.end();
    }

    bool ContainsKey(const K& k) const { return keyValuePairs.contains(k); }

    // Takes the first equal value out of the list, which with equal values under two keys may be the
    // other key's copy: the list keeps the same values either way.
    void Remove(const K& k) {
        const auto it = keyValuePairs.find(k);
        if (it == keyValuePairs.end()) return;
        const auto listed = std::find(values.begin(), values.end(), it->second);
        if (listed != values.end()) values.erase(listed);
        keyValuePairs.erase(it);
    }

    void Clear() {
        values.clear();
        keyValuePairs.clear();
    }

    std::vector<V> values;
    std::unordered_map<K, V> keyValuePairs;
};

} // namespace KX
