/*
 * Names code offsets from the function symbols in an ELF file's own symbol table. Of maps the
 * file, copies its function entries into a table sorted by start, and keeps that table per path
 * for the rest of the process. Find then searches the table by halves, which works only because Of
 * sorted it. A file that cannot be opened or is not 64-bit ELF yields an empty table, cached like
 * any other, so it is not tried again.
 */
#include "platform/base/internal/ElfSymbols.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace Base {

namespace {

// A read-only view of a whole file, unmapped at the end of the scope.
class Mapping {
public:
    explicit Mapping(const std::filesystem::path& file) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        // mmap refuses a length of zero, so an empty file stays unmapped and At returns null for
        // it.
        if (fstat(fd, &info) == 0 && info.st_size > 0) {
            void* data = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                data_ = static_cast<const unsigned char*>(data);
                size_ = static_cast<size_t>(info.st_size);
            }
        }
        // The mapping stays valid after its descriptor is closed.
        close(fd);
    }
    ~Mapping() {
        if (data_) munmap(const_cast<unsigned char*>(data_), size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    // The `count` records of `T` at `offset`, or null when they do not lie inside the file.
    template <class T> const T* At(uint64_t offset, uint64_t count = 1) const {
        // Dividing the space left, rather than multiplying `count`, keeps a huge count from
        // overflowing. With 100 bytes, offset 40 and 24-byte records, 60 / 24 allows 2 records, so
        // a count of 3 gives null.
        if (!data_ || offset > size_ || count > (size_ - offset) / sizeof(T)) return nullptr;
        return reinterpret_cast<const T*>(data_ + offset);
    }
    size_t size() const { return size_; }

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace

std::shared_ptr<const ElfSymbols> ElfSymbols::Of(const std::filesystem::path& file) {
    // Never destroyed: threads still logging while the process exits name their frames through it.
    static auto* mutex = new std::mutex;
    static auto* tables = new std::map<std::filesystem::path, std::shared_ptr<const ElfSymbols>>;
    // Held through the parsing too, so threads asking for the same file at once parse it only
    // once.
    std::lock_guard lock(*mutex);
    if (const auto it = tables->find(file); it != tables->end()) return it->second;

    auto table = std::make_shared<ElfSymbols>();
    const Mapping elf(file);
    const auto* header = elf.At<Elf64_Ehdr>(0);
    if (header && std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
        header->e_ident[EI_CLASS] == ELFCLASS64 && header->e_shentsize == sizeof(Elf64_Shdr)) {
        const auto* sections = elf.At<Elf64_Shdr>(header->e_shoff, header->e_shnum);
        for (unsigned i = 0; sections && i < header->e_shnum; ++i) {
            const Elf64_Shdr& section = sections[i];
            // A symbol table's sh_link is the section index of the string table holding its names.
            if (section.sh_type != SHT_SYMTAB || section.sh_link >= header->e_shnum) continue;
            const Elf64_Shdr& strings = sections[section.sh_link];
            const auto* names = elf.At<char>(strings.sh_offset, strings.sh_size);
            const auto* symbols = elf.At<Elf64_Sym>(section.sh_offset, section.sh_size / sizeof(Elf64_Sym));
            if (!names || !symbols) continue;
            for (uint64_t s = 0; s < section.sh_size / sizeof(Elf64_Sym); ++s) {
                const Elf64_Sym& symbol = symbols[s];
                if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 ||
                    symbol.st_name >= strings.sh_size)
                    continue;
                const char* name = names + symbol.st_name;
                // The name is copied because the mapping ends with this call; strnlen stops at the
                // table's end if no terminator comes first.
                table->symbols_.push_back(
                    {symbol.st_value, symbol.st_size,
                     std::string(name, strnlen(name, strings.sh_size - symbol.st_name))});
            }
        }
    }
    std::sort(table->symbols_.begin(), table->symbols_.end(),
              [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
    tables->emplace(file, table);
    return table;
}

std::optional<ElfSymbols::Found> ElfSymbols::Find(std::uint64_t offset) const {
    // The first symbol starting after `offset`; the one before it is the candidate. With functions
    // at 0x100 (size 0x20) and 0x200, offset 0x110 steps back to 0x100 and gives 0x10 into it,
    // while 0x130 lies past 0x120 and gives nothing.
    auto it = std::upper_bound(symbols_.begin(), symbols_.end(), offset,
                               [](std::uint64_t value, const Symbol& s) { return value < s.start; });
    if (it == symbols_.begin()) return std::nullopt;
    --it;
    // A symbol of size 0 still matches its own start address.
    if (offset >= it->start + std::max<std::uint64_t>(it->size, 1)) return std::nullopt;
    return Found{it->name, offset - it->start};
}

} // namespace Base
