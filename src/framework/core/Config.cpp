/*
 * Reads the binary form of a config table: a 4-byte index length, an index of fixed-size records,
 * then compressed groups that each hold the bytes of one or more records. The index is read first
 * and tells where each key's group lies and where its record sits once the group is decompressed.
 * Decompressing a group and cutting a record out of it are separate steps, so one decompressed
 * group can serve several keys. Sizes and offsets from the blob are checked before use, and bad
 * ones throw.
 */
#include "framework/core/Config.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

#include "platform/zip/Gzip.h"
#include "framework/core/Log.h"
#include "platform/base/Format.h"

namespace KX::ConfigDetail {

namespace {

// Five 32-bit fields: key, group offset, group length, value offset, value length.
constexpr std::int64_t IndexRecordSize = 20;

// Little-endian whatever the host: 14 00 00 00 reads as 20. It checks no bounds, so the caller
// must ensure four bytes from `at`.
std::int32_t ReadInt32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
        static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::string Demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(type.name());
}

} // namespace

// Fills both maps; `groupKeys` gathers the keys that share a group under its absolute offset. A
// repeated key overwrites its index entry but is appended to the group list again. If a record
// throws, the entries read before it stay in the maps.
void ReadIndex(std::span<const std::uint8_t> blob, Index& index, GroupKeys& groupKeys) {
    if (blob.size() < 4) throw Base::IndexOutOfRangeException("config table: blob shorter than 4 bytes");
    const std::int64_t headLen = ReadInt32(blob, 0);
    const auto blobLength = static_cast<std::int64_t>(blob.size());
    if (headLen > blobLength - 4)
        throw Base::IndexOutOfRangeException(Base::Format(
            "config table: headLen beyond the blob: {} with {} bytes after it", headLen, blobLength - 4));
    // A zero or negative length means a table without records, not an error.
    if (headLen <= 0) return;
    index.reserve(static_cast<std::size_t>(headLen / IndexRecordSize));
    for (std::int64_t off = 0; off < headLen; off += IndexRecordSize) {
        std::int32_t fields[5];
        for (std::int64_t i = 0; i < 5; ++i) {
            // Catches a length that is no multiple of 20. With 30, the second record starts at 20
            // and its third field would end at 32, so it throws.
            if (off + 4 * i + 4 > headLen)
                throw Base::IndexOutOfRangeException(
                    Base::Format("config table: incomplete index record at index offset {}", off));
            fields[i] = ReadInt32(blob, static_cast<std::size_t>(4 + off + 4 * i));
        }
        const auto [key, groupOffset, groupLength, valueOffset, valueLength] = fields;
        // Offsets past 2 GiB wrap as 32-bit integers do; such a group then lies outside the blob.
        const auto absolute =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(4 + headLen + groupOffset));
        // Group offsets in the file count from the end of the index. With an index of 40 bytes,
        // group offset 100 becomes 4 + 40 + 100 = 144 in the blob.
        index[key] = {absolute, groupLength, valueOffset, valueLength};
        groupKeys[absolute].push_back(key);
    }
}

void DecompressGroup(std::span<const std::uint8_t> blob, const LazyFileInfo::FileInfo& g,
                     std::vector<std::uint8_t>& group) {
    // The sum is widened to 64 bits so that two large values cannot overflow past the check. A
    // group ending exactly at the blob's end is accepted.
    if (g.offset < 0 || g.len < 0 ||
        static_cast<std::int64_t>(g.offset) + g.len > static_cast<std::int64_t>(blob.size()))
        throw Base::IndexOutOfRangeException(
            Base::Format("config table: group at offset {} of length {} lies outside the blob of {} bytes",
                         g.offset, g.len, blob.size()));
    Gzip::DecompressInto(blob.subspan(static_cast<std::size_t>(g.offset), static_cast<std::size_t>(g.len)),
                         group);
}

// Offsets here count within the decompressed group. The result is a view, valid only while the
// group's buffer is neither changed nor freed.
std::span<const std::uint8_t> RecordBytes(std::span<const std::uint8_t> group,
                                          const LazyFileInfo::FileInfo& e, std::int32_t key) {
    if (e.valueOffset < 0 || e.valueLen < 0 ||
        static_cast<std::int64_t>(e.valueOffset) + e.valueLen > static_cast<std::int64_t>(group.size()))
        throw Base::IndexOutOfRangeException(Base::Format(
            "config table: record of key {} at {} of length {} lies outside its group of {} bytes", key,
            e.valueOffset, e.valueLen, group.size()));
    return group.subspan(static_cast<std::size_t>(e.valueOffset), static_cast<std::size_t>(e.valueLen));
}

// Drops namespaces and replaces template arguments by their count: "KX::Table<int, KX::Row<A, B>>"
// gives "Table`2", since the inner "::" and comma lie deeper and are ignored.
std::string SimpleName(const std::type_info& type) {
    const std::string full = Demangled(type);
    // The last name at nesting depth 0, and the number of its template arguments.
    std::size_t start = 0;
    std::size_t stop = full.size();
    int arguments = 0;
    int depth = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (c == '<' || c == '(') {
            if (depth == 0 && c == '<') {
                stop = i;
                arguments = 1;
            }
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 1 && c == ',' && stop != full.size()) {
            // `stop` has moved only if a template list opened, so commas inside plain parentheses
            // are not counted.
            ++arguments;
        } else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
            // A further name follows, so what was found belongs to an enclosing scope: "A<int>::B"
            // ends as "B" with no arguments.
            start = i + 2;
            stop = full.size();
            arguments = 0;
            ++i;
        }
    }
    const std::string_view name = std::string_view(full).substr(start, stop - start);
    return arguments > 0 ? Base::Format("{}`{}", name, arguments) : std::string(name);
}

// Only logs; a missing key does not throw here.
void WarnMissing(const std::type_info& table, std::int32_t key) {
    Log::defaultLog().Warning(Base::Format("配置不存在  {}      {}", SimpleName(table), key));
}

// Always throws, so control never comes back to the caller normally.
void NoMap() {
    throw Base::InvalidOperationException("config table: not loaded, or its blob did not hold a map");
}

} // namespace KX::ConfigDetail
