#pragma once
// Class records met in earlier payloads of one deserializer. A config table's records are each a payload
// of their own that carries its classes again, byte for byte; a class record found here is skipped
// instead of read, checked and looked up once more. A payload decoded with a memo keeps it alive, since
// its objects point at the memo's class metadata. Any thread may use it, holding it for a whole decode:
// decodes through one memo run one at a time, and their many lookups take no lock each.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/Export.h"
#include "platform/nrbf/Objects.h"

namespace Nrbf {

class KX_API ClassMemo {
public:
    // A class as one payload wrote it: its record's bytes from the class name to the end of its
    // metadata, and the library ids in it with the names they stood for in that payload.
    struct Written {
        std::span<const std::uint8_t> bytes;
        std::span<const std::pair<std::int32_t, std::string_view>> libraries;
        std::uint64_t registryGeneration;
    };

    // The metadata of a class written as the input starts, when an earlier payload wrote the same bytes
    // with the same libraries under the same registry; its length in the input goes to length.
    // libraryName gives the payload's current name for a library id (none for an undefined one).
    template <class LibraryName>
    const ClassInfo* Find(std::span<const std::uint8_t> input, std::uint64_t registryGeneration,
                          const LibraryName& libraryName, std::size_t& length,
                          const std::unique_lock<std::mutex>& held) const;

    // Keeps a copy of a class the decoder has read in full; nothing once the memo is full.
    void Add(const Written& written, const ClassInfo& info, const std::unique_lock<std::mutex>& held);

    // The memo for one decode; Find and Add take what this returns.
    std::unique_lock<std::mutex> Hold() const { return std::unique_lock(mutex_); }

private:
    struct Entry {
        std::string bytes;
        std::vector<std::pair<std::int32_t, std::string>> libraries;
        std::uint64_t registryGeneration = 0;
        std::vector<std::string_view> memberNames;
        std::vector<TypeInfo> memberTypes;
        std::deque<std::string> texts; // strings that were not in the bytes (repaired or library names)
        ClassInfo info;
    };

    // The raw name at the start of a class record (its length prefix included), or empty.
    static std::string_view RawName(std::span<const std::uint8_t> input);
    std::string_view Own(Entry& entry, std::string_view text, std::span<const std::uint8_t> source);

    static constexpr std::size_t MaxEntries = 256;
    static constexpr std::size_t MaxBytes = 1 << 20;

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string_view, std::vector<const Entry*>> byName_;
};

template <class LibraryName>
const ClassInfo* ClassMemo::Find(std::span<const std::uint8_t> input, std::uint64_t registryGeneration,
                                 const LibraryName& libraryName, std::size_t& length,
                                 [[maybe_unused]] const std::unique_lock<std::mutex>& held) const {
    const std::string_view name = RawName(input);
    if (name.empty()) return nullptr;
    const auto found = byName_.find(name);
    if (found == byName_.end()) return nullptr;
    for (const Entry* entry : found->second) {
        if (entry->registryGeneration != registryGeneration || entry->bytes.size() > input.size() ||
            std::memcmp(entry->bytes.data(), input.data(), entry->bytes.size()) != 0)
            continue;
        bool sameLibraries = true;
        for (const auto& [id, expected] : entry->libraries)
            sameLibraries = sameLibraries && libraryName(id) == std::optional<std::string_view>(expected);
        if (!sameLibraries) continue;
        length = entry->bytes.size();
        return &entry->info;
    }
    return nullptr;
}

} // namespace Nrbf
