/*
 * Stores debug files under the GNU build id found in their ELF note sections. Publish reads the id
 * from the file's bytes, derives the path with PathOf and moves a finished copy there; a lookup
 * uses the same PathOf, so both agree on the layout. The ELF reader works on a copy of the whole
 * file in memory, keeps its reads inside those bytes and answers an empty id when it finds none.
 */
#include "packaging/SymbolStore.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "platform/base/Errors.h"

namespace {

// Build ids are 20 bytes (SHA-1) in practice; anything longer is no build id of ours.
constexpr std::size_t kMaxBuildIdBytes = 64;

// Subtracts instead of adding, so huge values cannot wrap: with total 100, offset 90 and size
// 2^64-50 the sum would wrap to 40 and pass, while here the size is compared with 10.
bool Within(std::uint64_t offset, std::uint64_t size, std::size_t total) {
    return offset <= total && size <= total - offset;
}

// Copies with memcpy because an offset taken from the file need not be aligned for T. `value`
// stays untouched when the result is false.
template <class T>
bool Read(const std::vector<char>& bytes, std::uint64_t offset, T& value) {
    if (!Within(offset, sizeof value, bytes.size())) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return true;
}

std::string Hex(const char* data, std::size_t size) {
    std::string hex;
    for (std::size_t i = 0; i < size; ++i)
        hex += fmt::format("{:02x}", static_cast<unsigned char>(data[i]));
    return hex;
}

// The note sections, not the segments: a separate debug file keeps its notes but no loadable contents.
std::string BuildIdOfBytes(const std::vector<char>& bytes) {
    ElfW(Ehdr) header;
    // ElfW picks the structures of this process's word size, so a file of the other class would be
    // misread. The entry size must match too, as the loop steps through the table by sizeof
    // section.
    if (!Read(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_shentsize != sizeof(ElfW(Shdr)))
        return {};
    for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
        ElfW(Shdr) section;
        if (!Read(bytes, header.e_shoff + std::uint64_t{i} * sizeof section, section)) return {};
        if (section.sh_type != SHT_NOTE || !Within(section.sh_offset, section.sh_size, bytes.size())) continue;
        // Each round advances by at least the note header, so the loop ends even when both sizes
        // are zero.
        for (std::uint64_t at = 0; at + sizeof(ElfW(Nhdr)) <= section.sh_size;) {
            ElfW(Nhdr) note;
            Read(bytes, section.sh_offset + at, note);
            const std::uint64_t name = at + sizeof note;
            // Name and descriptor are each padded to 4 bytes. For a note at 0 with a 4-byte name
            // and a 20-byte id, the name starts at 12, the descriptor at 16 and the next note at
            // 36.
            const std::uint64_t desc = name + ((std::uint64_t{note.n_namesz} + 3) & ~std::uint64_t{3});
            const std::uint64_t next = desc + ((std::uint64_t{note.n_descsz} + 3) & ~std::uint64_t{3});
            // Must come before the name is compared: it proves that name and descriptor lie inside
            // the section, which is itself inside the file.
            if (next > section.sh_size) break;
            const char* base = bytes.data() + section.sh_offset;
            // The name size of 4 counts the terminating NUL, which memcmp compares as well.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(base + name, "GNU", 4) == 0 &&
                note.n_descsz > 0 && note.n_descsz <= kMaxBuildIdBytes)
                return Hex(base + desc, note.n_descsz);
            at = next;
        }
    }
    return {};
}

} // namespace

SymbolStore::SymbolStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string SymbolStore::BuildIdOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return BuildIdOfBytes(bytes);
}

std::filesystem::path SymbolStore::PathOf(std::string_view buildId) const {
    // Upper-case digits are refused as well, so one id has one path: "ab12cd" gives
    // .build-id/ab/12cd.debug.
    if (buildId.size() < 4 || buildId.size() > 2 * kMaxBuildIdBytes || buildId.size() % 2 != 0) return {};
    for (const char c : buildId)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    return folder_ / ".build-id" / std::string(buildId.substr(0, 2)) /
           (std::string(buildId.substr(2)) + ".debug");
}

std::filesystem::path SymbolStore::Publish(const std::filesystem::path& debugFile) const {
    const std::string buildId = BuildIdOf(debugFile);
    if (buildId.empty()) throw Base::FormatException(debugFile.string() + ": no ELF file with a build id");
    const auto stored = PathOf(buildId);
    std::error_code error;
    // A failure here is not tested by itself: without the folder copy_file fails too and sets
    // `error`.
    std::filesystem::create_directories(stored.parent_path(), error);
    // The temporary name lies in the same folder, so the rename stays on one file system and
    // replaces an earlier file of the same id in one step.
    auto temporary = stored;
    temporary += ".tmp";
    std::filesystem::copy_file(debugFile, temporary, std::filesystem::copy_options::overwrite_existing, error);
    if (!error) std::filesystem::rename(temporary, stored, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw Base::IOException("cannot store " + debugFile.string() + " as " + stored.string());
    }
    return stored;
}
