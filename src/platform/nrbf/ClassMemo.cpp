/*
 * Keeps copies of class records that were read in full, so that a later payload with the same
 * bytes can reuse their metadata. Add fills an entry and files it in byName_ under the raw name
 * RawName cuts from the bytes. The copied ClassInfo must refer to its own entry, as the source
 * payload may be gone when it is used; Own redirects its views one by one.
 */
#include "platform/nrbf/ClassMemo.h"

namespace Nrbf {

std::string_view ClassMemo::RawName(std::span<const std::uint8_t> input) {
    std::size_t length = 0;
    std::size_t at = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at == input.size()) return {};
        const std::uint8_t b = input[at++];
        length |= static_cast<std::size_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            if (length > input.size() - at) return {};
            // The bytes 0x03 'F' 'o' 'o' give a key of four bytes.
            return {reinterpret_cast<const char*>(input.data()), at + length};
        }
    }
    return {};
}

std::string_view ClassMemo::Own(Entry& entry, std::string_view text, std::span<const std::uint8_t> source) {
    if (text.empty()) return {};
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    const auto begin = reinterpret_cast<std::uintptr_t>(source.data());
    // Text inside the record maps to the same offset in entry.bytes; other text goes to the deque,
    // whose growth leaves earlier strings in place.
    if (at >= begin && at + text.size() <= begin + source.size())
        return std::string_view(entry.bytes).substr(at - begin, text.size());
    return entry.texts.emplace_back(text);
}

void ClassMemo::Add(const Written& written, const ClassInfo& info,
                    [[maybe_unused]] const std::unique_lock<std::mutex>& held) {
    const auto name = RawName(written.bytes);
    if (name.empty()) return;
    if (entries_.size() >= MaxEntries || bytes_ + written.bytes.size() > MaxBytes) return;
    bytes_ += written.bytes.size();
    Entry& entry = entries_.emplace_back();
    entry.bytes.assign(reinterpret_cast<const char*>(written.bytes.data()), written.bytes.size());
    for (const auto& [id, library] : written.libraries)
        entry.libraries.emplace_back(id, std::string(library));
    entry.registryGeneration = written.registryGeneration;
    for (const std::string_view member : info.memberNames)
        entry.memberNames.push_back(Own(entry, member, written.bytes));
    for (TypeInfo type : info.memberTypes) {
        type.className = Own(entry, type.className, written.bytes);
        type.library = Own(entry, type.library, written.bytes);
        entry.memberTypes.push_back(type);
    }
    entry.info = info;
    entry.info.name = Own(entry, info.name, written.bytes);
    entry.info.library = Own(entry, info.library, written.bytes);
    // Taken once both vectors are full, as growth could move their storage from under these spans.
    entry.info.memberNames = entry.memberNames;
    entry.info.memberTypes = entry.memberTypes;
    byName_[std::string_view(entry.bytes).substr(0, name.size())].push_back(&entry);
}

} // namespace Nrbf
