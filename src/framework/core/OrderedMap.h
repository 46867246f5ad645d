/*
 * Keeps the entries in a vector and a hash index from each key to its position there. Entries are
 * only appended or overwritten, so stored positions stay valid.
 */
#pragma once
// A map that iterates in insertion order; setting a key it holds replaces the value in place.
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KX {

template <class K, class V> class OrderedMap {
public:
    const V* Find(const K& key) const {
        auto it = index_.find(key);
        // The pointer lasts until a Set of a new key makes the vector reallocate.
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool Contains(const K& key) const { return index_.contains(key); }

    void Set(const K& key, V value) {
        // The size before appending is the new entry's position. Setting a, b, then a again leaves
        // a at position 0 with its new value.
        auto [it, added] = index_.try_emplace(key, entries_.size());
        if (added)
            entries_.emplace_back(key, std::move(value));
        else
            entries_[it->second].second = std::move(value);
    }

    std::size_t Size() const { return entries_.size(); }
    void Reserve(std::size_t n) {
        entries_.reserve(n);
        index_.reserve(n);
    }

    std::vector<K> Keys() const {
        std::vector<K> keys;
        keys.reserve(entries_.size());
        for (const auto& entry : entries_)
            keys.push_back(entry.first);
        return keys;
    }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<std::pair<K, V>> entries_;
    std::unordered_map<K, std::size_t> index_;
};

} // namespace KX
