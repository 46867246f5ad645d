#pragma once
// A config table: the game's design data of one kind, keyed by a 32-bit integer. The blob is loaded once
// by Deserialize, eagerly (one serialized Dictionary<int, object>) or lazily (an index of 20-byte records
// and gzip groups of serialized records, a group decoded the first time any of its keys is asked for).
// Records are built by an object deserializer over the registry of the game's record types; T derives
// from Nrbf::Record. Main thread only: lookups change the table and reuse one scratch stream.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "framework/core/IConfig.h"
#include "framework/core/LazyFileInfo.h"
#include "framework/core/MemoryStream.h"
#include "framework/core/OrderedMap.h"
#include "platform/base/Errors.h"
#include "platform/base/Export.h"
#include "platform/engine/async/MainThread.h"
#include "platform/nrbf/Deserializer.h"
#include "platform/nrbf/Record.h"
#include "platform/nrbf/Registry.h"

namespace KX {

namespace ConfigDetail {

using Values = OrderedMap<std::int32_t, std::shared_ptr<Nrbf::Record>>;
using Index = std::unordered_map<std::int32_t, LazyFileInfo::FileInfo>;
using GroupKeys = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;

// The lazy blob's index into index and groupKeys; a range error for a short blob, a headLen beyond it or
// a partial index record (the complete records before it stay registered).
KX_API void ReadIndex(std::span<const std::uint8_t> blob, Index& index, GroupKeys& groupKeys);

// The decompressed bytes of the group g points at, into group (its storage reused); a range error when
// g lies outside the blob.
KX_API void DecompressGroup(std::span<const std::uint8_t> blob, const LazyFileInfo::FileInfo& g,
                            std::vector<std::uint8_t>& group);

// The record e locates inside the decompressed group; a range error when it lies outside.
KX_API std::span<const std::uint8_t> RecordBytes(std::span<const std::uint8_t> group,
                                                 const LazyFileInfo::FileInfo& e, std::int32_t key);

// The class name a .NET type of this C++ type would have: no namespace, "Name`N" for templates.
KX_API std::string SimpleName(const std::type_info& type);

KX_API void WarnMissing(const std::type_info& table, std::int32_t key);

[[noreturn]] KX_API void NoMap();

} // namespace ConfigDetail

template <class T> class Config : public IConfig {
    static_assert(std::is_base_of_v<Nrbf::Record, T>, "a table's record type derives from Nrbf::Record");

public:
    // The registry and the decoder's bounds for this table; by default the process-wide ones.
    explicit Config(const Nrbf::Registry& registry = Nrbf::Registry::Shared(),
                    Nrbf::Settings settings = Nrbf::Settings::Default())
        : binaryFormatter(registry, settings) {}

    void Deserialize(std::vector<std::uint8_t> bytes, bool isLazy = false) override {
        KX_ASSERT_MAIN_THREAD();
        lazy = isLazy;
        if (lazy)
            DeserializeNewLazy(std::move(bytes));
        else
            DeserializeAll(bytes);
        OnDataInit();
    }

    virtual void DeserializeNewLazy(std::vector<std::uint8_t> bytes) {
        values.emplace();
        lazyFileInfo.emplace();
        newLazyGroupKeys.emplace();
        newLazyBytes = std::move(bytes);
        ConfigDetail::ReadIndex(newLazyBytes, *lazyFileInfo, *newLazyGroupKeys);
        values->Reserve(lazyFileInfo->size());
    }

    // The record of the key; none when the key holds none or an object that is not a T. A key the table
    // does not have is also none, with a warning line.
    std::shared_ptr<T> GetConfig(std::int32_t key) {
        KX_ASSERT_MAIN_THREAD();
        if (!values) ConfigDetail::NoMap();
        if (const auto* stored = values->Find(key)) return AsRecord(*stored);
        if (lazy) {
            if (auto record = DeserializeNewLazyGroup(key)) return record;
            if (values->Contains(key)) return nullptr;
        }
        ConfigDetail::WarnMissing(typeid(*this), key);
        return nullptr;
    }

    // The keys of the records decoded at the first call, in table order; never refreshed.
    const std::vector<std::int32_t>& GetAllKeys() {
        KX_ASSERT_MAIN_THREAD();
        if (!keys) {
            if (!values) ConfigDetail::NoMap();
            keys = values->Keys();
        }
        return *keys;
    }

protected:
    // Called after every Deserialize that succeeded; in lazy mode no record is decoded yet.
    virtual void OnDataInit() {}

    bool lazy = false;
    std::optional<ConfigDetail::Values> values;
    std::optional<ConfigDetail::Index> lazyFileInfo;
    std::optional<std::vector<std::int32_t>> keys;
    std::vector<std::uint8_t> newLazyBytes;
    std::optional<ConfigDetail::GroupKeys> newLazyGroupKeys;
    MemoryStream deserializeMS;
    Nrbf::Deserializer binaryFormatter;
    std::vector<std::int32_t> loadedKeys;

private:
    // The decompressed group being decoded, its storage kept for the next group.
    std::vector<std::uint8_t> groupBytes_;

    // The stored object as a T, or none. Most are exactly a T, which a type comparison tells without
    // the search of a cast.
    static std::shared_ptr<T> AsRecord(const std::shared_ptr<Nrbf::Record>& stored) {
        if (!stored) return nullptr;
        const Nrbf::Record& record = *stored;
        if (typeid(record) == typeid(T)) return std::static_pointer_cast<T>(stored);
        return std::dynamic_pointer_cast<T>(stored);
    }

    void DeserializeAll(const std::vector<std::uint8_t>& bytes) {
        auto root = binaryFormatter.Deserialize(bytes);
        if (auto dictionary = std::dynamic_pointer_cast<Nrbf::IntObjectDictionary>(root)) {
            ConfigDetail::Values map;
            map.Reserve(dictionary->entries.size());
            // Every record shares the ownership of the payload's graph, and so keeps its links valid.
            for (const auto& [key, record] : dictionary->entries)
                map.Set(key, record ? std::shared_ptr<Nrbf::Record>(root, record.get()) : nullptr);
            values = std::move(map);
        } else {
            values.reset();
        }
    }

    // Decodes the whole group of the key. A failure leaves the group indexed, with the records decoded
    // before it kept, so that a later lookup tries the group again.
    std::shared_ptr<T> DeserializeNewLazyGroup(std::int32_t key) {
        const auto found = lazyFileInfo->find(key);
        if (found == lazyFileInfo->end()) return nullptr;
        const LazyFileInfo::FileInfo g = found->second;
        ConfigDetail::DecompressGroup(newLazyBytes, g, groupBytes_);
        const std::span<const std::uint8_t> group = groupBytes_;
        loadedKeys.clear();
        const auto groupKeys = newLazyGroupKeys->find(g.offset);
        if (groupKeys == newLazyGroupKeys->end()) return nullptr;
        // The group's records share one graph: a record held after its table is gone keeps the records of
        // its own group alive, at most, never those of other groups.
        // Its room is a hint from the index, bounded: a forged index must not reserve much.
        const auto graph = std::make_shared<Nrbf::Graph>(std::min<std::size_t>(groupKeys->second.size(), 256));
        for (const std::int32_t k : groupKeys->second) {
            const auto entry = lazyFileInfo->find(k);
            // A key indexed again in another group is decoded from that group.
            if (entry == lazyFileInfo->end() || entry->second.offset != g.offset) continue;
            deserializeMS.SetLength(0);
            deserializeMS.Write(ConfigDetail::RecordBytes(group, entry->second, k));
            deserializeMS.SetPosition(0);
            values->Set(k, binaryFormatter.Deserialize(deserializeMS.GetBuffer(), graph));
            loadedKeys.push_back(k);
        }
        for (const std::int32_t k : loadedKeys)
            lazyFileInfo->erase(k);
        newLazyGroupKeys->erase(g.offset);
        const auto* stored = values->Find(key);
        return stored ? AsRecord(*stored) : nullptr;
    }
};

} // namespace KX
